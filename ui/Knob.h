#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// A rotary control bound to a float parameter. In the classic look the look-and-feel draws the
// face and a label shows the value; in the alternate look the knob paints its own face and
// eases towards new values (preset changes sweep across the window from left to right).
class Knob : public juce::Component, public juce::Timer
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& label,
          bool heritage, juce::Colour accent, bool compact);
    ~Knob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::Slider slider;
    juce::String labelText;
    bool heritage = false;
    bool compact = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::Label valueLabel;
    bool selfDraw = false;
    bool hovered = false;
    float displayPos = 0.0f, animFrom = 0.0f, animTo = 0.0f, glow = 0.0f;
    double animStartMs = 0.0, animDurationMs = 0.0;

private:
    void startValueAnimation();
    float sliderProportion();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace vh::ui
