#include "modules/synth/Saturator.h"

#include "dsp/ShaperTables.h"
#include "modules/synth/SatOutputStage.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float emphasis = 0.7782794f;      // 10^(5/20) - 1: the Tape pre-emphasis lifts the top by 5 dB
constexpr float emphasisGain = 1.7782794f;  // 10^(5/20)
constexpr int controlChunk = 8;             // oversampled samples per drive and compensation step
constexpr int splitChunk = 16;              // oversampled samples per crossover glide step
constexpr double third = 1.0 / 3.0;         // coefficient of the half-sample all-passes

float onePole (float& z, float v, float pole) noexcept
{
    z = v + pole * (z - v);
    return z;
}

// The band's 5 Hz DC blocker on local copies of its states.
struct DcBlocker
{
    float coeff, in, out;

    float step (float e) noexcept
    {
        const float y = e - in + coeff * out;
        in = e;
        out = y;
        return y;
    }
};

// The style stages. Each copies the running state of one band and channel into locals for the
// length of a sub-block (so the per-sample chain runs in registers) and writes it back after.
struct TapeStage
{
    float pre, de, hf, pole3200, poleDe, pole26000;
    SatAdaa adaa;

    TapeStage (const SatBandState& b, int c, float p3200, float pDe, float p26000) noexcept
        : pre (b.preEmphasis[c]), de (b.deEmphasis[c]), hf (b.hfLoss[c]), pole3200 (p3200), poleDe (pDe),
          pole26000 (p26000), adaa (b.adaa[c]) {}

    float operator() (float xd) noexcept
    {
        const float z = onePole (pre, xd, pole3200);
        const float e = xd + emphasis * (xd - z);
        const float y0 = adaa.stepWith (e, [] (double v) { return satTapeIntegral (v); },
                                        [] (float v) { return satTapeCurve (v); });
        const float z2 = onePole (de, y0, poleDe);
        const float y1 = (y0 + emphasis * z2) * (1.0f / emphasisGain);
        return onePole (hf, y1, pole26000);
    }

    void store (SatBandState& b, int c) const noexcept
    {
        b.preEmphasis[c] = pre;
        b.deEmphasis[c] = de;
        b.hfLoss[c] = hf;
        b.adaa[c] = adaa;
    }
};

// Tube, Triode Push and Rectifier: the odd part as it is, the even part without its DC.
struct OddEvenStage
{
    int style;
    SatAdaaOddEven adaa;
    DcBlocker dc;

    OddEvenStage (const SatBandState& b, int c, int styleIndex) noexcept
        : style (styleIndex), adaa (b.adaaOddEven[c]), dc { b.dcCoeff, b.dcIn[c], b.dcOut[c] } {}

    float operator() (float xd) noexcept
    {
        const auto oe = adaa.step (style, xd);
        return oe.odd + dc.step (oe.even);
    }

    void store (SatBandState& b, int c) const noexcept
    {
        b.adaaOddEven[c] = adaa;
        b.dcIn[c] = dc.in;
        b.dcOut[c] = dc.out;
    }
};

// Transformer: its soft curve plus a harder saturation of what lies below about 90 Hz.
struct TransformerStage
{
    float core, pole90;
    SatAdaa adaa;

    TransformerStage (const SatBandState& b, int c, float p90) noexcept : core (b.coreLow[c]), pole90 (p90), adaa (b.adaa[c]) {}

    float operator() (float xd) noexcept
    {
        const float z = onePole (core, xd, pole90);
        const float y0 = adaa.step (SatStyle::transformer, xd);
        return y0 + 0.85f * (clipCurveFloat (1.2f * z) / 1.2f - z);
    }

    void store (SatBandState& b, int c) const noexcept
    {
        b.coreLow[c] = core;
        b.adaa[c] = adaa;
    }
};

// Diode Fuzz: shapes what lies above about 90 Hz and smooths the result above 7.5 kHz.
struct FuzzStage
{
    float lowCut, tone, pole90, pole7500;
    SatAdaa adaa;

    FuzzStage (const SatBandState& b, int c, float p90, float p7500) noexcept
        : lowCut (b.fuzzLowCut[c]), tone (b.fuzzTone[c]), pole90 (p90), pole7500 (p7500), adaa (b.adaa[c]) {}

    float operator() (float xd) noexcept
    {
        const float z = onePole (lowCut, xd, pole90);
        const float y0 = adaa.step (SatStyle::diodeFuzz, xd - z);
        return onePole (tone, y0, pole7500);
    }

