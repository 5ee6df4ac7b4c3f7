/*
 * Holds everything around the audio loop: parameters, preparation, state resets, the LFO shapes
 * and the cutoff law. prepare derives the follower coefficients and ramp lengths from the sample
 * rate and then calls reset, which clears the running state and puts the ramps on the current
 * parameter values. process calls clearBadState first in each non-empty block, then lfoValue and
 * cutoffHz for each sample and channel.
 */
#include "modules/synth/FilterMotion.h"
#include "core/NoteDivisionNames.h"
#include "scan/Suggestion.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Per-sample coefficient of a one-pole follower with time constant `seconds`.
float followerCoef (double seconds, double rate) noexcept
{
    return (float) onePoleRetention (seconds, rate);
}

// A ramp's length: the integer part of the time in samples, at least 1.
int rampLength (double ms, double rate) noexcept
{
    // At 44.1 kHz, 15 ms is 661.5 samples and gives 661.
    return std::max (1, (int) (ms * 0.001 * rate));
}

// Puts the ramp at rest on the value. The length is not touched, so prepare has to set it.
void snap (LinearRamp& ramp, float value) noexcept
{
    ramp.current = ramp.target = value;
    ramp.step = 0.0f;
    ramp.remaining = 0;
    ramp.initialised = true;
}
} // namespace

FilterMotion::FilterMotion (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name))
{
    // Uses the member's default of 48 kHz until prepare computes the coefficients again for the
    // real rate.
    attackCoef = followerCoef (0.005, sampleRate);
    releaseCoef = followerCoef (0.15, sampleRate);
}

FilterMotion::~FilterMotion() = default;

