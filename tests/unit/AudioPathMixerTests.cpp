// The latency-aligned dry/wet mixer against juce::dsp::DryWetMixer, the per-sample delay line it
// replaces: same linear rule, same 50 ms glide, same integer delay, so the same output.
#include "core/LatencyAlignedMixer.h"
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using namespace vh;

namespace
{
struct Step
{
    int blockSize;
    float mix;      // set before the block
    int latency;    // set before the block
};

// Runs both mixers through the same blocks of wet and dry noise and returns the largest difference.
float largestDifference (double sr, int channels, const std::vector<Step>& steps, int maxBlock)
{
    juce::dsp::DryWetMixer<float> reference (LatencyAlignedMixer::maxWetLatency);
    reference.prepare ({ sr, (juce::uint32) maxBlock, (juce::uint32) channels });
    reference.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    LatencyAlignedMixer mixer;
    mixer.prepare (sr, maxBlock, channels, LatencyAlignedMixer::maxWetLatency);

    // Both start as the processor starts them: at the first mix, settled.
    const auto& first = steps.front();
    reference.setWetLatency ((float) first.latency);
    reference.setWetMixProportion (first.mix);
    reference.reset();
    mixer.setWetLatency (first.latency);
    mixer.setWetMixProportion (first.mix);
    mixer.reset();

    juce::Random rng (5);
    float largest = 0.0f;
    juce::AudioBuffer<float> dry (channels, maxBlock), wetA (channels, maxBlock), wetB (channels, maxBlock);
    for (const auto& s : steps)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < s.blockSize; ++i)
            {
                dry.setSample (c, i, rng.nextFloat() - 0.5f);
                wetA.setSample (c, i, rng.nextFloat() - 0.5f);
            }
        wetB.makeCopyOf (wetA, true);

        reference.setWetLatency ((float) s.latency);
        reference.setWetMixProportion (s.mix);
        mixer.setWetLatency (s.latency);
        mixer.setWetMixProportion (s.mix);

        juce::dsp::AudioBlock<float> dryBlock (dry);
        juce::dsp::AudioBlock<float> wetBlock (wetA);
        reference.pushDrySamples (dryBlock.getSubBlock (0, (size_t) s.blockSize));
        reference.mixWetSamples (wetBlock.getSubBlock (0, (size_t) s.blockSize));
        mixer.pushDrySamples (dry.getArrayOfReadPointers(), channels, s.blockSize);
        mixer.mixWetSamples (wetB.getArrayOfWritePointers(), channels, s.blockSize);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < s.blockSize; ++i)
                largest = juce::jmax (largest, std::abs (wetA.getSample (c, i) - wetB.getSample (c, i)));
    }
    return largest;
}
}

TEST (AudioPathMixer, MatchesJucesDryWetMixer)
{
    // Blocks of every size, mix moves that start, stop and reverse mid-glide, latency changes
    // (the delay jumps at once in both), settled stretches at 0, partial and full wet.
    std::vector<Step> steps;
    juce::Random rng (11);
    const float mixes[] = { 1.0f, 0.5f, 0.0f, 0.25f, 1.0f, 0.75f };
    const int latencies[] = { 64, 0, 1, 511, 4096, 64 };
    for (int k = 0; k < 600; ++k)
    {
        const int size = k % 7 == 0 ? 512 : 1 + rng.nextInt (512);
        steps.push_back ({ size, mixes[(k / 37) % 6], latencies[(k / 53) % 6] });
    }
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (int channels : { 1, 2 })
            EXPECT_LT (largestDifference (sr, channels, steps, 512), 1.0e-6f) << sr << " Hz, " << channels << " channels";
}

TEST (AudioPathMixer, SettledFullyWetLeavesTheBlockAlone)
{
    LatencyAlignedMixer mixer;
    mixer.prepare (48000.0, 64, 2, 128);
    mixer.setWetLatency (100);
    mixer.setWetMixProportion (1.0f);
    mixer.reset();
    EXPECT_TRUE (mixer.isTransparent());

    juce::AudioBuffer<float> dry (2, 64), wet (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
        {
            dry.setSample (c, i, 1.0f);
            wet.setSample (c, i, -0.0f + 0.01f * (float) i);
        }
    const juce::AudioBuffer<float> before (wet);
    mixer.pushDrySamples (dry.getArrayOfReadPointers(), 2, 64);
    mixer.mixWetSamples (wet.getArrayOfWritePointers(), 2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (wet.getSample (c, i), before.getSample (c, i));

    mixer.setWetMixProportion (0.5f);
    EXPECT_FALSE (mixer.isTransparent());
}

TEST (AudioPathMixer, LatencyIsClampedToThePreparedMaximum)
{
    LatencyAlignedMixer mixer;
    mixer.prepare (48000.0, 16, 1, 100);
    mixer.setWetLatency (5000);
    EXPECT_EQ (mixer.getWetLatency(), 100);
    mixer.setWetLatency (-3);
    EXPECT_EQ (mixer.getWetLatency(), 0);

    mixer.prepare (48000.0, 16, 1, 1 << 20);
    EXPECT_EQ (mixer.getMaxLatency(), LatencyAlignedMixer::maxWetLatency);
}