    void store (SatBandState& b, int c) const noexcept
    {
        b.fuzzLowCut[c] = lowCut;
        b.fuzzTone[c] = tone;
        b.adaa[c] = adaa;
    }
};

// Console, Warm Clip and any other index: the curve alone.
struct PlainStage
{
    int style;
    SatAdaa adaa;

    PlainStage (const SatBandState& b, int c, int styleIndex) noexcept : style (styleIndex), adaa (b.adaa[c]) {}

    float operator() (float xd) noexcept { return adaa.step (style, xd); }

    void store (SatBandState& b, int c) const noexcept { b.adaa[c] = adaa; }
};

struct ChainFlags
{
    bool bypassed, fuzzDc, tone, bump;
};

// The per-sample chain of one band: dry alignment, drive, the style stage, wet alignment, then
// (unless the band is bypassed and fully dry) DC removal, compensation, tone, head bump, level, mix
// and delta. Both channels run in the same loop (their chains are independent, so they overlap),
// with every state in locals for the sub-block.
template <int Channels, typename Stage>
void runChain (SatBandState& b, float* const* x, int n, const std::vector<float>* curves, ChainFlags flags,
               Stage* stage) noexcept
{
    const float* drive = curves[0].data();
    const float* mix = curves[1].data();
    const float* level = curves[2].data();
    const float* comp = curves[3].data();
    const float* delta = curves[4].data();

    float rawPrev[2] = { b.rawPrev[0], b.rawPrev[1] };
    double dryAveragePrev[2] = { b.dryAveragePrev[0], b.dryAveragePrev[1] };
    double dryAllpass[2] = { b.dryAllpass[0], b.dryAllpass[1] };
    double wetPrev[2] = { b.wetPrev[0], b.wetPrev[1] };
    double wetAllpass[2] = { b.wetAllpass[0], b.wetAllpass[1] };
    DcBlocker dc[2] = { { b.dcCoeff, b.dcIn[0], b.dcOut[0] }, { b.dcCoeff, b.dcIn[1], b.dcOut[1] } };
    SvfSection tone = b.toneFilter, bump = b.bumpFilter, dcBlock = b.dcBlock;

    const auto step = [&] (auto channel, int j) {
        constexpr int c = decltype (channel)::value;
        float* out = x[c];
        const float in = out[j];
        const double avg = 0.5 * ((double) rawPrev[c] + (double) in);
        const double dryD = dryAveragePrev[c] + (avg - dryAllpass[c]) * third;
        dryAllpass[c] = dryD;
        dryAveragePrev[c] = avg;
        rawPrev[c] = in;

        const float y = stage[c] (in * drive[j]);
        const double wetD = wetPrev[c] + ((double) y - wetAllpass[c]) * third;
        wetAllpass[c] = wetD;
        wetPrev[c] = y;

        const float dry = (float) dryD;
        if (flags.bypassed && mix[j] <= 0.0f)
        {
            out[j] = dry - delta[j] * dry;
            return;
        }
        float wet = (float) wetD;
        if (flags.fuzzDc)
            wet = dc[c].step (wet);
        wet *= comp[j];
        if (flags.tone)
            wet = tone.processSample (c, wet);
        if (flags.bump)
            wet = dcBlock.processSample (c, bump.processSample (c, wet));
        out[j] = dry + mix[j] * (level[j] * wet - dry) - delta[j] * dry;
    };

    for (int j = 0; j < n; ++j)
    {
        step (std::integral_constant<int, 0> {}, j);
        if constexpr (Channels == 2)
            step (std::integral_constant<int, 1> {}, j);
    }

    for (int c = 0; c < Channels; ++c)
    {
        b.rawPrev[c] = rawPrev[c];
        b.dryAveragePrev[c] = dryAveragePrev[c];
        b.dryAllpass[c] = dryAllpass[c];
        b.wetPrev[c] = wetPrev[c];
        b.wetAllpass[c] = wetAllpass[c];
        b.toneFilter.ic1eq[c] = tone.ic1eq[c];
        b.toneFilter.ic2eq[c] = tone.ic2eq[c];
        b.bumpFilter.ic1eq[c] = bump.ic1eq[c];
        b.bumpFilter.ic2eq[c] = bump.ic2eq[c];
        b.dcBlock.ic1eq[c] = dcBlock.ic1eq[c];
        b.dcBlock.ic2eq[c] = dcBlock.ic2eq[c];
        stage[c].store (b, c);
        if (flags.fuzzDc)   // the odd/even stages keep the blocker themselves
        {
            b.dcIn[c] = dc[c].in;
            b.dcOut[c] = dc[c].out;
        }
    }
}

