#pragma once

#include "dsp/DelayEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace vh
{

class Delay;

// The picture at the top of the delay panel: the echo train the settings produce (computed, not
// measured), the measured wet level of the last three seconds per side, the beat grid, both times
// and a status line. Message thread only: a 33 ms timer drains the module's level rings. Clicks
// pass through it.
class DelayDisplay : public juce::Component, public juce::Timer
{
public:
    DelayDisplay (Delay& module, juce::Colour accent, bool compact);
    ~DelayDisplay() override;

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    // One echo of the train: time in seconds, side (0 left, 1 right), level in dB.
    struct Echo
    {
        float time;
        int side;
        float levelDb;
    };

    // The echoes the settings produce (at most 32 repeats), and the span of the plot in seconds.
    static std::vector<Echo> echoesOf (const DelayParams& p);
    static float spanOf (const DelayParams& p, const std::vector<Echo>& echoes);

    juce::Rectangle<float> plotArea() const noexcept;

    static constexpr int historySize = 750;

    Delay& module;
    juce::Colour accent;
    bool compact = false;
    std::vector<float> historyLeft, historyRight;
    int historyWrite = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayDisplay)
};

// The time text of one side, from the module's sync, link and division handles: "1/8D  281 ms".
juce::String delayTimeText (const Delay& module, const DelayParams& p, int side);

} // namespace vh
