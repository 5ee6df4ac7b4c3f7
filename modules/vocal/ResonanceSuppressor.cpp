/*
 * Runs one of two spectral stages on the audio and blends its output with an equally delayed dry
 * copy. Each sample goes into the active stage's input ring while the finished sample in the same
 * slot is taken out, and once per hop runFrame() analyses the window and adds its result to the
 * output ring. A changed latency choice fades the output to silence, swaps the stages, waits for
 * the new one to fill and fades back in. prepare() has to come first: until then process() leaves
 * the block as it is.
 */
#include "modules/vocal/ResonanceSuppressor.h"
#include "dsp/SampleGuard.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    // Maps 0..100 to 0..1, so 55 gives 0.55. The fallback is in percent too and passes through the
    // same clamp.
    float percent (const FloatParam& p, float fallback) noexcept { return std::clamp (finiteOr (p.get(), fallback), 0.0f, 100.0f) * 0.01f; }
    // Choices are held as floats, hence the rounding; a non-finite value selects the first entry.
    int choiceIndex (const FloatParam& p) noexcept { return (int) std::lround (finiteOr (p.get(), 0.0f)); }
}

ResonanceSuppressor::ResonanceSuppressor (float depthDefaultPercent)
    : Module ("res", "Resonance"), depthDefault (depthDefaultPercent)
{
    colourTemperature = "5000K";
    // The published arrays have no initialiser, so they need values before a panel polls them.
    clearPublished();
}

ResonanceSuppressor::~ResonanceSuppressor() = default;

