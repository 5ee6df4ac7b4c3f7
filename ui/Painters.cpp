/*
 * Provides the drawing routines that the widgets share. The small geometry and stroke helpers come
 * first, and the larger painters are built from them: the glow stroke layers sheen gradients, and
 * the knob face uses the glow for its value arc. Everything is drawn straight into the caller's
 * graphics context from the arguments, the palette and the global style flag, and nothing is kept
 * between calls. Later shapes cover earlier ones, so the order of steps within a painter matters.
 */
#include "ui/Painters.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace vh::ui
{

juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle) noexcept
{
    // Angle 0 points straight up and grows clockwise, as in JUCE's arcs, so points and arcs given
    // the same angle meet. With radius 10, a quarter turn lies 10 px right of the centre.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float dx, float dy) noexcept
{
    // The size stops at zero but the origin still moves: a 10 px wide rectangle shrunk by 6
    // becomes 0 px wide, 6 px further right.
    return { r.getX() + dx, r.getY() + dy, juce::jmax (0.0f, r.getWidth() - 2.0f * dx),
             juce::jmax (0.0f, r.getHeight() - 2.0f * dy) };
}

juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float amount) noexcept
{
    return shrunk (r, amount, amount);
}

void strokeRound (juce::Graphics& g, const juce::Path& path, float width)
{
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeLineRound (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float width)
{
    juce::Path p;
    p.startNewSubPath (from);
    p.lineTo (to);
    strokeRound (g, p, width);
}

juce::Path arcPath (juce::Point<float> centre, float radius, float fromAngle, float toAngle)
{
    juce::Path p;
    // The last argument starts a new sub-path; without it the arc would be joined by a line to the
    // path's current point.
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    return p;
}

juce::ColourGradient sheenGradient (juce::Rectangle<float> area, bool vertical, float alpha)
{
    const auto stop = [alpha] (int i) { return withScaledAlpha (Palette::sheen[i], alpha); };

    // The vertical form runs from bottom to top, so stop 0 is at the bottom. The constructor sets
    // the two end colours, and the inner stops are added as fractions of the distance between
    // them.
    juce::ColourGradient gradient = vertical
        ? juce::ColourGradient (stop (0), area.getX(), area.getBottom(), stop (3), area.getX(), area.getY(), false)
        : juce::ColourGradient (stop (0), area.getX(), area.getY(), stop (3), area.getRight(), area.getY(), false);
    gradient.addColour (0.32, stop (1));
    gradient.addColour (0.7, stop (2));
    return gradient;
}

void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> bounds, float width,
                 float intensity)
{
    const float t = juce::jlimit (0.0f, 1.0f, intensity);

    struct Pass { float alpha, widthFactor; };
    // From wide and faint to narrow and solid, so each pass leaves a rim of the one before. A
    // width of 2 at intensity 0.5 gives widths 7.2, 4.6, 2.9 and 2 with alphas 0.12, 0.20, 0.425
    // and 1.
    const Pass passes[] { { 0.07f + 0.10f * t, 3.6f },
                          { 0.12f + 0.16f * t, 2.3f },
                          { 0.30f + 0.25f * t, 1.45f },
                          { 1.0f, 1.0f } };

    for (const auto& pass : passes)
    {
        // The gradient follows the given bounds, not the path, so a short arc shows just the
        // colours of the part it covers.
        g.setGradientFill (sheenGradient (bounds, false, pass.alpha));
        strokeRound (g, path, pass.widthFactor * width);
    }

    // A thin white core over the coloured stroke, kept at least 1 px wide so that it survives on
    // small widgets.
    g.setColour (atAlpha (juce::Colours::white, 0.18f + 0.30f * t));
    strokeRound (g, path, juce::jmax (0.34f * width, 1.0f));
}

void splitValueText (const juce::String& valueText, juce::String& value, juce::String& unit)
{
    // The whole text is the value unless a unit is found below, so both outputs are set on every
    // path.
    value = valueText.trim();
    unit = {};

    const int z = valueText.lastIndexOfChar (' ');
    if (z > 0)
    {
        const auto tail = valueText.substring (z + 1);
        // A unit is a last word of at most four characters without digits. "-3.5 dB" splits into
        // "-3.5" and "dB", while "1 / 4" stays whole because its last word is a digit.
        if (tail.length() <= 4 && ! tail.containsAnyOf ("0123456789"))
        {
            unit = tail;
            value = valueText.substring (0, z).trim();
        }
    }
}

