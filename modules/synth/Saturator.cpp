/*
 * Declares the saturator's parameters, sizes its buffers and splits incoming audio into short
 * pieces for processBands. Parameters are bound first; prepare then derives rate, latency and
 * storage from its arguments, sets the filters from the current parameter values and ends with
 * reset. All sizing happens in prepare, so reset only has to clear what is already there. process
 * works in place and relies on the buffers prepare sized for one sub-block.
 */
#include "modules/synth/Saturator.h"

#include "dsp/ShaperTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vh
{

namespace
{
// The position in this list is the index the style parameter stores, so reordering it would change
// what saved settings mean.
const juce::StringArray styleNames { "Tape", "Tube", "Triode Push", "Transformer",
                                     "Console", "Diode Fuzz", "Rectifier", "Warm Clip" };

constexpr int defaultStyles[Saturator::maxBandLimit] = { SatStyle::tape, SatStyle::tube, SatStyle::console,
                                                         SatStyle::warmClip };
// One split between each pair of neighbouring bands, in rising order.
constexpr float defaultCrossoverHz[3] = { 180.0f, 1600.0f, 6500.0f };
} // namespace

// Clears the per-channel memory of the shaping stages only. The envelopes and the tone, bump and
// DC filters keep running, and reset clears those separately.
void SatBandState::clearCurveState() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        preEmphasis[c] = deEmphasis[c] = coreLow[c] = hfLoss[c] = fuzzLowCut[c] = fuzzTone[c] = 0.0f;
        dcIn[c] = dcOut[c] = rawPrev[c] = 0.0f;
        adaa[c].reset();
        adaaOddEven[c].reset();
        wetPrev[c] = wetAllpass[c] = dryAveragePrev[c] = dryAllpass[c] = 0.0;
    }
}

void SatBandState::reset() noexcept
{
    peakEnvelope = 0.0f;
    dynamicsDb = 0.0f;
    envelope = resetEnvelope;
    toneFilter.clear();
    bumpFilter.clear();
    dcBlock.clear();
    clearCurveState();
}

Saturator::Saturator (int maxBandsToUse, juce::String moduleId, juce::String name)
    : Module (std::move (moduleId), std::move (name)), maxBands (std::clamp (maxBandsToUse, 1, maxBandLimit))
{
    for (int k = 0; k < maxBandLimit; ++k)
    {
        bandPeakDb[k].store (-120.0f);
        bandSquashDb[k].store (0.0f);
    }
    // A single unity entry keeps the curves from being empty before prepare gives them their real
    // length.
    for (auto& curve : gainCurves)
        curve.assign (1, 1.0f);
    shaperTables();   // the tube family's curves read it; never built on the audio thread
}

Saturator::~Saturator() = default;

