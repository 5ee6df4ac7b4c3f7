#pragma once

#include "dsp/LazyClearLine.h"
#include "dsp/LinearRamp.h"
#include "dsp/ReverbDecay.h"
#include "dsp/ReverbParams.h"
#include "dsp/SvfSection.h"

#include <atomic>
#include <cstdint>

namespace vh
{

// A two-tap crossfading pitch shifter: the shimmer's feedback voice.
struct ShimmerShifter
{
    LazyClearLine line;
    double sampleRate = 48000.0;
    float window = 3840.0f;   // samples
    float phase = 0.0f;       // 0..1

    void prepare (double sr);
    void reset() noexcept { line.forget(); phase = 0.0f; }
    float process (float x, float ratio) noexcept;
};

// The reverb's wet-signal core: a sixteen-line feedback network with modulated, all-pass-diffused
// lines, three-band decay, stereo early reflections from a tapped pre-delay, input diffusion,
// shimmer feedback, freeze, width and output filtering. Six algorithms share one network and differ
// in a row of kReverbAlgorithms.
//
// Threads: prepare() allocates every line (never on the audio thread). reset() and process() run on
// the audio thread without allocating or locking; reset() forgets the lines in constant time, so a
// host's reset after a pause never sweeps megabytes. Owners call process() only; wetRms is read by
// the panel.
class ReverbEngine
{
public:
    static constexpr int numLines = 16;
    static constexpr int numEarlyTaps = 16;

    // The early-reflection taps of an algorithm as the engine plays them, per channel: position
    // within the spread (0.02..1) and signed gain (the gains of a channel have unit power). Pure;
    // any thread: the engine sets itself up from them and its panel draws them.
    static void earlyReflectionTaps (int algorithm, float pos[2][numEarlyTaps], float gain[2][numEarlyTaps]) noexcept;

    std::atomic<float> wetRms { 0.0f };
    double sampleRate = 48000.0;

    void prepare (double sr);
    void reset() noexcept;
    void updateBlockParams (const ReverbParams& p, const float* row, int n, float sf) noexcept;
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, const ReverbParams& p) noexcept;

    // Network
    LazyClearLine tankLine[numLines];
    LazyClearLine tankAllpass[numLines];
    LazyClearLine tankAllpass2[numLines];
    float bassCoef = 0.0f, dampCoef = 0.0f;
    float bassState[numLines] {}, dampState[numLines] {};
    float lineLen[numLines] {}, lineStep[numLines] {}, lineTarget[numLines] {};
    float apLen[numLines] {}, apStep[numLines] {}, apTarget[numLines] {};
    float depth[numLines] {}, lfoInc[numLines] {}, lfoPhase[numLines] {};
    float lengthJitter[numLines] {}, allpassFactor[numLines] {}, rateFactor[numLines] {}, depthFactor[numLines] {};
    float g[numLines] {}, gStep[numLines] {}, gTarget[numLines] {};
    float lowRatio[numLines] {}, lowStep[numLines] {}, lowTarget[numLines] {};
    float highRatio[numLines] {}, highStep[numLines] {}, highTarget[numLines] {};
    SmoothRandom random[numLines];
    float allpassGain = 0.5f;
    bool nested = false;
    float allpassModDepth = 0.0f;
    bool initialized = false;

    // Pre-delay
    LazyClearLine predelayLine[2];
    LinearRamp predelayRamp { 1.0f, 1.0f };   // samples (at least 1), ramped over 80 ms
    float predelay = 1.0f;                    // the ramp's value for the current sample

    // Early reflections
    float tapPos[2][numEarlyTaps] {}, tapGain[2][numEarlyTaps] {};   // the current algorithm's early taps
    float erSpread = -1.0f, erSpreadTarget = 0.0f, erSpreadCoef = 0.0f;
    float lateOffset = 0.0f;
    LazyClearLine earlyDiffuser[2][2];
    float earlyLen[2] { 4.0f, 4.0f };
    float earlyGain = 0.0f;
    float earlyLpCoef = 0.0f, earlyLpState[2] {};

    // Input diffusion
    LazyClearLine inputDiffuser[2][4];
    float diffLen[4] {}, diffGain[4] {}, diffRatio[4] { 1.0f, 1.0f, 1.0f, 1.0f };

    // Output
    float erLevel = 0.0f, erLevelStep = 0.0f, erLevelTarget = 0.0f;
    float lateLevel = 0.0f, lateLevelStep = 0.0f, lateLevelTarget = 0.0f;
    float outputGain = 0.0f, outputGainStep = 0.0f, outputGainTarget = 0.0f;
    float width = 1.0f, widthStep = 0.0f, widthTarget = 1.0f;
    static constexpr float inputGain = 0.62f;
    SvfSection highPass[2], lowPass[2];
    float inCoefL[numLines] {}, inCoefR[numLines] {}, outCoefL[numLines] {}, outCoefR[numLines] {};

    // Shimmer
    ShimmerShifter shifter[2];
    float shimHp1State = 0.0f, shimHp2State = 0.0f, shimLpState = 0.0f;
    float shimHpCoef = 0.0f, shimLpCoef = 0.0f;
    float shimmerLevel = 0.0f, shimmerRatio = 2.0f;
    bool shimmerBoth = false;

    // Algorithm
    int algorithm = -1, pendingAlgorithm = 0;
    bool switching = false;
    float algorithmFade = 1.0f, inputFade = 1.0f;
    float algorithmFadeStep = 0.0f, inputFadeStep = 0.0f;

private:
    void setUpAlgorithm (int n) noexcept;
    float onePoleCoef (double hz) const noexcept;
};

} // namespace vh
