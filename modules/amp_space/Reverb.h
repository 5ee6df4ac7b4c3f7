#pragma once

#include "core/Module.h"
#include "dsp/LinearRamp.h"
#include "dsp/ReverbEngine.h"
#include "dsp/SvfSection.h"

#include <atomic>

namespace vh
{

// The reverb module ("verb"): vh::ReverbEngine's wet signal, coloured by an era tone filter and a
// level-following hiss, ducked by the input level and blended with an equal-power, ramped mix.
//
// Threads: prepare() allocates (wet buffer, engine lines); reset() and process() run on the audio
// thread without allocating or locking, and reset() costs constant time. The panel reads the
// atomics; snapshotParams() only reads parameter atomics, so any thread may call it.
class Reverb : public Module
{
public:
    Reverb (const juce::String& displayName, float defaultMixPercent, int defaultAlgorithmIndex);
    ~Reverb() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    double getTailLengthSeconds() const override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    // The engine's parameters for a block at a host tempo (a synced pre-delay follows it).
    ReverbParams snapshotParams (double bpm) const;

    FloatParam algorithm, predelay, predelaySync, predelayDivision, decay, size, diffusion, balance,
               damping, bassMult, bassXover, modDepth, modRate, lowCut, highCut, width, duck, freeze,
               shimmer, shimmerInterval, mix, era;

    std::atomic<float> wetLevelDb { -120.0f };
    std::atomic<float> hostBpm { 120.0f };

    double sampleRate = 48000.0;
    float defaultMix = 30.0f;
    int defaultAlgorithm = 0;

    ReverbEngine engine;
    juce::AudioBuffer<float> wetBuffer;

    // Ducking
    float duckLevel = 0.0f, duckGain = 1.0f;
    float levelAttack = 0.0f, levelRelease = 0.0f, gainAttack = 0.0f, gainRelease = 0.0f;

    LinearRamp mixRamp;   // the mix as a share, 30 ms

    // Era tone and hiss
    SvfSection eraFilterL, eraFilterR;
    float lastEraCutoff = -1.0f;
    float hissEnvelope = 0.0f, hissLevel = 0.0f, hissCoef = 0.0f;
    uint32_t noiseState = 20817u;

private:
    void applyEra (float* wL, float* wR, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reverb)
};

} // namespace vh
