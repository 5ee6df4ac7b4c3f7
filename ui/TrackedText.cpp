/*
 * Draws a caption in a bold font with extra letter spacing of 16 % of the font height, shortening
 * text that overflows.
 */
#include "ui/TrackedText.h"
#include "ui/Fonts.h"

namespace vh
{

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Colour colour,
                      juce::Justification justification, juce::Rectangle<float> area, float height)
{
    g.setColour (colour);
    g.setFont (ui::uiFont (true, height).withExtraKerningFactor (0.16f));
    g.drawText (text, area, justification, true);
}

} // namespace vh
