#pragma once

#include "core/Module.h"
#include "dsp/DelayLine.h"
#include "dsp/SvfSection.h"

#include <atomic>

namespace vh
{

// Up to eight artificial copies of the input, in five styles. Every voice reads a low-cut mono
// copy from one shared line at its own modulated delay ("Double", "Chorus", "Wide") or through a
// splicing pitch shifter ("Shift", "Custom"), passes two short all-passes and a one-pole low-pass,
// and is panned into a wet pair that is made mono-safe, soft-clipped and added to the dry signal
// (which drops to 0.75 at full mix and is never removed). No latency, no tail.
//
// Threads: process and reset on the audio thread; suggest and createPanel on the message thread.
// Every line is sized in prepare; process and reset allocate nothing and take no lock. The
// readouts are atomics written by the audio thread (voices every 256 samples, meters every 4096)
// and polled by the panel.
class Doubler : public Module
{
public:
    Doubler (juce::String displayName, float defaultMix, int defaultStyle);

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    enum Style { doubleStyle = 0, chorusStyle = 1, wideStyle = 2, shiftStyle = 3, customStyle = 4 };
    static constexpr int numVoices = 8;
    static constexpr int numTableVoices = 4;   // the "Custom" voices with parameters of their own

    // Per-voice constants, index = voice 0..7.
    static constexpr float panTable[numVoices] { -1.0f, 1.0f, -0.55f, 0.55f, -0.8f, 0.8f, -0.3f, 0.3f };
    static constexpr float delayRatioTable[numVoices] { 1.0f, 1.37f, 0.73f, 1.71f, 0.86f, 1.18f, 1.52f, 0.62f };
    static constexpr float spreadTable[numVoices] { 1.0f, -1.0f, -0.6f, 0.7f, 0.85f, -0.8f, -0.45f, 0.5f };

    // Voices sounding in a style other than "Custom" for a "voices" choice index: 2, 4, 6 or 8.
    static int voicesForIndex (float voicesChoice) noexcept;

    // The wet channels' soft clip: unity below 1, a smooth knee up to exactly 8 (reached above 15.91).
    static float softClip (float v) noexcept;

    const float defaultMix;
    const int defaultStyle;

    FloatParam style, voices, detune, delay, width, humanize, lowcut, mix, tone, monosafe, monocheck;
    struct VoiceParams { FloatParam delay, pitch, pan, level; };
    VoiceParams voiceParams[numTableVoices];

    // Readouts for the panel.
    std::atomic<float> widthReadout { 0.0f };         // side over mid, RMS
    std::atomic<float> correlationReadout { 1.0f };   // of the output pair
    std::atomic<float> monoReadoutDb { 0.0f };        // mono sum of the output against the mono input
    std::atomic<float> voiceDelayMs[numVoices] {};
    std::atomic<float> voicePitchCents[numVoices] {};
    std::atomic<float> voiceLevel[numVoices] {};

    // Signal state, public for tests.
    double sampleRate = 48000.0;
    DelayLine mainLine;                 // the low-cut mono input
    DelayLineBank allpassLines;         // lines 2k and 2k + 1 are voice k's all-passes
    SvfSection lowCut;                  // high-pass, channel 0 only
    SmoothRandom driftSource[numVoices];    // A: slow delay drift
    SmoothRandom wobbleSource[numVoices];   // B: modulation randomness
    SmoothRandom levelSource[numVoices];    // C: level wobble
    float lfoPhase[numVoices] {};
    float lfoIncrement[numVoices] {};
    int allpassDelayA[numVoices] {}, allpassDelayB[numVoices] {};   // samples, fixed after prepare
    float allpassGain[numVoices] {};
    float toneRatio[numVoices] {};
    float toneState[numVoices] {};
    float previousDelay[numVoices] {};  // samples, for the pitch readout
    LinearRamp levelRamp[numVoices];
    float shiftOffset[numVoices] {};    // samples added to the shifter's base delay
    float oldHeadOffset[numVoices] {};  // the head faded out during a splice
    float spliceFade[numVoices] {};     // 1 = idle
    bool spliceSmooth[numVoices] {};    // matched splice: smoothstep rather than equal power
    float smoothDelayMs[numVoices] {};
    float smoothPan[numVoices] {};
    bool snap = true;                   // the next "Shift"/"Custom" block jumps to its targets
    int activeStyle = -1;
    float styleFade = 1.0f;
    LinearRamp mixRamp, widthRamp, monoSafeRamp, monoCheckRamp;
    double sumSide = 0.0, sumMid = 0.0, sumLR = 0.0, sumLL = 0.0, sumRR = 0.0, sumMono = 0.0, sumIn = 0.0;
    int meterCount = 0;                 // samples since the last meter publication
    int readoutCount = 0;               // 0..255; the voice readouts are written at 0

    // Samples written into each line since it was last cleared (at most its size), so that
    // reset clears only what was written.
    int mainWritten = 0;
    int allpassWritten[DelayLineBank::numLines] {};

private:
    struct BlockSetup;
    void setUpBlock (BlockSetup& b);
    float shifterRead (int k, const BlockSetup& b, float baseDelay, float& readDelay);
    bool signalStateIsFinite() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (Doubler)
};

} // namespace vh