void FilterMotion::addParameters (ParamDeclarer& d)
{
    // The order of the names must match the Type enum, because process uses the chosen index as a
    // Type. The same holds for the LFO shapes and Shape.
    d.choice (filterType, "type", "Filter Type",
              { "Low Pass 12", "Low Pass 24", "Band Pass", "High Pass 12", "High Pass 24", "Notch" }, Type::lowPass24);
    d.flt (cutoff, "cutoff", "Cutoff", 20.0f, 20000.0f, 2000.0f, "Hz", 1000.0f, 0);
    d.flt (resonance, "reso", "Resonance", 0.0f, 100.0f, 25.0f, "%", noSkew, 1);
    d.flt (drive, "drive", "Drive", 0.0f, 18.0f, 0.0f, "dB", noSkew, 1);
    d.boolean (lfoSync, "sync", "LFO Sync", true);
    d.flt (rate, "rate", "LFO Rate", 0.05f, 20.0f, 1.0f, "Hz", 1.0f, 2);
    d.choice (lfoDivision, "div", "LFO Note", noteDivisionNames(), noteDivisionIndex ("1/4"));
    d.choice (lfoShape, "shape", "LFO Shape", { "Sine", "Triangle", "Square", "Saw Up", "Saw Down", "Random" }, Shape::sine);
    d.flt (lfoDepth, "lfo", "LFO Depth", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (stereoPhase, "phase", "Stereo Phase", 0.0f, 180.0f, 0.0f, "deg", noSkew, 0);
    d.flt (envDepth, "env", "Envelope", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (mix, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
}

void FilterMotion::prepare (double newSampleRate, int, int)
{
    // The rate is a divisor in process, so a zero, negative or non-finite one is replaced here.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    stage1.sampleRate = stage2.sampleRate = sampleRate;
    attackCoef = followerCoef (0.005, sampleRate);
    releaseCoef = followerCoef (0.15, sampleRate);

    cutoffRamp.length = resonanceRamp.length = rampLength (15.0, sampleRate);
    driveRamp.length = mixRamp.length = lfoRamp.length = envRamp.length = rampLength (20.0, sampleRate);
    for (auto* r : { &cutoffRamp, &resonanceRamp, &driveRamp, &mixRamp, &lfoRamp, &envRamp })
        r->remaining = 0;
    reset();
}

void FilterMotion::snapRamps() noexcept
{
    // The cutoff ramps in octaves: halfway from 500 to 2000 Hz is 1000 Hz. These conversions must
    // stay the same as the setTarget calls in process, or the ramps would glide after a reset with
    // no parameter moved.
    snap (cutoffRamp, std::log2 (std::max (cutoff.get(), 1.0f)));
    snap (resonanceRamp, resonance.get() / 100.0f);
    snap (driveRamp, drive.get());
    snap (mixRamp, mix.get() / 100.0f);
    snap (lfoRamp, lfoDepth.get() / 100.0f);
    snap (envRamp, envDepth.get() / 100.0f);
}

void FilterMotion::reset()
{
    stage1.clear();
    stage2.clear();
    for (auto& d : driveState)
        d.reset();
    lfoPhase = 0.0;
    randomValue[0] = randomValue[1] = 0.0f;
    // The phase restarts in cycle 0, so -1 makes Random draw on its first sample. Reseeding makes
    // the sequence repeat after a reset.
    randomCycle[0] = randomCycle[1] = -1.0;
    rngState = randomSeed;
    snapRamps();
    // The follower carries on across a reset, unless it holds something no input can have made.
    if (! std::isfinite (envelope))
        envelope = 0.0f;
}

void FilterMotion::clearBadState() noexcept
{
    // The envelope and the phase are computed from their own last values, so a non-finite one
    // would otherwise persist.
    if (! std::isfinite (envelope))
        envelope = 0.0f;
    for (auto& d : driveState)
        if (! (std::isfinite (d.x1) && std::isfinite (d.F1)))
            d.reset();
    if (! std::isfinite (lfoPhase))
        lfoPhase = 0.0;
}

float FilterMotion::lfoValue (int channel, int shape, double phase) noexcept
{
    // floor keeps f in 0 to 1 for negative phases as well: -0.25 is cycle -1 with f = 0.75.
    const double cycle = std::floor (phase);
    const double f = phase - cycle;
    switch (shape)
    {
        case Shape::sine: return (float) std::sin (twoPi * f);
        // Runs from -1 at f = 0 through 0 at 0.25 to +1 at 0.5, and back.
        case Shape::triangle: return (float) (f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f);
        case Shape::square: return f < 0.5 ? 1.0f : -1.0f;
        case Shape::sawUp: return (float) (2.0 * f - 1.0);
        case Shape::sawDown: return (float) (1.0 - 2.0 * f);
        default: break;
    }

    // Each channel remembers its own cycle but draws from the one generator, so left and right get
    // separate values even with a stereo phase of 0.
    if (cycle != randomCycle[channel])
    {
        randomCycle[channel] = cycle;
        juce::uint32 r = rngState;
        // An xorshift step. It never leaves a zero state, so the seed must not be zero.
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        rngState = r;
        // The top 24 bits fit a float exactly and map to -1 up to just below 1.
        randomValue[channel] = (float) (r >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
    return randomValue[channel];
}

float FilterMotion::cutoffHz (float baseLog2, float lfoAmount, float lfo, float envAmount, float env,
                              double rate) noexcept
{
    // Stays below half the sample rate, where the tangent in process would run off to infinity. At
    // 44.1 kHz the limit is 19845 Hz.
    const float upper = (float) std::min (0.45 * rate, 20000.0);
    // The two sweeps add up before the limits: a 500 Hz base with an LFO amount of 0.5 at its
    // crest and no envelope gives 2000 Hz.
    const float fc = std::exp2 (baseLog2 + 4.0f * (lfoAmount * lfo + envAmount * env));
    if (fc < 20.0f)
        return 20.0f;
    return fc < upper ? fc : upper;   // a NaN lands on the upper limit
}

void FilterMotion::suggest (const ScanAnalysis&, Suggestion& out)
{
    // The scan result is ignored; the suggestion is to leave the module switched off.
    out.set (paramId (id, "on"), 0.0f);
}

} // namespace vh
