#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"

#include <atomic>

namespace vh
{

// Weight and audibility for a bass line. A Linkwitz-Riley split at "Bass Freq" gives a low and a
// high band. From the summed low band a low-passed detector drives a flip-flop divider: its square
// wave at half the fundamental, shaped by the detector's envelope, gated and low-passed at "Sub
// Tone", is the sub octave. A smoothed rectifier and a soft clipper's residue of the low band,
// band-passed from 1.2 to 7 times the split, are the harmonics that let the bass read on small
// speakers. "Original Lows" lowers the input's own low band. With sub, harmonics and lows at
// 0 %, 0 % and 0 dB the output is the input through the crossover's all-pass. No latency, no tail;
// channels from the third on pass untouched.
//
// Threads: prepare, reset and process on the audio thread, without allocation or locks. The panel
// reads `subLevel` and `harmonicsLevel`, each written once per block. suggest and createPanel run
// on the message thread.
class SubGenerator : public Module
{
public:
    SubGenerator (juce::String moduleId, juce::String name);
    ~SubGenerator() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    // One step of the divider with detector sample d: the polarity flips on a rising zero crossing
    // (d above 0 after a value at or below 0) that comes at least `hold` samples after the last
    // flip was counted, so flips lie at least hold + 1 samples apart. Returns whether it flipped.
    bool stepDivider (float d, int hold) noexcept;

    // A peak as a meter fraction: 0 at -48 dBFS and below, 1 at 0 dBFS and above, linear in dB.
    static float meterFraction (float peak) noexcept;

    // The harmonic source of a low-band sample: a smoothed rectification (even harmonics, exactly 0
    // at 0) and the part a soft clipper removes (odd harmonics).
    static float harmonicSource (float m) noexcept;

    static constexpr double rampMs = 40.0;
    static constexpr double sectionQ = 0.7071;   // the module's own sections (the crossover's are sqrt 2)
    static constexpr float gateOpenLevel = 0.003f;
    static constexpr float gateRate = 0.002f;    // per sample: a 500-sample time constant
    static constexpr double envelopeAttack = 0.004, envelopeRelease = 0.06;

    FloatParam freq, sub, harm, tone, lows;

    std::atomic<float> subLevel { 0.0f };         // sub-octave peak of the last block, 0 .. 1
    std::atomic<float> harmonicsLevel { 0.0f };   // harmonics peak of the last block, 0 .. 1
    double sampleRate = 48000.0;
    Lr4Crossover crossover;
    SvfSection detectorLowpass[2], toneLowpass[2], harmonicsHighpass[2], harmonicsLowpass;
    float flipSign = 1.0f;
    float previousDetector = 0.0f;
    float envelope = 0.0f;
    float gate = 0.0f;
    int samplesSinceFlip = 0;
    LinearRamp subRamp, harmRamp, lowsRamp;
    float lastFreq = -1.0f, lastTone = -1.0f;   // -1: tune on the next block

private:
    void tuneSplit (float hz) noexcept;
    void tuneTone (float hz) noexcept;

    JUCE_DECLARE_NON_COPYABLE (SubGenerator)
};

} // namespace vh