// Paints the face from the outside in, with sizes derived from the shorter side s and the unit u.
// At s = 100, u is 7.2, the track radius r1 is 38.8 and the body radius rb is 28.4. Small faces
// drop details in turn: first the unit, then the value, then the body.
void paintKnobFace (juce::Graphics& g, bool bipolar, const juce::String& valueText, bool enabled,
                    juce::Rectangle<float> bounds, float proportion, float startAngle, float endAngle, float glow)
{
    const float s = juce::jmin (bounds.getWidth(), bounds.getHeight());
    if (s < 8.0f)
        return;

    const auto c = bounds.getCentre();
    const float r = s * 0.5f;
    const auto square = juce::Rectangle<float> (s, s).withCentre (c);
    const float gl = juce::jlimit (0.0f, 1.0f, glow);
    // The 4 px minimum keeps the track visible, but below about 56 px it takes a growing share of
    // the radius. At s = 30 only 3 px are left for the body, which is then skipped.
    const float u = juce::jmax (0.072f * s, 4.0f);

    // 1. Halo.
    {
        const auto inner = atAlpha (Palette::violet, 0.22f * gl + (enabled ? 0.10f : 0.04f));
        g.setGradientFill (juce::ColourGradient (inner, c.x, c.y, Palette::violet.withAlpha ((juce::uint8) 0),
                                                 c.x + r, c.y, true));
        g.fillEllipse (square);
    }

    // 2. Scale dots.
    const float r1 = r - 1.55f * u;
    {
        // Puts the dots at r - 0.4u, just outside the track. The ends and the middle are brighter.
        const float radius = r1 + 1.15f * u;
        const float d = juce::jmax (0.022f * s, 2.0f);
        for (int i = 0; i <= 10; ++i)
        {
            const float angle = startAngle + (float) i * (endAngle - startAngle) / 10.0f;
            const bool major = (i == 0 || i == 5 || i == 10);
            g.setColour (atAlpha (Palette::altTextDim, (juce::uint8) (major ? 0x8c : 0x47)));
            g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (pointOnCircle (c, radius, angle)));
        }
    }

    // 3. Track.
    {
        const auto track = arcPath (c, r1, startAngle, endAngle);
        g.setColour (Palette::altRaised);
        strokeRound (g, track, 1.25f * u);
        g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x73));
        strokeRound (g, track, 0.45f * u);
    }

    // 4. Value arc.
    const float v = startAngle + juce::jlimit (0.0f, 1.0f, proportion) * (endAngle - startAngle);
    {
        // A bipolar value grows from the middle of the sweep. With angles -2.4 to 2.4 and a
        // proportion of 0.25, v is -1.2 and the arc runs from -1.2 to 0; hence the ends are sorted
        // below.
        const float origin = bipolar ? 0.5f * (startAngle + endAngle) : startAngle;
        // Without this limit the rounded caps would leave a coloured blob where the value sits at
        // its origin.
        if (std::abs (v - origin) > 0.004f)
        {
            const auto arc = arcPath (c, r1, juce::jmin (v, origin), juce::jmax (v, origin));
            if (enabled)
            {
                strokeGlow (g, arc, square, u, 0.35f + 0.65f * gl);
            }
            else
            {
                g.setColour (atAlpha (Palette::altTextDim, (juce::uint8) 0x59));
                strokeRound (g, arc, u);
            }
        }
    }

    // 5. Indicator.
    {
        const auto p = pointOnCircle (c, r1, v);
        const float halo = (2.6f + 1.4f * gl) * u;
        g.setColour (atAlpha (juce::Colours::white, 0.16f + 0.24f * gl));
        g.fillEllipse (juce::Rectangle<float> (halo, halo).withCentre (p));
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (1.05f * u, 1.05f * u).withCentre (p));
    }

    // 6. Body.
    const float rb = r1 - 1.45f * u;
    if (rb < 4.0f)
        return;

    const float D = 2.0f * rb;
    const float bx = c.x - rb, by = c.y - rb;
    const juce::Rectangle<float> body (bx, by, D, D);

    g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x8c));
    // A slightly larger disc set a little lower, drawn before the body so that it shows mainly as
    // a shadow along the lower edge.
    g.fillEllipse (juce::Rectangle<float> (D + 0.03f * s, D + 0.03f * s).withCentre ({ c.x, c.y + 0.035f * s }));

    {
        juce::ColourGradient fill (juce::Colour (0xff2c3260u), bx, by, juce::Colour (0xff090b18u), bx + D, by + D, false);
        fill.addColour (0.45, juce::Colour (0xff171b38u));
        g.setGradientFill (fill);
        g.fillEllipse (body);
    }

    {
        juce::ColourGradient rim (juce::Colours::transparentBlack, c.x, c.y,
                                  atAlpha (juce::Colours::black, (juce::uint8) 0x73), c.x + rb, c.y, true);
        // Keeps the inner 72% of the radius clear, so the darkening is confined to the edge.
        rim.addColour (0.72, juce::Colours::transparentBlack);
        g.setGradientFill (rim);
        g.fillEllipse (body);
    }

    {
        // The highlight is 1.76 rb wide and 0.86 rb high, so it stays in the upper half and ends
        // just above the centre.
        const float W = juce::jmax (D - 0.24f * rb, 0.0f);
        g.setGradientFill (juce::ColourGradient (atAlpha (juce::Colours::white, 0.10f + 0.06f * gl), c.x, by,
                                                 juce::Colours::transparentWhite, c.x, c.y, false));
        g.fillEllipse (bx + 0.12f * rb, by + 0.12f * rb, W, juce::jmax (W - 0.9f * rb, 0.0f));
    }

    g.setGradientFill (juce::ColourGradient (atAlpha (juce::Colours::white, (juce::uint8) 0x4c), c.x, by,
                                             atAlpha (juce::Colours::black, (juce::uint8) 0x99), c.x, by + D, false));
    g.drawEllipse (shrunk (body, 0.75f), juce::jmax (0.012f * s, 1.5f));

    g.setColour (atAlpha (Palette::violet, 0.12f + 0.35f * gl));
    g.drawEllipse (body.expanded (0.35f * u), 1.5f);

    // The pointer covers 64% to 90% of the body radius, which keeps it near the edge. The wider
    // coloured stroke must come first to glow around the white one.
    const auto pointerFrom = pointOnCircle (c, 0.64f * rb, v), pointerTo = pointOnCircle (c, 0.9f * rb, v);
    g.setColour (atAlpha (Palette::sheen[0], 0.25f + 0.35f * gl));
    strokeLineRound (g, pointerFrom, pointerTo, juce::jmax (0.05f * s, 3.0f));
    g.setColour (juce::Colours::white);
    strokeLineRound (g, pointerFrom, pointerTo, juce::jmax (0.024f * s, 2.0f));

    // 7. Value text.
    if (rb <= 13.0f || valueText.isEmpty())
        return;

    juce::String value, unit;
    splitValueText (valueText, value, unit);
    if (rb < 21.0f)
        unit = {};

    // Without a unit the value gets larger type. At rb = 28.4 it is 17.6 px high alone, or 13.1 px
    // with a 9.5 px unit below; the top is then set so that both lines are centred as one block.
    const float vH = juce::jlimit (12.5f, 30.0f, (unit.isEmpty() ? 0.62f : 0.46f) * rb);
    const float uH = juce::jlimit (9.5f, 13.0f, 0.22f * rb);
    const float gap = unit.isEmpty() ? 0.0f : uH + 1.0f;
    const float left = bx + 0.16f * rb;
    const float width = juce::jmax (D - 0.32f * rb, 0.0f);
    const float top = c.y - 0.5f * (vH + gap);

    g.setColour (atAlpha (Palette::altText, enabled ? 1.0f : 0.6f));
    g.setFont (uiFont (true, vH));
    // Keeps the value on one line and squeezes it to as little as 60% of its width before
    // shortening it.
    g.drawFittedText (value, juce::roundToInt (left), juce::roundToInt (top), juce::roundToInt (width),
                      juce::roundToInt (vH), juce::Justification::centred, 1, 0.6f);

    if (unit.isNotEmpty())
    {
        g.setColour (Palette::altTextDim);
        g.setFont (uiFont (true, uH));
        g.drawText (unit, juce::Rectangle<float> (left, top + vH + 1.0f, width, uH + 2.0f),
                    juce::Justification::centredTop, true);
    }
}

