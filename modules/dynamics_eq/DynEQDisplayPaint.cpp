/*
 * Draws the equaliser graph from back to front: grid, spectra, curves of other instances, band
 * curves, sum curve and handles, all clipped to the plot, then labels, readout and badges around
 * or over it. paint sets the order and the helpers each draw one layer. Curves come from cached
 * columns in columnX, bandCurves, staticCurve and liveCurve, which are read here and never filled.
 * Spectrum levels are turned into pixels by spectrumLevelAt and spectrumY, which the peak search
 * in the input code uses too.
 */
#include "modules/dynamics_eq/DynEQDisplay.h"

#include "core/FrequencyText.h"
#include "core/VHProcessor.h"
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/BandColours.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
const juce::Colour backgroundTop { 0xff0e1014u };
const juce::Colour backgroundBottom { 0xff07080au };
const juce::Colour gridColour { 0xff30343bu };
const juce::Colour secondaryColour { 0xff9a9ea8u };
const juce::Colour lightColour { 0xfff3f4f7u };
const juce::Colour outputColour { 0xff7fa2ffu };
const juce::Colour sidechainColour { 0xff8c7bffu };
const juce::Colour collisionColour { 0xffff3b30u };
const juce::Colour badgeColour { 0xff3fd0ffu };
const juce::Colour inkColour { 0xff0a0b0du };

// Sets the alpha outright and does not scale the existing one. The cast selects the 0 to 255
// overload; the float overload expects 0 to 1.
juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }

void strokeDashed (juce::Graphics& g, const juce::Path& path, float width, float on, float off)
{
    juce::Path dashed;
    const float lengths[2] = { on, off };
    // The dashed stroke is returned as an outline, so it is filled and not stroked again.
    juce::PathStrokeType (width).createDashedStroke (dashed, path, lengths, 2);
    g.fillPath (dashed);
}

