/*
 * Plots the selected band's curve and measures the harmonics it adds to a sine. Each paint reads
 * the band's parameters and metered peak afresh, so no change notification is needed; the timer
 * only asks for repaints. Painting also advances state: the marker's release and the smoothed test
 * level move one step per paint, so their speed follows the repaint rate. The marker position
 * feeds the test level, which decides whether analyse runs, and the bars and texts show its stored
 * results.
 */
#include "modules/synth/SatTransferView.h"

#include "modules/synth/SatCurves.h"
#include "modules/synth/SatPainters.h"
#include "modules/synth/Saturator.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh
{

namespace
{
constexpr int curvePoints = 161;
constexpr int analysisPoints = 256;
const juce::Colour dimText (0xff9a9ea8u);
const juce::Colour brightText (0xfff3f4f7u);
} // namespace

SatTransferView::SatTransferView (Saturator& s, bool isCompact) : saturator (s), compact (isCompact)
{
    startTimer (33);
}

SatTransferView::~SatTransferView()
{
    stopTimer();
}

void SatTransferView::timerCallback()
{
    repaint();
}

// Works in two passes, because the scale must be known before a point can be placed. The first
// finds the largest output over the whole input range, the second draws against 1.05 times that. A
// peak of 0.8 gives a yScale of 0.84, so the curve reaches about 95 percent of the half height.
// The 0.001 floor avoids dividing by zero for a curve that stays at 0. The caller needs yScale to
// put its marker on the same curve.
juce::Path SatTransferView::curvePath (juce::Rectangle<float> box, int style, float driveGain, float& yScale)
{
    float peak = 0.001f;
    for (int i = 0; i < curvePoints; ++i)
        peak = std::max (peak, std::abs (satTransfer (style, (2.0f * (float) i / 160.0f - 1.0f) * driveGain)));
    yScale = 1.05f * peak;

    juce::Path path;
    const float x0 = box.getX(), y0 = box.getY(), bw = box.getWidth(), bh = box.getHeight();
    for (int i = 0; i < curvePoints; ++i)
    {
        // Maps the points evenly onto -1 to 1: point 0 is -1, point 80 is 0 and point 160 is 1.
        const float u = 2.0f * (float) i / 160.0f - 1.0f;
        const float v = juce::jlimit (-1.0f, 1.0f, satTransfer (style, u * driveGain) / yScale);
        const juce::Point<float> p (x0 + (u + 1.0f) * bw / 2.0f, y0 + bh / 2.0f - v * bh / 2.0f);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

juce::String SatTransferView::levelText() const
{
    return "HARMONICS  @ " + juce::String (analysisLevelDb, 1) + " dBFS";
}

juce::String SatTransferView::thdText() const
{
    // Small values get a second decimal: 0.25 shows as "0.25", 2.34 as "2.3".
    return "THD " + juce::String (thdPercent, thdPercent < 1.0f ? 2 : 1) + " %";
}

void SatTransferView::analyse (int style, float driveGain, float levelGain)
{
    // Remembers the inputs so that paint can tell when the results are out of date.
    analysedStyle = style;
    analysedDriveGain = driveGain;
    analysedLevelGain = levelGain;
    ++analysisCount;
    const float amplitude = driveGain * levelGain;

    float y[analysisPoints];
    double sum = 0.0;
    for (int j = 0; j < analysisPoints; ++j)
    {
        // The buffer holds exactly one period, so harmonic k falls on bin k and does not leak into
        // its neighbours.
        y[j] = satTransfer (style, std::sin (6.2831855f * (float) j / (float) analysisPoints) * amplitude);
        sum += y[j];
    }
    // An asymmetric curve shifts the average. Removing it keeps that offset out of the sums below.
    const double mean = sum / analysisPoints;

    // Indexed by harmonic number, so entry 0 stays unused.
    double magnitude[10] {};
    for (int k = 1; k <= 9; ++k)
    {
        double c = 0.0, d = 0.0;
        for (int j = 0; j < analysisPoints; ++j)
        {
            const double w = 6.283185307179586 * k * j / analysisPoints;
            c += (y[j] - mean) * std::sin (w);
            d += (y[j] - mean) * std::cos (w);
        }
        // Left unscaled, since only ratios to the fundamental are used.
        magnitude[k] = std::sqrt (c * c + d * d);
    }
    const double fundamental = std::max (magnitude[1], 1e-12);
    double power = 0.0;
    for (int k = 2; k <= 9; ++k)
    {
        // The small terms keep the ratio and the logarithm finite: a harmonic at a hundredth of
        // the fundamental gives -40 dB, an absent one about -240 dB. The 2nd harmonic goes into
        // slot 0.
        harmonicsDb[k - 2] = (float) (20.0 * std::log10 (magnitude[k] / fundamental + 1e-12));
        power += magnitude[k] * magnitude[k];
    }
    // Root of the summed squares over the fundamental: harmonics of 3 and 4 percent give 5
    // percent.
    thdPercent = (float) (100.0 * std::sqrt (power) / fundamental);
}

// Pure arithmetic on the size, with each length clamped so a tiny view gives zero and not negative
// sizes. A full view of 300 x 314 has 276 x 290 inside the margins: the box is 232 x 185.6,
// centred at x = 34, and the bars start at 225.6 and are 58.4 high.
SatTransferView::Geometry SatTransferView::geometry (float w, float h, bool isCompact)
{
    Geometry geo;
    const float m = isCompact ? 6.0f : 12.0f;
    geo.margin = m;
    const float innerW = std::max (w - 2.0f * m, 0.0f), innerH = std::max (h - 2.0f * m, 0.0f);
    const float plotH = isCompact ? innerH : 0.64f * innerH;
    const float bh = plotH;
    const float bw = std::min (1.25f * bh, innerW);
    geo.box = { m + (innerW - bw) / 2.0f, m, bw, bh };
    if (isCompact)
        return geo;

    const float hx = m, hy = m + plotH, hw = innerW, hh = innerH - plotH;
    geo.harmonics = { hx, hy, hw, hh };
    const float t = std::min (hh, 10.0f);
    geo.textRow = { hx, hy + t, hw, std::min (hh - t, 14.0f) };
    const float yr = geo.textRow.getBottom();
    geo.barTop = yr + 4.0f;
    geo.barInnerHeight = std::max (hy + hh - yr - 8.0f, 0.0f);
    geo.barHeight = std::max (geo.barInnerHeight - 14.0f, 0.0f);
    geo.slotWidth = std::max (hw - 4.0f, 0.0f) / 8.0f;
    // The bar fills 64 percent of its slot, with 18 percent free on each side, which is where
    // firstBarX gets its offset.
    geo.barWidth = std::max (geo.slotWidth - 0.36f * geo.slotWidth, 0.0f);
    geo.firstBarX = hx + 2.0f + 0.18f * geo.slotWidth;
    return geo;
}

void SatTransferView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    drawSatBackdrop (g, { 0.0f, 0.0f, w, h });

    const auto geo = geometry (w, h, compact);
    // The selection is clamped again here because a paint can come before the panel has corrected
    // it.
    const int band = juce::jlimit (0, std::max (0, saturator.maxBands - 1), saturator.selectedBand);
    const auto& params = saturator.bandParams[band];
    const int style = (int) std::lround (params.style.get());
    const float driveGain = std::pow (10.0f, 0.05f * params.drive.get());
    const juce::Colour c = satBandColour (band);
    const juce::Colour c2 = ui::partnerColour (c);
    const float x0 = geo.box.getX(), y0 = geo.box.getY(), bw = geo.box.getWidth(), bh = geo.box.getHeight();

    // Grid and unity diagonal.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    // The casts put the lines on whole pixels, so they stay one pixel wide and sharp.
    for (int q = 1; q <= 3; ++q)
    {
        if (bh > 0.0f)
            g.fillRect ((float) (int) (x0 + (float) q * bw / 4.0f), y0, 1.0f, bh);
        if (bw > 0.0f)
            g.fillRect (x0, (float) (int) (y0 + (float) q * bh / 4.0f), bw, 1.0f);
    }
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
    g.drawLine (x0, y0 + bh, x0 + bw, y0, 1.0f);

    // The curve: glow, line and core.
    float yScale = 1.0f;
    const auto path = curvePath ({ x0, y0, bw, bh }, style, driveGain, yScale);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    g.setGradientFill (juce::ColourGradient (c.withAlpha ((juce::uint8) 0x73), x0, y0 + bh, c2.withAlpha ((juce::uint8) 0x73),
                                             x0 + bw, y0, false));
    g.strokePath (path, juce::PathStrokeType (8.0f, joint, juce::PathStrokeType::rounded));
    g.setGradientFill (juce::ColourGradient (c.brighter (0.3f), x0, y0 + bh, c2.brighter (0.3f).withAlpha (1.0f), x0 + bw, y0, false));
    g.strokePath (path, juce::PathStrokeType (2.6f, joint, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    g.strokePath (path, juce::PathStrokeType (1.0f, joint, juce::PathStrokeType::rounded));

    // The operating point: the band's input peak before the drive, held and released per paint.
    const float input = std::min (1.0f, std::pow (10.0f, saturator.bandPeakDb[band].load() / 20.0f) / driveGain);
    // A higher input is taken at once, a lower one releases by 8 percent per paint, about 0.7 dB.
    // From full scale the marker fades below the 0.003 limit after some 70 paints, a little over
    // two seconds at the timer's rate.
    operatingPoint = input > operatingPoint ? input : 0.92f * operatingPoint;
    if (operatingPoint > 0.003f)
    {
        // Uses the yScale of the drawn curve, otherwise the marker would leave the line.
        const float v = juce::jlimit (-1.0f, 1.0f, satTransfer (style, driveGain * operatingPoint) / yScale);
        const juce::Point<float> centre (x0 + (operatingPoint + 1.0f) * bw / 2.0f, y0 + bh / 2.0f - v * bh / 2.0f);
        g.setColour (c.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre));
        g.setColour (brightText);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (centre));
    }

    const auto labelFont = ui::uiFont (true, compact ? 9.0f : 10.0f);
    g.setFont (labelFont);
    g.setColour (dimText.withAlpha ((juce::uint8) 0xcc));
    g.drawText ("TRANSFER", juce::Rectangle<float> (x0 + 4.0f, y0 + 4.0f, std::max (bw - 8.0f, 0.0f), std::max (bh - 8.0f, 0.0f)).toNearestInt(),
                juce::Justification::topLeft, true);
    // The compact view ends here, so it never runs the analysis.
    if (compact)
        return;

    // The test level follows the operating point by a quarter of the way per paint.
    const float target = operatingPoint > 0.01f ? juce::jlimit (-40.0f, 0.0f, 20.0f * std::log10 (operatingPoint)) : -12.0f;
    // From -12 towards 0 the level goes to -9, then -6.75.
    analysisLevelDb += 0.25f * (target - analysisLevelDb);
    const float level = std::pow (10.0f, 0.05f * analysisLevelDb);
    // The level has to move by 2 percent, about 0.17 dB, so a settling level soon stops causing
    // new analyses. The initial -1 gains make the first full paint run one.
    if (style != analysedStyle || std::abs (driveGain - analysedDriveGain) >= 0.0001f
        || std::abs (level - analysedLevelGain) >= 0.02f * level)
        analyse (style, driveGain, level);

    // Text row and harmonic bars.
    const auto rowInt = geo.textRow.toNearestInt();
    g.setFont (labelFont);
    g.setColour (dimText.withAlpha ((juce::uint8) 0xcc));
    g.drawText (levelText(), rowInt, juce::Justification::centredLeft, true);
    g.setFont (ui::monoFont (10.0f));
    g.setColour (brightText.withAlpha ((juce::uint8) 0xcc));
    g.drawText (thdText(), rowInt, juce::Justification::centredRight, true);

    const float yt = geo.barTop, ih2 = geo.barInnerHeight, bh2 = geo.barHeight, yb = yt + bh2;
    const float sw = geo.slotWidth, bw2 = geo.barWidth;
    g.setFont (ui::monoFont (9.0f));
    for (int i = 0; i < 8; ++i)
    {
        const float x = geo.firstBarX + (float) i * sw;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (x, yt, bw2, bh2, 2.0f);

        // Maps -90 to 0 dB onto the bar height: -45 dB fills half, and anything at -90 or below
        // draws no bar.
        const float f = juce::jlimit (0.0f, 1.0f, (harmonicsDb[i] + 90.0f) / 90.0f) * bh2;
        const juce::Colour d = i % 2 == 0 ? saturatorUiAccent : ui::partnerColour (saturatorUiAccent);
        if (f > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (d.brighter (0.25f), x, yb - f, d.withAlpha ((juce::uint8) 0x8c), x, yb, false));
            g.fillRoundedRectangle (x, yb - f, bw2, f, 2.0f);
        }
        g.setColour (dimText);
        // barHeight is 14 less than barInnerHeight, so the label starts one pixel below its bar.
        g.drawText ("H" + juce::String (i + 2), juce::Rectangle<float> (x - 4.0f, yt + ih2 - 13.0f, bw2 + 8.0f, 12.0f),
                    juce::Justification::centred, true);
    }
}

} // namespace vh
