/*
 * Builds a text button whose accent is stored as a component property and whose click runs the
 * moved-in action.
 */
#include "ui/ActionButton.h"
#include "ui/Palette.h"

namespace vh::dynui
{

ActionButton::ActionButton (const juce::String& text, juce::Colour accent, std::function<void()> action)
    : juce::TextButton (text)
{
    getProperties().set ("vh_accent", ui::accentProperty (accent));
    onClick = std::move (action);
}

ActionButton::~ActionButton() = default;

} // namespace vh::dynui