// Builds one stage per channel and runs the chain for the channel count.
template <typename MakeStage>
void runBandChain (SatBandState& b, float* const* x, int channels, int n, const std::vector<float>* curves, ChainFlags flags,
                   MakeStage&& make) noexcept
{
    using Stage = decltype (make (0));
    Stage stage[2] = { make (0), make (channels > 1 ? 1 : 0) };
    if (channels > 1)
        runChain<2> (b, x, n, curves, flags, stage);
    else
        runChain<1> (b, x, n, curves, flags, stage);
}
} // namespace

void Saturator::processBands (juce::AudioBuffer<float>& subBlock) noexcept
{
    const int n = subBlock.getNumSamples();
    const int channels = std::min ({ subBlock.getNumChannels(), numChannels, 2 });
    if (n <= 0 || channels <= 0 || dryRing.size == 0 || n > dryBuffer.getNumSamples())
        return;

    // 1. The dry copy.
    for (int c = 0; c < channels; ++c)
    {
        if (subBlock.hasBeenCleared())
            juce::FloatVectorOperations::clear (dryBuffer.getWritePointer (c), n);
        else
            juce::FloatVectorOperations::copy (dryBuffer.getWritePointer (c), subBlock.getReadPointer (c), n);
    }

    // 2. The configuration: rebuilt now, or kept while the output fades to dry.
    applyConfiguration (channels);

    auto& os = oversamplerFor (activeLog2Factor);
    const int numOversampled = n * os.factor;

    // 3. Per sub-block coefficients at the oversampled rate.
    const double fs = oversampledRate;
    BandCoefficients co;
    co.pole3200 = (float) std::exp (-twoPi * 3200.0 / fs);
    co.pole26000 = (float) std::exp (-twoPi * 26000.0 / fs);
    co.pole90 = (float) std::exp (-twoPi * 90.0 / fs);
    co.pole7500 = (float) std::exp (-twoPi * 7500.0 / fs);
    co.poleDeEmphasis = (float) std::exp (-11306.54311963288 / fs);   // the pole of 3200 / 1.7782794 Hz
    co.peakAttack = (float) std::exp (-1.0 / (fs * 0.003));
    co.peakRelease = (float) std::exp (-1.0 / (fs * 0.06));
    co.bumpDb = headBump.get() * 0.035f;

    // 4. Mid/Side.
    if (midSide && channels == 2)
    {
        float* l = subBlock.getWritePointer (0);
        float* r = subBlock.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float mid = 0.5f * (l[i] + r[i]);
            const float side = 0.5f * (l[i] - r[i]);
            l[i] = mid;
            r[i] = side;
        }
    }

    // 5. Up-sampling, 6. split, 7. delta curve, 8. bands, then the sum into the oversampled block
    // and down-sampling into the sub-block.
    if (os.isPrepared())
    {
        juce::dsp::AudioBlock<float> hostBlock (subBlock.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        auto up = os.oversampling->processSamplesUp (hostBlock);
        float* upChannels[2] = { up.getChannelPointer (0), channels > 1 ? up.getChannelPointer (1) : nullptr };

        splitBands (upChannels, channels, numOversampled);
        runDeltaCurve (numOversampled);
        for (int k = 0; k < activeBands; ++k)
            processBand (k, channels, numOversampled, co);
        sumBands (upChannels, channels, numOversampled);

        os.oversampling->processSamplesDown (hostBlock);
        if (os.gainCorrection != 1.0f)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::multiply (subBlock.getWritePointer (c), os.gainCorrection, n);
    }

    // 9. Everything after the band sum at the host rate.
    finishSubBlock (subBlock, channels, n);
}

