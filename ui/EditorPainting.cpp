/*
 * Paints the editor in base units, which one transform scales to the real width. The normal style
 * is drawn afresh on each paint, while the alternate style is rendered once into an image that
 * later paints only copy. That image stays in use until the pixel scale or railTop changes, so
 * whatever is drawn into it must not depend on anything that changes more often. The ring is drawn
 * after the child components, in a pass of its own that sets up the same transform again.
 */
#include "ui/VHEditor.h"

#include "core/VHProcessor.h"
#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

#include <cmath>

// What lies behind and over the editor's controls: background, header, footer, the heritage face
// of hardware-style products and the pulsing ring around SCAN.
namespace vh::ui
{

namespace
{
using Rect = juce::Rectangle<float>;

// Negative sizes become zero, so a sum such as W - 12 in a tiny editor gives an empty rectangle
// and not an inverted one.
Rect rect (float x, float y, float w, float h) { return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) }; }

// Fills the area with a glow whose radius is the distance from centre to edge. Both ends use the
// same colour and differ only in alpha, so the glow fades out without shifting in hue.
void fillRadial (juce::Graphics& g, juce::Colour colour, juce::Point<float> centre, juce::Point<float> edge,
                 juce::uint8 alpha, Rect area)
{
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (alpha), centre, colour.withAlpha ((juce::uint8) 0),
                                             edge, true));
    g.fillRect (area);
}

// Fine noise over the rendered background: the same pattern on every rendering of one size, so a
// re-render never makes it flicker.
void addGrain (juce::Image& image)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // The fixed start value is what makes the pattern repeat; the sequence then depends only on
    // the number of pixels visited.
    juce::uint64 x = 2026;

    for (int py = 0; py < data.height; ++py)
    {
        for (int px = 0; px < data.width; ++px)
        {
            // The multiplication is meant to wrap at 64 bits, which is well defined for unsigned
            // values.
            x = x * 0x5DEECE66Dull + 11ull;
            // Scales 32 bits of the state to a whole number from 0 to 8. The shift below subtracts
            // 4, giving -4 to 4: the middle value 0x80000000 times 9, shifted down by 32, is 4 and
            // leaves the pixel unchanged.
            const int d = (int) ((((x >> 16) & 0xffffffffull) * 9ull) >> 32);
            // The cast relies on the image being ARGB, as renderAlternateBackground creates it.
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (px, py));
            // Without the limits a dark channel would wrap: 2 with a shift of -4 would become 254
            // and show as a bright speck.
            const auto shift = [d] (juce::uint8 c) { return (juce::uint8) juce::jlimit (0, 255, (int) c + d - 4); };
            pixel->setARGB (pixel->getAlpha(), shift (pixel->getRed()), shift (pixel->getGreen()),
                            shift (pixel->getBlue()));
        }
    }
}
} // namespace

void VHEditor::paint (juce::Graphics& g)
{
    // Before the base size is set there is nothing to lay out, and the scale below would divide by
    // zero.
    if (baseWidth <= 0 || baseHeight <= 0)
        return;

    // The width alone sets the scale for both axes, so the picture fills the height only while the
    // editor keeps the base proportions.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) baseWidth));

    if (altStyle)
        paintAlternate (g);
    else
        paintNormal (g);
}

