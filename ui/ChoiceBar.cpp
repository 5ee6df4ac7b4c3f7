/*
 * Shows a choice parameter as a row of equal segments and sets it by click. The value makes a
 * round trip: mouseDown asks choiceAt() for a segment and writes it through the attachment, and
 * the attachment's callback then updates index and repaints. Host automation arrives by the same
 * callback, so index has one source after construction. Without a matching choice parameter, the
 * control paints nothing and ignores clicks.
 */
#include "ui/ChoiceBar.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::ui
{

ChoiceBar::ChoiceBar (juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                      const juce::String& labelText, juce::Colour accentColour)
    : label (labelText), accent (accentColour),
      param (dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (paramId)))
{
    if (param != nullptr)
    {
        // The attachment passes the plain value, not the normalised one, so rounding it gives the
        // choice index directly.
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float value)
        {
            index = juce::roundToInt (value);
            repaint();
        });
        // Without this call the bar would not show the parameter's current value until its next
        // change.
        attachment->sendInitialUpdate();
    }
}

ChoiceBar::~ChoiceBar()
{
    // The callback captures this, so the attachment goes first, before the members it writes to.
    attachment.reset();
}

// Returns the segment under a point, or -1 outside the bar. With a width of 302 and three choices,
// bw is 300 and x = 150 gives floor(3 * 149 / 300) = 1. The rectangle has to match the box in
// paint().
int ChoiceBar::choiceAt (juce::Point<float> p) const
{
    if (param == nullptr)
        return -1;

    const int n = param->choices.size();
    const int c = captionHeight();
    const float bw = (float) juce::jmax (getWidth() - 2, 0);
    const float bh = (float) juce::jmax (juce::jmax (getHeight() - c, 0) - 2, 0);
    const juce::Rectangle<float> bar (1.0f, (float) c + 1.0f, bw, bh);

    // A bar of zero width contains no point, so the division below never sees bw = 0.
    if (n <= 0 || ! bar.contains (p))
        return -1;

    return juce::jlimit (0, n - 1, (int) std::floor ((float) n * (p.x - 1.0f) / bw));
}

// Blocks the choice for clicks only; the parameter can still take that value from elsewhere and is
// then drawn as selected. The tooltip belongs to the whole bar, so the latest reason replaces an
// earlier one.
void ChoiceBar::setChoiceUnavailable (int choice, const juce::String& reason)
{
    unavailable.addIfNotAlreadyThere (choice);
    setTooltip (reason);
    repaint();
}

void ChoiceBar::mouseDown (const juce::MouseEvent& e)
{
    if (attachment == nullptr)
        return;

    const int choice = choiceAt (e.position);
    // Sent as one complete gesture, so the host sees a single edit with its start and end.
    if (choice >= 0 && ! isChoiceUnavailable (choice))
        attachment->setValueAsCompleteGesture ((float) choice);
}

void ChoiceBar::paint (juce::Graphics& g)
{
    if (param == nullptr)
        return;

    const int n = param->choices.size();
    const int c = captionHeight();
    const float width = (float) getWidth(), height = (float) getHeight();
    const float bw = juce::jmax (width - 2.0f, 0.0f);
    const float bh = juce::jmax (juce::jmax (height - (float) c, 0.0f) - 2.0f, 0.0f);
    const juce::Rectangle<float> box (1.0f, (float) c + 1.0f, bw, bh);
    const float cell = n > 0 ? bw / (float) n : 0.0f;
    const bool alt = alternateStyle;

    if (label.isNotEmpty())
    {
        g.setColour (alt ? Palette::altTextDim : Palette::textDim);
        g.setFont (uiFont (alt, alt ? 12.0f : 11.0f));
        g.drawText (alt ? label.toUpperCase() : label, juce::Rectangle<float> (0.0f, 0.0f, width, juce::jmin (height, 14.0f)),
                    juce::Justification::centredLeft, true);
    }

    // Half the bar's height, up to 11: a height of 16 gives fully rounded ends with radius 8.
    const float k = juce::jmin (0.5f * bh, 11.0f);
    if (alt)
    {
        g.setColour (juce::Colour (0xff0d1026u));
        g.fillRoundedRectangle (box, k);
        g.setColour (Palette::altOutline);
        g.drawRoundedRectangle (shrunk (box, 0.75f), k, 1.5f);
    }
    else
    {
        g.setColour (Palette::panelRaised);
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (box, 7.0f, 1.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        const bool selected = (i == index);
        const float inset = alt ? 3.0f : 2.0f;
        // The inset is taken off both sides of the cell, so neighbouring segments stay apart by
        // twice its size.
        const juce::Rectangle<float> segment (1.0f + inset + (float) i * cell, (float) c + 1.0f + inset,
                                              juce::jmax (cell - 2.0f * inset, 0.0f), juce::jmax (bh - 2.0f * inset, 0.0f));

        if (selected && alt)
        {
            g.setColour (atAlpha (Palette::sheen[2], (juce::uint8) 0x4c));
            g.fillRoundedRectangle (segment.expanded (2.0f), k);
            g.setGradientFill (juce::ColourGradient (Palette::sheen[1], segment.getX(), segment.getY(),
                                                     Palette::sheen[2], segment.getRight(), segment.getBottom(), false));
            g.fillRoundedRectangle (segment, juce::jmax (k - 2.0f, 0.0f));
        }
        else if (selected)
        {
            g.setGradientFill (juce::ColourGradient (accent, segment.getX(), segment.getY(),
                                                     partnerColour (accent), segment.getRight(), segment.getBottom(), false));
            g.fillRoundedRectangle (segment, 5.0f);
        }

        if (alt)
        {
            g.setFont (uiFont (true, juce::jmin (0.5f * bh, 14.0f)));
            g.setColour (selected ? juce::Colours::white : Palette::altTextDim);
        }
        else
        {
            g.setFont (uiFont (selected, juce::jmin (0.45f * bh, 12.0f)));
            g.setColour (selected ? textOnAccent (accent) : atAlpha (Palette::text, (juce::uint8) 0xbf));
        }
        // Comes after the colours above so that it overrides them, even for a selected segment.
        if (isChoiceUnavailable (i))
            g.setColour (atAlpha (alt ? Palette::altTextDim : Palette::textDim, (juce::uint8) 0x66));
        g.drawFittedText (param->choices[i], segment.toNearestInt(), juce::Justification::centred, 1, 0.7f);
    }
}

} // namespace vh::ui
