/*
 * Blends a processed block with its own input, delayed to line up with it. Each block takes two
 * calls in order: pushDrySamples() copies the input into a ring and moves writePos on, then
 * mixWetSamples() scales the wet block and adds the dry samples read back from behind writePos.
 * Both calls need the same sample count, since the read position is found by stepping back over
 * the block just pushed. The two gain ramps share one proportion and have targets that sum to 1.
 */
#include "core/LatencyAlignedMixer.h"
#include "dsp/SmallMath.h"
#include <algorithm>
#include <cmath>

namespace vh
{

LatencyAlignedMixer::LatencyAlignedMixer()
{
    // With length 0, a proportion set before prepare() takes effect at once instead of gliding.
    wetGain.length = dryGain.length = 0;
    wetGain.jumpTo (1.0f);
    dryGain.jumpTo (0.0f);
}

void LatencyAlignedMixer::prepare (double sampleRate, int maxBlockSize, int channels, int maxLatencySamples)
{
    numChannels = juce::jlimit (1, 2, channels);
    maxBlock = juce::jmax (1, maxBlockSize);
    maxLatency = juce::jlimit (0, maxWetLatency, maxLatencySamples);
    // A latency set earlier survives a new prepare(), cut to the new maximum so that reads stay
    // within the ring.
    latency = juce::jmin (latency, maxLatency);

    // Holds a whole block plus the longest delay, so the oldest sample read is never overwritten.
    ringSize = powerOfTwoAbove (maxBlock + maxLatency);
    ringMask = (juce::uint32) ringSize - 1;
    ring.assign ((size_t) (numChannels * ringSize), 0.0f);
    wetCurve.assign ((size_t) maxBlock, 0.0f);
    dryCurve.assign ((size_t) maxBlock, 0.0f);

    // 48 kHz gives 2400 steps.
    const int steps = (int) std::floor (0.05 * sampleRate);
    wetGain.length = dryGain.length = steps;
    reset();
}

void LatencyAlignedMixer::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    // Ends a glide in progress at its target, so the first block after a reset already has the
    // final gains.
    wetGain.jumpTo (wetGain.target);
    dryGain.jumpTo (dryGain.target);
}

void LatencyAlignedMixer::setWetMixProportion (float newProportion) noexcept
{
    proportion = juce::jlimit (0.0f, 1.0f, newProportion);
    if (wetGain.length > 0)
    {
        wetGain.setTarget (proportion);
        dryGain.setTarget (1.0f - proportion);
    }
    else
    {
        wetGain.jumpTo (proportion);
        dryGain.jumpTo (1.0f - proportion);
    }
}

void LatencyAlignedMixer::setWetLatency (int samples) noexcept
{
    latency = juce::jlimit (0, maxLatency, samples);
}

bool LatencyAlignedMixer::isTransparent() const noexcept
{
    return ! wetGain.isRamping() && ! dryGain.isRamping() && wetGain.target == 1.0f && dryGain.target == 0.0f;
}

void LatencyAlignedMixer::pushDrySamples (const float* const* channels, int count, int n) noexcept
{
    jassert (n <= maxBlock);
    n = juce::jmin (n, maxBlock);
    if (ring.empty() || n <= 0)
        return;

    const int start = (int) (writePos & ringMask);
    // The part that fits before the ring's end is copied first and the rest goes to its start; the
    // second copy is empty when nothing wraps.
    const int first = juce::jmin (n, ringSize - start);
    for (int c = 0; c < juce::jmin (count, numChannels); ++c)
    {
        float* dest = ring.data() + (size_t) c * (size_t) ringSize;
        std::copy (channels[c], channels[c] + first, dest + start);
        std::copy (channels[c] + first, channels[c] + n, dest);
    }
    writePos += (juce::uint32) n;
}

void LatencyAlignedMixer::addDelayedDry (float* dest, int c, int n, float gain, const float* gainCurve) const noexcept
{
    // With a ring of 1024, writePos 100, n 64 and latency 50, the start is -14, masked to 1010: 14
    // samples come from the ring's end and 50 from its beginning.
    const float* src = ring.data() + (size_t) c * (size_t) ringSize;
    // This block's dry samples were written at writePos − n … writePos − 1.
    const int start = (int) ((writePos - (juce::uint32) n - (juce::uint32) latency) & ringMask);
    const int first = juce::jmin (n, ringSize - start);
    using FVO = juce::FloatVectorOperations;
    if (gainCurve != nullptr)
    {
        FVO::addWithMultiply (dest, src + start, gainCurve, first);
        if (first < n)
            FVO::addWithMultiply (dest + first, src, gainCurve + first, n - first);
    }
    else
    {
        FVO::addWithMultiply (dest, src + start, gain, first);
        if (first < n)
            FVO::addWithMultiply (dest + first, src, gain, n - first);
    }
}

void LatencyAlignedMixer::mixWetSamples (float* const* channels, int count, int n) noexcept
{
    jassert (n <= maxBlock);
    // The gain curves have maxBlock entries, so a longer count must not reach the loops below.
    n = juce::jmin (n, maxBlock);
    const int nch = juce::jmin (count, numChannels);
    if (ring.empty() || n <= 0)
        return;

    using FVO = juce::FloatVectorOperations;
    // At rest the gains are constants, and a factor of 1 or a dry share of 0 skips its pass
    // altogether.
    if (! wetGain.isRamping() && ! dryGain.isRamping())
    {
        const float wet = wetGain.target, dry = dryGain.target;
        for (int c = 0; c < nch; ++c)
        {
            if (wet != 1.0f)
                FVO::multiply (channels[c], wet, n);
            if (dry != 0.0f)
                addDelayedDry (channels[c], c, n, dry, nullptr);
        }
        return;
    }

    // Gliding: one gain curve per block, shared by both channels.
    for (int i = 0; i < n; ++i)
    {
        // The ramps advance once per sample here, outside the channel loop; advancing them per
        // channel would glide twice as fast in stereo and give the sides different gains.
        wetCurve[(size_t) i] = wetGain.advance();
        dryCurve[(size_t) i] = dryGain.advance();
    }
    for (int c = 0; c < nch; ++c)
    {
        // The wet gain has to go on before the dry signal is added, or it would scale the dry part
        // too.
        FVO::multiply (channels[c], wetCurve.data(), n);
        addDelayedDry (channels[c], c, n, 0.0f, dryCurve.data());
    }
}

} // namespace vh
