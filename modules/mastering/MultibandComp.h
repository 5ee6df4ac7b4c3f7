#pragma once

#include "core/Module.h"
#include "dsp/LinearRamp.h"
#include "dsp/SvfSection.h"

#include <atomic>

namespace vh
{

// The three-band compressor of a mastering chain. Only the detector is split (low, mid, high, by
// Linkwitz-Riley crossovers at "Low/Mid" and "Mid/High"); the audio is never split and summed
// again. It gets one broadband gain, the mid band's, then a low shelf at the first crossover and a
// high shelf at the second whose gains carry the low and high bands' gains relative to the mid
// band: well below the first crossover the signal is scaled by the low band's gain, between the
// crossovers by the mid band's and above the second by the high band's, without the phase and
// summing errors of a split-and-sum design. Each band has a linked peak envelope, a 6 dB soft
// knee, attack and release smoothing of its gain reduction and a ramped makeup gain. The mid band
// is never narrower than x1 .. 1.5 x1. No latency, no tail; channels from the third on pass
// untouched and feed no detector.
//
// Threads: prepare, reset and process on the audio thread, without allocation or locks. bandGr
// (each band's largest gain reduction in the last block, dB) and meterValue (the largest of the
// three) are written once per block and read by the panel's timer. addParameters, suggest and
// createPanel run on the message thread.
class MultibandComp : public Module
{
public:
    MultibandComp (juce::String moduleId, juce::String name);
    ~MultibandComp() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    static constexpr int numBands = 3;
    static constexpr const char* bandKeys[numBands] { "lo", "mid", "hi" };
    static constexpr float makeupRampMs = 20.0f;
    static constexpr float detectorFallMs = 5.0f;

    // The gain computer's soft knee, 6 dB wide: 0 at 3 dB or more under the threshold, the
    // overshoot itself at 3 dB or more over it, and (over + 3)^2 / 12 between.
    static float softKneeDb (float overDb) noexcept;

    // The second crossover as it runs: never below 1.5 times the first.
    static float effectiveX2 (float x1, float x2) noexcept;

    FloatParam x1, x2;
    FloatParam thresh[numBands], ratio[numBands], attack[numBands], release[numBands], gain[numBands];

    std::atomic<float> bandGr[numBands] {};

    // Detector crossovers: splitLow at x1, splitHigh at the effective x2 over the upper part, and
    // lowAllpass at the effective x2 over the low band so its phase matches the other two.
    Lr4Crossover splitLow, splitHigh, lowAllpass;

    float envelope[numBands] {};
    float grDb[numBands] {};
    float lowShelfIc1[2] {}, lowShelfIc2[2] {};
    float highShelfIc1[2] {}, highShelfIc2[2] {};
    float shelfGLow = 0.0f, shelfGHigh = 0.0f;
    LinearRamp makeupRamp[numBands];
    float lastX1 = -1.0f, lastX2 = -1.0f;   // the crossovers last tuned (x1, effective x2)
    double sampleRate = 48000.0;

private:
    void setAllCrossoverRates (double rate) noexcept;
};

} // namespace vh
