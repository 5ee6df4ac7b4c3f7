/*
 * Paints a badge's background and its text, divides its area into caption, main and sub rows, and
 * tells whether a beat is recent. The functions keep no state: sizes, glow and time stamps come
 * from the caller. Widths and heights are held at 0 or more, so a badge smaller than its margins
 * gives empty rectangles, not negative ones.
 */
#include "ui/BadgePainters.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::ui
{

void paintBadgeBackground (juce::Graphics& g, float w, float h, float glow)
{
    const auto box = [] (float x, float y, float bw, float bh)
    {
        return juce::Rectangle<float> (x, y, juce::jmax (0.0f, bw), juce::jmax (0.0f, bh));
    };

    if (glow > 0.01f)
    {
        struct Layer { float inset, extra, radius, alpha; };
        // The layers reach 7.5, 5 and 2.5 pixels beyond the badge, each radius being 12 plus that
        // reach so the corners stay concentric. The widest and faintest comes first, and the
        // overlaps build up towards the edge.
        const Layer layers[] { { -6.5f, 15.0f, 19.5f, 0.1f }, { -4.0f, 10.0f, 17.0f, 0.2f }, { -1.5f, 5.0f, 14.5f, 0.3f } };
        for (const auto& layer : layers)
        {
            g.setColour (atAlpha (badgeColours::glow, layer.alpha * glow));
            g.fillRoundedRectangle (box (layer.inset, layer.inset, w + layer.extra, h + layer.extra), layer.radius);
        }
    }

    // The top is the alternate panel colour brightened by 0.15 (Colour::brighter): 0xff2a2c3c.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2c3cu), 1.0f, 1.0f,
                                             juce::Colour (0xd9000000u), 1.0f, h + 1.0f, false));
    g.fillRoundedRectangle (box (1.0f, 1.0f, w, h), 12.0f);

    g.setGradientFill (sheenGradient (box (1.0f, 1.0f, w, h), false, 0.55f + 0.45f * glow));
    // The 0.75 inset is half the 1.5 stroke, so without glow the outline's outer edge meets the
    // badge's edge.
    g.drawRoundedRectangle (box (1.75f, 1.75f, w - 1.5f, h - 1.5f), 12.0f, 1.5f + glow);
}

void drawBadgeText (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h, float height)
{
    g.setFont (uiFont (true, height).withExtraKerningFactor (0.03f));
    const juce::Rectangle<float> area (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h));

    // Three faint offset copies form a halo and have to be drawn before the main text, which
    // covers them.
    g.setColour (badgeColours::cyan.withAlpha ((juce::uint8) 0x29));
    for (auto offset : { juce::Point<float> (0.0f, 1.5f), juce::Point<float> (0.0f, -1.5f), juce::Point<float> (1.5f, 0.0f) })
        g.drawText (text, area + offset, juce::Justification::centredLeft, false);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white, x, y,
                                             badgeColours::cyan.interpolatedWith (juce::Colours::white, 0.45f), x, y + h,
                                             false));
    g.drawText (text, area, juce::Justification::centredLeft, false);
}

BadgeRows::BadgeRows (float w, float h, float left)
    : x (left), iw (juce::jmax (w - 2.0f * left, 0.0f)), ih (juce::jmax (h - 16.0f, 0.0f))
{
    // Rows fill from the top and the last gets what is left. A height of 80 leaves 64 inside: 15
    // for the caption, 30 for main, 19 for sub. At 40, main gets 9 and sub 0.
    const float captionHeight = juce::jmin (ih, 15.0f);
    const float rest = ih - captionHeight;
    const float y1 = captionHeight + 8.0f;
    const float mainHeight = juce::jmin (rest, 30.0f);
    caption = { x, 8.0f, iw, captionHeight };
    main = { x, y1, iw, mainHeight };
    sub = { x, y1 + mainHeight, iw, rest - mainHeight };
}

juce::Font badgeCaptionFont()
{
    return uiFont (true, 11.5f).withExtraKerningFactor (0.14f);
}

juce::Font badgeSubFont()
{
    return uiFont (false, 11.0f);
}

bool beatArrivedRecently (juce::uint32 lastStampMs, juce::uint32 nowMs) noexcept
{
    // A stamp of 0 means no beat yet. Unsigned subtraction survives the counter's wrap: from
    // 0xFFFFFF00 to 0x100 is 512 ms.
    return lastStampMs != 0 && (juce::uint32) (nowMs - lastStampMs) < 1500u;
}

} // namespace vh::ui
