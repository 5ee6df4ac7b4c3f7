/*
 * Shapes attacks and tails with one gain per sample, computed from the louder channel and applied
 * to both in place. process updates four followers, turns them into dB, weighs two of their
 * differences with the Attack and Sustain settings, then limits and smooths the sum. Followers and
 * smoothed gain carry over between blocks, so prepare or reset has to set them before a new
 * stream. The block's extremes of that gain, without the output trim, are stored for the display
 * at the end.
 */
#include "modules/bass/TransientShaper.h"
#include "dsp/VectorLogExp.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// The fraction of the distance to its input that a follower with time constant tau moves per sample.
float followFraction (double tau, double rate) noexcept
{
    // At 48 kHz a time of 0.2 ms is 9.6 samples, which gives a fraction of about 0.099.
    return (float) (1.0 - std::exp (-1.0 / (tau * rate)));
}

float dbToGain (float db) noexcept
{
    return std::pow (10.0f, 0.05f * db);
}

// dB of the four followers, 20 log10 (E + 1e-9), in one four-lane step. The followers never go
// below 0, so the sum never reaches the -200 dB floor of a level below 1e-10.
void levelsDb (const float* envelopes, float* levels) noexcept
{
    powerToDecibels (envelopes, levels, 4, 1.0e-9f);
    // The followers hold amplitudes, not powers, hence the factor of two.
    for (int k = 0; k < 4; ++k)
        levels[k] *= 2.0f;
}

constexpr float log2TenOver20 = 0.16609640474f;   // 10^(dB / 20) = 2^(dB log2 (10) / 20)

int focusIndexOf (float raw) noexcept
{
    // Anything that is not near 0 or 1 (including values outside the choice range) is "Wide".
    if (! std::isfinite (raw))
        return 2;
    // Rounding first lets a slightly inexact value such as 0.98 still count as index 1.
    const float r = std::round (raw);
    return r == 0.0f ? 0 : r == 1.0f ? 1 : 2;
}
} // namespace

TransientShaper::TransientShaper (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name)) {}

TransientShaper::~TransientShaper() = default;

void TransientShaper::addParameters (ParamDeclarer& d)
{
    d.flt (attack, "attack", "Attack", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (sustain, "sustain", "Sustain", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (output, "output", "Output", -12.0f, 12.0f, 0.0f, "dB", noSkew, 1);
    d.choice (focus, "focus", "Focus", { "Tight", "Medium", "Wide" }, 1);
}

TransientShaper::FocusTimes TransientShaper::focusTimes (int focusIndex) noexcept
{
    if (focusIndex == 0)
        return { 0.006, 0.15 };
    if (focusIndex == 1)
        return { 0.015, 0.35 };
    return { 0.035, 0.8 };
}

float TransientShaper::peakChangeOf (float lowestDb, float highestDb) noexcept
{
    // Lowest -6 and highest 4 report -6; with equal sizes, such as -4 and 4, the boost wins.
    return highestDb < std::abs (lowestDb) ? lowestDb : highestDb;
}

float TransientShaper::deepestCutOf (float lowestDb) noexcept
{
    return std::max (0.0f, -lowestDb);
}

void TransientShaper::prepare (double newSampleRate, int, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const int length = (int) (sampleRate * rampMs * 0.001);
    outputRamp.length = length < 2 ? 1 : length;
    outputRamp.initialised = false;
    outputRamp.remaining = 0;
    // Comes after the ramp length is set and marks the ramp initialised again.
    reset();
}

void TransientShaper::reset()
{
    // Equal followers have no difference in dB, so shaping starts from no gain change.
    std::fill (std::begin (envelopes), std::end (envelopes), restLevel);
    gainDb = 0.0f;
    outputRamp.current = outputRamp.target = dbToGain (output.get());
    outputRamp.remaining = 0;
    outputRamp.initialised = true;
}

void TransientShaper::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (n < 1)
    {
        // An empty block clears the display values, so that an old reading does not stay.
        peakChangeDb.store (0.0f);
        meterValue.store (0.0f);
        return;
    }

    // At 100 % each dB of onset becomes 1.2 dB of gain and each dB of tail 0.6 dB; negative
    // settings turn boost into cut. Attack at 50 % makes 12 dB out of a 20 dB onset.
    const float attackFactor = attack.get() * 0.01f * 1.2f;
    const float sustainFactor = sustain.get() * 0.01f * 0.6f;
    outputRamp.setTarget (dbToGain (output.get()));
    const FocusTimes times = focusTimes (focusIndexOf (focus.get()));

    // Attack and release fractions of E0 .. E3, and the gain smoothing.
    const float rise[4] = { followFraction (fastAttack, sampleRate), followFraction (times.onsetAttack, sampleRate),
                            followFraction (fastAttack, sampleRate), followFraction (fastAttack, sampleRate) };
    const float fall[4] = { followFraction (onsetRelease, sampleRate), followFraction (onsetRelease, sampleRate),
                            followFraction (shortRelease, sampleRate), followFraction (times.tailRelease, sampleRate) };
    const float smoothing = followFraction (gainSmoothing, sampleRate);

    float* left = channels >= 1 ? block.getWritePointer (0) : nullptr;
    float* right = channels >= 2 ? block.getWritePointer (1) : nullptr;
    float lowest = 0.0f, highest = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // A non-finite sample (from a module before this one) enters, and leaves, as silence.
        float l = left != nullptr ? left[i] : 0.0f;
        float r = right != nullptr ? right[i] : 0.0f;
        if (! std::isfinite (l))
            l = 0.0f;
        if (! std::isfinite (r))
            r = 0.0f;
        // One level for both channels gives both the same gain and keeps the stereo balance.
        const float x = std::max (std::abs (l), std::abs (r));

        float level[4];
        for (int k = 0; k < 4; ++k)
            envelopes[k] += (x - envelopes[k]) * (x > envelopes[k] ? rise[k] : fall[k]);
        levelsDb (envelopes, level);

        // Differences in dB are ratios of amplitude, so the same hit played softer gives nearly
        // the same onset.
        const float onset = std::max (0.0f, level[0] - level[1]);
        const float tail = std::max (0.0f, level[3] - level[2]);
        // The factor is 1 / silenceLevel, so the weight reaches 1 without a jump at the threshold;
        // an envelope of 0.00005 gives 0.5. Change both together.
        const float weight = envelopes[3] > silenceLevel ? 1.0f : envelopes[3] * 10000.0f;
        // Limiting comes before smoothing: gainDb only moves part of the way to a target within
        // -18 to 15 dB, so it stays in that range too.
        const float target = juce::jlimit (maxCutDb, maxBoostDb, (onset * attackFactor + tail * sustainFactor) * weight);
        gainDb += (target - gainDb) * smoothing;

        const float gain = std::exp2 (gainDb * log2TenOver20) * outputRamp.advance();
        if (left != nullptr)
            left[i] = l * gain;
        if (right != nullptr)
            right[i] = r * gain;

        // Both extremes start at 0, so a block that only boosts reports no cut.
        lowest = std::min (lowest, gainDb);
        highest = std::max (highest, gainDb);
    }

    peakChangeDb.store (peakChangeOf (lowest, highest));
    meterValue.store (deepestCutOf (lowest));
}

} // namespace vh