void paintPanel (juce::Graphics& g, bool heritage, juce::Colour accent, juce::Rectangle<float> area,
                 float cornerRadius)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float R = cornerRadius;

    // The alternate style takes precedence, so the heritage flag and the accent have no effect in
    // it.
    if (alternateStyle)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xeb0e1128u), x, y, juce::Colour (0xeb07081au), x, y + h, false));
        g.fillRoundedRectangle (area, R);
        g.setGradientFill (juce::ColourGradient (atAlpha (Palette::violet, (juce::uint8) 0x1a), x + 0.5f * w, y,
                                                 atAlpha (Palette::violet, (juce::uint8) 0), x + 0.5f * w, y + 0.6f * h, false));
        g.fillRoundedRectangle (area, R);
        g.setGradientFill (sheenGradient (area, false, 0.45f));
        // The inset is half the stroke width, which keeps the whole outline inside the area.
        g.drawRoundedRectangle (shrunk (area, 0.75f), R, 1.5f);
        return;
    }

    if (heritage)
    {
        const auto c0 = accent.withMultipliedBrightness (0.62f).withMultipliedSaturation (1.05f);
        const auto c1 = partnerColour (accent).withMultipliedBrightness (0.38f);
        g.setGradientFill (juce::ColourGradient (c0, x, y, c1, x + w, y + h, false));
        g.fillRoundedRectangle (area, R);
        g.setGradientFill (juce::ColourGradient (atAlpha (juce::Colours::white, (juce::uint8) 0x29), x, y,
                                                 juce::Colours::transparentWhite, x + 0.45f * w, y + 0.7f * h, false));
        g.fillRoundedRectangle (area, R);

        // The lines leave out the corner radius at both ends so that they don't stick out past the
        // rounded corners; a panel no wider than two radii gets none.
        const float spanX = x + R, spanW = w - 2.0f * R;
        if (spanW > 0.0f)
        {
            g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x06));
            // Each row is cut to a whole pixel, so the faint lines stay sharp when the panel
            // starts at a fractional y.
            for (float row = y + 2.0f; row < y + h; row += 2.0f)
                g.fillRect (spanX, (float) (int) row, spanW, 1.0f);

            g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x47));
            g.fillRect (spanX, (float) ((int) y + 1), spanW, 1.0f);
        }

        g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x73));
        g.drawRoundedRectangle (shrunk (area, 0.5f), R, 1.2f);

        const juce::Point<float> screws[] { { x + 12.0f, y + 12.0f }, { x + w - 12.0f, y + 12.0f },
                                            { x + 12.0f, y + h - 12.0f }, { x + w - 12.0f, y + h - 12.0f } };
        for (auto sc : screws)
        {
            g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x59));
            // The shadow is offset by 1 px and drawn first, so it shows beneath the screw head.
            g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (sc.translated (0.0f, 1.0f)));
            g.setColour (accent.withMultipliedBrightness (0.85f));
            g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (sc));
            g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x8c));
            strokeLineRound (g, sc.translated (-2.5f, 0.0f), sc.translated (2.5f, 0.0f), 1.2f);
        }
        return;
    }

    const auto variant = partnerColour (accent);
    g.setColour (atAlpha (Palette::panel, (juce::uint8) 0xd1));
    g.fillRoundedRectangle (area, R);
    // The tint fades from the accent at the top left to the fully transparent partner colour,
    // leaving the plain panel fill towards the lower right.
    g.setGradientFill (juce::ColourGradient (atAlpha (accent, (juce::uint8) 0x1f), x, y,
                                             atAlpha (variant, (juce::uint8) 0), x + 0.5f * w, y + 0.7f * h, false));
    g.fillRoundedRectangle (area, R);
    g.setGradientFill (juce::ColourGradient (withScaledAlpha (accent, 0.35f), x, y,
                                             withScaledAlpha (variant, 0.35f), x + w, y + h, false));
    g.drawRoundedRectangle (shrunk (area, 0.5f), R, 1.0f);
}

