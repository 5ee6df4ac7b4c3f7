/*
 * Paints the rise curve with a marker at the macro's current position and, at full size, rows of
 * text and bars beside it. The timer pulls the module's published rise into a smoothed copy and
 * asks for a repaint; the marker, the percentage and the bar shares then work from that copy.
 * Cutoff, decay and echo feedback come straight from the module's atomics, so they move without
 * the easing. What is read from the atomics passes a finite check before it reaches text or
 * geometry.
 */
#include "modules/vocal_extra/RiserMeter.h"
#include "ui/CurvePainters.h"
#include "modules/vocal_extra/Riser.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SpaceKit.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    const juce::Colour lawColour (0xff30343b);
    const juce::Colour brightText (0xfff3f4f7);
    const juce::Colour dimText (0xff9a9ea8);
    const juce::Colour barBackground (0xff2b2f36);

    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

    // Maps a position of 0..1 to the screen, where y shrinks upwards from the base line yb. At
    // exponent 2, position 0.5 lands halfway across and a quarter of ih above the base.
    juce::Point<float> onLaw (float x0, float yb, float cw, float ih, float position, float exponent)
    {
        return { x0 + position * cw, yb - ih * std::pow (position, exponent) };
    }
}

void riserValueText (juce::Graphics& g, juce::Rectangle<float>& area, const juce::String& label,
                     const juce::String& value, float fraction, juce::Colour accent)
{
    const float rowHeight = area.getHeight() / 5.0f;
    const auto row = area.removeFromTop (rowHeight);

    const float labelWidth = std::min (row.getWidth(), 70.0f);
    g.setFont (ui::uiFont (false, 11.0f));
    g.setColour (dimText);
    g.drawText (label, row.withWidth (labelWidth), juce::Justification::centredLeft, true);

    const float remaining = row.getWidth() - labelWidth;
    const float valueWidth = std::min (remaining, 90.0f);
    g.setFont (ui::monoFont (11.0f));
    g.setColour (brightText);
    g.drawText (value, row.withLeft (row.getRight() - valueWidth), juce::Justification::centredRight, true);

    // In a 300 px row the label takes 70 and the value 90, which leaves 230 - 90 - 12 = 128 px for
    // the bar, 6 px clear on both sides. The clamps keep a narrow row from giving a negative size.
    const juce::Rectangle<float> bar (row.getX() + labelWidth + 6.0f, row.getY() + 0.38f * rowHeight,
                                      std::max (remaining - valueWidth - 12.0f, 0.0f),
                                      std::max (rowHeight - 0.76f * rowHeight, 0.0f));
    g.setColour (barBackground);
    g.fillRoundedRectangle (bar, 2.0f);
    const float filled = fraction > 0.0f ? std::min (fraction, 1.0f) : 0.0f;   // also a NaN
    if (filled > 0.0f)
    {
        // The gradient spans the whole bar, not its filled part, so a longer fill uncovers more of
        // the second colour.
        g.setGradientFill (juce::ColourGradient (accent, bar.getTopLeft(), ui::partnerColour (accent), bar.getBottomRight(), false));
        g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * filled), 2.0f);
    }
}

RiserMeter::RiserMeter (Riser& m, juce::Colour accentColour, bool isCompact)
    : module (m), accent (accentColour), compact (isCompact)
{
    startTimer (33);
}

RiserMeter::~RiserMeter()
{
    stopTimer();
}

void RiserMeter::timerCallback()
{
    // The easing feeds on its own result, so a NaN let in here would stay in shownRise for good.
    const float published = finiteOr (module.shownRise.load(), 0.0f);
    // Covers 30 % of the remaining distance per tick: after a jump from 0 to 1 the ticks give 0.3,
    // 0.51 and 0.657.
    shownRise += (published - shownRise) * 0.3f;
    repaint();
}