void strokeRound (juce::Graphics& g, const juce::Path& path, float width)
{
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Negative numbers bring their own sign and zero gets none, so 3 reads "+3.0" and 0 reads "0.0".
juce::String signedOneDecimal (double v)
{
    return (v > 0.0 ? "+" : "") + juce::String (v, 1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Spectrum geometry

float DynEQDisplay::spectrumLevelAt (const SpectrumAnalyser& analyser, double centreHz, double loHz, double hiHz) const noexcept
{
    // Converts the band edges from Hz to fractional bin positions of the transform.
    const double binWidth = cachedSampleRate / SpectrumAnalyser::fftSize;
    const float level = spectrumBandLevelDb (analyser.levelsDb, loHz / binWidth, hiHz / binWidth);
    // Tilts the display by 4.5 dB per octave around 1 kHz: 2 kHz is raised by 4.5 and 500 Hz
    // lowered by 4.5. This keeps material that falls off towards the treble from looking all bass.
    // centreHz must be above zero for the logarithm.
    return level + (float) (4.5 * std::log2 (centreHz / 1000.0));
}

float DynEQDisplay::spectrumY (float tiltedLevelDb) const noexcept
{
    const float y0 = plotArea.getY(), h = plotArea.getHeight();
    // Written as a negated comparison so that NaN also lands on the floor instead of reaching the
    // path.
    if (! (tiltedLevelDb >= -96.0f))
        return y0 + h;
    const float level = std::min (tiltedLevelDb, 6.0f);
    // Maps -96 dB to the bottom and +6 dB to 4 percent below the top. With h 400, -45 dB is
    // halfway through the 102 dB span and lies 208 pixels below the top edge.
    return y0 + h + (level + 96.0f) / 102.0f * (0.04f * h - h);
}

juce::Path DynEQDisplay::analyserPath (const SpectrumAnalyser& analyser, bool filled) const
{
    juce::Path path;
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    const double fs = cachedSampleRate, nyquist = fs / 2.0;
    // One point for every two pixels of width, and at least 8 on a tiny graph.
    const int n = std::max (8, (int) (w * 0.5f));
    bool started = false, anyLine = false;
    float rightmost = x0;
    for (int i = 0; i < n; ++i)
    {
        const double xa = x0 + (double) i * w / n, xb = x0 + (double) (i + 1) * w / n;
        const double fa = frequencyAtX (xa), fb = frequencyAtX (xb);
        // There is no spectrum above half the sample rate, so the path ends early there; rightmost
        // remembers where.
        if (fa > nyquist)
            break;
        // The geometric mean is the middle of the column on a logarithmic axis.
        const double m = std::sqrt (fa * fb);
        // Reads the column's own range but never less than about 3.5 percent either side of its
        // centre. In the bass a column covers very few hertz, and the wider band keeps
        // neighbouring points from jumping.
        const double lo = std::min (fa, 0.966 * m), hi = std::min (nyquist, std::max (1.035 * m, fb));
        const float y = spectrumY (spectrumLevelAt (analyser, m, lo, hi));
        const float x = (float) ((xa + xb) / 2.0);
        if (! started)
            path.startNewSubPath (x, y);
        else
        {
            path.lineTo (x, y);
            anyLine = true;
        }
        started = true;
        rightmost = x;
    }
    // A lone point encloses no area, so the path is closed down to the floor only once a line
    // exists.
    if (filled && anyLine)
    {
        path.lineTo (rightmost, y0 + h);
        path.lineTo (x0, y0 + h);
        path.closeSubPath();
    }
    return path;
}

juce::Path DynEQDisplay::curvePath (const std::vector<float>& values) const
{
    juce::Path path;
    // The two vectors may differ in length for a moment, so the shorter one sets the limit. If
    // either is empty, so is the path.
    const size_t n = std::min (values.size(), columnX.size());
    for (size_t i = 0; i < n; ++i)
    {
        const float y = yOfGain (values[i]);
        if (i == 0)
            path.startNewSubPath (columnX[i], y);
        else
            path.lineTo (columnX[i], y);
    }
    return path;
}

// ---------------------------------------------------------------------------------------------

void DynEQDisplay::paint (juce::Graphics& g)
{
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    // Labels and badges are placed from the plot area; on a very small graph they would reach past it.
    g.reduceClipRegion (getLocalBounds());
    g.setGradientFill (juce::ColourGradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, 0.0f, (float) getHeight(), false));
    g.fillRect (getLocalBounds());

    {
        // The clip to the plot lasts for this block. Frequency labels lie below the plot and would
        // vanish if they were drawn inside it.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plotArea.toNearestInt());

        paintGrid (g);
        if (! compact)
            paintSpectra (g);

        g.setColour (alpha (lightColour, 0x29));
        // The zero line is drawn here, above the spectra; paintGrid leaves it out.
        g.fillRect (x0, (float) (int) yOfGain (0.0), w, 1.0f);

        if (sketching && sketchPoints.size() >= 2)
        {
            juce::Path sketch;
            sketch.startNewSubPath (sketchPoints.front());
            for (size_t i = 1; i < sketchPoints.size(); ++i)
                sketch.lineTo (sketchPoints[i]);
            // Moves a channel a third of the way to white: 0 becomes 85 and 120 becomes 165.
            const auto brighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 2 / 3); };
            const juce::Colour light (brighten (accent.getRed()), brighten (accent.getGreen()), brighten (accent.getBlue()),
                                      (juce::uint8) 0xe6);
            g.setColour (light);
            g.strokePath (sketch, juce::PathStrokeType (2.2f));
        }

        paintOtherInstances (g);
        paintBandCurves (g);
        if (anyBandInUse)
            paintSumCurves (g);

        // The selected handle is drawn last so that overlapping bands cannot cover it.
        const int selected = validSelectedBand();
        for (int b = 0; b < numBands(); ++b)
            if (bandInUse[(size_t) b] && b != selected)
                drawBandHandle (g, b);
        if (selected >= 0 && bandInUse[(size_t) selected])
            drawBandHandle (g, selected);

        // A hint found before the press would be misleading during a drag, so it is hidden then.
        if (peakHint && dragBand < 0)
            paintPeakHint (g);
    }

    if (! compact)
    {
        paintFrequencyLabels (g);
        paintReadout (g);
        paintBadges (g);
        if (! anyBandInUse)
            paintHints (g);
    }

    g.setColour (gridColour);
    // Shifted out by half a pixel, so the one-pixel border runs just outside the plot and hides
    // none of it.
    g.drawRoundedRectangle (x0 - 0.5f, y0 - 0.5f, std::max (0.0f, w + 1.0f), std::max (0.0f, h + 1.0f), 4.0f, 1.0f);
}

