#pragma once

#include "ui/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// A dial with a sprung needle: VU mode (-20 .. +3 dB) or gain-reduction mode (0 .. 20 dB).
class NeedleMeter : public juce::Component, public juce::Timer
{
public:
    NeedleMeter (MeterSource source, bool gainReduction, juce::String caption);
    ~NeedleMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    MeterSource source;
    bool gainReduction = false;
    juce::String caption;
    float position = 0.0f;
    float velocity = 0.0f;
    float lastDrawnPosition = -1.0f;

private:
    void paintStandard (juce::Graphics&);
    void paintAlternate (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeedleMeter)
};

// The alternate dial's readout: "+1.5" / "12.3" in VU mode, "-6.0" in gain-reduction mode.
juce::String needleReadout (float fraction, bool gainReduction);

} // namespace vh::ui
