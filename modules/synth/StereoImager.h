#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"

#include <atomic>

namespace vh
{

// Three-band stereo width in mid/side. The side is split into low, mid and high bands by
// Linkwitz-Riley crossovers and each band gets its own width; the side below "Mono Below" can be
// faded out so the low end stays centred; a mid/side balance tilts the whole image. The low band
// of each signal, which skips the upper crossover, passes an all-pass at the upper split, and the
// mid passes an all-pass at the mono frequency, so the recombined bands stay in phase. With equal
// widths and mono bass off the band split fades out of the path (40 ms smoothstep), so a neutral
// setting adds no crossover phase. No latency, no tail.
//
// The output's correlation and side/mid energy (decayed sums, 0.3 s) are published as atomics,
// and every second output sample goes into a 2048-entry scope ring for the panel.
//
// Threads: prepare, reset and process on the audio thread; nothing allocates or locks there. The
// panel (message thread) reads `correlation`, `width` and the scope ring. The ring entries and
// `scopeWrite` are relaxed atomics: a paint may see a frame that is half old and half new, which
// disturbs that one picture only, and the two threads never touch plain memory at the same time.
// suggest and createPanel run on the message thread.
class StereoImager : public Module
{
public:
    StereoImager (juce::String moduleId, juce::String name);
    ~StereoImager() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    static constexpr int scopeSize = 2048;
    static constexpr double rampMs = 30.0;
    static constexpr double splitFadeSeconds = 0.04;
    static constexpr double sumSeconds = 0.3;   // time constant of the correlation and width sums

    FloatParam lowSplit, highSplit, lowWidth, midWidth, highWidth, monoFreq, balance, monoBass;

    std::atomic<float> correlation { 1.0f };   // output correlation, -1 .. 1
    std::atomic<float> width { 0.0f };         // output side/mid energy, 0 .. 1
    std::atomic<float> scopeLeft[scopeSize];
    std::atomic<float> scopeRight[scopeSize];
    std::atomic<int> scopeWrite { 0 };         // next ring index

    double sampleRate = 48000.0;
    Lr4Crossover lowSplitMid, highSplitMid, lowSplitSide, highSplitSide, monoSplit;
    SvfSection midAllpass, sideAllpass, monoAllpass;
    LinearRamp lowWidthRamp, midWidthRamp, highWidthRamp, monoRamp, midGainRamp, sideGainRamp;
    double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0, sumMid = 0.0, sumSide = 0.0;
    float lastLowSplit = -1.0f, lastHighSplit = -1.0f, lastMonoFreq = -1.0f;   // -1: never tuned
    float splitMix = -1.0f;   // 0 the unsplit path, 1 the band-split path; -1 not yet set
    float splitMixStep = 0.001f;

private:
    void retuneSplits (float lowHz, float highHz, float monoHz) noexcept;

    JUCE_DECLARE_NON_COPYABLE (StereoImager)
};

} // namespace vh