void DynEQDisplay::paintGrid (juce::Graphics& g) const
{
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    // Lines fall at 1 to 9 times each decade and stop at 25 kHz, so the last decade yields 10 and
    // 20 kHz. Decades are strongest, then the multiples 2 and 5, then the rest.
    for (double decade : { 10.0, 100.0, 1000.0, 10000.0 })
        for (int k = 1; k <= 9; ++k)
        {
            const double f = k * decade;
            if (f < 10.0 || f > 25000.0)
                continue;
            g.setColour (alpha (gridColour, k == 1 ? 0x8c : (k == 2 || k == 5) ? 0x47 : 0x24));
            g.fillRect (xOfFrequency (f), y0, 1.0f, h);
        }

    const double R = rangeDb();
    // The step grows with the range to keep the number of lines readable: 13 at 6 dB, 9 at 12 dB,
    // and 7 at both 18 and 30 dB.
    const double step = R <= 6.0 ? 1.0 : R <= 12.0 ? 3.0 : R <= 18.0 ? 6.0 : 10.0;
    g.setFont (ui::monoFont (compact ? 8.5f : 9.5f));
    for (int i = 0;; ++i)
    {
        const double s = -R + i * step;
        // The small margin keeps the top line if adding steps overshoots R by a rounding error.
        if (s > R + 0.01)
            break;
        const bool zero = std::abs (s) < 1e-9;
        const float y = yOfGain (s);
        if (! zero)
        {
            g.setColour (alpha (gridColour, 0x40));
            g.fillRect (x0, (float) (int) y, w, 1.0f);
        }
        // The compact graph has room for the two outermost labels only.
        if (! compact || std::abs (s) > R - 0.1)
        {
            const int v = (int) std::round (s);
            g.setColour (alpha (secondaryColour, 0x8c));
            g.drawText ((v > 0 ? "+" : "") + juce::String (v), juce::Rectangle<float> (x0 + w - 30.0f, y - 7.0f, 26.0f, 14.0f),
                        juce::Justification::centredRight, false);
        }
    }
}

void DynEQDisplay::paintSpectra (juce::Graphics& g) const
{
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), h = plotArea.getHeight();
    if (module.showOutputSpectrum)
    {
        g.setGradientFill (juce::ColourGradient (alpha (outputColour, 0x38), x0, y0 + 0.2f * h, alpha (outputColour, 0x05), x0,
                                                 y0 + h, false));
        // Filled and outlined from separate paths: stroking the closed one would also draw a line
        // along the floor and up the side.
        g.fillPath (analyserPath (outputAnalyser, true));
        g.setColour (alpha (outputColour, 0x6b));
        g.strokePath (analyserPath (outputAnalyser, false), juce::PathStrokeType (1.0f));
    }
    if (module.showInputSpectrum)
    {
        g.setColour (alpha (lightColour, 0x33));
        g.strokePath (analyserPath (inputAnalyser, false), juce::PathStrokeType (1.0f));
    }
    // The sidechain curve and the collision marks need a live sidechain signal and do not depend
    // on the two analyser switches.
    if (processor != nullptr && processor->sidechainConnected.load())
    {
        g.setColour (alpha (sidechainColour, 0x8c));
        g.strokePath (analyserPath (sidechainAnalyser, false), juce::PathStrokeType (1.0f));
        paintCollisions (g);
    }
}