juce::String RiserMeter::cutoffText (float hz)
{
    hz = finiteOr (hz, 10.0f);
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String RiserMeter::percentText() const
{
    return juce::String (juce::roundToInt (100.0f * finiteOr (shownRise, 0.0f))) + " %";
}

std::array<RiserReadout, 5> RiserMeter::readouts() const
{
    const float r = finiteOr (shownRise, 0.0f);
    const float cutoff = finiteOr (module.shownCutoffHz.load(), 10.0f);
    const float decay = finiteOr (module.shownDecaySeconds.load(), 0.0f);
    const float feedback = finiteOr (module.shownFeedback.load(), 0.0f);
    const float spaceAmount = module.spaceParam.get();
    const float echoAmount = module.echoParam.get();
    const float phaserShare = module.phaserParam.get() * r;
    // The square follows the module, which scales noise by the squared rise: Noise at 40 with a
    // rise of 0.5 reads 10 %.
    const float noiseShare = module.noiseParam.get() * r * r;

    // 5.7037826 is ln 300, so the bar is logarithmic from 10 Hz (empty) to 3000 Hz (full), the
    // range of the module's sweep.
    return { RiserReadout { "Highpass", cutoffText (cutoff), cutoff > 0.0f ? std::log (cutoff / 10.0f) / 5.7037826f : 0.0f },
             RiserReadout { "Space", juce::String (decay, 1) + " s", spaceAmount * r / 100.0f },
             RiserReadout { "Echo", juce::String (juce::roundToInt (100.0f * feedback)) + " % fb", echoAmount * r / 100.0f },
             RiserReadout { "Phaser", juce::String (juce::roundToInt (phaserShare)) + " %", phaserShare / 100.0f },
             RiserReadout { "Noise", juce::String (juce::roundToInt (noiseShare)) + " %", noiseShare / 100.0f } };
}

void RiserMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    spaceui::paintCard (g, accent, { 0.0f, 0.0f, w, h });

    const float ix = compact ? 8.0f : 14.0f, iy = compact ? 6.0f : 10.0f;
    const float x0 = ix, y0 = iy;
    const float iw = std::max (w - 2.0f * ix, 0.0f), ih = std::max (h - 2.0f * iy, 0.0f);
    const float yb = y0 + ih;
    const float cw = compact ? iw : std::min (iw, 0.48f * iw);
    // Has to match the exponent in Riser::processChunk, or the drawn curve would differ from the
    // applied one. Curve 0 gives a straight line, 50 a square and 100 a cube.
    const float exponent = 2.0f * module.curveParam.get() / 100.0f + 1.0f;
    const auto glow = ui::partnerColour (accent);

    // The law
    juce::Path law;
    law.startNewSubPath (onLaw (x0, yb, cw, ih, 0.0f, exponent));
    for (int i = 1; i <= 60; ++i)
        law.lineTo (onLaw (x0, yb, cw, ih, (float) i / 60.0f, exponent));
    g.setColour (lawColour);
    g.strokePath (law, juce::PathStrokeType (1.0f));

    // How far along it the macro is. The marker's x inverts the law, so it sits on the curve.
    const float r = std::min (std::max (finiteOr (shownRise, 0.0f), 0.0f), 1.0f);
    // The published rise is already shaped by the law: with exponent 2, a rise of 0.25 belongs at
    // half the width.
    const float xr = std::pow (r, 1.0f / exponent);
    juce::Path area;
    area.startNewSubPath (x0, yb);
    for (int i = 0; i <= 60; ++i)
        area.lineTo (onLaw (x0, yb, cw, ih, (float) i * xr / 60.0f, exponent));
    area.lineTo (x0 + xr * cw, yb);
    area.closeSubPath();
    fillCurveArea (g, area, accent, { x0, y0, cw, yb - y0 }, 0.45f);

    const juce::Point<float> marker (x0 + xr * cw, yb - ih * r);
    g.setColour (glow.withAlpha ((juce::uint8) 0x4c));
    g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (marker));
    g.setColour (accent);
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (marker));

    g.setFont (ui::uiFont (true, compact ? 16.0f : 22.0f));
    g.setColour (brightText);
    g.drawText (percentText(), juce::Rectangle<float> (x0, y0, cw, std::min (ih, compact ? 18.0f : 26.0f)),
                juce::Justification::topLeft, true);

    if (compact)
        return;
    juce::Rectangle<float> readoutArea (x0 + cw, y0, iw - cw, ih);
    readoutArea.removeFromLeft (std::min (16.0f, readoutArea.getWidth()));
    for (const auto& row : readouts())
        riserValueText (g, readoutArea, row.label, row.value, row.fraction, accent);
}

} // namespace vh
