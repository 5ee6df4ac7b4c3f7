/*
 * Feeds synthetic stereo signals to a FeatureTracker and reads the sums, tracks and counters it
 * collects. Apart from one check of the default sizes, a tracker is prepared with a sample rate
 * before audio goes in. Tests that count single chunks call process themselves in steps of 2048
 * samples; the others hand a whole signal to feed. The collected state grows from call to call, so
 * each case starts with a tracker of its own.
 */
#include "tests/unit/ScanTestSignals.h"
#include <gtest/gtest.h>
#include <numeric>

namespace vh
{
namespace
{

using test::feed;
using test::makeSignal;
using test::sine;

double chromaTotal (const double (&c)[12]) { return std::accumulate (std::begin (c), std::end (c), 0.0); }
// A tie goes to the lowest index, so an all-zero chroma would read as 0, the same as C. Callers
// first check that something was measured.
int argMax (const double (&c)[12]) { return (int) (std::max_element (std::begin (c), std::end (c)) - std::begin (c)); }

TEST (FeatureTracker, RateDependentSizes)
{
    struct Case { double rate; int decimation; double decimatedRate; int levelBlock; };
    // Decimation brings the higher rates near 15 kHz, as in 96000 / 6 = 16000. A level block is 50
    // ms in whole samples: 22050 * 0.05 = 1102.5 gives 1102. At 1000 Hz that would be 50, and the
    // expected 64 shows a lower limit.
    const Case cases[] = {
        { 22050.0, 1, 22050.0, 1102 },
        { 44100.0, 3, 14700.0, 2205 },
        { 48000.0, 3, 16000.0, 2400 },
        { 88200.0, 6, 14700.0, 4410 },
        { 96000.0, 6, 16000.0, 4800 },
        { 1000.0, 1, 1000.0, 64 },
    };
    for (const auto& c : cases)
    {
        FeatureTracker t;
        t.prepare (c.rate);
        EXPECT_EQ (t.decimation, c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (t.decimatedRate, c.decimatedRate) << c.rate;
        EXPECT_EQ (t.levelBlockSize, c.levelBlock) << c.rate;
    }

    FeatureTracker fresh;
    EXPECT_EQ (fresh.levelBlockSize, 2400);
    EXPECT_EQ (fresh.decimation, 3);
    EXPECT_EQ (fresh.meter.blockSize, 4800);
    EXPECT_EQ (fresh.meter.shortTermLufs.load(), -70.0f);
}

TEST (FeatureTracker, SpectrumFramesNeedTwoChunksAndSilenceDoesNotCount)
{
    FeatureTracker t;
    t.prepare (48000.0);
    const auto tone = sine (48000.0, 3 * 2048 / 48000.0, 1000.0, 0.3f);
    const auto quiet = makeSignal (48000.0, 2048 / 48000.0, [] (int, float& l, float& r) { l = r = 0.0f; });

    // A spectrum frame spans 4096 samples, so one chunk fills half of it and gives no frame, yet
    // its samples already count as playing.
    t.process (tone.left.data(), tone.right.data());
    EXPECT_EQ (t.spectrumFrames, 0.0);
    EXPECT_EQ (t.playingSamples, 2048.0);

    t.process (tone.left.data() + 2048, tone.right.data() + 2048);
    EXPECT_EQ (t.spectrumFrames, 1.0);
    const float settledFlux = t.fluxTrack.back();

    t.process (quiet.left.data(), quiet.right.data());
    EXPECT_EQ (t.spectrumFrames, 1.0);
    EXPECT_EQ (t.playingSamples, 4096.0);
    EXPECT_EQ (t.loudnessTrack.size(), 1u);

    // After silence the flux reference is zero: the whole magnitude sum of the frame is flux.
    t.process (tone.left.data() + 4096, tone.right.data() + 4096);
    ASSERT_EQ (t.fluxTrack.size(), 2u);
    EXPECT_GT (t.fluxTrack[1], 0.0f);
    float magnitudeSum = 0.0f;
    // previousMagnitude already holds the frame just analysed, so its sum can be compared with the
    // rise from zero. The margin is relative because float sums depend on the order of adding.
    for (int k = 1; k < FeatureTracker::numBins; ++k)
        magnitudeSum += t.previousMagnitude[(size_t) k];
    EXPECT_NEAR (t.fluxTrack[1], magnitudeSum, magnitudeSum * 1.0e-4f);
    EXPECT_GE (t.fluxTrack[1], settledFlux);
}

TEST (FeatureTracker, PlayingThresholdIsMinus58Db)
{
    // Amplitudes of about 0.001260 and 0.001257, either side of the limit. A constant signal has
    // the same peak and RMS level, so phase plays no part.
    for (const auto& [levelDb, playing] : { std::pair { -57.99, true }, std::pair { -58.01, false } })
    {
        FeatureTracker t;
        t.prepare (48000.0);
        const float a = (float) std::pow (10.0, levelDb / 20.0);
        const auto dc = makeSignal (48000.0, 2048 / 48000.0, [a] (int, float& l, float& r) { l = r = a; });
        t.process (dc.left.data(), dc.right.data());
        EXPECT_EQ (t.playingSamples > 0.0, playing) << levelDb;
    }
}

TEST (FeatureTracker, PitchOfSteadyTones)
{
    struct Case { double hz; bool voiced; int pitchClass; };
    // Pitch classes count from C = 0, so 440 Hz is 9. The tones at 60 and 1200 Hz are loud but
    // outside the detected range; their -1 is never compared, because the loop continues before
    // argMax.
    const Case cases[] = { { 440.0, true, 9 }, { 220.0, true, 9 }, { 261.63, true, 0 }, { 60.0, false, -1 }, { 1200.0, false, -1 } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            FeatureTracker t;
            t.prepare (rate);
            feed (t, sine (rate, 2.0, c.hz, 0.4f));
            if (! c.voiced)
            {
                EXPECT_EQ (t.voicedFrames, 0) << c.hz << " at " << rate;
                EXPECT_TRUE (t.pitchTrack.empty());
                continue;
            }
            ASSERT_GT (t.pitchFrames, 0) << c.hz;
            EXPECT_EQ (t.voicedFrames, t.pitchFrames) << c.hz << " at " << rate;
            ASSERT_FALSE (t.pitchTrack.empty());
            for (float f : t.pitchTrack)
                ASSERT_NEAR (f, c.hz, c.hz * 0.003) << rate;
            EXPECT_LT (t.centsDeviationSum / t.centsDeviationCount, 3.0);
            EXPECT_EQ (argMax (t.pitchChroma), c.pitchClass);
        }
}

TEST (FeatureTracker, SpectralChromaAndBrightnessBands)
{
    // 4.5 kHz: inside the chroma range (up to 5 kHz) and the bright band (4 to 11 kHz).
    // 6 kHz: bright band only. 1 kHz: chroma and the middle band, so not bright.
    struct Case { double hz; bool chroma; bool bright; };
    for (const auto& c : { Case { 4500.0, true, true }, Case { 6000.0, false, true }, Case { 1000.0, true, false } })
    {
        FeatureTracker t;
        t.prepare (48000.0);
        feed (t, sine (48000.0, 0.5, c.hz, 0.3f));
        double total = 0.0;
        for (double p : t.powerSum)
            total += p;
        ASSERT_GT (t.spectrumFrames, 0.0);
        EXPECT_EQ (chromaTotal (t.spectralChroma) > 1.0e-6 * total, c.chroma) << c.hz;
        EXPECT_EQ (t.brightnessTrack.back() > 20.0f, c.bright) << c.hz;
        EXPECT_EQ (std::accumulate (t.brightPowerSum.begin(), t.brightPowerSum.end(), 0.0) > 0.0, c.bright);
    }
}

TEST (FeatureTracker, ChromaCountsOnlyBinsThatResolveASemitone)
{
    // Bins name a pitch class only where they lie closer than a semitone: from about 197 Hz at
    // 48 kHz, 181 Hz at 44.1 kHz and 394 Hz at 96 kHz. A tone below that leaves the chroma (as the
    // key reads it) empty; one above lands in its own class.
    struct Case { double rate; double hz; int pitchClass; };   // -1: not resolved
    // At 48 kHz the bins are 48000 / 4096 = 11.7 Hz apart and a semitone is about 0.0595 of its
    // frequency, so the two are equal near 197 Hz. The tones at 174.6 and 246.9 Hz lie either
    // side.
    const Case cases[] = {
        { 48000.0, 98.0, -1 }, { 48000.0, 174.6, -1 }, { 48000.0, 246.9, 11 }, { 48000.0, 440.0, 9 },
        { 44100.0, 146.8, -1 }, { 44100.0, 196.0, 7 },
        { 96000.0, 311.1, -1 }, { 96000.0, 440.0, 9 },
    };
    for (const auto& c : cases)
    {
        FeatureTracker t;
        t.prepare (c.rate);
        feed (t, sine (c.rate, 1.0, c.hz, 0.3f));
        // This power includes tones too low to name a pitch class, so it can serve as the
        // yardstick in both branches.
        ASSERT_GT (t.chromaBandPower, 0.0) << c.hz << " at " << c.rate;
        const double resolved = chromaTotal (t.spectralChroma);
        if (c.pitchClass < 0)
        {
            EXPECT_LT (resolved, 1.0e-3 * t.chromaBandPower) << c.hz << " at " << c.rate;
            // A small leak may remain in spectralChroma, but what the key reads must be exactly
            // zero. The cast gives the pointer back its array type of 12.
            EXPECT_EQ (chromaTotal (*reinterpret_cast<const double (*)[12]> (t.chromaForKey())), 0.0) << c.hz;
        }
        else
        {
            EXPECT_GT (resolved, 0.5 * t.chromaBandPower) << c.hz << " at " << c.rate;
            EXPECT_EQ (argMax (t.spectralChroma), c.pitchClass) << c.hz << " at " << c.rate;
            // Compares addresses, not values: here the key reads spectralChroma itself.
            EXPECT_EQ (t.chromaForKey(), t.spectralChroma);
        }
    }
}

TEST (FeatureTracker, StereoSumsAndPeaks)
{
    FeatureTracker t;
    t.prepare (48000.0);
    // A quarter-rate sine sampled 45 degrees off its crest: samples reach 0.707, the wave 1.0.
    const auto s = makeSignal (48000.0, 4096 / 48000.0, [] (int i, float& l, float& r)
    {
        l = (float) std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0);
        r = -l;
    });
    feed (t, s);
    EXPECT_NEAR (t.samplePeak, 0.7071, 1.0e-3);
    // A cubic through -0.707, 0.707, 0.707, -0.707 reaches 0.707 * 20 / 16 = 0.884 halfway.
    EXPECT_GT (t.interSamplePeak, 0.85); // the cubic between two 0.707 samples
    // With r = -l the mid signal cancels and l * r is -l * l. Half the difference, (l - r) / 2, is
    // l again, so the side energy equals the left.
    EXPECT_NEAR (t.midEnergy, 0.0, 1.0e-9);
    EXPECT_NEAR (t.crossEnergy, -t.leftEnergy, 1.0e-6 * t.leftEnergy);
    EXPECT_NEAR (t.sideEnergy, t.leftEnergy, 1.0e-6 * t.leftEnergy);
    EXPECT_EQ (t.sampleCount, 4096.0);
    EXPECT_EQ (t.levelTrack.size(), 1u); // 4096 samples make one 2400-sample block
}

TEST (FeatureTracker, ResetClearsEverySumButKeepsSizes)
{
    FeatureTracker t;
    // At 44.1 kHz the block size of 2205 checked below differs from the default 2400, which shows
    // that reset keeps the prepared size.
    t.prepare (44100.0);
    feed (t, test::noiseWithSine (44100.0, 1.0, 0.2f, 440.0, 0.3f));
    ASSERT_GT (t.spectrumFrames, 0.0);
    t.reset();
    EXPECT_EQ (t.spectrumFrames, 0.0);
    EXPECT_EQ (t.playingSamples, 0.0);
    EXPECT_EQ (t.historyFill, 0);
    EXPECT_TRUE (t.fluxTrack.empty() && t.levelTrack.empty() && t.pitchTrack.empty() && t.loudnessTrack.empty());
    // None of these terms can be negative, so a sum of 0 means each one is 0.
    EXPECT_EQ (chromaTotal (t.spectralChroma) + chromaTotal (t.pitchChroma), 0.0);
    EXPECT_EQ (t.chromaBandPower, 0.0);
    EXPECT_EQ (t.samplePeak + t.energySum + t.midEnergy + t.sideEnergy, 0.0);
    EXPECT_EQ (t.voicedFrames + t.pitchFrames, 0);
    EXPECT_EQ (t.meter.shortTermLufs.load(), -70.0f);
    EXPECT_EQ (t.powerSum.size(), 2049u);
    EXPECT_EQ (t.levelBlockSize, 2205);

    // It measures again the same way after a reset.
    feed (t, sine (44100.0, 1.0, 440.0, 0.3f));
    EXPECT_GT (t.voicedFrames, 0);
}

} // namespace
} // namespace vh