void DynEQDisplay::paintCollisions (juce::Graphics& g) const
{
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    // Compares against the output if it is shown, otherwise against the input, even when the input
    // curve itself is hidden.
    const auto& main = module.showOutputSpectrum ? outputAnalyser : inputAnalyser;
    const double fs = cachedSampleRate;
    const int n = std::max (8, (int) (w * 0.5f));
    const float cw = w / (float) n;
    bool marked = false;
    for (int j = 0; j < n; ++j)
    {
        const float x = x0 + (float) j * cw;
        const double f = frequencyAtX (x + cw / 2.0f);
        if (f < 30.0 || f > 0.45 * fs)
            continue;
        const double lo = 0.966 * f, hi = std::min (fs / 2.0, 1.035 * f);
        const float M = spectrumLevelAt (main, f, lo, hi);
        const float S = spectrumLevelAt (sidechainAnalyser, f, lo, hi);
        // The strength is a product of three ramps, so any one at zero cancels the mark. Both
        // signals fade in from -66 to -42 dB, and the sidechain counts from 6 dB below the main
        // signal to 3 dB above it. With S -54 and M -51 the factors are 0.5, 0.625 and 0.33,
        // giving about 0.10.
        const float o = juce::jlimit (0.0f, 1.0f, (S + 66.0f) / 24.0f) * juce::jlimit (0.0f, 1.0f, (M + 66.0f) / 24.0f)
                      * juce::jlimit (0.0f, 1.0f, (S - M + 6.0f) / 9.0f);
        // Drops faint marks, and NaN as well because the comparison is negated.
        if (! (o >= 0.05f))
            continue;
        marked = true;
        g.setColour (alpha (collisionColour, juce::roundToInt (255.0f * 0.1f * o)));
        // Half a pixel of overlap hides seams between neighbouring columns. The wash is faint over
        // the full height and the strip at the bottom is strong.
        g.fillRect (x, y0, cw + 0.5f, h);
        g.setColour (alpha (collisionColour, juce::roundToInt (255.0f * 0.75f * o)));
        g.fillRect (x, y0 + h - 5.0f, cw + 0.5f, 5.0f);
    }
    if (marked)
    {
        g.setColour (alpha (collisionColour, 0xcc));
        g.setFont (ui::uiFont (true, 9.5f));
        g.drawText ("COLLISIONS", juce::Rectangle<float> (x0 + 8.0f, y0 + 9.0f, std::max (0.0f, w - 16.0f), std::max (0.0f, h - 18.0f)),
                    juce::Justification::bottomLeft, false);
    }
}

