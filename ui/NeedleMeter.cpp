/*
 * Shows a level or a gain reduction on a dial in one of two looks. A 16 ms timer reads the source,
 * maps it to a target fraction of the scale and moves a damped spring towards it; painting then
 * uses the spring's position and never the source. The global style flag picks the painter and
 * also how often the timer repaints. The scale mapping appears in the timer, the marks and the
 * readout, so a change of range must be made in all of them.
 */
#include "ui/NeedleMeter.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::ui
{

NeedleMeter::NeedleMeter (MeterSource sourceToUse, bool isGainReduction, juce::String captionText)
    : source (std::move (sourceToUse)), gainReduction (isGainReduction), caption (std::move (captionText))
{
    startTimer (16);
}

NeedleMeter::~NeedleMeter()
{
    stopTimer();
}

void NeedleMeter::timerCallback()
{
    const float v = readMeterSource (source, -120.0f);
    // Maps the reading to 0..1 of the scale: in VU mode 0 dB gives 20 / 23 = 0.87, and in
    // gain-reduction mode 6 dB gives 0.3. The rest value of -120 lands on 0 in both modes.
    const float target = gainReduction ? (v < 0.0f ? 0.0f : juce::jmin (v, 20.0f) / 20.0f)
                                       : juce::jlimit (0.0f, 1.0f, (v + 20.0f) / 23.0f);

    // Each tick keeps 62% of the velocity and adds 9% of the remaining distance. From rest towards
    // 1 the position goes 0.09, then 0.228. The spring is underdamped, so the position can swing
    // past the target and briefly leave 0..1. The step ignores elapsed time, so changing the timer
    // interval changes the needle's speed.
    velocity = velocity * 0.62f + (target - position) * 0.09f;
    position += velocity;

    if (! alternateStyle)
    {
        repaint();
        return;
    }

    // Compares with the last position drawn, not the last tick, so a slow drift still adds up to a
    // repaint. The initial -1 makes the first tick draw.
    if (std::abs (position - lastDrawnPosition) >= 0.0015f)
    {
        lastDrawnPosition = position;
        repaint();
    }
}

juce::String needleReadout (float fraction, bool gainReduction)
{
    // Inverts the timer's mapping. In VU mode 0.93 gives "+1.4" and 0.5 gives "8.5", as values
    // below zero carry no sign; in gain-reduction mode 0.5 gives "-10.0". The 0.05 limit keeps a
    // sign off a plain zero.
    const float value = gainReduction ? 20.0f * fraction : 23.0f * fraction - 20.0f;
    const juce::String prefix = value > 0.05f ? (gainReduction ? "-" : "+") : "";
    return prefix + juce::String (std::abs (value), 1);
}

void NeedleMeter::paint (juce::Graphics& g)
{
    // Both painters inset the face by 2 px a side, so this guarantees them an inner area of at
    // least 1 x 1.
    if (getWidth() < 5 || getHeight() < 5)
        return;

    // Labels at the scale's ends may reach past a narrow meter; keep them inside it.
    g.reduceClipRegion (getLocalBounds());

    if (alternateStyle)
        paintAlternate (g);
    else
        paintStandard (g);
}

void NeedleMeter::paintStandard (juce::Graphics& g)
{
    const float iw = (float) getWidth() - 4.0f, ih = (float) getHeight() - 4.0f;
    const juce::Rectangle<float> inner (2.0f, 2.0f, iw, ih);
    const float bottom = 2.0f + ih;
    const float cx = 2.0f + 0.5f * iw;
    // The pivot lies below the face, so only the upper part of the needle shows. With a height of
    // 64, ih is 60, the pivot is at y = 77 and an upright needle's tip is near y = 20.7.
    const juce::Point<float> pivot (cx, bottom + 0.25f * ih);
    const float R = 1.02f * ih;
    const juce::Colour ivory (0xfff4f4f1u), red (0xffff3b30u);

    g.setColour (juce::Colour (0xff050608u));
    g.fillRoundedRectangle (inner, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d6bffu).withAlpha ((juce::uint8) 0x4c), cx, bottom,
                                             juce::Colours::transparentBlack, cx, 2.0f, false));
    g.fillRoundedRectangle (inner, 6.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (inner, 6.0f, 2.0f);

    g.setColour (ivory.withAlpha ((juce::uint8) 0x8c));
    g.strokePath (arcPath (pivot, 0.84f * R, -0.85f, 0.85f),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    struct Mark { float db; const char* text; };
    static const Mark vuMarks[] { { -20, "-20" }, { -10, "-10" }, { -7, "-7" }, { -5, "-5" },
                                  { -3, "-3" }, { 0, "0" }, { 3, "+3" } };
    static const Mark grMarks[] { { 0, "0" }, { 2, "2" }, { 5, "5" }, { 10, "10" }, { 15, "15" }, { 20, "20" } };

    g.setFont (uiFont (true, 9.0f));
    const auto drawMark = [&] (const Mark& mark, float angle)
    {
        const bool hot = ! gainReduction && mark.db > 0.0f;
        g.setColour (hot ? red : ivory);
        g.drawLine (juce::Line<float> (pointOnCircle (pivot, 0.8f * R, angle), pointOnCircle (pivot, 0.88f * R, angle)), 1.5f);
        g.setColour (hot ? red : ivory.withAlpha ((juce::uint8) 0xd9));
        g.drawText (mark.text, juce::Rectangle<float> (26.0f, 12.0f).withCentre (pointOnCircle (pivot, 0.72f * R, angle)),
                    juce::Justification::centred, false);
    };

    // The two scales run in opposite directions. Gain reduction rests at the right (0 dB at +0.85
    // rad) and moves left, with 5 dB at 0.425; VU starts at the left, with 0 dB at about 0.63.
    if (gainReduction)
        for (const auto& m : grMarks)
            drawMark (m, 0.85f - 1.7f * m.db / 20.0f);
    else
        for (const auto& m : vuMarks)
            drawMark (m, -0.85f + 1.7f * (m.db + 20.0f) / 23.0f);

    g.setFont (uiFont (true, 9.5f));
    g.setColour (juce::Colour (0xff7fa2ffu).withAlpha ((juce::uint8) 0xe6));
    g.drawText (caption, juce::Rectangle<float> (2.0f, 2.0f + 0.62f * ih, iw, juce::jmax (0.38f * ih - 6.0f, 0.0f)),
                juce::Justification::centred, true);

    {
        // Uses the same angles as the marks. The position isn't clamped here, so an overshoot
        // carries the needle slightly past the end of the scale.
        const float angle = gainReduction ? 0.85f - 1.7f * position : -0.85f + 1.7f * position;
        const auto tip = pointOnCircle (pivot, 0.92f * R, angle);
        // The clip hides the needle below the face and ends with this block, before the gloss is
        // painted over the needle.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (inner.toNearestInt());
        g.setColour (juce::Colour (0xff7fa2ffu).withAlpha ((juce::uint8) 0x40));
        g.drawLine (juce::Line<float> (pivot, tip), 4.0f);
        g.setColour (juce::Colours::white);
        g.drawLine (juce::Line<float> (pivot, tip), 1.4f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x1a), 2.0f, 2.0f,
                                             juce::Colours::transparentWhite, 2.0f, 2.0f + 0.5f * ih, false));
    g.fillRoundedRectangle (2.0f, 2.0f, iw, 0.45f * ih, 6.0f);
}

