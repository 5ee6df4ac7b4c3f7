#pragma once

#include "core/LoudnessMeter.h"
#include "core/Module.h"
#include "dsp/DelayEngine.h"
#include "dsp/ReverbEngine.h"
#include "dsp/SvfSection.h"

#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <memory>
#include <vector>

namespace vh
{

// The build-up effect ("rise"): one macro, Rise, drives a resonant high-pass sweep, white noise, a
// 16x oversampled soft drive, a six-stage phaser, a tempo-synced ping-pong echo, a long hall and a
// stereo widening, each by its own amount. Sync ramps the macro over 1..16 bars while the host plays.
// With Rise at zero and nothing ringing out, the signal only passes the oversampler, so the
// latency never changes with the macro.
//
// Threads: prepare() allocates (engines, buffers, rings, the oversampler) while audio is stopped.
// reset() and process() run on the audio thread and neither allocate nor lock; reset() forgets the
// engines' lines in constant time and clears only small rings and the oversampler's stage buffers.
// The shown* atomics are written once per block and polled by the panel. loudnessReference is
// read on the audio thread only, after the module of the same chain that stages it.
class Riser : public Module
{
public:
    Riser();
    ~Riser() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return latencySamples; }
    double getTailLengthSeconds() const override { return 8.0; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    // The echo's settings for a block at a host tempo (none or not above 0: 120 BPM), from the
    // delayed rise of the block's last sample and the echo amount (0..1).
    static DelayParams echoParams (double bpm, float wEnd, float echoAmount) noexcept;
    // The hall's settings for a block, from the same rise value and the space amount (0..1).
    static ReverbParams spaceParams (float wEnd, float spaceAmount) noexcept;
    // The macro's target for a block (0..1): Rise, or Rise times the position in the synced bars.
    float riseTarget (const ProcessContext& context) const noexcept;

    // Parameter handles, read as value / 100 (0 while unbound).
    FloatParam riseParam, curveParam, filterParam, spaceParam, echoParam, phaserParam, driveParam, widthParam,
               noiseParam, syncParam;

    LoudnessCurve* loudnessReference = nullptr;   // not owned; null: no level match

    std::atomic<float> shownRise { 0.0f };           // 0..1
    std::atomic<float> shownCutoffHz { 20.0f };      // 10 while idle
    std::atomic<float> shownDecaySeconds { 0.0f };   // 0 while the space send is off
    std::atomic<float> shownFeedback { 0.0f };       // 0 while the echo send is off

    double sampleRate = 48000.0;
    ReverbEngine space;
    DelayEngine echo;
    juce::AudioBuffer<float> echoSend, spaceSend, echoReturn, spaceReturn;

    SvfSection sweep[2];
    double driveState[2][2] {};   // per channel: previous (driven) input, its antiderivative
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int alignDelay = 0;           // oversampled samples that make the oversampler's latency whole
    int latencySamples = 0;
    float dcGain = 1.0f;          // level correction of the pass up and down

    // Power-of-two rings: two channels of oversampled audio, and the rise values of the base rate.
    std::vector<float> alignRing;
    int alignSize = 0, alignMask = 0;
    juce::uint32 alignWrite = 0;
    std::vector<float> riseRing;
    int riseSize = 0, riseMask = 0;
    juce::uint32 riseWrite = 0;
    std::vector<float> riseCurve;   // shaped rise per sample of the block (delayed in place)
    std::vector<float> monoRight;   // a mono block's right phaser output, which only the mix reads

    juce::uint64 referenceSerial = 0;
    int referenceAge = 1 << 30;     // samples since the reference staged a block (stale at 2^30)
    LoudnessMeter meter;
    float levelGainDb = 0.0f, levelTargetDb = 0.0f;

    float phaserLeft[6] {}, phaserRight[6] {};
    float phaserPhase = 0.0f;
    float phaserFeedbackLeft = 0.0f, phaserFeedbackRight = 0.0f;
    juce::uint32 noiseState = initialNoiseState;
    LinearRamp riseRamp;
    float tailLevel = 0.0f;         // decaying peak of the echo and hall returns
    juce::uint32 sampleCounter = 0; // for the sweep's retune every 16 samples
    float cutoffHz = 10.0f, resonanceQ = 0.7f;

    static constexpr juce::uint32 initialNoiseState = 12245589u;

private:
    void processChunk (float* left, float* right, int channels, int n, const ProcessContext& context) noexcept;
    void runDrive (juce::dsp::AudioBlock<float> up, float amount) noexcept;
    void delayOversampled (juce::dsp::AudioBlock<float> up) noexcept;
    void levelMatch (float* left, float* right, int channels, int n) noexcept;
    void designSweep (double hz, double q) noexcept;
    // Clears every state a non-finite value could have reached, so the next clean block plays.
    void clearAfterNonFinite() noexcept;

    int preparedBlock = 0;   // 0 until prepare(): process() leaves the audio untouched
    float levelCoef = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Riser)
};

} // namespace vh
