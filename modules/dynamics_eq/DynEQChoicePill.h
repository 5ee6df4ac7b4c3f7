#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

namespace vh
{

// A rounded box that shows a choice parameter's label and current choice and opens a menu of all
// choices. Without a choice parameter behind the id it shows only its label and opens no menu.
// Message thread only.
class DynEQChoicePill : public juce::Component
{
public:
    DynEQChoicePill (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::String label,
                     juce::Colour colour);
    ~DynEQChoicePill() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The menu of all choices, the current one ticked; item id = choice index + 1.
    juce::PopupMenu buildMenu() const;
    // A menu result: 0 (dismissed) changes nothing, r > 0 sets choice r - 1 as one gesture.
    void applyMenuResult (int result);

    // Shows a built menu and hands the chosen id to the callback later. Null: a popup on the pill.
    // Tests put their own here, since they run without a screen.
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> menuPresenter;

    juce::String label;
    juce::Colour colour;
    juce::AudioParameterChoice* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int index = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynEQChoicePill)
};

} // namespace vh
