/*
 * Draws the meter from numbers it smooths itself. Each timer tick eases the shown correlation and
 * width toward the module's atomics and requests a repaint; paint then lays out the card from the
 * current size and calls paintScope when there is height for it. paintScope also advances
 * scopeZoom, so the zoom moves once per scope drawing rather than per tick, and a repaint from
 * another cause moves it too.
 */
#include "modules/synth/CorrMeter.h"
#include "modules/synth/StereoImager.h"
#include "ui/Fonts.h"
#include "ui/ToneKit.h"
#include "dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
const juce::Colour textColour (0xff9a9ea8u);
const juce::Colour dotColour = juce::Colour (0xff3fd0ffu).withAlpha ((juce::uint8) 0x59);
const juce::Colour markerColour (0xfff3f4f7u);

} // namespace

CorrMeter::CorrMeter (StereoImager& imager) : module (imager)
{
    startTimer (timerMs);
}

CorrMeter::~CorrMeter()
{
    stopTimer();
}

juce::Colour CorrMeter::fillColour (float c) noexcept
{
    // Exactly 0 is violet and exactly 0.3 is green, since both tests are strict.
    if (c < 0.0f)
        return juce::Colour (0xffff3b30u);
    if (c < 0.3f)
        return juce::Colour (0xff8c7bffu);
    return juce::Colour (0xff34d399u);
}

juce::String CorrMeter::readoutText (float c, float w)
{
    return "CORRELATION " + juce::String (c, 2) + "    WIDTH " + juce::String (juce::roundToInt (w * 100.0f)) + "%";
}

void CorrMeter::timerCallback()
{
    // Each tick leaves three quarters of the distance: from 1 toward 0 the shown value goes 0.75,
    // 0.56, 0.42.
    shownCorrelation += (module.correlation.load() - shownCorrelation) * 0.25f;
    shownWidth += (module.width.load() - shownWidth) * 0.25f;
    repaint();
}

void CorrMeter::paintScope (juce::Graphics& g, float gw, float gh)
{
    const float cx = 12.0f + gw / 2.0f, cy = 9.0f + gh / 2.0f;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.drawLine (cx, 9.0f, cx, 9.0f + gh, 1.0f);
    g.drawLine (12.0f, 9.0f + gh, 12.0f + gw, 9.0f, 0.7f);
    g.drawLine (12.0f, 9.0f, 12.0f + gw, 9.0f + gh, 0.7f);

    g.setFont (ui::uiFont (true, 9.0f));
    g.setColour (textColour);
    g.drawText ("M", juce::Rectangle<float> (12.0f, 9.0f, gw, 12.0f), juce::Justification::centredTop, false);
    g.drawText ("L", juce::Rectangle<float> (12.0f, 9.0f, 14.0f, 12.0f), juce::Justification::centred, false);
    // The box starts at gw - 2 because 12 + gw - 14 puts its right edge on the scope's right edge.
    g.drawText ("R", juce::Rectangle<float> (gw - 2.0f, 9.0f, 14.0f, 12.0f), juce::Justification::centred, false);

    // One copy of the newest entries: the audio thread may overwrite the ring meanwhile, which
    // only mixes old and new points in this one picture.
    float left[scopePoints], right[scopePoints];
    const int newest = module.scopeWrite.load (std::memory_order_relaxed);
    // The floor keeps the division below finite in silence and limits the zoom target to 900.
    float peak = 0.001f;
    for (int k = 0; k < scopePoints; ++k)
    {
        // Walks back from the slot before scopeWrite. The mask wraps negative indices, which needs
        // a power-of-two scopeSize: with newest and k both 0, -1 becomes scopeSize - 1.
        const int index = (newest - 1 - k) & (StereoImager::scopeSize - 1);
        left[k] = finiteOrZero (module.scopeLeft[index].load (std::memory_order_relaxed));
        right[k] = finiteOrZero (module.scopeRight[index].load (std::memory_order_relaxed));
        peak = std::max ({ peak, std::abs (left[k]), std::abs (right[k]) });
    }
    // Aims to bring the peak to 0.9, a tenth of the way per drawing: at peak 0.45 the target is 2,
    // so a zoom of 1 becomes 1.1.
    scopeZoom += (0.9f / peak - scopeZoom) * 0.1f;

    // Mono stands on the vertical axis, left-only on the diagonal through "L", right-only on the
    // one through "R".
    g.setColour (dotColour);
    const float half = gw / 2.0f;
    for (int k = 0; k < scopePoints; ++k)
    {
        const float a = scopeZoom * left[k], b = scopeZoom * right[k];
        // A 45 degree rotation. Left only, with a = 0.9 and b = 0, lands 0.64 half-widths left of
        // and above the centre. Both axes use half the width, so the angles hold when the scope is
        // taller than wide.
        const float x = cx + 0.7071f * (b - a) * half;
        const float y = cy - 0.7071f * (a + b) * half;
        g.fillRect (juce::Rectangle<float> (x, y, 1.6f, 1.6f));
    }
}

void CorrMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    toneui::paintCard (g, w, h);

    const float cw = std::max (w - 16.0f, 0.0f), ch = std::max (h - 10.0f, 0.0f);
    float x0 = 8.0f, aw = cw, labelSize = 9.0f, barHeight = 6.0f, readoutSize = 9.5f;
    if (ch > 90.0f)
    {
        // The scope takes a column as wide as the smaller side, and the bar gets the rest. For a
        // 316 by 130 meter, s is 120, the gap 16, x0 144 and aw 164, ending at the same right
        // margin of 8. The gap shrinks to 0 when no width is left, so aw cannot go negative.
        const float s = std::min (cw, ch);
        paintScope (g, std::max (s - 8.0f, 0.0f), std::max (ch - 8.0f, 0.0f));
        const float gap = std::min (cw - s, 16.0f);
        x0 = s + 8.0f + gap;
        aw = cw - s - gap;
        labelSize = 11.0f;
        barHeight = 10.0f;
        readoutSize = 11.0f;
    }

    const float hh = 0.5f * ch;
    g.setFont (ui::uiFont (true, labelSize));
    g.setColour (textColour);
    // The labels claim width before the bar does: with aw = 20 they get 16 and 4, and the bar gets
    // 0 instead of a negative width.
    const float lw = std::min (aw, 16.0f);
    g.drawText ("-1", juce::Rectangle<float> (x0, 5.0f, lw, hh), juce::Justification::centredLeft, false);
    const float rw = std::min (aw - lw, 16.0f);
    g.drawText ("+1", juce::Rectangle<float> (x0 + aw - rw, 5.0f, rw, hh), juce::Justification::centredRight, false);

    const float bx = x0 + lw, bw = aw - lw - rw, by = 5.0f + (hh - barHeight) / 2.0f;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (bx, by, bw, barHeight, 3.0f);

    const float centre = bx + bw / 2.0f;
    // Maps -1 to the bar's left end, 0 to its centre and +1 to its right end.
    const float v = bx + (shownCorrelation + 1.0f) * bw / 2.0f;
    g.setColour (fillColour (shownCorrelation));
    // The fill grows from the centre; min and abs give a valid rectangle when a negative
    // correlation puts v on the left.
    g.fillRoundedRectangle (std::min (centre, v), by, std::abs (v - centre), barHeight, 3.0f);

    // The marker keeps the position visible near 0, where the fill has almost no width.
    g.setColour (markerColour);
    g.fillRect (juce::Rectangle<float> (v - 1.0f, by - 3.0f, 2.0f, barHeight + 6.0f));

    g.setFont (ui::monoFont (readoutSize));
    g.setColour (textColour);
    g.drawText (readoutText (shownCorrelation, shownWidth), juce::Rectangle<float> (x0, 5.0f + hh, aw, ch - hh),
                juce::Justification::centred, false);
}

} // namespace vh
