#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace vh
{

// One band found by the sketch fit: a BandType (bell, low shelf or high shelf), frequency, gain, Q.
struct SketchBand
{
    int type = 0;
    double freqHz = 1000.0;
    double gainDb = 0.0;
    double q = 1.0;
};

// Turns a curve drawn on the dynamic EQ graph into at most maxBands bands, greedily: each step puts
// one bell or shelf where the drawn curve and the bands found so far differ most, until the
// difference is below 0.5 dB everywhere. A shelf is chosen only where the deviation runs off one end
// of the 20 Hz .. 20 kHz grid.
//
// points: the pointer positions in component coordinates (any order); plotArea and rangeDb give the
// graph's mapping (10 Hz .. 25 kHz across, +-rangeDb over 88 % of the height). Pure; keeps nothing;
// any thread (it allocates its result).
std::vector<SketchBand> fitSketch (const std::vector<juce::Point<float>>& points, juce::Rectangle<float> plotArea,
                                   double rangeDb, double sampleRate, int maxBands);

} // namespace vh
