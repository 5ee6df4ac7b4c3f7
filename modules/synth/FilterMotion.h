#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"
#include "modules/synth/SatCurves.h"

namespace vh
{

// A moving resonant filter: 12 or 24 dB/oct low- and high-pass, band-pass or notch on trapezoidal
// state-variable sections, its cutoff swept per sample by an LFO (free in Hz, or locked to the host's
// tempo and song position) and by a peak follower of the input, each up to four octaves either way.
// An optional drive runs the Tape saturation curve (anti-aliased) before the filter and divides the
// drive gain out again, so quiet signals pass at their own level. Dry/wet mix; no latency, no tail;
// the generic module panel. Only the first two channels are filtered.
//
// Threads: prepare, reset and process on the audio thread (nothing allocates, one tangent per sample
// and channel). suggest runs on the message thread and reads only the module's id.
class FilterMotion : public Module
{
public:
    FilterMotion (juce::String moduleId, juce::String name);
    ~FilterMotion() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;

    struct Shape
    {
        enum : int { sine = 0, triangle, square, sawUp, sawDown, random };
    };

    struct Type
    {
        enum : int { lowPass12 = 0, lowPass24, bandPass, highPass12, highPass24, notch };
    };

    static constexpr juce::uint32 randomSeed = 0x5eed1234u;

    // The LFO's value (-1..1) for a channel at a running phase in cycles. Random draws a new value
    // from the shared generator whenever the channel enters a new cycle, and holds it otherwise.
    float lfoValue (int channel, int shape, double phase) noexcept;

    // The swept cutoff in Hz: 2^(base + 4 (lfoDepth lfo + envDepth envAmount)), at least 20 Hz and at
    // most min(0.45 sampleRate, 20 kHz). base is log2 of the cutoff parameter in Hz.
    static float cutoffHz (float baseLog2, float lfoDepth, float lfo, float envDepth, float envAmount,
                           double sampleRate) noexcept;

    FloatParam cutoff, resonance, drive, rate, lfoDepth, envDepth, stereoPhase, mix, filterType, lfoShape,
        lfoDivision, lfoSync;

    double sampleRate = 48000.0;
    SvfSection stage1, stage2;   // their integrator states are stage1State and stage2State per channel
    SatAdaa driveState[2];       // previous driven input and its antiderivative, per channel
    double lfoPhase = 0.0;       // cycles
    float randomValue[2] = { 0.0f, 0.0f };
    double randomCycle[2] = { -1.0, -1.0 };
    juce::uint32 rngState = randomSeed;
    float envelope = 0.0f;       // peak follower of the input; kept across reset
    LinearRamp cutoffRamp;       // log2 Hz, 15 ms
    LinearRamp resonanceRamp;    // 0..1, 15 ms
    LinearRamp driveRamp;        // dB, 20 ms
    LinearRamp mixRamp;          // 0..1, 20 ms
    LinearRamp lfoRamp;          // -1..1, 20 ms
    LinearRamp envRamp;          // -1..1, 20 ms

private:
    void snapRamps() noexcept;
    void clearBadState() noexcept;

    float attackCoef = 0.0f, releaseCoef = 0.0f;   // the follower's 5 ms and 150 ms at sampleRate

    JUCE_DECLARE_NON_COPYABLE (FilterMotion)
};

} // namespace vh
