/*
 * Turns the processed bands back into host-rate output and hides reconfigurations behind a fade to
 * the delayed input. sumBands works at the oversampled rate; finishSubBlock then takes the
 * host-rate signal through Mid/Side decoding, latency alignment, wow, loudness match and fade, in
 * that order. applyConfiguration and runLoudnessAndFade share fading, fadeGain and holdSamples:
 * one requests the fade and rebuilds at its bottom, the other moves the gain sample by sample.
 */
#include "modules/synth/Saturator.h"

#include "modules/synth/SatOutputStage.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr float twoPiSingle = 6.2831854820251465f;
// Saturator starts autoGainAge at this same value, so a reference that was never staged does not
// count as fresh.
constexpr int ageCap = 1 << 30;
constexpr int freshSamples = 8193;   // a reference staged within the last 8192 samples counts as live
} // namespace

// Needs repeated calls to finish a change: the first ones only set fading, runLoudnessAndFade
// lowers fadeGain meanwhile, and the call that finds it at zero rebuilds while only the delayed
// input is heard.
void Saturator::applyConfiguration (int channels) noexcept
{
    const int wantedFactor = hq.isOn() ? 4 : 3;
    const int wantedBands = wantedBandCount();
    const bool wantedMidSide = std::lround (stereoMode.get()) == 1 && channels >= 2;
    int wantedStyles[maxBandLimit] {};
    for (int k = 0; k < maxBands; ++k)
        wantedStyles[k] = (int) std::lround (std::clamp (bandParams[k].style.get(), 0.0f, 1000.0f));

    bool changed = wantedFactor != activeLog2Factor || wantedBands != activeBands || wantedMidSide != midSide;
    // Only the styles of bands that will play matter, so editing an unused band causes no fade.
    for (int k = 0; k < wantedBands; ++k)
        changed = changed || wantedStyles[k] != activeStyles[k];

    if (! changed)
    {
        // A setting that returns to the active one during the fade cancels it, and the gain climbs
        // back without a rebuild.
        fading = false;
        return;
    }
    // A further change during the hold waits for it to run out; fading then keeps the gain at zero
    // until the next call rebuilds.
    if (fadeGain <= 0.0f && holdSamples <= 0)
    {
        updateBandFilters (wantedFactor, wantedBands, wantedStyles);
        midSide = wantedMidSide;
        // Keeps the delayed input playing until the cleared filters and delays have filled with
        // new signal.
        holdSamples = latencySamples + 32;
        fading = false;
        return;
    }
    fading = true;
}

void Saturator::sumBands (float* const* output, int channels, int numOversampled) noexcept
{
    // Bits of inactive bands are dropped: with two bands active, a mask of binary 100 becomes 0
    // and both play. A mask that stays nonzero therefore selects at least one band, so the output
    // is always written.
    const int solo = soloMask.load() & ((1 << activeBands) - 1);
    const auto& os = oversamplerFor (activeLog2Factor);
    for (int c = 0; c < channels; ++c)
    {
        float* out = output[c];

        // 1. The band sum; a solo mask keeps only its bands.
        bool first = true;
        for (int k = 0; k < activeBands; ++k)
        {
            if (solo != 0 && (solo & (1 << k)) == 0)
                continue;
            const float* band = bandBuffers[k].getReadPointer (c);
            if (first)
                juce::FloatVectorOperations::copy (out, band, numOversampled);
            else
                juce::FloatVectorOperations::add (out, band, numOversampled);
            first = false;
        }

        // 2. The reconstruction filter.
        float droop[2] = { droopState[c][0], droopState[c][1] };
        for (int j = 0; j < numOversampled; ++j)
            out[j] = satDroopStep (out[j], droop);
        droopState[c][0] = droop[0];
        droopState[c][1] = droop[1];

        // 3. The pad delay that makes the oversampled delay a whole number of host samples.
        if (os.pad >= 1)
        {
            float* ring = padRing.channel (c);
            // Each channel starts from the same write position; the shared one advances once,
            // after the channel loop.
            int write = padRing.writePos;
            for (int j = 0; j < numOversampled; ++j)
            {
                ring[write] = out[j];
                out[j] = ring[(write - os.pad) & padRing.mask];
                write = (write + 1) & padRing.mask;
            }
        }
    }
    if (os.pad >= 1)
        padRing.writePos = (padRing.writePos + numOversampled) & padRing.mask;
}