void DynEQDisplay::paintOtherInstances (juce::Graphics& g) const
{
    if (shownOthers.empty() || columnFreqs.empty())
        return;
    // One buffer serves all overlays and is cleared for each instance in turn.
    std::vector<float> sum (columnFreqs.size());
    for (size_t k = 0; k < shownOthers.size(); ++k)
    {
        bool found = false;
        std::fill (sum.begin(), sum.end(), 0.0f);
        {
            // Held while the other instance's parameters are read. Drawing happens after release
            // and needs nothing but sum.
            const juce::ScopedLock hold (DynEQRegistry::lock());
            for (auto* other : DynEQRegistry::instances())
            {
                if (other == nullptr || other->serialNumber != shownOthers[k])
                    continue;
                found = true;
                // An instance that has not been prepared may have no usable sample rate, so 48 kHz
                // stands in to give the filter design a valid one.
                const double rate = (other->sampleRate > 0.0 && std::isfinite (other->sampleRate)) ? other->sampleRate : 48000.0;
                // The stated band count is limited by the array size and by maxBands, so indexing
                // stays in bounds.
                const int count = std::min ((int) other->bandParams.size(), std::min (other->bandCount, (int) DynEQ::maxBands));
                for (int b = 0; b < count; ++b)
                {
                    const auto& p = other->bandParams[(size_t) b];
                    if (! (p.use.get() > 0.5f && p.on.get() > 0.5f))
                        continue;
                    BandDesign design;
                    designBandFilter (design, juce::roundToInt (p.type.get()), juce::roundToInt (p.slope.get()), p.freq.get(),
                                      p.gain.get(), std::max (p.q.get(), 0.025f), rate);
                    // Adding decibels multiplies the responses of bands in series. Frequencies are
                    // held just under half of the other instance's rate, which may be lower than
                    // ours, and the 1e-20 floor limits a perfect null to -200 dB instead of minus
                    // infinity. Only the static gain enters, not dynamics.
                    for (size_t i = 0; i < sum.size(); ++i)
                        sum[i] += (float) (10.0 * std::log10 (std::max (designPowerAt (design, std::min (columnFreqs[i], 0.4999 * rate), rate), 1e-20)));
                }
                break;
            }
        }
        // The instance was removed after it was picked, so nothing is drawn for it.
        if (! found)
            continue;
        // The colour follows the position in shownOthers, so switching one overlay off can
        // recolour those after it.
        g.setColour (alpha (bandColour ((int) k + 3), 0x8c));
        strokeDashed (g, curvePath (sum), 1.4f, 5.0f, 4.0f);
    }
}

void DynEQDisplay::paintBandCurves (juce::Graphics& g) const
{
    if (columnX.empty())
        return;
    const int selected = validSelectedBand();
    const float zeroY = yOfGain (0.0);
    const size_t n = columnX.size();
    for (int b = 0; b < numBands(); ++b)
    {
        if (! bandInUse[(size_t) b])
            continue;
        const auto& curve = bandCurves[(size_t) b];
        // A curve shorter than the columns has not been computed for the current width, and
        // indexing it below would run past its end.
        if (curve.size() < n)
            continue;
        auto colour = bandColour (b);
        // Bands that are switched off stay visible in grey.
        if (! bandOn[(size_t) b])
            colour = colour.withMultipliedSaturation (0.0f);
        const bool isSelected = b == selected, isHovered = b == hoverBand;
        // Faint background fills use every third column to save path points; a selected or hovered
        // band gets them all.
        const size_t stride = (isSelected || isHovered) ? 1 : 3;

        juce::Path fill;
        fill.startNewSubPath (columnX[0], zeroY);
        for (size_t i = 0; i < n; i += stride)
            fill.lineTo (columnX[i], yOfGain (curve[i]));
        // Adds the last column when the stride misses it. With n 300 the loop stops at 297, so 299
        // is added to take the fill to the right edge.
        if ((n - 1) % stride != 0)
            fill.lineTo (columnX[n - 1], yOfGain (curve[n - 1]));
        fill.lineTo (columnX[n - 1], zeroY);
        fill.closeSubPath();
        g.setColour (alpha (colour, isSelected ? 0x33 : isHovered ? 0x24 : 0x13));
        g.fillPath (fill);

        if (isSelected || isHovered)
        {
            g.setColour (alpha (colour, isSelected ? 0xd9 : 0x80));
            g.strokePath (curvePath (curve), juce::PathStrokeType (1.2f));
        }
    }
}

