#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

class Saturator;

// The selected band's transfer curve (its style curve at its drive) with a marker at the band's
// input peak, and in the full layout the 2nd to 9th harmonics and the THD that a sine at a level
// following the signal produces through that curve. The analysis runs again only when the style,
// the drive or the smoothed test level moved. Repaints every 33 ms. Message thread only.
class SatTransferView : public juce::Component, public juce::Timer
{
public:
    SatTransferView (Saturator& saturator, bool compact);
    ~SatTransferView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Where things go in a view of w x h: the curve box, and (full layout) the text row and the bars.
    struct Geometry
    {
        float margin = 0;
        juce::Rectangle<float> box;        // the curve box
        juce::Rectangle<float> harmonics;  // empty when compact
        juce::Rectangle<float> textRow;    // unrounded
        float barTop = 0, barInnerHeight = 0, barHeight = 0, slotWidth = 0, barWidth = 0, firstBarX = 0;
    };
    static Geometry geometry (float w, float h, bool compact);

    // The 161-point curve for a box, a style and a drive gain, and the scale it is drawn at.
    static juce::Path curvePath (juce::Rectangle<float> box, int style, float driveGain, float& yScale);

    // The texts of the harmonics row: "HARMONICS  @ -12.0 dBFS" and "THD 2.3 %".
    juce::String levelText() const;
    juce::String thdText() const;

    Saturator& saturator;
    bool compact = false;
    float operatingPoint = 0.0f;
    float harmonicsDb[8] {};
    float thdPercent = 0.0f;
    int analysedStyle = -1;
    float analysedDriveGain = -1.0f;
    float analysedLevelGain = -1.0f;
    float analysisLevelDb = -12.0f;
    int analysisCount = 0;   // harmonic analyses run so far

private:
    void analyse (int style, float driveGain, float levelGain);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatTransferView)
};

} // namespace vh