void Saturator::finishSubBlock (juce::AudioBuffer<float>& subBlock, int channels, int n) noexcept
{
    // 5. Mid/Side back to left and right.
    if (midSide && channels == 2)
    {
        float* l = subBlock.getWritePointer (0);
        float* r = subBlock.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            // Both are read before either is overwritten. There is no scaling here, so unity gain
            // needs a mid and side that were halved: left 1, right 0 is mid 0.5, side 0.5 and
            // comes back as 1 and 0.
            const float mid = l[i], side = r[i];
            l[i] = mid + side;
            r[i] = mid - side;
        }
    }

    // 6. Both factors equally late, then the wow line.
    const int align = std::max (latency8, latency16) - oversamplerFor (activeLog2Factor).latency;
    if (align >= 1)
    {
        for (int c = 0; c < channels; ++c)
        {
            float* ring = osAlignRing.channel (c);
            float* x = subBlock.getWritePointer (c);
            int write = osAlignRing.writePos;
            for (int i = 0; i < n; ++i)
            {
                ring[write] = x[i];
                x[i] = ring[(write - align) & osAlignRing.mask];
                write = (write + 1) & osAlignRing.mask;
            }
        }
        osAlignRing.writePos = (osAlignRing.writePos + n) & osAlignRing.mask;
    }
    runWow (subBlock, channels, n);

    // 7 to 10.
    runLoudnessAndFade (subBlock, channels, n);

    // 11. The guard: a non-finite sample restarts the module from its reset state.
    bool finite = true;
    for (int c = 0; c < channels && finite; ++c)
    {
        const float* x = subBlock.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
            {
                finite = false;
                break;
            }
    }
    if (! finite)
    {
        // Recursive filters would keep a NaN circulating, so clearing the output alone is not
        // enough. All channels are silenced, even if only one was bad.
        reset();
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (subBlock.getWritePointer (c), n);
    }
}

// Delays each channel through a ring whose read point swings around the centre. With no wow acting
// it reads exactly the centre, so the latency stays the same either way.
void Saturator::runWow (juce::AudioBuffer<float>& subBlock, int channels, int n) noexcept
{
    // Wow acts through the Tape bands that play, in proportion to their share.
    int tapeBands = 0;
    for (int k = 0; k < activeBands; ++k)
        if (activeStyles[k] == SatStyle::tape && ! bandParams[k].bypass.isOn())
            ++tapeBands;
    const int centre = wowCentreSamples;
    // Swing in samples: centre 17, wow 50% and one Tape band of two give 13 * 0.5 * 0.5 = 3.25.
    // Taking 4 off the centre keeps the shortest delay at 4 samples.
    const float depth = (float) (centre - 4) * (wow.get() * 0.01f) * (float) tapeBands / (float) activeBands;
    const bool acting = depth > 0.01f;
    const double rate = sampleRate;
    const float maxDelay = (float) (wowRing.size - 4);

    float* x[2] = { subBlock.getWritePointer (0), channels > 1 ? subBlock.getWritePointer (1) : nullptr };
    for (int i = 0; i < n; ++i)
    {
        float m = 0.0f;
        if (acting)
        {
            // Draws a new noise target every quarter second, 12000 samples at 48 kHz; the
            // countdown starts at 0, so the first acting sample draws one.
            if (wowNoiseCountdown-- < 2)
            {
                wowNoiseCountdown = (int) (0.25 * rate);
                wowNoiseTarget = 2.0f * satWowRandom (rngState) - 1.0f;
            }
            // Closes 1/20000 of the gap per sample, so the noise drifts toward its target instead
            // of stepping.
            wowNoise += 5e-5f * (wowNoiseTarget - wowNoise);
            // The weights add up to 1, which keeps the sum within the swing depth allows.
            m = (float) (0.28 * std::sin (wowPhase[1]) + 0.62 * std::sin (wowPhase[0])) + 0.1f * wowNoise;
            m = std::clamp (m, -1.0f, 1.0f);
        }

        // The phases run on even when wow is not acting. The noise varies the slower rate by up to
        // 5%.
        wowPhase[0] += (double) twoPiSingle * 0.55 / rate * (1.0 + 0.05 * (double) wowNoise);
        wowPhase[1] += (double) twoPiSingle * 1.35 / rate;
        for (auto& phase : wowPhase)
            if (phase > (double) twoPiSingle)
                phase -= (double) twoPiSingle;

        const int p = wowRing.writePos;
        for (int c = 0; c < channels; ++c)
        {
            float* ring = wowRing.channel (c);
            ring[p] = x[c][i];
            if (acting)
            {
                // The interpolation reads from q - 1 to q + 2. A delay of at least 1 keeps the
                // first on a sample already written, and maxDelay keeps the last inside the ring.
                const float d = std::clamp ((float) centre + m * depth, 1.0f, maxDelay);
                const int q = (int) d;
                const float e = d - (float) q;
                const auto at = [&] (int behind) { return ring[(p - behind) & wowRing.mask]; };
                x[c][i] = satHermite (at (q - 1), at (q), at (q + 1), at (q + 2), e);
            }
            else
                x[c][i] = ring[(p - centre) & wowRing.mask];
        }
        wowRing.writePos = (p + 1) & wowRing.mask;
    }
}

