#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"

#include <atomic>

namespace vh
{

// A level-independent transient designer. Four envelope followers of different speeds follow the
// louder of the two channels; the rise of a fast one over a slower one marks an onset (Attack), the
// lag of a slow release behind a fast one marks a decaying tail (Sustain). Their differences in dB
// become one gain, smoothed over 0.6 ms and limited to +15 / -18 dB, which fades out below -80 dBFS.
// Focus sets how long an onset lasts and how long a tail is held. An output trim glides over 20 ms.
// No latency, no tail; channels from the third on pass untouched.
//
// Threads: prepare, reset and process on the audio thread, without allocation or locks. The panel
// and the editor read `peakChangeDb` and `meterValue`, each written once per block. suggest and
// createPanel run on the message thread.
class TransientShaper : public Module
{
public:
    TransientShaper (juce::String moduleId, juce::String name);
    ~TransientShaper() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    // Attack and release times of the onset (E1) and tail (E3) followers for a focus index: 0
    // "Tight", 1 "Medium", any other index "Wide".
    struct FocusTimes
    {
        double onsetAttack, tailRelease;
    };
    static FocusTimes focusTimes (int focusIndex) noexcept;

    // What a block with this lowest and highest gain (dB, both starting from 0) reports: the signed
    // larger excursion (the cut when it is deeper than the boost), and the deepest cut as a
    // positive number.
    static float peakChangeOf (float lowestDb, float highestDb) noexcept;
    static float deepestCutOf (float lowestDb) noexcept;

    // Fixed follower times in seconds; the two short ones are single-precision values.
    static constexpr double fastAttack = (double) 0.0002f;
    static constexpr double gainSmoothing = (double) 0.0006f;
    static constexpr double onsetRelease = 0.04;     // E0 and E1
    static constexpr double shortRelease = 0.03;     // E2
    static constexpr double rampMs = 20.0;
    static constexpr float maxBoostDb = 15.0f;
    static constexpr float maxCutDb = -18.0f;
    static constexpr float silenceLevel = 1.0e-4f;   // E3 below this (-80 dBFS) fades the shaping
    static constexpr float restLevel = 1.0e-6f;      // the followers after reset (-120 dB)

    FloatParam attack, sustain, output, focus;

    std::atomic<float> peakChangeDb { 0.0f };   // signed largest gain change of the last block, dB
    float envelopes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };   // E0 fast, E1 onset, E2 short tail, E3 long tail
    float gainDb = 0.0f;                               // smoothed shaping gain
    LinearRamp outputRamp;                             // output trim as a linear factor
    double sampleRate = 48000.0;

private:
    JUCE_DECLARE_NON_COPYABLE (TransientShaper)
};

} // namespace vh
