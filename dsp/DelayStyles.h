#pragma once

#include "dsp/DelayEngineLanes.h"
#include "dsp/DelayLine.h"
#include "dsp/LazyClearLine.h"
#include "dsp/SvfSection.h"

#include <cstdint>

namespace vh
{

// The seventeen tone styles of the delay's feedback path, and the stage that applies one. The
// stage belongs to vh::DelayEngine: it runs on the engine's thread (the audio thread), sizes its
// lines only in prepare() and never allocates or locks afterwards.

// One row of the style table: filters, saturation, pitch motion, noise, dynamics, resolution,
// diffusion and fading. Frequencies in Hz (0 = off), levels in dBFS (0 = off), depths in cents.
struct DelayStyle
{
    const char* name;
    float hpHz, hpQ, lpHz, lpQ;
    float bellHz, bellDb, bellQ;
    float shelfHz, shelfDb;
    int saturation;   // 0 none, 1 soft, 2 biased soft, 3 hard, 4 asymmetric
    float drive;
    float wowCents, wowHz, flutterCents, flutterHz, wowNoiseShare;
    float hissDb, crackleDb;
    float compander, squash;
    float bits, holdRateHz;
    float diffusion;
    float amDepth, amHz;
};

constexpr int numDelayStyles = 17;
extern const DelayStyle kDelayStyles[numDelayStyles];

// The style chain of one stereo engine: per-channel state, coefficients rebuilt only when the
// style or its amount changes. Channel 0 is the left, 1 the right.
struct DelayStyleStage
{
    // Sizes the three diffuser lines per channel for the rate and seeds the noise. Allocates.
    void prepare (double sampleRate);

    // Clears the style state (filters, lines, envelopes, holds, phases) and forces a rebuild of
    // the coefficients. Cheap: the lines are forgotten, not swept.
    void clear() noexcept;

    // Re-seeds the random motion and the hiss generators (the engine's reset).
    void reseed() noexcept;

    // Builds the coefficients of `style` at `amount` (0..1) when either changed since the last build.
    void update (int style, float amount) noexcept;

    // The colouring of one sample of channel c; e is the channel's diffuser length factor.
    float process (int c, float x, float e) noexcept;

    // Both channels at once (left in lane 0 with factor 1, right in lane 1 with eRight): equal,
    // bit for bit, to process (0, left, 1) and process (1, right, eRight).
    delaylanes::Pair processPair (delaylanes::Pair x, float eRight) noexcept;

    // Advances the motion and fading phases by one sample.
    void advancePhases() noexcept;

    // The read-position offset (samples) the style's pitch motion adds for channel c.
    float motion (int c, float freezeFade, float fade) noexcept;
    // Both channels' offsets at once (left lane 0, right lane 1), equal to motion (0, ..) and motion (1, ..).
    delaylanes::Pair motionPair (float freezeFade, float fade) noexcept;

    bool hasMotion() const noexcept { return wowDepth + flutterDepth > 0.0f; }

    double sampleRate = 48000.0;

    // Lines of the style's diffusion: three per channel.
    LazyClearLine diffuser[2][3];

    // Coefficients
    int builtStyle = -1;
    float builtAmount = -1.0f;
    SvfSection lowCut, highCut, bell, shelf;
    bool lowCutOn = false, highCutOn = false, bellOn = false, shelfOn = false;
    float makeup = 1.0f;
    int saturation = 0;
    float drive = 1.0f, bias = 0.0f, biasOffset = 0.0f, normalisation = 1.0f;
    float wowDepth = 0.0f, flutterDepth = 0.0f;   // samples
    float wowIncrement = 0.0f, flutterIncrement = 0.0f, amIncrement = 0.0f;
    float wowNoiseShare = 0.0f;
    float hissLevel = 0.0f, crackleLevel = 0.0f;
    float compander = 0.0f, expanderExponent = 0.0f;
    float squash = 0.0f;
    float quantiserLevels = 0.0f;
    float holdIncrement = 1.0f;
    float diffusionGain = 0.0f;
    float amDepth = 0.0f;
    int diffuserLength[3] = { 0, 0, 0 };
    float offset = 0.0f;   // samples the diffusion adds to the read position
    float hissCoef = 0.0f;
    float crackleChance = 0.0f;

    // Envelope coefficients
    float envAttack = 0.0f, envRelease = 0.0f, squashAttack = 0.0f, squashRelease = 0.0f;

    // Per-channel state
    SmoothRandom noise[2];
    uint32_t hissState[2] = { 41244u, 41275u };
    float hissLowPass[2] = { 0.0f, 0.0f };
    double satPrevU[2] = { 0.0, 0.0 }, satPrevF[2] = { 0.0, 0.0 };
    float dcIn[2] = { 0.0f, 0.0f }, dcOut[2] = { 0.0f, 0.0f };
    float compEnv[2] = { 0.0625f, 0.0625f }, expEnv[2] = { 0.0625f, 0.0625f }, squashEnv[2] = { 0.0f, 0.0f };
    float holdPhase[2] = { 1.0f, 1.0f }, held[2] = { 0.0f, 0.0f };
    float wowPhase = 0.0f, flutterPhase = 0.0f, amPhase = 0.0f;

private:
    // The compressor half of the compander, and everything between the filters and the
    // fading (diffusion, saturation, noise, dynamics, resolution) for one channel.
    float compress (int c, float y) noexcept;
    bool hasTail() const noexcept;
    float tail (int c, float y, float e) noexcept;
};

} // namespace vh