// Measures before applying any gain, so the match does not chase its own correction. dryBuffer
// must hold this sub-block's unprocessed input, which feeds both the fallback reference and the
// delayed signal of the crossfade.
void Saturator::runLoudnessAndFade (juce::AudioBuffer<float>& subBlock, int channels, int n) noexcept
{
    // 7. Loudness of the input, of the output before the match, and of the staged reference.
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (channels > 1 ? 1 : 0) };
    float* out[2] = { subBlock.getWritePointer (0), subBlock.getWritePointer (channels > 1 ? 1 : 0) };
    inputLoudness.process (dry[0], dry[1], channels, n);
    outputLoudness.process (out[0], out[1], channels, n);
    measureLoudnessCurve (autoGainMeter, n);

    // 8. The reference: the staged one while it is fresh, else the module's own input.
    bool fresh;
    if (autoGainMeter.generation != autoGainSerialSeen)
    {
        autoGainSerialSeen = autoGainMeter.generation;
        autoGainAge = 0;
        fresh = true;
    }
    else
    {
        autoGainAge = (int) std::min ((juce::int64) autoGainAge + n, (juce::int64) ageCap);
        fresh = autoGainAge < freshSamples;
    }
    const auto shortTerm = [] (const LoudnessMeter& m) { return m.shortTermLufs.load (std::memory_order_relaxed); };
    const float ref = fresh ? shortTerm (autoGainMeter.meter) : shortTerm (inputLoudness);
    const float outLufs = shortTerm (outputLoudness);

    // 9. The match target; silence, a solo or delta listening never move it.
    if (! autoGain.isOn())
        loudnessMatchTargetDb = 0.0f;
    else if (deltaMix <= 0.0f && ref > -45.0f && outLufs > -60.0f)
        loudnessMatchTargetDb = std::clamp (ref - outLufs, -8.0f, 8.0f);

    // 10. Per sample: the match glide (1.2 s), the reconfiguration fade (10 ms each way) and the
    // crossfade against the input delayed by the latency.
    const float matchCoeff = (float) (1.0 - std::exp (-1.0 / (1.2 * sampleRate)));
    const float fadeStep = (float) (1.0 / (0.01 * sampleRate));
    for (int i = 0; i < n; ++i)
    {
        loudnessMatchDb += matchCoeff * (loudnessMatchTargetDb - loudnessMatchDb);
        const float match = std::pow (10.0f, loudnessMatchDb * 0.05f);
        float fadeTarget = 1.0f;
        if (holdSamples > 0)
        {
            --holdSamples;
            fadeTarget = 0.0f;
        }
        else if (fading)
            fadeTarget = 0.0f;
        // The clamp lands exactly on the target, so fadeGain truly reaches the 0 that
        // applyConfiguration waits for; at 48 kHz a full fade takes about 480 samples.
        fadeGain = fadeTarget > fadeGain ? std::min (fadeTarget, fadeGain + fadeStep)
                                         : std::max (fadeTarget, fadeGain - fadeStep);
        const float w = satSmoothStep (fadeGain);

        const int p = dryRing.writePos;
        for (int c = 0; c < channels; ++c)
        {
            float* ring = dryRing.channel (c);
            ring[p] = dry[c][i];
            // Delayed by the reported latency so that it lines up with the processed signal;
            // otherwise the crossfade would comb.
            const float drySync = ring[(p - latencySamples) & dryRing.mask];
            // At w = 0 only the delayed input is heard, without the match gain; at w = 1 only the
            // matched output.
            out[c][i] = drySync + w * (match * out[c][i] - drySync);
        }
        dryRing.writePos = (p + 1) & dryRing.mask;
    }
}

} // namespace vh