void DynEQDisplay::paintSumCurves (juce::Graphics& g) const
{
    if (columnX.empty())
        return;
    const float x0 = plotArea.getX(), w = plotArea.getWidth();
    if (anyDynamic)
    {
        // The dashed curve shows the response without dynamics, as a reference for the live one
        // drawn over it.
        g.setColour (alpha (lightColour, 0x47));
        strokeDashed (g, curvePath (staticCurve), 1.0f, 4.0f, 4.0f);
    }

    const auto second = ui::partnerColour (accent);
    const auto gradient = [&] (int a) {
        return juce::ColourGradient (alpha (accent, a), x0, 0.0f, alpha (second, a), x0 + w, 0.0f, false);
    };
    const auto curve = curvePath (liveCurve);
    const float zeroY = yOfGain (0.0);

    juce::Path area;
    area.startNewSubPath (columnX.front(), zeroY);
    // Stops at the shorter vector. The area is closed along the zero line, so boosts fill
    // downwards and cuts upwards.
    for (size_t i = 0; i < columnX.size() && i < liveCurve.size(); ++i)
        area.lineTo (columnX[i], yOfGain (liveCurve[i]));
    area.lineTo (columnX.back(), zeroY);
    area.closeSubPath();
    g.setGradientFill (gradient (0x33));
    g.fillPath (area);

    // The same path is stroked three times from wide and faint to thin and bright, which gives a
    // glow without a blur. The order matters, since each stroke covers the middle of the last.
    g.setGradientFill (gradient (0x73));
    strokeRound (g, curve, compact ? 5.0f : 9.0f);
    g.setGradientFill (gradient (0xe6));
    strokeRound (g, curve, compact ? 2.2f : 3.4f);
    g.setColour (alpha (lightColour, 0xf2));
    strokeRound (g, curve, compact ? 1.0f : 1.3f);
}

void DynEQDisplay::drawBandHandle (juce::Graphics& g, int band) const
{
    const auto k = (size_t) band;
    const auto pos = handlePosition (band);
    const float x = pos.x, y = pos.y;
    const bool on = bandOn[k];
    const auto c = on ? bandColour (band) : secondaryColour;
    const bool isSelected = band == validSelectedBand(), isHovered = band == hoverBand;

    if (isBandDynamic (band))
    {
        // Falls back to the parameter until the animation holds a value for this band. bandAtPoint
        // makes the same choice.
        const double gain = animReady[k] ? animGainDb[k] : (double) module.bandParams[k].gain.get();
        const double dyn = module.bandParams[k].dyn.get();
        // yT is the gain at full dynamic change and yL the gain reached at present. The faint bar
        // shows the reach and the bright one on top shows how much is in use.
        const float yT = yOfGain (gain + dyn), yL = yOfGain (gain + shownDynGain[k]);
        const auto bar = [&] (float to, int a) {
            g.setColour (alpha (c, a));
            // The minimum and the absolute value let the bar run up or down, as dyn may have
            // either sign.
            g.fillRoundedRectangle (x - 2.0f, std::min (y, to), 4.0f, std::abs (to - y), 2.0f);
        };
        bar (yT, 0x40);
        bar (yL, 0xe6);
        g.setColour (c);
        g.drawEllipse (x - 4.5f, yT - 4.5f, 9.0f, 9.0f, 1.5f);
    }

    const float r = isSelected ? (compact ? 7.0f : 9.5f) : isHovered ? (compact ? 6.5f : 8.5f) : (compact ? 5.0f : 6.5f);
    const float G = (isSelected || isHovered) ? 3.4f * r : 2.4f * r;

    const int type = juce::roundToInt (module.bandParams[k].type.get());
    // Q handles appear under the same condition as in bandAtPoint; change both together.
    if (! compact && isSelected && (type == BandType::bell || type == BandType::notch || type == BandType::bandPass))
    {
        g.setColour (alpha (c, 0xcc));
        for (int side : { -1, 1 })
        {
            const auto q = qHandlePosition (band, side);
            g.fillRoundedRectangle (q.x - 1.5f, q.y - 6.0f, 3.0f, 12.0f, 1.5f);
        }
    }

    const int glowAlpha = ! on ? 0x1a : (isSelected || isHovered) ? 0x8c : 0x4c;
    // A radial gradient that fades out at distance G, so the glow has no visible rim.
    g.setGradientFill (juce::ColourGradient (alpha (c, glowAlpha), x, y, alpha (c, 0), x + G, y, true));
    g.fillEllipse (x - G, y - G, 2.0f * G, 2.0f * G);

    // A dark ring, 1.5 pixels wider than the dot, sets it off from curves of a similar colour.
    g.setColour (alpha (juce::Colours::black, 0x99));
    g.fillEllipse (x - r - 1.5f, y - r - 1.5f, 2.0f * r + 3.0f, 2.0f * r + 3.0f);

    g.setColour (on ? c : alpha (c, 0x80));
    g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);

    if (band == module.soloBand.load())
    {
        g.setColour (lightColour);
        g.drawEllipse (x - r - 4.0f, y - r - 4.0f, 2.0f * r + 8.0f, 2.0f * r + 8.0f, 1.4f);
    }

    if (isSelected || isHovered)
    {
        g.setColour (inkColour);
        g.setFont (ui::monoFont (compact ? 8.0f : 10.0f));
        // Bands count from 0 in code and from 1 on screen.
        g.drawText (juce::String (band + 1), juce::Rectangle<float> (x - r, y - r, 2.0f * r, 2.0f * r), juce::Justification::centred, false);
    }
}