void VHEditor::paintNormal (juce::Graphics& g)
{
    const float W = (float) baseWidth, H = (float) baseHeight;
    const float hh = (float) headerHeight, fh = (float) footerHeight;
    // The height of the body between header and footer.
    const float B = H - hh - fh;
    const auto& product = processorRef.product;
    const auto A = juce::Colour (product.accent);
    const auto P = partnerColour (A);
    const auto all = rect (0, 0, W, H);

    g.setColour (juce::Colour (0xff07080bu));
    g.fillRect (all);

    // The second point only sets the radius. With W = 1000 and H = 500 it lies 500 across and 300
    // down from the centre, so this glow reaches 583 units.
    fillRadial (g, A, { 0.12f * W, 0.05f * H }, { 0.62f * W, 0.65f * H }, 0x4c, all);
    fillRadial (g, P, { 0.92f * W, 0.98f * H }, { 0.45f * W, 0.35f * H }, 0x38, all);

    // A faint grid over the body.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
    if (H - fh > hh)
        for (int x = 0; x < baseWidth; x += 24)
            g.fillRect ((float) x, hh, 1.0f, H - fh - hh);
    if (baseWidth > 0)
        for (int y = headerHeight; y < baseHeight - footerHeight; y += 24)
            g.fillRect (0.0f, (float) y, W, 1.0f);

    if (product.layout == EditorLayout::hardware)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        // A shadow, drawn before the panel that covers most of it. It shows 2 units at the left
        // and right and 6 below, the last 2 of them under the footer.
        g.fillRoundedRectangle (rect (6, hh + 6, W - 12, B - 4), 14.0f);
        paintPanel (g, true, A, rect (8, hh + 4, W - 16, B - 8), 14.0f);
    }

    // Header.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRect (rect (0, 0, W, hh));
    g.setGradientFill (juce::ColourGradient (A, 0.0f, 0.0f, P, W, 0.0f, false));
    g.fillRect (rect (0, hh - 2, W, 2));

    paintLogoMark (g, A, { 14.0f, 11.0f, 26.0f, 36.0f });

    g.setGradientFill (juce::ColourGradient (juce::Colours::white, 50.0f, 8.0f,
                                             A.interpolatedWith (juce::Colours::white, 0.45f), 290.0f, 30.0f, false));
    g.setFont (uiFont (true, 22.0f));
    g.drawText (product.name, rect (50, 6, 250, 26), juce::Justification::centredLeft, true);

    const auto categoryFont = uiFont (false, 11.0f);
    g.setColour (juce::Colour (0xff9a9ea8u));
    g.setFont (categoryFont);
    g.drawText (product.category, rect (51, 32, 170, 16), juce::Justification::centredLeft, true);

    // The model tag follows the category text, so the width is measured with the font that draws
    // it. A text 60.7 wide gives 60 + 8 + 51 = 119; dropping the fraction keeps the outline on
    // whole base units.
    const float pillX = (float) ((int) categoryFont.getStringWidthFloat (product.category) + 8 + 51);
    g.setGradientFill (juce::ColourGradient (withScaledAlpha (A, 0.9f), pillX, 32.0f, withScaledAlpha (P, 0.9f),
                                             pillX + 48.0f, 47.0f, false));
    g.drawRoundedRectangle (rect (pillX, 32, 48, 15), 7.0f, 1.0f);
    g.setColour (juce::Colour (0xfff3f4f7u));
    g.setFont (monoFont (9.5f));
    g.drawText (product.modelCode, rect ((float) juce::roundToInt (pillX), 32, 48, 15),
                juce::Justification::centred, true);

    // Footer.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (rect (0, H - fh, W, fh));
    if (baseWidth > 0)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRect (rect (0, H - fh, W, 1));
    }

    // Keeps 110 units free on the left and 440 on the right. At W = 1000 the text gets 110 to 560;
    // at 550 or less the area is empty and the text is left out.
    const auto textArea = rect (110, H - fh, juce::jmax (0.0f, W - 550.0f), fh);
    if (! textArea.isEmpty())
    {
        g.setColour (juce::Colour (0xff9a9ea8u));
        g.setFont (monoFont (10.0f));
        g.drawText (footerText(), textArea, juce::Justification::centred, true);
    }
}

void VHEditor::paintAlternate (juce::Graphics& g)
{
    // Read after paint has added its transform, so it covers both the display's scale and the
    // editor's own, and the image can be made in device pixels.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Small scale differences up to 0.01 are tolerated, as rendering the image again costs far
    // more than stretching it slightly.
    if (! backgroundCache.isValid() || std::abs (s - backgroundCacheScale) > 0.01f || railTop != backgroundCacheRailTop)
        renderAlternateBackground (s);

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Maps the image back to base units. With a base width of 1000 and s = 1.5 the image is 1500
    // wide; it shrinks by 1000/1500 here and grows by 1.5 in the outer transform, so pixels land
    // one to one and cheap resampling is enough.
    if (backgroundCache.isValid() && backgroundCache.getWidth() > 0 && backgroundCache.getHeight() > 0)
        g.drawImageTransformed (backgroundCache,
                                juce::AffineTransform::scale ((float) baseWidth / (float) backgroundCache.getWidth(),
                                                              (float) baseHeight / (float) backgroundCache.getHeight()));
}

