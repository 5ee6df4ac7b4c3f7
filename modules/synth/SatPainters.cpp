/*
 * Supplies the colours, backdrop and style names that the saturator's displays draw with. Band
 * colours are computed on each call from a mutable accent, so a new accent shows at the next
 * paint, though only in the first two bands.
 */
#include "modules/synth/SatPainters.h"

#include "ui/Palette.h"

namespace vh
{

juce::Colour saturatorUiAccent { 0xffe040fbu };

juce::Colour satBandColour (int band)
{
    // The mask wraps any index, negative ones included: band 5 takes the colour of band 1.
    switch (band & 3)
    {
        case 0: return saturatorUiAccent;
        case 1: return ui::partnerColour (saturatorUiAccent);
        case 2: return juce::Colour (0xff3fd0ffu);
        default: return juce::Colour (0xff2fd3b5u);
    }
}

void drawSatBackdrop (juce::Graphics& g, juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    // Reaches 1 past either side and 3 below the panel; the size limits keep tiny rectangles from
    // going negative.
    g.fillRoundedRectangle (x - 1.0f, y + 1.0f, std::max (w + 2.0f, 0.0f), std::max (h + 2.0f, 0.0f), 8.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101216u), x, y, juce::Colour (0xff050608u), x, y + h, false));
    g.fillRoundedRectangle (r, 7.0f);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (r, 7.0f, 2.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.drawRoundedRectangle (x + 2.0f, y + 2.0f, std::max (w - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f), 6.0f, 1.0f);
}

juce::String satStyleName (int style)
{
    // The order must follow the SatStyle indices.
    static const char* const names[] = { "Tape", "Tube", "Triode Push", "Transformer",
                                         "Console", "Diode Fuzz", "Rectifier", "Warm Clip" };
    return style >= 0 && style < 8 ? juce::String (names[style]) : juce::String();
}

} // namespace vh
