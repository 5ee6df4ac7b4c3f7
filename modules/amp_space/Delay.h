#pragma once

#include "core/Module.h"
#include "core/SampleFifo.h"
#include "dsp/DelayEngine.h"
#include "dsp/LinearRamp.h"

#include <atomic>

namespace vh
{

// The stereo echo module ("dly"): tempo-synced or free times, ping-pong, four modes, seventeen
// styles, rhythm patterns, modulation, freeze, ducking against the input or the sidechain, and an
// equal-power dry/wet mix. The echo is vh::DelayEngine's; ducking, mixing and the level history
// for the panel are the module's.
//
// Threads: prepare() allocates (wet buffer, engine lines); reset() and process() run on the audio
// thread without allocating or locking. The panel reads the atomics and drains the three level
// rings on the message thread; snapshotParams() only reads parameter atomics, so any thread may
// call it.
class Delay : public Module
{
public:
    Delay (float defaultMixPercent, int defaultModeIndex);

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    double getTailLengthSeconds() const override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    // The engine's parameters for a block at a host tempo (synced times follow it).
    DelayParams snapshotParams (double bpm) const;

    static constexpr float maxTimeMs = 4000.0f;
    static constexpr int ringCapacity = 4096;

    // Parameter handles
    FloatParam mode, divL, divR, duckSource, pattern;
    FloatParam sync, link, pingPong, freeze;
    FloatParam timeL, timeR, feedback, lowCut, highCut, drive, modDepth, modRate, flutter, character,
               duck, duckRelease, width, mix, feel, loFi;
    FloatParam style;
    FloatParam styleAmount;
    FloatParam tapMain;
    FloatParam tapPos[8], tapLevel[8], tapPan[8];

    // Published once per block for the panel
    std::atomic<float> wetLevelDb { -120.0f };
    std::atomic<float> duckReductionDb { 0.0f };
    std::atomic<float> displayBpm { 120.0f };

    // Peak histories, one value per history step (4 ms): sized once, at construction.
    SampleFifo inputPeaks, wetPeaksLeft, wetPeaksRight;

    double sampleRate = 48000.0;
    float defaultMix = 25.0f;
    int defaultMode = 1;

    DelayEngine engine;

    // Ducker
    double duckSampleRate = 48000.0;
    float envelope = 0.0f, duckGain = 1.0f;
    float envAttack = 0.0f, envRelease = 0.0f, gainAttack = 0.0f, gainRelease = 0.0f;

    juce::AudioBuffer<float> wetBuffer;

    // The mix as a share, ramped over 30 ms; the other names read its fields.
    LinearRamp mixRamp;
    const float& mixCurrent = mixRamp.current;
    const int& mixRampLength = mixRamp.length;
    const int& mixRampRemaining = mixRamp.remaining;

    // History accumulators
    float inputPeak = 0.0f, wetPeakL = 0.0f, wetPeakR = 0.0f;
    int historyCount = 0, historyStep = 192;

private:
    void repairInput (juce::AudioBuffer<float>& block, int channels, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Delay)
};

} // namespace vh
