#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// The footer chip that tells whether a beat arrives on the sidechain (SCAN then takes key and
// tempo from it); while none does, a click opens the help page on routing one there.
class BeatChip : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit BeatChip (VHProcessor& processor);
    ~BeatChip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    static const char* const helpPageUrl;

    VHProcessor* processor;
    int state = -1;   // 0 no sidechain, 1 connected but silent, 2 a beat within the last 1500 ms

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatChip)
};

} // namespace vh::ui
