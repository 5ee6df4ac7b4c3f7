#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// An on/off switch bound to a bool parameter (on above 0.5); a click released inside flips it.
class Toggle : public juce::Component,
               public juce::SettableTooltipClient
{
public:
    Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& label,
            juce::Colour accent);
    ~Toggle() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Shown but not usable (dimmed, ignores clicks), the reason as its tooltip: a choice the
    // product cannot honour, such as a sidechain key in a product without a sidechain input.
    void setUnavailable (const juce::String& reason);

    juce::String label;
    juce::Colour accent;
    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool on = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

// The alternate style's status lamp, centred at c with radius r.
void paintLamp (juce::Graphics& g, juce::Point<float> c, float r, bool on);

} // namespace vh::ui