void Saturator::splitBands (const float* const* input, int channels, int numOversampled) noexcept
{
    float* band[maxBandLimit][2] {};
    for (int k = 0; k < activeBands; ++k)
        for (int c = 0; c < channels; ++c)
            band[k][c] = bandBuffers[k].getWritePointer (c);

    for (int start = 0; start < numOversampled; start += splitChunk)
    {
        const int length = std::min (splitChunk, numOversampled - start);
        if (activeBands >= 2)
            updateCrossovers (false, length);

        for (int c = 0; c < channels; ++c)
        {
            const float* in = input[c];
            for (int j = start; j < start + length; ++j)
            {
                const float x = in[j];
                if (activeBands == 1)
                {
                    band[0][c][j] = x;
                    continue;
                }
                float low, high;
                crossovers[0].processChannelSample (c, x, low, high);
                if (activeBands == 2)
                {
                    band[0][c][j] = low;
                    band[1][c][j] = high;
                    continue;
                }
                float low2, high2;
                crossovers[1].processChannelSample (c, high, low2, high2);
                const float low1 = bandAllpass[0].processSample (c, low);
                if (activeBands == 3)
                {
                    band[0][c][j] = low1;
                    band[1][c][j] = low2;
                    band[2][c][j] = high2;
                    continue;
                }
                float low3, high3;
                crossovers[2].processChannelSample (c, high2, low3, high3);
                band[0][c][j] = bandAllpass[1].processSample (c, low1);
                band[1][c][j] = bandAllpass[2].processSample (c, low2);
                band[2][c][j] = low3;
                band[3][c][j] = high3;
            }
        }
    }
}

void Saturator::runDeltaCurve (int numOversampled) noexcept
{
    const float step = (float) (1.0 / (oversampledRate * 0.02));
    const bool on = delta.isOn();
    float* curve = gainCurves[4].data();
    for (int j = 0; j < numOversampled; ++j)
    {
        deltaMix = on ? std::min (1.0f, deltaMix + step) : std::max (0.0f, deltaMix - step);
        curve[j] = satSmoothStep (deltaMix);
    }
}