void DynEQDisplay::paintPeakHint (juce::Graphics& g) const
{
    g.setColour (alpha (lightColour, 0x40));
    g.fillEllipse (peakPos.x - 11.0f, peakPos.y - 11.0f, 22.0f, 22.0f);
    g.setColour (alpha (lightColour, 0xe6));
    g.drawEllipse (peakPos.x - 6.0f, peakPos.y - 6.0f, 12.0f, 12.0f, 1.4f);
    g.setColour (alpha (lightColour, 0xcc));
    g.setFont (ui::uiFont (true, 10.0f));
    g.drawText ("drag to cut " + formatFrequency (peakFreq), juce::Rectangle<float> (peakPos.x - 60.0f, peakPos.y - 30.0f, 120.0f, 14.0f),
                juce::Justification::centred, false);
}

void DynEQDisplay::paintFrequencyLabels (juce::Graphics& g) const
{
    const float y0 = plotArea.getY(), h = plotArea.getHeight();
    g.setColour (alpha (secondaryColour, 0xb2));
    g.setFont (ui::monoFont (9.5f));
    for (int f : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        // From 1000 upwards the label is shortened, so 2000 reads "2k".
        const juce::String text = f < 1000 ? juce::String (f) : juce::String (juce::roundToInt (f / 1000.0)) + "k";
        const float x = xOfFrequency (f);
        g.drawText (text, juce::Rectangle<float> (x - 20.0f, y0 + h + 2.0f, 40.0f, 13.0f), juce::Justification::centred, false);
    }
}

juce::String DynEQDisplay::readoutText() const
{
    juce::String text;
    // The dragged band comes before the hovered one, so the text stays with it when the pointer
    // runs ahead or crosses another handle.
    const int band = dragBand >= 0 ? dragBand : hoverBand;
    if (band >= 0 && band < numBands())
    {
        const auto& p = module.bandParams[(size_t) band];
        // Type and slope index the name tables, so they are clamped first.
        const int type = juce::jlimit (0, numBandTypes - 1, juce::roundToInt (p.type.get()));
        const int slope = juce::jlimit (0, numBandSlopes - 1, juce::roundToInt (p.slope.get()));
        const double freq = p.freq.get();
        const bool cut = type == BandType::lowCut || type == BandType::highCut;
        text << (band + 1) << "  " << bandTypeNames[type] << "   " << formatFrequency (freq);
        if (isGainType (type))
            text << "   " << signedOneDecimal (p.gain.get()) << " dB";
        // Q is left out for air and for a cut at slope index 0.
        if (type != BandType::air && (! cut || slope != 0))
            text << "   Q " << juce::String ((double) p.q.get(), 2);
        if (cut)
            text << "   " << bandSlopeDbPerOct[slope] << " dB/oct";
        if (isBandDynamic (band))
            text << "   dyn " << signedOneDecimal (p.dyn.get());
        text << "   " << noteName (freq);
    }
    else if (mouseInside && plotArea.contains (lastMouse))
    {
        const double f = frequencyAtX (lastMouse.x);
        text << formatFrequency (f) << "   " << noteName (f) << "   " << signedOneDecimal (gainAtY (lastMouse.y)) << " dB";
    }
    return text;
}

