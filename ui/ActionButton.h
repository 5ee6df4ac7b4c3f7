#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vh::dynui
{

// A plain text button in the panel's accent that runs one action when clicked (a measurement
// reset, a clear). It carries the accent in "vh_accent" for the look-and-feel; its owner sets the
// tooltip. Message thread only.
class ActionButton : public juce::TextButton
{
public:
    ActionButton (const juce::String& text, juce::Colour accent, std::function<void()> action);
    ~ActionButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};

} // namespace vh::dynui
