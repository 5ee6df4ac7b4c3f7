#include "tests/unit/dynamics_eq/DynEQTestRig.h"

#include <gtest/gtest.h>
#include <cmath>

// The EQ's loudness feed: each block the EQ receives is staged, as it arrives, in another module's
// loudness curve, after that curve has measured what it had not yet measured of the block before.
namespace
{
using vh::test::EqRig;

constexpr double twoPi = 6.283185307179586;

void sizeCurve (vh::LoudnessCurve& curve, int capacity)
{
    curve.meter.prepare (48000.0);
    curve.audio.setSize (2, capacity);
    curve.audio.clear();
    curve.loudness1s.assign ((size_t) (capacity / vh::LoudnessCurve::frameSize + 2), -70.0f);
    curve.loudness3s.assign ((size_t) (capacity / vh::LoudnessCurve::frameSize + 2), -70.0f);
}

// Left a 440 Hz sine, right a 3 kHz sine at another level, starting at sample `from`.
juce::AudioBuffer<float> twoSines (int channels, int n, int from)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, 0.5f * (float) std::sin (twoPi * 440.0 * (from + i) / 48000.0));
        if (channels > 1)
            b.setSample (1, i, 0.2f * (float) std::sin (twoPi * 3000.0 * (from + i) / 48000.0));
    }
    return b;
}

// A +12 dB bell: what the EQ puts out is far from what it was given.
void boost (EqRig& rig)
{
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_freq", 1000.0f);
    rig.set ("eq_b1_gain", 12.0f);
}

TEST (DynEQLoudnessFeed, AStereoBlockIsStagedAsItEntersBeforeTheBandsRun)
{
    EqRig rig (6);
    boost (rig);
    vh::LoudnessCurve curve;
    sizeCurve (curve, 512);
    curve.generation = 41;
    rig.eq().loudnessFeed = &curve;
    rig.prepare (48000.0, 512);

    auto block = twoSines (2, 512, 0);
    const auto input = twoSines (2, 512, 0);
    rig.process (block);
    EXPECT_EQ (curve.totalSamples, 512);
    EXPECT_EQ (curve.position, 0);
    EXPECT_EQ (curve.numChannels, 2);
    EXPECT_EQ (curve.generation, 42u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (curve.audio.getSample (c, i), input.getSample (c, i)) << c << " " << i;
    EXPECT_GT (std::abs (block.getSample (0, 300) - input.getSample (0, 300)), 1.0e-3f) << "the EQ did not act";
}

TEST (DynEQLoudnessFeed, AMonoBlockStagesItsChannelTwice)
{
    EqRig rig (6);
    vh::LoudnessCurve curve;
    sizeCurve (curve, 256);
    rig.eq().loudnessFeed = &curve;
    rig.prepare (48000.0, 256, 1);
    auto block = twoSines (1, 256, 0);
    const auto input = twoSines (1, 256, 0);
    rig.process (block);
    EXPECT_EQ (curve.totalSamples, 256);
    EXPECT_EQ (curve.numChannels, 1);
    EXPECT_EQ (curve.generation, 1u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (curve.audio.getSample (c, i), input.getSample (0, i)) << c << " " << i;
}

// The rest of the previous block is measured before the new one replaces it; a block marked clear
// stages silence; a block longer than the staging buffer stages what fits.
TEST (DynEQLoudnessFeed, MeasuresTheRestOfTheLastBlockThenStagesSilenceAndAtMostTheCapacity)
{
    EqRig rig (6);
    vh::LoudnessCurve curve;
    sizeCurve (curve, 512);
    rig.eq().loudnessFeed = &curve;
    rig.prepare (48000.0, 1024);

    auto first = twoSines (2, 512, 0);
    rig.process (first);
    vh::measureLoudnessCurve (curve, 200);   // the owner measured 200 samples of it
    EXPECT_EQ (curve.meter.blockCount, 200);

    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    ASSERT_TRUE (silent.hasBeenCleared());
    rig.process (silent);
    EXPECT_EQ (curve.meter.blockCount, 512) << "the 312 samples left of the first block";
    EXPECT_EQ (curve.totalSamples, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (curve.audio.getSample (c, i), 0.0f) << c << " " << i;

    auto longer = twoSines (2, 1000, 512);
    rig.process (longer);
    EXPECT_EQ (curve.meter.blockCount, 1024);
    EXPECT_EQ (curve.totalSamples, 512);
    EXPECT_EQ (curve.generation, 3u);
    EXPECT_EQ (curve.audio.getSample (0, 511), twoSines (2, 1000, 512).getSample (0, 511));
}

// A feed changes nothing the EQ plays: the same bits with and without one.
TEST (DynEQLoudnessFeed, TheSoundIsTheSameWithOrWithoutAFeed)
{
    EqRig fed (6), plain (6);
    boost (fed);
    boost (plain);
    vh::LoudnessCurve curve;
    sizeCurve (curve, 256);
    fed.eq().loudnessFeed = &curve;
    fed.prepare (48000.0, 256);
    plain.prepare (48000.0, 256);
    for (int b = 0; b < 8; ++b)
    {
        auto x = twoSines (2, 256, 256 * b);
        auto y = twoSines (2, 256, 256 * b);
        fed.process (x);
        plain.process (y);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << b << " " << c << " " << i;
    }
    EXPECT_EQ (curve.generation, 8u);
}

} // namespace