void paintLogoMark (juce::Graphics& g, juce::Colour accent, juce::Rectangle<float> area)
{
    const auto inner = shrunk (area, 0.18f * area.getWidth(), 0.06f * area.getHeight());
    const float ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();
    // Half the width serves as the radius of the arch, so the curve spans exactly from one leg to
    // the other.
    const float m = 0.5f * iw;
    const float thin = juce::jmax (0.06f * area.getWidth(), 1.2f);

    juce::Path arch;
    arch.startNewSubPath (ix, iy + ih);
    arch.lineTo (ix, iy + m);
    // Runs clockwise from the left leg over the top to the right one. The false argument continues
    // the current sub-path, so legs and curve form a single stroke.
    arch.addCentredArc (ix + m, iy + m, m, m, 0.0f, -juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi, false);
    arch.lineTo (ix + iw, iy + ih);
    g.setColour (atAlpha (Palette::text, (juce::uint8) 0xe6));
    strokeRound (g, arch, thin);

    juce::Path wave;
    const float x0 = ix + 0.2f * iw, y0 = iy + 0.58f * ih;
    wave.startNewSubPath (x0, y0);
    // One sine period in 40 short segments, spanning the middle 60% of the arch. The minus sign
    // makes it rise first, since y grows downwards.
    for (int k = 1; k <= 40; ++k)
        wave.lineTo (x0 + ((float) k / 40.0f) * 0.6f * iw,
                     y0 - 0.12f * ih * std::sin (juce::MathConstants<float>::twoPi * (float) k / 40.0f));

    // The wide translucent stroke goes first, so it surrounds the thin solid one as a glow.
    g.setColour (atAlpha (accent, (juce::uint8) 0x59));
    strokeRound (g, wave, 0.16f * area.getWidth());
    g.setColour (accent);
    strokeRound (g, wave, thin);
}

} // namespace vh::ui