void DynEQDisplay::paintReadout (juce::Graphics& g) const
{
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), h = plotArea.getHeight();
    // Must pick the band as readoutText does, or the frame colour would not belong to the text.
    const int band = dragBand >= 0 ? dragBand : hoverBand;
    const bool forBand = band >= 0 && band < numBands();
    const auto text = readoutText();
    if (text.isEmpty())
        return;
    // Away from any band the readout describes the pointer position, and a thin vertical line
    // marks that frequency.
    if (! forBand)
    {
        g.setColour (alpha (lightColour, 0x1a));
        g.fillRect ((float) (int) lastMouse.x, y0, 1.0f, h);
    }

    const auto font = ui::monoFont (11.0f);
    // The box follows the measured text width plus 10 pixels on each side.
    const juce::Rectangle<float> box (x0 + 10.0f, y0 + 8.0f, font.getStringWidthFloat (text) + 20.0f, 22.0f);
    g.setColour (alpha (inkColour, 0xcc));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (alpha (forBand ? bandColour (band) : secondaryColour, 0x99));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);
    g.setColour (lightColour);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void DynEQDisplay::paintBadges (juce::Graphics& g) const
{
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth();
    float y = y0 + 8.0f;
    g.setFont (ui::uiFont (true, 10.0f));
    if (module.linearParam.get() > 0.5f)
    {
        // The fallback rate avoids a division by zero before a sample rate is known. A latency of
        // 2400 samples at 48 kHz shows as 50 ms.
        const double fs = cachedSampleRate > 0.0 ? cachedSampleRate : 48000.0;
        const juce::Rectangle<float> badge (x0 + w - 172.0f, y, 132.0f, 18.0f);
        g.setColour (alpha (badgeColour, 0x26));
        g.fillRoundedRectangle (badge, 9.0f);
        g.setColour (badgeColour);
        g.drawText ("LINEAR PHASE  " + juce::String (juce::roundToInt (module.getLatencySamples() * 1000.0 / fs)) + " ms", badge,
                    juce::Justification::centred, false);
        // Moves the next badge down by its height of 18 plus a gap of 4. Without linear phase the
        // auto gain badge takes the top place.
        y = y0 + 30.0f;
    }
    if (module.autoGainParam.get() > 0.5f)
    {
        const juce::Rectangle<float> badge (x0 + w - 172.0f, y, 132.0f, 18.0f);
        g.setColour (alpha (accent, 0x1f));
        g.fillRoundedRectangle (badge, 9.0f);
        g.setColour (accent.withAlpha ((juce::uint8) 0xff));
        g.drawText ("AUTO GAIN  " + signedOneDecimal (module.shownAutoGainDb.load()) + " dB", badge, juce::Justification::centred, false);
    }
}

void DynEQDisplay::paintHints (juce::Graphics& g) const
{
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    g.setColour (alpha (secondaryColour, 0xbf));
    g.setFont (ui::uiFont (false, 13.0f));
    // Placed at 62 percent of the height so that the text clears the zero line; the second line
    // follows 22 pixels lower.
    g.drawText ("Double-click to add a band", juce::Rectangle<int> ((int) x0, juce::roundToInt (y0 + 0.62f * h), juce::roundToInt (w), 20),
                juce::Justification::centred, false);
    g.setColour (alpha (secondaryColour, 0x73));
    g.setFont (ui::uiFont (false, 11.0f));
    g.drawText ("drag to move  -  scroll for Q  -  shift+scroll for dynamics  -  right-click for options",
                juce::Rectangle<int> ((int) x0, juce::roundToInt (y0 + 0.62f * h + 22.0f), juce::roundToInt (w), 16),
                juce::Justification::centred, false);
}

} // namespace vh
