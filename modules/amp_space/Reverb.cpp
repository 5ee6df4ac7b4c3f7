/*
 * Wraps a reverb engine with predelay sync, era colouring, ducking and a dry/wet mix. For each
 * block process() turns the parameters into a ReverbParams, lets the engine fill a separate wet
 * buffer, runs applyEra() on it, then ducks it by the input level and blends it into the block.
 * prepare() has to run first: it sizes the wet buffer, sets the smoothing coefficients and ends
 * with reset(). Until then process() leaves the audio as it is.
 */
#include "modules/amp_space/Reverb.h"
#include "core/NoteDivisionNames.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    int rounded (const FloatParam& p) noexcept { return (int) std::lround (p.get()); }
    float onePole (double seconds, double rate) { return (float) onePoleRetention (seconds, rate); }
}

Reverb::Reverb (const juce::String& displayName, float defaultMixPercent, int defaultAlgorithmIndex)
    : Module ("verb", displayName), defaultMix (defaultMixPercent), defaultAlgorithm (defaultAlgorithmIndex)
{
    colourTemperature = "10000K";
    reportsGainReduction = false;
}

Reverb::~Reverb() = default;

void Reverb::addParameters (ParamDeclarer& d)
{
    d.choice (algorithm, "algo", "Algorithm", { "Hall", "Plate", "Room", "Chamber", "Ambient", "Shimmer" }, defaultAlgorithm);
    d.flt (predelay, "predelay", "Predelay", 0.0f, 500.0f, 20.0f, "ms", 60.0f, 1);
    d.boolean (predelaySync, "presync", "Predelay Sync", false);
    d.choice (predelayDivision, "prediv", "Predelay Note", noteDivisionNames(), noteDivisionIndex ("1/32"));
    d.flt (decay, "decay", "Decay", 0.1f, 30.0f, 2.4f, "s", 2.5f, 2);
    d.flt (size, "size", "Size", 0.0f, 100.0f, 55.0f, "%", noSkew, 1);
    d.flt (diffusion, "diffusion", "Diffusion", 0.0f, 100.0f, 75.0f, "%", noSkew, 1);
    d.flt (balance, "balance", "Early/Late", 0.0f, 100.0f, 60.0f, "%", noSkew, 1);
    d.flt (damping, "damping", "Damping", 0.0f, 100.0f, 40.0f, "%", noSkew, 1);
    d.flt (bassMult, "bassmult", "Bass Decay", 0.25f, 2.5f, 1.0f, "x", 1.0f, 2);
    d.flt (bassXover, "bassx", "Bass Xover", 50.0f, 1000.0f, 300.0f, "Hz", 250.0f, 1);
    d.flt (modDepth, "moddepth", "Mod Depth", 0.0f, 100.0f, 35.0f, "%", noSkew, 1);
    d.flt (modRate, "modrate", "Mod Rate", 0.05f, 5.0f, 0.6f, "Hz", 0.8f, 2);
    d.flt (lowCut, "lowcut", "Low Cut", 20.0f, 1000.0f, 60.0f, "Hz", 150.0f, 1);
    d.flt (highCut, "highcut", "High Cut", 1000.0f, 20000.0f, 12000.0f, "Hz", 5000.0f, 1);
    d.flt (width, "width", "Width", 0.0f, 150.0f, 100.0f, "%", noSkew, 1);
    d.flt (duck, "duck", "Ducking", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.boolean (freeze, "freeze", "Freeze", false);
    d.flt (shimmer, "shimmer", "Shimmer", 0.0f, 100.0f, 45.0f, "%", noSkew, 1);
    d.choice (shimmerInterval, "shimint", "Shimmer Pitch", { "+12", "+7", "+12 +7" }, 0);
    d.flt (mix, "mix", "Mix", 0.0f, 100.0f, defaultMix, "%", noSkew, 1);
    d.choice (era, "era", "Era", { "Modern", "1980s", "1970s" }, 0);
}

ReverbParams Reverb::snapshotParams (double bpm) const
{
    ReverbParams p;
    p.algorithm = rounded (algorithm);
    float pd;
    if (predelaySync.isOn())
        pd = noteDivisionMs ((float) std::clamp (rounded (predelayDivision), 0, numNoteDivisions - 1), bpm);
    else
        pd = predelay.get();
    // Slow tempos can stretch a note far beyond the 500 ms of the manual control (a half note at
    // 40 bpm lasts 3000 ms), so the engine gets at most 2500 ms.
    p.predelayMs = std::min (pd, 2500.0f);
    p.decaySeconds = decay.get();
    p.size = size.get() * 0.01f;
    p.diffusion = diffusion.get() * 0.01f;
    p.balance = balance.get() * 0.01f;
    p.damping = damping.get() * 0.01f;
    p.bassMult = bassMult.get();
    p.bassXoverHz = bassXover.get();
    p.modDepth = modDepth.get() * 0.01f;
    p.modRateHz = modRate.get();
    p.lowCutHz = lowCut.get();
    p.highCutHz = highCut.get();
    p.width = width.get() * 0.01f;
    p.freeze = freeze.isOn();
    p.shimmer = shimmer.get() * 0.01f;
    p.shimmerInterval = rounded (shimmerInterval);

    // The index follows the order of the choices in addParameters(): 1 is 1980s, 2 is 1970s.
    const int e = rounded (era);
    if (e == 2)
    {
        p.highCutHz = std::min (p.highCutHz, 7500.0f);
        // The added offset keeps some movement even at a depth of 0; a depth of 0.35 becomes 0.795
        // here and 0.59 in the 1980s era.
        p.modDepth = std::min (1.0f, 1.7f * p.modDepth + 0.2f);
        p.modRateHz *= 0.7f;
    }
    else if (e == 1)
    {
        p.highCutHz = std::min (p.highCutHz, 11000.0f);
        p.modDepth = std::min (1.0f, 1.4f * p.modDepth + 0.1f);
    }
    return p;
}

void Reverb::prepare (double rate, int maxBlockSize, int)
{
    // Written as a negation so that NaN is caught as well as zero and negative rates.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    sampleRate = rate;
    engine.prepare (rate);

    levelAttack = onePole (0.002, rate);
    levelRelease = onePole (0.06, rate);
    gainAttack = onePole (0.008, rate);
    gainRelease = onePole (0.45, rate);

    const int samples = std::max (1, maxBlockSize);
    // The buffer grows but does not shrink, so preparing again with a smaller block does not
    // allocate.
    if (wetBuffer.getNumChannels() != 2 || wetBuffer.getNumSamples() < samples)
        wetBuffer.setSize (2, samples);
    wetBuffer.clear();

    mixRamp.length = std::max (1, (int) (0.03 * rate));

    eraFilterL.sampleRate = rate;
    eraFilterR.sampleRate = rate;
    hissCoef = (float) onePoleCoefficient (0.02, rate);
    reset();
}

void Reverb::reset()
{
    engine.reset();
    duckLevel = 0.0f;
    duckGain = 1.0f;
    // Jump rather than ramp, so playback does not start with a 30 ms slide from an old mix value.
    mixRamp.jumpTo (mix.get() * 0.01f);
    eraFilterL.clear();
    eraFilterR.clear();
    // No real cutoff is negative, so the next block with an era on is forced to set its filter
    // coefficients again.
    lastEraCutoff = -1.0f;
    hissEnvelope = 0.0f;
    hissLevel = 0.0f;
    // An xorshift generator must not start from 0, where it would stay.
    noiseState = 20817u;
}

void Reverb::applyEra (float* wL, float* wR, int n) noexcept
{
    const int e = rounded (era);
    float cutoff = 0.0f, hissTarget = 0.0f;
    if (e == 2)
    {
        cutoff = 7500.0f;
        hissTarget = 0.005011873f;
    }
    else if (e == 1)
    {
        cutoff = 11000.0f;
        hissTarget = 0.001995262f;
    }
    if (cutoff > 0.0f && std::abs (cutoff - lastEraCutoff) > 1.0f)
    {
        lastEraCutoff = cutoff;
        const double f = std::max (5.0, std::min (0.45 * sampleRate, (double) cutoff));
        for (auto* filter : { &eraFilterL, &eraFilterR })
        {
            const double fs = filter->sampleRate;
            const float gg = (float) std::tan (3.141592653589793 * std::min (f, 0.49 * fs) / fs);
            filter->setCoefficients (SvfType::lowPass, gg, 1.8518518f, 0.0f, 0.0f, 1.0f);
        }
    }
    // The hiss level moves by 0.01 in 20 ms, so the 1970s level of about 0.005 is reached in some
    // 10 ms.
    const float hissStep = 0.01f / (float) std::max (1.0, 0.02 * sampleRate);
    for (int i = 0; i < n; ++i)
    {
        // min and max land exactly on the target; the later test for 0.0f depends on that to stop
        // the noise after the era is switched off.
        hissLevel = hissLevel < hissTarget ? std::min (hissTarget, hissLevel + hissStep)
                                           : std::max (hissTarget, hissLevel - hissStep);
        // The filters run even in the Modern era, so their state follows the signal and switching
        // an era on does not start from old samples.
        const float fl = eraFilterL.processSample (0, wL[i]);
        const float fr = eraFilterR.processSample (1, wR[i]);
        if (cutoff > 0.0f)
        {
            wL[i] = fl;
            wR[i] = fr;
        }
        else if (hissLevel == 0.0f)
            continue;
        // Hiss is scaled by a 20 ms follower of the louder channel, so it dies away with the
        // reverb; separate draws for left and right keep it wide.
        hissEnvelope += (std::max (std::abs (wL[i]), std::abs (wR[i])) - hissEnvelope) * hissCoef;
        noiseState = xorshift32 (noiseState);
        const float a = randomBipolar (noiseState);
        noiseState = xorshift32 (noiseState);
        const float b = randomBipolar (noiseState);
        wL[i] += hissLevel * hissEnvelope * a;
        wR[i] += hissLevel * hissEnvelope * b;
    }
}

void Reverb::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int channels = block.getNumChannels();
    const int total = block.getNumSamples();
    if (channels < 1 || total < 1 || wetBuffer.getNumSamples() < 1)
        return;   // empty, or not prepared yet

    hostBpm.store ((float) context.bpm);
    const auto p = snapshotParams (context.bpm);

    const float target = mix.get() * 0.01f;
    mixRamp.setTarget (target);
    const float depth = duck.get() * 0.01f;

    float largest = 0.0f, smallestGain = 1.0f;
    // A host block larger than the prepared size is handled in pieces instead of allocating here:
    // 1200 samples with room for 512 run as 512, 512 and 176.
    const int capacity = wetBuffer.getNumSamples();
    for (int start = 0; start < total; start += capacity)
    {
        const int n = std::min (capacity, total - start);
        float* xL = block.getWritePointer (0, start);
        float* xR = channels > 1 ? block.getWritePointer (1, start) : xL;
        float* wL = wetBuffer.getWritePointer (0);
        float* wR = wetBuffer.getWritePointer (1);
        engine.process (xL, xR, wL, wR, n, p);
        applyEra (wL, wR, n);

        for (int i = 0; i < n; ++i)
        {
            const float x = std::max (std::abs (xL[i]), std::abs (xR[i]));
            duckLevel = (duckLevel - x) * (duckLevel < x ? levelAttack : levelRelease) + x;
            // A non-finite input sample would stay in the follower for good: start it afresh.
            if (! std::isfinite (duckLevel))
                duckLevel = 0.0f;
            float targetGain = 1.0f;
            if (depth > 0.0f)
            {
                const float L = duckLevel > 1e-6f ? 20.0f * std::log10 (duckLevel) : -72.0f;
                // Ducking starts at -48 dB and is full at -18 dB. At -33 dB u is 0.5, the smooth
                // curve also gives 0.5, and full depth yields -15 dB, a gain of 0.178.
                const float u = std::clamp ((L + 48.0f) / 30.0f, 0.0f, 1.0f);
                targetGain = std::pow (10.0f, 0.05f * (3.0f - 2.0f * u) * u * u * (-30.0f * depth));
            }
            duckGain = (duckGain - targetGain) * (targetGain < duckGain ? gainAttack : gainRelease) + targetGain;

            const float m = std::clamp (mixRamp.advance(), 0.0f, 1.0f);
            // Equal-power law: both gains are 0.707 at half mix, and their squares add up to 1.
            const float dryGain = std::cos (m * juce::MathConstants<float>::halfPi);
            const float wetGain = std::sin (m * juce::MathConstants<float>::halfPi);

            const float wl = wL[i] * duckGain, wr = wR[i] * duckGain;
            if (channels > 1)
            {
                xL[i] = xL[i] * dryGain + wl * wetGain;
                xR[i] = xR[i] * dryGain + wr * wetGain;
            }
            else
                xL[i] = xL[i] * dryGain + (wl + wr) * 0.5f * wetGain;

            // Metered after ducking but before wetGain, so the reading does not follow the mix.
            largest = std::max (largest, std::max (std::abs (wl), std::abs (wr)));
            smallestGain = std::min (smallestGain, duckGain);
        }
    }

    wetLevelDb.store (largest > 1e-6f ? 20.0f * std::log10 (largest) : -120.0f);
    // The sign is flipped so that reduction is stored as positive dB: a gain of 0.178 reads 15.
    meterValue.store (smallestGain > 1e-6f ? -20.0f * std::log10 (smallestGain) : 120.0f);
}

double Reverb::getTailLengthSeconds() const
{
    // Sync gets a flat 2 s because the tempo is not looked up here. With the default decay and
    // predelay the tail is 2.4 * 1.6 + 0.02 + 0.3 = 4.16 s.
    const double allowance = predelaySync.isOn() ? 2.0 : (double) predelay.get() * 0.001;
    return (double) decay.get() * 1.6 + allowance + 0.3;
}

} // namespace vh
