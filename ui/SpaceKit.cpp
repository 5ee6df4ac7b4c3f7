/*
 * Shared building blocks for the space-style displays: parameter binding on one side, painting and
 * row layout on the other. Parameter changes may arrive on any thread and are passed to the
 * message thread before the callback runs. The painting functions look at the global style switch
 * on each call, so a style change shows at the next repaint.
 */
#include "ui/SpaceKit.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::spaceui
{

ParamWatcher::ParamWatcher (juce::AudioProcessorValueTreeState& treeState, juce::StringArray idsToWatch,
                            std::function<void()> callback)
    : state (treeState), ids (std::move (idsToWatch)), onChange (std::move (callback))
{
    for (const auto& id : ids)
        state.addParameterListener (id, this);
}

ParamWatcher::~ParamWatcher()
{
    for (const auto& id : ids)
        state.removeParameterListener (id, this);
    // Comes after the listeners are removed, since a change arriving in between could post a new
    // update to an object that is about to vanish.
    cancelPendingUpdate();
}

void ParamWatcher::parameterChanged (const juce::String&, float)
{
    // May run on the audio thread, so it only posts; the work happens in handleAsyncUpdate.
    triggerAsyncUpdate();
}

void ParamWatcher::handleAsyncUpdate()
{
    if (onChange)
        onChange();
}

ParamCombo::ParamCombo (juce::AudioProcessorValueTreeState& state, const juce::String& paramId)
    : juce::ComboBox (juce::String())
{
    setJustificationType (juce::Justification::centred);

    // The cast gives null both for an unknown id and for another parameter type.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (paramId)))
    {
        // The items must be there before the attachment is made, because it selects the
        // parameter's current choice at once. Ids start at 1 as JUCE uses 0 for no selection.
        addItemList (choice->choices, 1);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, paramId, *this);
    }
}

ParamCombo::~ParamCombo()
{
    attachment.reset();
}

void paintCard (juce::Graphics& g, juce::Colour accent, juce::Rectangle<float> r)
{
    if (ui::alternateStyle)
    {
        ui::paintPanel (g, false, accent, r, 12.0f);
        return;
    }

    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d0e11u), x, y, juce::Colour (0xff07080au), x, y + h, false));
    g.fillRoundedRectangle (r, 8.0f);

    // An accent glow of about 7 % opacity (0x12 of 255) that fades out at 70 % of the height.
    g.setGradientFill (juce::ColourGradient (ui::atAlpha (accent, (juce::uint8) 0x12), x + 0.5f * w, y,
                                             juce::Colours::transparentBlack, x + 0.5f * w, y + 0.7f * h, false));
    g.fillRoundedRectangle (r, 8.0f);

    // A fainter radial glow in the partner colour, centred on the bottom right corner.
    g.setGradientFill (juce::ColourGradient (ui::atAlpha (ui::partnerColour (accent), (juce::uint8) 0x0f), x + w, y + h,
                                             juce::Colours::transparentBlack, x + 0.5f * w, y + 0.2f * h, true));
    g.fillRoundedRectangle (r, 8.0f);

    g.setColour (ui::Palette::outline);
    // The half-pixel inset puts the 1 px stroke on whole pixels inside the card; the width and
    // height cannot go negative on tiny cards.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 8.0f, 1.0f);

    if (x + w - 8.0f > x + 8.0f)
    {
        g.setColour (ui::atAlpha (juce::Colours::white, (juce::uint8) 0x09));
        // A highlight on the first whole pixel row below the top edge: y = 10.4 gives row 11. It
        // leaves out the 8 px corners, so cards up to 16 px wide get none.
        g.fillRect (x + 8.0f, (float) ((int) std::floor (y) + 1), w - 16.0f, 1.0f);
    }
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour colour,
                  juce::Justification justification, float height)
{
    const auto upper = text.toUpperCase();

    if (! ui::alternateStyle)
    {
        g.setColour (colour);
        g.setFont (ui::uiFont (true, height));
        g.drawText (upper, r, justification, false);
        return;
    }

    g.setColour (colour == ui::Palette::textDim ? ui::Palette::altTextDim : colour);
    g.setFont (ui::uiFont (true, height + 2.0f).withExtraKerningFactor (0.08f));
    // The larger text needs at least 15 px of height, so a lower rectangle grows downwards.
    g.drawText (upper, r.withHeight (juce::jmax (r.getHeight(), 15)), justification, false);
}

void layoutRow (juce::Rectangle<int> area, juce::Component* const* slots, int numSlots)
{
    const auto shown = [] (juce::Component* c) { return c != nullptr && c->isVisible(); };

    int count = 0;
    for (int i = 0; i < numSlots; ++i)
        if (shown (slots[i]))
            ++count;

    if (count == 0)
        return;

    // Whole pixels only: 100 px for three visible components gives 33 each and leaves the last
    // pixel empty.
    const int cell = area.getWidth() / count;
    int x = area.getX();
    int remaining = area.getWidth();
    for (int i = 0; i < numSlots; ++i)
    {
        // A hidden slot takes no width and keeps its old bounds, so the row has to be laid out
        // again after a visibility change.
        if (! shown (slots[i]))
            continue;

        const int width = juce::jmin (remaining, cell);
        slots[i]->setBounds (x, area.getY(), width, area.getHeight());
        x += width;
        remaining -= width;
    }
}

} // namespace vh::spaceui
