#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// A segmented selector bound to a choice parameter, one segment per choice, picked on press.
// An empty label leaves out the caption strip. Unbound (missing or not a choice parameter) it
// draws nothing and ignores presses.
class ChoiceBar : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    ChoiceBar (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& label,
               juce::Colour accent);
    ~ChoiceBar() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The choice a press at x selects, or -1 when (x, y) lies outside the bar.
    int choiceAt (juce::Point<float> position) const;

    // One choice shown but not selectable (dimmed), the reason as the bar's tooltip: a choice the
    // product cannot honour, such as a sidechain key in a product without a sidechain input.
    void setChoiceUnavailable (int choice, const juce::String& reason);
    bool isChoiceUnavailable (int choice) const { return unavailable.contains (choice); }

    juce::String label;
    juce::Colour accent;
    juce::AudioParameterChoice* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int index = 0;

private:
    juce::Array<int> unavailable;

    int captionHeight() const noexcept { return label.isNotEmpty() ? 16 : 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceBar)
};

} // namespace vh::ui
