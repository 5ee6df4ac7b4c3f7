/*
 * Turns the module's band parameters and the gains published by the audio thread into curves and
 * handle positions for the graph. A timer drives it: each tick refreshes the column grid if the
 * sample rate moved, reads the spectra, eases the shown band values toward the parameters,
 * recomputes the curves and asks for a repaint. The grid must come first, because the curves are
 * evaluated at the phase values stored per column for the cached sample rate. The mapping
 * functions share plotArea and the range mode, so handles, curves and pointer positions agree.
 */
#include "modules/dynamics_eq/DynEQDisplay.h"

#include "core/VHProcessor.h"
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "dsp/SmallMath.h"

#include <algorithm>
#include <cmath>
#include "ui/SidechainInput.h"

namespace vh
{

namespace
{
// Natural log of 2500, the ratio of the axis ends 25 kHz and 10 Hz; it has to match the 2500 in
// frequencyAtX.
constexpr double ln2500 = 7.824046010856292;
constexpr double rangeTable[4] = { 6.0, 12.0, 18.0, 30.0 };

// |H|^2 of a design where sin^2(w / 2) = phi is known (the same form the designer evaluates).
double powerAtPhi (const BandDesign& design, double phi) noexcept
{
    // p0 is cos^2(w / 2) and p2 is sin^2(w), so no trigonometry is needed per band. At phi = 0
    // only the DC sums count, at phi = 1 only the Nyquist sums. The sections are taken as
    // normalised to a0 = 1.
    const double p1 = phi, p0 = 1.0 - phi, p2 = 4.0 * p0 * p1;
    double p = design.gain * design.gain;
    for (int i = 0; i < design.count; ++i)
    {
        const auto& s = design.sections[i];
        const double nDc = s.b0 + s.b1 + s.b2, nNy = s.b0 - s.b1 + s.b2;
        const double dDc = 1.0 + s.a1 + s.a2, dNy = 1.0 - s.a1 + s.a2;
        const double num = nDc * nDc * p0 + nNy * nNy * p1 - 4.0 * s.b0 * s.b2 * p2;
        const double den = dDc * dDc * p0 + dNy * dNy * p1 - 4.0 * s.a2 * p2;
        // Rounding can push a deep zero slightly below 0 and a denominator down to 0; the floors
        // keep the product non-negative and free of division by zero.
        p *= std::max (num, 0.0) / std::max (den, 1e-30);
    }
    return p;
}

double usableRate (double fs) noexcept
{
    return (fs > 0.0 && std::isfinite (fs)) ? fs : 48000.0;
}

// Clamps into lo .. hi; a span narrower than nothing gives its middle.
float clampInto (float v, float lo, float hi) noexcept
{
    // A graph too small for the 6 px insets gives crossed limits, such as 6 and 2, which jlimit
    // does not accept; the result is then 4.
    return hi < lo ? 0.5f * (lo + hi) : juce::jlimit (lo, hi, v);
}
} // namespace

void setParamWithGesture (juce::AudioProcessorValueTreeState* state, const juce::String& paramId, float plainValue)
{
    if (state == nullptr)
        return;
    auto* p = state->getParameter (paramId);
    if (p == nullptr)
        return;
    // Both early returns come before this call, so a begun gesture is matched by its end.
    p->beginChangeGesture();
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (plainValue)));
    p->endChangeGesture();
}

DynEQDisplay::DynEQDisplay (DynEQ& moduleToUse, ModuleUIContext& context)
    : module (moduleToUse),
      processor (context.processor),
      state (context.state),
      accent (context.accent),
      compact (context.compact),
      sidechainAvailable (ui::hasSidechainInput (context))
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    startTimer (16);
}

DynEQDisplay::~DynEQDisplay()
{
    stopTimer();
    // A drag cut short by the panel closing still ends its gestures.
    endDrag();
}

int DynEQDisplay::numBands() const noexcept
{
    // Capped by the bound parameters as well as by the two counts, so a band below this number can
    // index bandParams.
    return juce::jlimit (0, (int) module.bandParams.size(), juce::jmin (module.bandCount, DynEQ::maxBands));
}

bool DynEQDisplay::isBandInUse (int band) const noexcept
{
    return band >= 0 && band < numBands() && module.bandParams[(size_t) band].use.get() > 0.5f;
}

