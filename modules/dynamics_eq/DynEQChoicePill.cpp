/*
 * Keeps the pill's index in step with a choice parameter. Changes arrive through the attachment,
 * which stores the new index and repaints. A mouse press builds the menu from that index, and the
 * picked id goes back through applyMenuResult to the parameter, so the redraw comes from the
 * attachment again. The parameter pointer stays null when the id is unknown or names another
 * parameter type, and the methods test for that.
 */
#include "modules/dynamics_eq/DynEQChoicePill.h"

#include "ui/Fonts.h"

#include <cmath>

namespace vh
{

DynEQChoicePill::DynEQChoicePill (juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                                  juce::String labelToUse, juce::Colour colourToUse)
    : label (std::move (labelToUse)), colour (colourToUse)
{
    parameter = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (paramId));
    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value) {
            index = (int) std::lround (value);
            repaint();
        });
        // Without this first call the index would stay 0 until the parameter next changes,
        // whatever its value is now.
        attachment->sendInitialUpdate();
    }
}

DynEQChoicePill::~DynEQChoicePill() = default;

juce::PopupMenu DynEQChoicePill::buildMenu() const
{
    juce::PopupMenu menu;
    if (parameter == nullptr)
        return menu;
    // Ids start at 1 because a popup reports 0 when it is dismissed.
    for (int i = 0; i < parameter->choices.size(); ++i)
        menu.addItem (i + 1, parameter->choices[i], true, i == index);
    return menu;
}

void DynEQChoicePill::applyMenuResult (int result)
{
    // The upper bound is inclusive since ids are one above the index: with 4 choices, result 4
    // sets index 3 and result 5 is ignored.
    if (result <= 0 || attachment == nullptr || parameter == nullptr || result > parameter->choices.size())
        return;
    attachment->setValueAsCompleteGesture ((float) (result - 1));
}

void DynEQChoicePill::mouseDown (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    // The menu answers later, when the pill may already be deleted; the safe pointer then reads as
    // null and the result is dropped.
    juce::Component::SafePointer<DynEQChoicePill> safe (this);
    auto callback = [safe] (int result) {
        if (safe != nullptr)
            safe->applyMenuResult (result);
    };
    auto menu = buildMenu();
    if (menuPresenter)
        menuPresenter (menu, std::move (callback));
    else
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (callback));
}

void DynEQChoicePill::paint (juce::Graphics& g)
{
    const float rw = (float) juce::jmax (getWidth() - 2, 0);
    const float rh = (float) juce::jmax (getHeight() - 2, 0);
    const juce::Rectangle<float> body (1.0f, 1.0f, rw, rh);
    g.setColour (juce::Colour (0xff1e2126u));
    g.fillRoundedRectangle (body, 7.0f);
    g.setColour (juce::Colour (0xff30343bu));
    g.drawRoundedRectangle (body, 7.0f, 1.0f);

    g.setFont (ui::uiFont (true, 11.5f));
    // At 100 px width rw is 98 and the text area spans x 11 to 89. The choice name gives up 12 px
    // more and ends at 77, clear of the arrow, which spans 84.5 to 91.5.
    const float textWidth = juce::jmax (rw - 20.0f, 0.0f);
    if (label.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff9a9ea8u));
        g.drawText (label, juce::Rectangle<float> (11.0f, 1.0f, textWidth, rh), juce::Justification::centredLeft, true);
    }
    juce::String name;
    if (parameter != nullptr && index >= 0 && index < parameter->choices.size())
        name = parameter->choices[index];
    g.setColour (colour);
    g.drawText (name, juce::Rectangle<float> (11.0f, 1.0f, juce::jmax (textWidth - 12.0f, 0.0f), rh),
                label.isNotEmpty() ? juce::Justification::centredRight : juce::Justification::centred, true);

    const float cx = rw + 1.0f - 11.0f, cy = rh * 0.5f + 1.0f;
    juce::Path arrow;
    arrow.addTriangle (cx - 3.5f, cy - 1.5f, cx + 3.5f, cy - 1.5f, cx, cy + 2.5f);
    g.setColour (juce::Colour (0xff9a9ea8u));
    g.fillPath (arrow);
}

} // namespace vh