void Saturator::processBand (int k, int channels, int numOversampled, const BandCoefficients& co) noexcept
{
    auto& b = bandState[k];
    const auto& p = bandParams[k];
    const int style = activeStyles[k];
    const double fs = oversampledRate;
    const float* left = bandBuffers[k].getReadPointer (0);
    const float* right = channels > 1 ? bandBuffers[k].getReadPointer (1) : left;

    // 1. Targets.
    const bool bypassed = p.bypass.isOn();
    const float driveParam = p.drive.get();
    b.driveDb.setTarget (driveParam);
    b.mix.setTarget (bypassed ? 0.0f : p.mix.get() * 0.01f);
    b.levelGain.setTarget (std::pow (10.0f, p.level.get() * 0.05f));

    // 2. The slow mean-square envelope (a mono band stands for both sides).
    double sum = 0.0;
    for (int j = 0; j < numOversampled; ++j)
        sum += 0.5 * ((double) left[j] * left[j] + (double) right[j] * right[j]);
    const double ms = sum / numOversampled;
    const double tau = ms > b.envelope ? 0.4 : 1.2;
    b.envelope = ms + std::exp (-numOversampled / (fs * tau)) * (b.envelope - ms);

    // 3. Compensation target.
    b.autoGainDb.setTarget (autoGain.isOn() ? autoGainLookup (style, driveParam, b.envelope) : 0.0f);

    // 4. Tone tilt around 1200 Hz: +toneDb/2 above, -toneDb/2 below.
    const float toneDb = p.tone.get() * 0.1f;
    if (std::abs (toneDb - b.lastToneDb) > 0.01f)
    {
        const double fc = std::min (0.49 * fs, 1200.0);
        const double a = std::pow (10.0, toneDb / 40.0);
        const double g = std::tan (3.141592653589793 * fc / fs) * std::sqrt (a);
        b.toneFilter.setCoefficients (SvfType::tilt, (float) g, 2.0f, (float) a, (float) (2.0 * (1.0 - a)),
                                      (float) (1.0 / a - a));
        b.lastToneDb = toneDb;
    }

    // 5. Head bump, Tape only: a bell at 75 Hz of bumpDb.
    const bool tape = style == SatStyle::tape;
    if (tape)
    {
        const double fc = std::min (75.0, 0.49 * fs);
        const double a = std::pow (10.0, co.bumpDb / 40.0);
        const double kk = 1.0 / (1.1 * a);
        b.bumpFilter.setCoefficients (SvfType::bell, (float) std::tan (3.141592653589793 * fc / fs), (float) kk, 1.0f,
                                      (float) (kk * (a * a - 1.0)), 0.0f);
    }

    // 6. Peak follower, ramps and the drive and compensation curves, in chunks of 8.
    const float dynamicsAmount = p.dynamics.get();
    const bool dynamicsOn = std::abs (dynamicsAmount) > 0.1f;   // |dynamics| * 0.01 > 0.001
    float* driveCurve = gainCurves[0].data();
    float* mixCurve = gainCurves[1].data();
    float* levelCurve = gainCurves[2].data();
    float* compCurve = gainCurves[3].data();
    float largestPeak = 0.0f;
    for (int start = 0; start < numOversampled; start += controlChunk)
    {
        const int length = std::min (controlChunk, numOversampled - start);
        {
            // Locals, so the stores into the curves cannot alias the follower and the ramps.
            float peakEnvelope = b.peakEnvelope;
            LinearRamp driveDb = b.driveDb, autoGainDb = b.autoGainDb, mix = b.mix, levelGain = b.levelGain;
            for (int j = start; j < start + length; ++j)
            {
                const float peak = std::max (std::abs (left[j]), std::abs (right[j]));
                const float e = peak > peakEnvelope ? co.peakAttack : co.peakRelease;
                peakEnvelope = peak + e * (peakEnvelope - peak);
                driveDb.advance();
                autoGainDb.advance();
                mixCurve[j] = mix.advance();
                levelCurve[j] = levelGain.advance();
                largestPeak = std::max (largestPeak, peak);
            }
            b.peakEnvelope = peakEnvelope;
            b.driveDb = driveDb;
            b.autoGainDb = autoGainDb;
            b.mix = mix;
            b.levelGain = levelGain;
        }

        float target = 0.0f;
        if (dynamicsOn)
        {
            const float d = b.peakEnvelope <= 1e-6f ? -42.0f : (20.0f * std::log10 (b.peakEnvelope) + 20.0f) * 0.6f;
            target = dynamicsAmount * 0.01f * std::clamp (d, -15.0f, 15.0f);
        }
        b.dynamicsDb += 0.35f * (target - b.dynamicsDb);

        const float newDrive = std::pow (10.0f, (b.driveDb.current + b.dynamicsDb) * 0.05f);
        const float newComp = std::pow (10.0f, b.autoGainDb.current * 0.05f);
        for (int j = 1; j <= length; ++j)
        {
            const float t = (float) j / (float) length;
            driveCurve[start + j - 1] = b.driveGain + t * (newDrive - b.driveGain);
            compCurve[start + j - 1] = b.autoGain + t * (newComp - b.autoGain);
        }
        b.driveGain = newDrive;
        b.autoGain = newComp;
    }

    // 7. Meters: how hard the band hits its curve, and how far the curve pulls that peak down.
    const float drivenPeak = largestPeak * b.driveGain;
    const float peakDb = drivenPeak <= 1e-6f ? -120.0f : 20.0f * std::log10 (drivenPeak);
    float squashDb = 0.0f;
    if (! bypassed && drivenPeak >= 1e-5f)
    {
        const float shaped = std::abs (satTransfer (style, drivenPeak));
        const float curveDb = shaped <= 1e-6f ? -120.0f : 20.0f * std::log10 (shaped);
        squashDb = std::max (0.0f, peakDb - curveDb);
    }
    bandPeakDb[k].exchange (peakDb);
    bandSquashDb[k].exchange (squashDb);

    // 8. The per-sample chain of each channel.
    const ChainFlags flags { bypassed, style == SatStyle::diodeFuzz, std::abs (b.lastToneDb) > 0.01f,
                             tape && co.bumpDb > 0.01f };
    float* x[2] = { bandBuffers[k].getWritePointer (0), bandBuffers[k].getWritePointer (1) };
    switch (style)
    {
        case SatStyle::tape:
            runBandChain (b, x, channels, numOversampled, gainCurves, flags, [&] (int c) {
                return TapeStage (b, c, co.pole3200, co.poleDeEmphasis, co.pole26000);
            });
            break;
        case SatStyle::tube:
        case SatStyle::triodePush:
        case SatStyle::rectifier:
            runBandChain (b, x, channels, numOversampled, gainCurves, flags, [&] (int c) { return OddEvenStage (b, c, style); });
            break;
        case SatStyle::transformer:
            runBandChain (b, x, channels, numOversampled, gainCurves, flags, [&] (int c) { return TransformerStage (b, c, co.pole90); });
            break;
        case SatStyle::diodeFuzz:
            runBandChain (b, x, channels, numOversampled, gainCurves, flags,
                          [&] (int c) { return FuzzStage (b, c, co.pole90, co.pole7500); });
            break;
        default:
            runBandChain (b, x, channels, numOversampled, gainCurves, flags, [&] (int c) { return PlainStage (b, c, style); });
            break;
    }
}

} // namespace vh
