/*
 * Draws a switch and keeps it in step with a plug-in parameter. A click does not touch the on
 * flag: it writes the parameter through the attachment, whose callback then sets the flag and
 * repaints, so clicks, automation and preset changes take the same path. Painting reads the flag
 * and has two looks, chosen by alternateStyle, the second of which uses paintLamp for its status
 * light.
 */
#include "ui/Toggle.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::ui
{

Toggle::Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& labelText,
                juce::Colour accentColour)
    : label (labelText), accent (accentColour), param (state.getParameter (paramId))
{
    // An unknown parameter id leaves param and attachment null; the switch then stays off and
    // mouseUp returns early.
    if (param != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float value)
        {
            on = value > 0.5f;
            repaint();
        });
        // Runs the callback once with the current value; without it the switch would show off
        // until the parameter next changed.
        attachment->sendInitialUpdate();
    }
}

Toggle::~Toggle()
{
    // Ends the parameter callbacks before the members that the lambda uses are destroyed.
    attachment.reset();
}

// The attachment stays connected, so the dimmed switch still follows its parameter.
void Toggle::setUnavailable (const juce::String& reason)
{
    setEnabled (false);
    setAlpha (0.4f);
    setTooltip (reason);
}

void Toggle::mouseUp (const juce::MouseEvent& e)
{
    if (attachment == nullptr)
        return;

    const auto p = e.position;
    // JUCE sends the release to the component that was pressed, even when the pointer has left it,
    // so dragging off cancels the click. The complete gesture lets the host record the flip as one
    // edit.
    if (p.x >= 0.0f && p.x < (float) getWidth() && p.y >= 0.0f && p.y < (float) getHeight())
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

// The rectangles take full widths, so with r = 10 the halo is 19 px across and the core 10 px. The
// halo's gradient reaches zero alpha at 0.95 r, exactly its edge, and is drawn first so that the
// core covers its middle.
void paintLamp (juce::Graphics& g, juce::Point<float> c, float r, bool on)
{
    if (on)
    {
        g.setGradientFill (juce::ColourGradient (atAlpha (Palette::sheen[0], (juce::uint8) 0x8c), c.x, c.y,
                                                 atAlpha (Palette::sheen[0], (juce::uint8) 0), c.x + 0.95f * r, c.y, true));
        g.fillEllipse (juce::Rectangle<float> (1.9f * r, 1.9f * r).withCentre (c));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x, c.y - 0.2f * r,
                                                 Palette::sheen[0], c.x, c.y + 0.5f * r, false));
        g.fillEllipse (juce::Rectangle<float> (r, r).withCentre (c));
        return;
    }

    const auto outer = juce::Rectangle<float> (1.25f * r, 1.25f * r).withCentre (c);
    g.setColour (juce::Colour (0xff05060fu));
    g.fillEllipse (outer);
    g.setColour (juce::Colour (0xff272c52u));
    g.fillEllipse (juce::Rectangle<float> (r, r).withCentre (c));
    g.setColour (Palette::altOutline);
    g.drawEllipse (outer, 1.5f);
}

void Toggle::paint (juce::Graphics& g)
{
    // Leaves a 1 px margin on each side for the outline; the lower limit of 0 covers a component
    // smaller than that.
    const float w = (float) juce::jmax (0, getWidth() - 2), h = (float) juce::jmax (0, getHeight() - 2);
    const juce::Rectangle<float> box (1.0f, 1.0f, w, h);
    const int wi = juce::roundToInt (w), hi = juce::roundToInt (h);

    if (! alternateStyle)
    {
        if (on)
            g.setGradientFill (juce::ColourGradient (accent, 1.0f, 1.0f, partnerColour (accent), w + 1.0f, h + 1.0f, false));
        else
            g.setColour (Palette::panelRaised);
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (on ? accent.brighter (0.25f) : Palette::outline);
        g.drawRoundedRectangle (box, 7.0f, 1.0f);

        const juce::Point<float> dot (12.0f, 0.5f * h + 1.0f);
        if (on)
        {
            g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x59));
            g.fillEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (dot));
        }
        g.setColour (on ? juce::Colours::white : Palette::panelHigh.brighter (0.2f));
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (dot));

        g.setFont (uiFont (true, 11.5f));
        g.setColour (on ? textOnAccent (accent) : Palette::textDim);
        // The text starts at 21, clear of the dot's halo, which ends at 18.5. For a 100 px wide
        // switch wi is 98, so the text spans 21 to 95.
        g.drawFittedText (label, 21, 1, juce::jmax (wi - 24, 0), hi, juce::Justification::centredLeft, 1);
        return;
    }

    if (label.isEmpty())
    {
        paintLamp (g, box.getCentre(), 0.5f * juce::jmin (w, h), on);
        return;
    }

    // Up to a height of 24 the ends are full half circles; beyond that the radius stays at 12.
    const float r = juce::jmin (12.0f, 0.5f * h);
    if (on)
    {
        g.setGradientFill (juce::ColourGradient (Palette::sheen[1], 1.0f, 1.0f, Palette::sheen[2], w + 1.0f, h + 1.0f, false));
        g.fillRoundedRectangle (box, r);
    }
    else
    {
        g.setColour (juce::Colour (0xff10132au));
        g.fillRoundedRectangle (box, r);
        g.setColour (Palette::altOutline);
        g.drawRoundedRectangle (shrunk (box, 0.75f), r, 1.5f);
    }

    paintLamp (g, { 0.5f * h + 3.0f, 0.5f * h + 1.0f }, juce::jmin (0.36f * h, 10.0f), on);

    const int lead = (int) std::floor (h + 4.0f);
    // The lead grows with the height because the lamp does. With h = 22 and wi = 98 it is 26, so
    // the label spans 27 to 93; when too little is left, the width becomes 0 rather than negative.
    const int width = wi - lead < 7 ? 0 : wi - lead - 6;
    g.setFont (uiFont (true, juce::jmin (0.5f * h, 14.0f)));
    g.setColour (on ? juce::Colours::white : Palette::altTextDim);
    // The label may be squeezed to 80 % of its width before it is cut short.
    g.drawFittedText (label, lead + 1, 1, width, hi, juce::Justification::centredLeft, 1, 0.8f);
}

} // namespace vh::ui