// Declares 7 parameters per band and 6 for the module, plus, with two or more bands, the band
// count and one crossover fewer than bands: 38 for four bands, 13 for one. The keys, such as
// "b2_drive" or "x1", are what the panel and saved states look up, so they must stay stable. The
// band prefix appears in the key even for a single band, but not in the displayed name.
void Saturator::addParameters (ParamDeclarer& d)
{
    if (maxBands >= 2)
    {
        juce::StringArray counts { "1 Band" };
        for (int k = 2; k <= maxBands; ++k)
            counts.add (juce::String (k) + " Bands");
        d.choice (bandCount, "bands", "Bands", counts, 0);
        for (int k = 1; k < maxBands; ++k)
            d.flt (crossover[k - 1], "x" + juce::String (k), "Crossover " + juce::String (k), 30.0f, 16000.0f,
                   defaultCrossoverHz[k - 1], "Hz", 1000.0f, 0);
    }

    for (int k = 1; k <= maxBands; ++k)
    {
        auto& p = bandParams[k - 1];
        const juce::String key = "b" + juce::String (k) + "_";
        const juce::String name = maxBands >= 2 ? "Band " + juce::String (k) + " " : juce::String();
        d.choice (p.style, key + "style", name + "Style", styleNames, defaultStyles[k - 1]);
        d.flt (p.drive, key + "drive", name + "Drive", 0.0f, 36.0f, 6.0f, "dB", noSkew, 1);
        d.flt (p.tone, key + "tone", name + "Tone", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
        d.flt (p.dynamics, key + "dyn", name + "Dynamics", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
        d.flt (p.mix, key + "mix", name + "Mix", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
        d.flt (p.level, key + "level", name + "Level", -24.0f, 12.0f, 0.0f, "dB", noSkew, 1);
        d.boolean (p.bypass, key + "byp", name + "Bypass", false);
    }

    d.boolean (autoGain, "autogain", "Auto Gain", true);
    d.boolean (hq, "hq", "HQ 16x", false);
    d.boolean (delta, "delta", "Delta Listen", false);
    d.choice (stereoMode, "stereo", "Stereo Mode", { "Stereo", "Mid/Side" }, 0);
    d.flt (headBump, "bump", "Head Bump", 0.0f, 100.0f, 40.0f, "%", noSkew, 1);
    d.flt (wow, "wow", "Wow", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
}

int Saturator::wowCentreFor (double rate) noexcept
{
    // A delay of 0.35 ms, at least 8 samples: 17 at 48000 Hz, 15 at 44100 Hz.
    return std::max (8, (int) std::lround (0.00035 * rate));
}

int Saturator::wantedBandCount() const noexcept
{
    if (maxBands < 2)
        return 1;
    const float index = bandCount.get();
    // The choice index starts at 0, so index 0 means one band. Clamping before rounding keeps a
    // stray value within what an integer can hold, and the second clamp applies this module's own
    // limit.
    const int count = (int) std::lround (std::clamp (index, -1.0f, (float) maxBandLimit)) + 1;
    return std::clamp (count, 1, maxBands);
}

void Saturator::prepare (double newSampleRate, int maxBlockSize, int hostChannels)
{
    // 1. Rate, block, channels.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxBlock = std::max (1, maxBlockSize);
    numChannels = hostChannels < 2 ? 1 : 2;

    // 2. Both oversamplers; they never see more than one sub-block at a time.
    const int osBlock = std::min (maxBlock, subBlockSize);
    os8.prepare (numChannels, osBlock, 3);
    os16.prepare (numChannels, osBlock, 4);
    latency8 = os8.latency;
    latency16 = os16.latency;

    // 3, 4. The wow line's centre and the latency.
    wowCentreSamples = wowCentreFor (sampleRate);
    // Takes the slower oversampler whichever one is in use, so switching HQ does not change the
    // latency. The alignment ring below has room for the difference between the two.
    latencySamples = wowCentreSamples + std::max (latency8, latency16);

    // 5. Rings.
    padRing.allocate (32);
    // Room for the delay plus a whole block, with a few samples to spare: a latency of 80 and
    // blocks of 512 ask for more than 603, which gives a ring of 1024.
    dryRing.allocateAbove (std::max (latencySamples + maxBlock, -8) + 11);
    osAlignRing.allocateAbove (std::max (std::abs (latency8 - latency16) + maxBlock, -8) + 11);
    wowRing.allocateAbove (std::max (maxBlock + 2 * wowCentreSamples, -16) + 19);

    // 6. Loudness meters and the reference's staging buffer and curves.
    inputLoudness.prepare (sampleRate);
    outputLoudness.prepare (sampleRate);
    autoGainMeter.meter.prepare (sampleRate);
    const int staging = std::max (16, maxBlock);
    autoGainMeter.audio.setSize (2, staging, false, true, false);
    autoGainMeter.totalSamples = 0;
    autoGainMeter.position = 0;
    // One entry per whole loudness frame that fits the staging buffer, plus two spare.
    autoGainMeter.loudness1s.assign ((size_t) (staging / LoudnessCurve::frameSize + 2), -70.0f);
    autoGainMeter.loudness3s.assign ((size_t) (staging / LoudnessCurve::frameSize + 2), -70.0f);

    // 7. Buffers for one oversampled sub-block, and the dry copy.
    const int oversampledLength = 16 * osBlock + 16;
    for (auto& b : bandBuffers)
        if (b.getNumChannels() != 2 || b.getNumSamples() != oversampledLength)
            b.setSize (2, oversampledLength);
    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maxBlock)
        dryBuffer.setSize (2, maxBlock);
    for (auto& curve : gainCurves)
        curve.assign ((size_t) oversampledLength, 1.0f);

    // 8. The compensation table (built once per process, copied here).
    std::memcpy (autoGainTable, satAutoGainTable().db, sizeof (autoGainTable));

    // 9. The configuration the parameters hold now. The bands start from the envelope reset leaves,
    // so the compensation they snap to is the one they read once audio runs.
    int styles[maxBandLimit] {};
    for (int k = 0; k < maxBands; ++k)
        styles[k] = (int) std::lround (std::clamp (bandParams[k].style.get(), 0.0f, 1000.0f));
    for (auto& band : bandState)
        band.envelope = SatBandState::resetEnvelope;
    updateBandFilters (hq.isOn() ? 4 : 3, wantedBandCount(), styles);

    // 10. Mid/Side.
    midSide = std::lround (stereoMode.get()) == 1 && numChannels == 2;

    // 11.
    reset();
}

// Returns the signal state to silence without changing sizes, latency or parameters.
void Saturator::reset()
{
    os8.reset();
    os16.reset();

    padRing.clear();
    dryRing.clear();
    osAlignRing.clear();
    wowRing.clear();
    std::memset (droopState, 0, sizeof (droopState));

    for (auto& x : crossovers)
        x.clear();
    for (auto& s : bandAllpass)
        s.clear();

    for (auto& band : bandState)
        band.reset();

    inputLoudness.reset();
    outputLoudness.reset();
    autoGainMeter.meter.reset();
    autoGainMeter.totalSamples = 0;
    autoGainMeter.position = 0;

    loudnessMatchDb = loudnessMatchTargetDb = 0.0f;
    deltaMix = 0.0f;
    // Full gain with no fade running, so audio after a reset starts at once.
    fadeGain = 1.0f;
    fading = false;
    holdSamples = 0;
    wowPhase[0] = wowPhase[1] = 0.0;
    wowNoise = wowNoiseTarget = 0.0f;
    wowNoiseCountdown = 0;
    // Restarting from the fixed seed gives the wow noise the same starting point after every
    // reset.
    rngState = wowSeed;
}

void Saturator::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    const int channels = std::min (block.getNumChannels(), 2);
    if (n <= 0 || channels <= 0)
        return;
    // The oversamplers were prepared for at most subBlockSize samples, so a longer block must be
    // cut up.
    forEachSubBlock (n, [&] (int offset, int length) {
        // Refers to the caller's samples and copies nothing, so processBands writes straight into
        // the block. Channels past the second are left untouched.
        juce::AudioBuffer<float> subBlock (block.getArrayOfWritePointers(), channels, offset, length);
        processBands (subBlock);
    });
}

juce::Point<int> Saturator::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 940, 460 };
}

} // namespace vh