void ResonanceSuppressor::addParameters (ParamDeclarer& d)
{
    // suggest() addresses parameters by these id strings, so an id changed here must change there
    // too.
    d.flt (depth, "depth", "Depth", 0.0f, 100.0f, std::clamp (depthDefault, 0.0f, 100.0f), "%", noSkew, 1);
    d.flt (sharpness, "sharpness", "Sharpness", 0.0f, 100.0f, 55.0f, "%", noSkew, 1);
    d.flt (selectivity, "selectivity", "Selectivity", 0.0f, 100.0f, 50.0f, "%", noSkew, 1);
    d.flt (attack, "attack", "Attack", 0.5f, 50.0f, 5.0f, "ms", 5.0f, 1);
    d.flt (release, "release", "Release", 10.0f, 500.0f, 90.0f, "ms", 80.0f, 0);
    d.flt (lowFreq, "lowfreq", "Range Low", 20.0f, 20000.0f, 200.0f, "Hz", 1000.0f, 1);
    d.flt (highFreq, "highfreq", "Range High", 20.0f, 20000.0f, 16000.0f, "Hz", 1000.0f, 1);
    d.flt (tilt, "tilt", "Tilt", -6.0f, 6.0f, 0.0f, "dB/oct", noSkew, 1);
    // The order of the entries matters: index 1 is tested as Hard here and as Low for the latency,
    // and runFrame() takes stereo index 1 as Mid and 2 as Side.
    d.choice (mode, "mode", "Mode", { "Soft", "Hard" }, 0);
    d.choice (latency, "latency", "Latency", { "Normal", "Low" }, 0);
    d.boolean (delta, "delta", "Delta", false);
    d.boolean (sidechain, "sc", "External Sidechain", false);
    d.flt (mix, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    d.choice (stereo, "stereo", "Stereo", { "Stereo", "Mid", "Side" }, 0);
    d.flt (protect, "protect", "Protect", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (protectLow, "protlo", "Protect Low", 80.0f, 12000.0f, 300.0f, "Hz", 1000.0f, 1);
    d.flt (protectHigh, "prothi", "Protect High", 120.0f, 16000.0f, 1500.0f, "Hz", 1000.0f, 1);
}

void ResonanceSuppressor::prepare (double newSampleRate, int, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // Higher rates get longer transforms so that a window spans a similar time: at 96 kHz a is 1,
    // giving orders 12 and 10 instead of 11 and 9.
    const int a = sizeStepsAbove (sampleRate);
    normalStage.prepare (11 + a, sampleRate);
    lowStage.prepare (9 + a, sampleRate);
    // A slot is read one full turn of the ring after its input was written, so the delay equals
    // the stage size.
    normalLatency = normalStage.size;
    lowLatency = lowStage.size;
    activeLow.store (choiceIndex (latency) == 1);
    inactiveStale = false;

    std::uint32_t length = 1;
    // A power of two lets a mask do the wrapping. For a latency of 2048 the loop passes 2060 and
    // stops at 4096; the Normal size is the longer one, so the ring serves both stages.
    while (length < (std::uint32_t) normalLatency + 12u)
        length <<= 1;
    for (auto& ring : dryRing)
        ring.assign (length, 0.0f);
    dryMask = length - 1;
    dryWrite = 0;

    mixRamp.length = std::max (1, (int) std::floor (sampleRate * 30.0 * 0.001));
    // 12 ms, or 529 samples at 44.1 kHz. The minimum of 1 keeps the division by fadeLength in
    // process() defined.
    fadeLength = std::max (1, (int) std::floor (sampleRate * 0.012));

    // Comes last because it reads the fade length and clears the rings sized above.
    reset();
}

void ResonanceSuppressor::reset()
{
    // The core may call this on the audio thread after a pause: clear the stage that plays and
    // leave the other one to be cleared when it takes over.
    if (normalStage.isPrepared())
    {
        auto& active = activeStage();
        active.clearRunState();
        active.clearHistory();
        active.clearDisplay();
        // activeLow is left alone, so a latency choice changed in the meantime still goes through
        // the fade in process().
        inactiveStale = true;
    }
    for (auto& ring : dryRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    dryWrite = 0;

    // Jumps instead of gliding, so no ramp from before the reset carries on.
    mixRamp.jumpTo (readMixTarget());
    fadePosition = fadeLength;
    holdSamples = 0;
    averageSum = 0.0;
    averageFrames = 0;
    clearPublished();
}

void ResonanceSuppressor::clearPublished() noexcept
{
    for (int i = 0; i < displayPoints; ++i)
    {
        displaySpectrumDb[(size_t) i].store (-120.0f, std::memory_order_relaxed);
        reductionCurveDb[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }
}

int ResonanceSuppressor::getLatencySamples() const
{
    // Reports the stage that is running, not the one requested: the value changes in takeOver(),
    // once the fade-out has reached silence.
    return activeLow.load() ? lowLatency : normalLatency;
}

int ResonanceSuppressor::getMaxLatencySamples() const
{
    return normalLatency;
}

float ResonanceSuppressor::readMixTarget() const noexcept
{
    return percent (mix, 100.0f);
}

ResonanceSettings ResonanceSuppressor::readSettings() const noexcept
{
    // Amounts become 0..1, while times and frequencies are merely made finite: runFrame() limits
    // the times and keeps each upper frequency at least 1.05 times its lower one.
    ResonanceSettings s;
    s.depth = percent (depth, depthDefault);
    s.sharpness = percent (sharpness, 55.0f);
    s.selectivity = percent (selectivity, 50.0f);
    s.attackMs = finiteOr (attack.get(), 5.0f);
    s.releaseMs = finiteOr (release.get(), 90.0f);
    s.lowHz = finiteOr (lowFreq.get(), 200.0f);
    s.highHz = finiteOr (highFreq.get(), 16000.0f);
    s.tiltDbPerOct = std::clamp (finiteOr (tilt.get(), 0.0f), -6.0f, 6.0f);
    s.hard = choiceIndex (mode) == 1;
    s.delta = delta.isOn();
    s.protect = percent (protect, 0.0f);
    s.protectLowHz = finiteOr (protectLow.get(), 300.0f);
    s.protectHighHz = finiteOr (protectHigh.get(), 1500.0f);
    s.stereoMode = std::clamp (choiceIndex (stereo), 0, 2);
    return s;
}

// The requested stage takes over: it forgets its rings and attenuation (its long-term picture
// stays, unless a reset made it stale) and the output stays muted while it fills.
void ResonanceSuppressor::takeOver (bool low) noexcept
{
    // Must precede activeStage(), which reads this flag; otherwise the stage being left would be
    // cleared.
    activeLow.store (low);
    auto& stage = activeStage();
    stage.clearRunState();
    // The stage being left was cleared by that same reset, so afterwards neither holds older
    // state.
    if (inactiveStale)
    {
        stage.clearHistory();
        stage.clearDisplay();
        inactiveStale = false;
    }
    holdSamples = stage.size;
}

void ResonanceSuppressor::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int numChannels = block.getNumChannels();
    const int n = block.getNumSamples();
    if (numChannels < 1 || n < 1 || ! normalStage.isPrepared())
        return;

    juce::ScopedNoDenormals noDenormals;
    // Channels beyond the second pass through unchanged and undelayed.
    const int channels = std::min (numChannels, 2);

    const bool wantLow = choiceIndex (latency) == 1;
    // Tested once per block: if the fade ends inside a block, the rest of it stays silent and the
    // swap waits for the next one. Choosing the old latency again during the fade-out simply fades
    // back in without a swap.
    if (wantLow != activeLow.load (std::memory_order_relaxed) && fadePosition <= 0)
        takeOver (wantLow);

    auto& stage = activeStage();
    const int size = stage.size;
    const int ringMask = size - 1;
    const ResonanceSettings settings = readSettings();

    const auto* key = context.sidechain;
    // A key shorter than the block is ignored, and detection falls back to the main input.
    const bool useKey = sidechain.isOn() && key != nullptr && key->getNumChannels() >= 1 && key->getNumSamples() >= n;
    const float* key0 = useKey ? key->getReadPointer (0) : nullptr;
    // A mono key is read twice, so the average below returns it at its own level.
    const float* key1 = useKey ? key->getReadPointer (key->getNumChannels() > 1 ? 1 : 0) : nullptr;

    const float target = readMixTarget();
    mixRamp.setTarget (target);

    float* x[2] = { block.getWritePointer (0), block.getWritePointer (channels - 1) };
    float* in[2] = { stage.inputRing[0].data(), stage.inputRing[1].data() };
    float* out[2] = { stage.outputRing[0].data(), stage.outputRing[1].data() };
    float* dry[2] = { dryRing[0].data(), dryRing[1].data() };
    // Evaluated after a possible takeOver(), so the block that swaps starts its hold at once.
    const bool switching = wantLow != activeLow.load (std::memory_order_relaxed);
    const float fadeScale = 1.0f / (float) fadeLength;

    for (int t = 0; t < n; ++t)
    {
        const int pos = stage.writePos;
        float wet[2] = { 0.0f, 0.0f };
        for (int c = 0; c < channels; ++c)
        {
            // A non-finite sample would stay in the long-term average and the attenuation for good.
            const float v = finiteOrZero (x[c][t]);
            in[c][pos] = v;
            wet[c] = out[c][pos];
            out[c][pos] = 0.0f;
            dry[c][dryWrite & dryMask] = v;
        }
        if (useKey)
            stage.keyRing[(size_t) pos] = finiteOrZero ((key0[t] + key1[t]) * 0.5f);

        // Advanced before the frame runs, so writePos points at the oldest sample, where
        // runFrame() starts its window.
        stage.writePos = (pos + 1) & ringMask;
        if (++stage.hopCount >= stage.hop)
        {
            stage.hopCount = 0;
            const auto meters = stage.runFrame (settings, channels, useKey, displaySpectrumDb.data(), reductionCurveDb.data());
            meterValue.exchange (meters.peakDb);
            averageSum += meters.rangeMeanDb;
            if (++averageFrames >= 8)
            {
                avgReductionDb.exchange ((float) (averageSum / averageFrames));
                averageSum = 0.0;
                averageFrames = 0;
            }
        }

        const float m = mixRamp.advance();

        if (switching)
            fadePosition = std::max (0, fadePosition - 1);
        else if (holdSamples > 0)
            --holdSamples;
        else
            fadePosition = std::min (fadeLength, fadePosition + 1);
        const float k = (float) fadePosition * fadeScale;
        // An S-curve with flat ends: k = 0.25 gives 0.156, while 0 and 1 map to themselves.
        const float gain = k * k * (3.0f - 2.0f * k);

        for (int c = 0; c < channels; ++c)
        {
            // The dry signal lags by the active stage's size, which keeps partial mixes in phase.
            // The unsigned counter may wrap, because the mask divides its range evenly.
            const float d = dry[c][(dryWrite - (std::uint32_t) size) & dryMask];
            const float y = (d + (wet[c] - d) * m) * gain;
            // The comparison is also false for NaN, so a non-finite result becomes silence as
            // well.
            x[c][t] = std::abs (y) <= 1.0e6f ? y : 0.0f;
        }
        ++dryWrite;
    }
}

} // namespace vh