void NeedleMeter::paintAlternate (juce::Graphics& g)
{
    const float iw = (float) getWidth() - 4.0f, ih = (float) getHeight() - 4.0f;
    const juce::Point<float> c (2.0f + 0.5f * iw, 2.0f + 0.56f * ih);
    // Takes the smaller of the two limits so that the ring suits both wide and tall meters.
    const float r = juce::jmin (0.36f * ih, 0.32f * iw);
    const float t = juce::jmax (0.13f * r, 6.0f);
    // Angles count clockwise from straight up, so the ring runs from lower left to lower right and
    // leaves its gap at the bottom.
    const float a0 = -2.15f, sweep = 4.3f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0e1129u), 0.0f, 2.0f,
                                             juce::Colour (0xff060714u), 0.0f, 2.0f + ih, false));
    g.fillRoundedRectangle (2.0f, 2.0f, iw, ih, 12.0f);
    g.setColour (juce::Colour (0xff2a3060u));
    g.drawRoundedRectangle (2.75f, 2.75f, iw - 1.5f, ih - 1.5f, 12.0f, 1.5f);

    g.setColour (juce::Colour (0xff181c38u));
    strokeRound (g, arcPath (c, r, a0, a0 + sweep), 1.3f * t);

    struct Label { float angle; const char* text; bool hot; };
    // These angles are precomputed as -2.15 + 4.3 * (dB + 20) / 23, which puts -10 dB at -0.28;
    // they must be redone if the start angle or sweep changes.
    static const Label vuLabels[] { { -2.15f, "-20", false }, { -0.2804348f, "-10", false }, { 0.654348f, "-5", false },
                                    { 1.5891304f, "0", false }, { 2.15f, "+3", true } };
    // Unlike the standard dial, this one starts gain reduction at the left: 5 dB is a quarter of
    // the sweep, at -1.075.
    static const Label grLabels[] { { -2.15f, "0", false }, { -1.075f, "5", false }, { 0.0f, "10", false },
                                    { 1.075f, "15", false }, { 2.15f, "20", false } };

    g.setFont (uiFont (true, juce::jmax (0.12f * r, 11.0f)));
    // Both tables need the same number of entries, since the conditional must yield a single array
    // type for the loop.
    for (const auto& label : (gainReduction ? grLabels : vuLabels))
    {
        g.setColour (label.hot ? juce::Colour (0xffff3b30u) : juce::Colour (0xffa3abd6u));
        g.drawText (label.text, juce::Rectangle<float> (30.0f, 14.0f).withCentre (pointOnCircle (c, r + 1.9f * t, label.angle)),
                    juce::Justification::centred, false);
    }

    // Clamps the spring's overshoot, so that neither the arc nor the readout goes beyond the
    // scale.
    const float f = juce::jlimit (0.0f, 1.0f, position);
    if (f > 0.002f)
    {
        const auto arc = arcPath (c, r, a0, a0 + sweep * f);
        if (! gainReduction)
        {
            strokeGlow (g, arc, { c.x - r, c.y - r, 2.0f * r, 2.0f * r }, t, 0.8f);
        }
        else
        {
            // The passes go from wide and faint to narrow and opaque, so the solid arc ends up on
            // top of its own glow.
            const juce::uint8 alphas[] { 0x1a, 0x33, 0x66, 0xff };
            const float widths[] { 3.4f, 2.2f, 1.45f, 1.0f };
            for (int i = 0; i < 4; ++i)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8c7bffu).withAlpha (alphas[i]), c.x - r, c.y,
                                                         juce::Colour (0xffe040fbu).withAlpha (alphas[i]), c.x + r, c.y, false));
                strokeRound (g, arc, widths[i] * t);
            }
        }

        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (1.1f * t, 1.1f * t).withCentre (pointOnCircle (c, r, a0 + sweep * f)));
    }

    g.setColour (juce::Colour (0xfff1f3ffu));
    g.setFont (uiFont (true, juce::jmax (0.42f * r, 16.0f)));
    g.drawText (needleReadout (f, gainReduction), juce::Rectangle<float> (c.x - r, c.y - 0.33f * r, 2.0f * r, 0.5f * r),
                juce::Justification::centred, false);

    g.setColour (gainReduction ? juce::Colour (0xffe040fbu).interpolatedWith (juce::Colour (0xfff1f3ffu), 0.3f)
                               : juce::Colour (0xff3fd0ffu));
    g.setFont (uiFont (true, juce::jmax (0.14f * r, 11.0f)).withExtraKerningFactor (0.08f));
    g.drawText (caption, juce::Rectangle<float> (c.x - 1.2f * r, c.y + 0.22f * r, 2.4f * r, 0.2f * r),
                juce::Justification::centred, false);
}

} // namespace vh::ui