bool DynEQDisplay::isGainType (int type) const noexcept
{
    // Each type owns one bit of the mask: type 2 tests bit 2. The range test has to come first,
    // since shifting by a negative amount is undefined.
    return type >= 0 && type < numBandTypes && ((bandGainTypesMask >> type) & 1) != 0;
}

bool DynEQDisplay::isBandDynamic (int band) const noexcept
{
    if (band < 0 || band >= numBands())
        return false;
    const auto& b = module.bandParams[(size_t) band];
    // A range within 0.05 dB of zero counts as static, and a type without gain is static whatever
    // its range says.
    return isGainType (juce::roundToInt (b.type.get())) && std::abs (b.dyn.get()) > 0.05f;
}

int DynEQDisplay::validSelectedBand() const noexcept
{
    const int s = module.selectedBand;
    return (s >= 0 && s < numBands()) ? s : -1;
}

// Reads a plain value by its key. An invalid band or an unknown key gives 0, which a caller can't
// tell from a real 0.
float DynEQDisplay::bandValue (int band, const char* key) const noexcept
{
    if (band < 0 || band >= numBands())
        return 0.0f;
    const auto& b = module.bandParams[(size_t) band];
    const juce::String k (key);
    if (k == "freq") return b.freq.get();
    if (k == "gain") return b.gain.get();
    if (k == "q") return b.q.get();
    if (k == "dyn") return b.dyn.get();
    if (k == "type") return b.type.get();
    if (k == "slope") return b.slope.get();
    if (k == "place") return b.place.get();
    if (k == "on") return b.on.get();
    if (k == "use") return b.use.get();
    if (k == "auto") return b.autoThr.get();
    if (k == "sc") return b.sc.get();
    return 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Mapping

double DynEQDisplay::rangeDb() const noexcept
{
    return rangeTable[juce::jlimit (0, 3, module.rangeMode)];
}

double DynEQDisplay::frequencyAtX (double x) const noexcept
{
    const double w = plotArea.getWidth();
    if (! (w > 0.0))
        return 10.0;
    // Equal distances are equal frequency ratios: the middle of the graph is 10 * sqrt(2500) = 500
    // Hz. Positions outside the graph are not clamped and give values beyond the axis ends.
    return 10.0 * std::pow (2500.0, (x - plotArea.getX()) / w);
}

float DynEQDisplay::xOfFrequency (double hz) const noexcept
{
    // Written as a negated comparison so that NaN also lands on the left edge. There is no upper
    // limit here: above 25 kHz the result lies right of the graph, so the handle functions cap the
    // frequency first.
    if (! (hz >= 10.0))
        return plotArea.getX();
    return (float) (plotArea.getX() + plotArea.getWidth() * std::log (hz / 10.0) / ln2500);
}

float DynEQDisplay::yOfGain (double gainDb) const noexcept
{
    const double R = rangeDb(), h = plotArea.getHeight();
    const double g = std::isnan (gainDb) ? 0.0 : juce::jlimit (-1.25 * R, 1.25 * R, gainDb);
    // The full range takes 44% of the height on either side of the 0 dB centre line. At 200 px
    // height and a 12 dB range, +12 dB lies 88 px above the centre. The 1.25 clamp stops at 110
    // px, just outside the graph, so a steep curve leaves the picture instead of running along its
    // edge.
    return (float) (plotArea.getY() + h / 2.0 - 0.44 * h * g / R);
}

double DynEQDisplay::gainAtY (double y) const noexcept
{
    const double h = plotArea.getHeight();
    if (! (h > 0.0))
        return 0.0;
    return (plotArea.getY() + h / 2.0 - y) / (0.44 * h) * rangeDb();
}

juce::Point<float> DynEQDisplay::handlePosition (int band) const noexcept
{
    if (band < 0 || band >= numBands())
        return {};
    const auto& b = module.bandParams[(size_t) band];
    double f, gain;
    int type;
    // Follows the eased values once they exist, so the dot stays on the drawn curve while a change
    // glides in; before that the parameters are used directly.
    if (animReady[(size_t) band])
    {
        f = std::exp (animFreqLog[(size_t) band]);
        gain = animGainDb[(size_t) band];
        type = animType[(size_t) band];
    }
    else
    {
        f = b.freq.get();
        gain = b.gain.get();
        type = juce::roundToInt (b.type.get());
    }
    if (! isGainType (type))
        gain = 0.0;
    const auto& r = plotArea;
    const float x = xOfFrequency (std::min (f, 24625.0));
    const float y = yOfGain (gain);
    // The inset keeps the dot at least 6 px inside the graph even when its gain lies beyond the
    // shown range.
    return { clampInto (x, r.getX() + 6.0f, r.getRight() - 6.0f), clampInto (y, r.getY() + 6.0f, r.getBottom() - 6.0f) };
}

juce::Point<float> DynEQDisplay::qHandlePosition (int band, int side) const noexcept
{
    if (band < 0 || band >= numBands())
        return {};
    const auto& b = module.bandParams[(size_t) band];
    const bool animated = animReady[(size_t) band];
    const double f = animated ? std::exp (animFreqLog[(size_t) band]) : (double) b.freq.get();
    const double gain = animated ? animGainDb[(size_t) band] : (double) b.gain.get();
    const double q = std::max (animated ? std::exp (animQLog[(size_t) band]) : (double) b.q.get(), 0.025);
    const int type = animated ? animType[(size_t) band] : juce::roundToInt (b.type.get());
    // Converts Q to a bandwidth in octaves, and each bar sits half of it from the centre. Q = 1
    // gives about 1.39 octaves, so a 1000 Hz band with side -1 and 1 has its bars near 618 and
    // 1618 Hz. The floor on q above prevents a division by zero.
    const double octaves = (2.0 / std::log (2.0)) * std::asinh (1.0 / (2.0 * q));
    const double fq = f * std::pow (2.0, side * octaves / 2.0);
    // A bell's bars sit at half its gain in dB; other types have theirs on the 0 dB line.
    return { xOfFrequency (std::min (fq, 25000.0)), yOfGain (type == BandType::bell ? gain / 2.0 : 0.0) };
}

// ---------------------------------------------------------------------------------------------
// Layout and the column grid

void DynEQDisplay::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    plotArea = compact ? juce::Rectangle<float> (2.0f, 2.0f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 4.0f))
                       : juce::Rectangle<float> (1.0f, 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f - 16.0f));
    rebuildColumns();
}