void VHEditor::renderAlternateBackground (float s)
{
    const float W = (float) baseWidth, H = (float) baseHeight;
    const float hh = (float) headerHeight, fh = (float) footerHeight;
    const float rw = (float) railWidth, rt = (float) railTop;
    const auto& product = processorRef.product;
    const auto all = rect (0, 0, W, H);

    // Device pixels, rounded half to even.
    const int iw = juce::jmax (1, (int) std::nearbyint ((double) W * (double) s));
    // At least one pixel each way, because JUCE needs a size above zero for an image.
    const int ih = juce::jmax (1, (int) std::nearbyint ((double) H * (double) s));
    backgroundCache = juce::Image (juce::Image::ARGB, iw, ih, true);
    backgroundCacheScale = s;

    {
        // This context must close before addGrain touches the pixels directly, hence the separate
        // block.
        juce::Graphics g (backgroundCache);
        g.addTransform (juce::AffineTransform::scale (s));

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff070818u), 0.0f, 0.0f,
                                                 juce::Colour (0xff0c0a22u), 0.3f * W, H, false));
        g.fillRect (all);

        // Centres are shares of the width and height, but the radius is a share of the width
        // alone, which keeps the glows circular. At W = 1000 the first is centred at x = 100 and
        // reaches 620 units.
        struct Glow { float cx, cy, r; juce::uint32 colour; juce::uint8 alpha; };
        const Glow glows[] { { 0.10f, 0.04f, 0.62f, 0xff3d6bffu, 0x4c },
                             { 0.94f, 0.98f, 0.58f, 0xff8c7bffu, 0x42 },
                             { 0.82f, 0.06f, 0.30f, 0xffe040fbu, 0x12 },
                             { 0.05f, 0.92f, 0.30f, 0xff3fd0ffu, 0x0f } };
        for (const auto& glow : glows)
        {
            const juce::Point<float> c { glow.cx * W, glow.cy * H };
            fillRadial (g, juce::Colour (glow.colour), c, { c.x + glow.r * W, c.y }, glow.alpha, all);
        }
    }

    // Applied between the two drawing passes, so the grain covers the glows but leaves the header,
    // text and footer smooth.
    addGrain (backgroundCache);

    {
        juce::Graphics g (backgroundCache);
        g.addTransform (juce::AffineTransform::scale (s));

        // Darkens towards the corners. The radius runs from the centre to the top left corner, and
        // the other three lie equally far away, so all four reach the full alpha.
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.5f * W, 0.5f * H,
                                                 juce::Colours::black.withAlpha ((juce::uint8) 0x61), 0.0f, 0.0f, true));
        g.fillRect (all);

        // Header.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
        g.fillRect (rect (0, 0, W, hh));
        // A faint band 9 high goes under the bright 3-high line and shows for 6 units below the
        // header as its glow.
        g.setGradientFill (sheenGradient (rect (0, hh - 3, W, 3), false, 0.25f));
        g.fillRect (rect (0, hh - 3, W, 9));
        g.setGradientFill (sheenGradient (rect (0, hh - 3, W, 3), false, 1.0f));
        g.fillRect (rect (0, hh - 3, W, 3));

        paintLogoMark (g, juce::Colour (0xff3fd0ffu), { 14.0f, 12.0f, 30.0f, 40.0f });

        g.setGradientFill (juce::ColourGradient (juce::Colours::white, 54.0f, 8.0f,
                                                 juce::Colour (0xff8c7bffu).interpolatedWith (juce::Colours::white, 0.35f),
                                                 300.0f, 34.0f, false));
        g.setFont (uiFont (true, 27.0f).withExtraKerningFactor (0.06f));
        g.drawText (product.name, rect (54, 7, 260, 30), juce::Justification::centredLeft, true);

        const auto categoryFont = uiFont (true, 13.0f);
        g.setColour (juce::Colour (0xffa3abd6u));
        g.setFont (categoryFont);
        g.drawText (product.category, rect (55, 37, 170, 18), juce::Justification::centredLeft, true);

        const float pillX = (float) ((int) categoryFont.getStringWidthFloat (product.category) + 10 + 55);
        g.setGradientFill (sheenGradient (rect (pillX, 37, 54, 18), false, 1.0f));
        g.drawRoundedRectangle (rect (pillX, 37, 54, 18), 9.0f, 1.5f);
        g.setColour (juce::Colour (0xfff1f3ffu));
        g.setFont (uiFont (true, 11.0f));
        g.drawText (product.modelCode, rect ((float) juce::roundToInt (pillX), 37, 54, 18),
                    juce::Justification::centred, true);

        // Side rails behind the rail meters.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x47));
        // The rails start at railTop, which is why a change of railTop makes the image stale.
        g.fillRect (rect (0, rt, rw, H - rt - fh));
        g.fillRect (rect (W - rw, rt, rw, H - rt - fh));

        // Footer.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x7a));
        g.fillRect (rect (0, H - fh, W, fh));
        g.setGradientFill (sheenGradient (rect (0, H - fh, W, fh), false, 0.35f));
        g.fillRect (rect (0, H - fh, W, 1.5f));
    }

    // Together with backgroundCacheScale this records what the image was made for; paintAlternate
    // compares both.
    backgroundCacheRailTop = railTop;
}

void VHEditor::paintOverChildren (juce::Graphics& g)
{
    if (altStyle || baseWidth <= 0)
        return;

    // The transform added in paint does not carry over to this call.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) baseWidth));

    const auto A = juce::Colour (processorRef.product.accent);
    const auto P = partnerColour (A);
    const auto r = scanButton.getBounds().toFloat();
    // Swings between 0.04 and 0.32 with the phase, so the ring never vanishes completely.
    const float a = std::sin (animPhase) * 0.14f + 0.18f;

    g.setGradientFill (juce::ColourGradient (
        withScaledAlpha (A, a), r.getX() - 4.0f, r.getY() - 4.0f,
        P.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (255.0f * a))),
        r.getX() - 4.0f + juce::jmax (0.0f, r.getWidth() + 8.0f), r.getY() - 4.0f + juce::jmax (0.0f, r.getHeight() + 8.0f),
        false));
    // The outline runs 3.5 units outside the button and is 3 thick, so it covers 2 to 5 units from
    // the edge and leaves a gap around the button.
    g.drawRoundedRectangle (rect (r.getX() - 3.5f, r.getY() - 3.5f, r.getWidth() + 7.0f, r.getHeight() + 7.0f), 12.0f, 3.0f);
}

} // namespace vh::ui
