#pragma once

#include "dsp/HistoryRing.h"
#include "ui/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace vh::ui
{

// The last eight seconds of a gain reduction, hanging from the top edge (0 dB) down to 18 dB.
class GRHistory : public juce::Component, public juce::Timer
{
public:
    GRHistory (MeterSource source, juce::Colour colour);
    ~GRHistory() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    static constexpr int numValues = 240;

    MeterSource source;
    juce::Colour colour;
    HistoryRing<float> values { numValues, 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRHistory)
};

} // namespace vh::ui