void DynEQDisplay::rebuildColumns()
{
    const double fs = usableRate (processor != nullptr ? processor->sampleRate : 48000.0);
    cachedSampleRate = fs;
    const double w = plotArea.getWidth();
    // About one column per two pixels. The minimum of 8 also keeps the n - 1 divisor below from
    // reaching zero in an empty layout.
    const int n = std::max (8, (int) (w * 0.5));
    columnX.resize ((size_t) n);
    columnFreqs.resize ((size_t) n);
    columnPhi.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        columnX[(size_t) i] = (float) (plotArea.getX() + i * w / (n - 1));
        // Held just under half the sample rate, beyond which a digital filter's response has no
        // meaning of its own. At 44.1 kHz the columns past about 22028 Hz all repeat that point.
        columnFreqs[(size_t) i] = std::min (0.4995 * fs, frequencyAtX (columnX[(size_t) i]));
        const double s = std::sin (juce::MathConstants<double>::pi * columnFreqs[(size_t) i] / fs);
        columnPhi[(size_t) i] = s * s;
    }
    // All curves must have one entry per column, since the sums are built index by index.
    for (auto& curve : bandCurves)
        curve.assign ((size_t) n, 0.0f);
    liveCurve.assign ((size_t) n, 0.0f);
    staticCurve.assign ((size_t) n, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Timer

void DynEQDisplay::timerCallback()
{
    if (processor != nullptr)
    {
        const auto hostName = processor->trackName.get();
        if (hostName != module.trackName.get())
            module.trackName.set (hostName);
    }

    const double fs = usableRate (processor != nullptr ? processor->sampleRate : 48000.0);
    // Has to precede updateBandCurves: filters designed for a new rate but evaluated at the old
    // phase values would show peaks at wrong frequencies.
    if (std::abs (fs - cachedSampleRate) > 0.5 || columnX.empty())
        rebuildColumns();

    readSpectra();
    updateBandCurves (cachedSampleRate);
    repaint();
}

void DynEQDisplay::readSpectra()
{
    if (compact || processor == nullptr)
        return;
    // Read once, so that draining and analysing agree within a tick even if the connection changes
    // in between.
    const bool sidechainSeen = processor->sidechainConnected.load();
    // Drained even while a spectrum is hidden, so old audio does not pile up and appear when it is
    // switched on again.
    inputAnalyser.drain (processor->inputFifo);
    outputAnalyser.drain (processor->outputFifo);
    if (sidechainSeen)
        sidechainAnalyser.drain (processor->sidechainFifo);
    if (module.showInputSpectrum)
        inputAnalyser.analyse();
    if (module.showOutputSpectrum)
        outputAnalyser.analyse();
    if (sidechainSeen)
        sidechainAnalyser.analyse();
}

void DynEQDisplay::updateBandCurves (double fs)
{
    const size_t n = columnX.size();
    std::fill (liveCurve.begin(), liveCurve.end(), 0.0f);
    std::fill (staticCurve.begin(), staticCurve.end(), 0.0f);
    anyBandInUse = anyDynamic = false;

    const auto curveOf = [&] (const BandDesign& design, std::vector<float>& out) {
        // Power becomes dB with a factor of 10. The 1e-12 floor limits a notch's zero to -120 dB
        // instead of minus infinity.
        for (size_t i = 0; i < n; ++i)
            out[i] = (float) (10.0 * std::log10 (std::max (powerAtPhi (design, columnPhi[i]), 1e-12)));
    };

    const int count = numBands();
    // Walks every slot, not just the bound ones, so flags from a formerly larger count are
    // cleared. The per-band arrays need at least maxBands entries.
    for (int b = 0; b < DynEQ::maxBands; ++b)
    {
        const auto k = (size_t) b;
        if (b >= count)
        {
            bandInUse[k] = bandOn[k] = false;
            animReady[k] = false;
            continue;
        }
        const auto& p = module.bandParams[k];
        bandInUse[k] = p.use.get() > 0.5f;
        bandOn[k] = p.on.get() > 0.5f;
        if (! bandInUse[k])
        {
            // Clearing both makes a slot that is used again start fresh instead of gliding from
            // its former band.
            shownDynGain[k] = 0.0f;
            animReady[k] = false;
            continue;
        }
        anyBandInUse = true;

        const int type = juce::roundToInt (p.type.get());
        const double f = std::max ((double) p.freq.get(), 1.0);
        const double gain = p.gain.get();
        const double q = std::max ((double) p.q.get(), 0.025);
        // Frequency and Q are eased as logarithms, so a glide moves evenly along the log axis; the
        // floors above keep both logs finite.
        const double targets[3] = { std::log (f), gain, std::log (q) };

        // A band seen for the first time starts at its real frequency and Q but at 0 dB, so its
        // curve grows out of the flat line.
        if (! animReady[k])
        {
            animFreqLog[k] = targets[0];
            animGainDb[k] = 0.0;
            animQLog[k] = targets[2];
            animType[k] = type;
            animReady[k] = true;
        }
        // A dragged band jumps to its targets so that it doesn't lag behind the pointer. A type
        // change jumps as well, without blending two filter shapes.
        if (b == dragBand || type != animType[k])
        {
            animFreqLog[k] = targets[0];
            animGainDb[k] = targets[1];
            animQLog[k] = targets[2];
            animType[k] = type;
        }
        else
        {
            const auto ease = [] (double& value, double target, double snap) {
                // Covers 28% of the remaining distance per tick: from 0 toward 10 dB it passes
                // 2.8, 4.82 and 6.27. The snap ends the otherwise endless tail.
                value += (target - value) * 0.28;
                if (std::abs (target - value) < snap)
                    value = target;
            };
            ease (animFreqLog[k], targets[0], 1e-4);
            ease (animGainDb[k], targets[1], 0.001);
            ease (animQLog[k], targets[2], 1e-4);
        }

        const float published = module.bandGainDb[k].load();
        // A NaN would stay in this running average for good, so a non-finite reading is skipped
        // and the last shown gain holds.
        if (std::isfinite (published))
            shownDynGain[k] += (published - shownDynGain[k]) * 0.45f;

        const bool dynamic = isBandDynamic (b);
        double live = 0.0;
        if (dynamic && bandOn[k])
        {
            anyDynamic = true;
            live = shownDynGain[k];
        }

        const int slope = juce::roundToInt (p.slope.get());
        BandDesign design;
        // The drawn gain is the eased setting plus the current dynamic gain; live remains 0 for
        // static or switched-off bands.
        designBandFilter (design, type, slope, std::exp (animFreqLog[k]), live + animGainDb[k], std::exp (animQLog[k]), fs);
        auto& curve = bandCurves[k];
        curve.resize (n);
        curveOf (design, curve);

        // A switched-off band still has its own curve by now, but adds nothing to either sum.
        if (! bandOn[k])
            continue;
        for (size_t i = 0; i < n; ++i)
            liveCurve[i] += curve[i];
        if (dynamic)
        {
            BandDesign still;
            // The static sum shows the bands at rest, so a dynamic band is designed a second time
            // without its live gain. For other bands live was 0 and the curve above can be reused.
            designBandFilter (still, type, slope, std::exp (animFreqLog[k]), animGainDb[k], std::exp (animQLog[k]), fs);
            for (size_t i = 0; i < n; ++i)
                staticCurve[i] += (float) (10.0 * std::log10 (std::max (powerAtPhi (still, columnPhi[i]), 1e-12)));
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
                staticCurve[i] += curve[i];
        }
    }
}

// ---------------------------------------------------------------------------------------------

juce::String DynEQDisplay::noteName (double hz)
{
    static const char* names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const double safeHz = std::isfinite (hz) ? std::max (hz, 1.0) : 1.0;
    // Note number with 69 at 440 Hz and 12 per octave. 450 Hz gives 69.39, so the nearest note is
    // 69 and the remainder is 39 cents.
    const double m = 12.0 * std::log2 (safeHz / 440.0) + 69.0;
    const double n = std::round (m);
    const int note = (int) n;
    const int pitchClass = vh::pitchClassOf (note);
    // Floor, not integer division, keeps notes below 0 in the right octave: -1 gives octave -2,
    // where truncation would give -1.
    const int octave = (int) std::floor (n / 12.0) - 1;
    juce::String text = juce::String (names[pitchClass]) + juce::String (octave);
    const int cents = (int) std::nearbyint ((m - n) * 100.0);   // halves to even
    if (cents > 0)
        text << " +" << cents << "c";
    else if (cents < 0)
        text << " " << cents << "c";
    return text;
}

// Averages power, not dB, so loud bins dominate: bins at 0 and -20 dB average to about -3 dB, not
// -10.
float spectrumBandLevelDb (const std::vector<float>& levelsDb, double lo, double hi) noexcept
{
    const int bins = (int) levelsDb.size();
    // Two neighbouring bins above bin 0 are needed for the interpolation limits below to be valid.
    if (bins < 3)
        return -140.0f;
    if (hi - lo < 1.0)
    {
        const double c = (lo + hi) / 2.0;
        // The limits leave out bin 0 and keep i + 1 inside the vector. For a span of 10.2 to 10.6
        // the centre is 10.4, which mixes 60% of bin 10 with 40% of bin 11.
        const int i = juce::jlimit (1, bins - 2, (int) std::floor (c));
        const double t = juce::jlimit (0.0, 1.0, c - i);
        const double p0 = std::pow (10.0, levelsDb[(size_t) i] / 10.0);
        const double p1 = std::pow (10.0, levelsDb[(size_t) i + 1] / 10.0);
        return (float) (10.0 * std::log10 (std::max (p0 + (p1 - p0) * t, 1e-14)));
    }
    // Fractions are cut off and both ends are included: 3.7 to 6.2 averages bins 3, 4, 5 and 6. A
    // span wholly past the last bin leaves last below first and gives the -140 dB floor.
    const int first = std::max (1, (int) lo), last = std::min ((int) hi, bins - 1);
    if (last < first)
        return -140.0f;
    double sum = 0.0;
    for (int i = first; i <= last; ++i)
        sum += std::pow (10.0, levelsDb[(size_t) i] / 10.0);
    return (float) (10.0 * std::log10 (std::max (sum / (last - first + 1), 1e-14)));
}

} // namespace vh
