/*
 * Checks the ring of analysis frames, first alone and then inside the running corrector. Frames
 * are appended in time order and addressed by a running index that keeps counting after old ones
 * are overwritten. When a voiced frame follows unvoiced ones, its values are spread back over
 * earlier frames down to a lower bound, and the last test recomputes that bound from the
 * resynthesis time and the period.
 */
#include "tests/unit/vocal/PitchTestRig.h"
#include <gtest/gtest.h>
#include <vector>

using namespace vh;

TEST (PitchFrameRing, PositionsRiseAndOldFramesAreOverwritten)
{
    PitchFrameRing ring;
    ring.prepare();
    EXPECT_EQ (ring.append (100, 200.0f, 2.0f, true), 100);
    // append returns the position it stored: 90 lies before 100 and becomes 101, and the next 101
    // is taken, so it becomes 102.
    EXPECT_EQ (ring.append (90, 200.0f, 1.0f, false), 101);   // never at or before the previous frame
    EXPECT_EQ (ring.append (101, 200.0f, 1.0f, false), 102);
    // The output period is the period divided by the ratio: 200 / 2 = 100.
    EXPECT_FLOAT_EQ (ring[0].outputPeriod, 100.0f);
    EXPECT_EQ (ring.oldestIndex(), 0);

    for (int i = 0; i < PitchFrameRing::slots; ++i)
        ring.append (1000 + i, 100.0f + (float) i, 1.0f, false);
    // size counts the frames appended since the start, not those still held. With slots + 3
    // appended, indices 0 to 2 are gone and index 3 is the loop's first frame.
    EXPECT_EQ (ring.size(), PitchFrameRing::slots + 3);
    EXPECT_EQ (ring.oldestIndex(), 3);
    EXPECT_EQ (ring[3].position, 1000);
    EXPECT_EQ (ring[ring.size() - 1].position, 1000 + PitchFrameRing::slots - 1);
    ring.reset();
    EXPECT_EQ (ring.size(), 0);
}

TEST (PitchFrameRing, AnOnsetRewritesTheFramesBackToItsLowerBound)
{
    // The count includes the newest frame. A bound of 95 * 64 - 10 = 6070 takes in frames 95 to 99
    // but not 94, at 6016; a frame exactly on the bound is rewritten too.
    struct Case { int64_t lower; int rewritten; };
    // Frames every 64 samples from 0; the newest (voiced) at 99 * 64. The rewrite reaches at most
    // 64 frames back, however low the bound.
    for (auto c : { Case { 99 * 64, 1 }, Case { 95 * 64 - 10, 5 }, Case { 95 * 64, 5 }, Case { -1000, 64 } })
    {
        PitchFrameRing ring;
        ring.prepare();
        for (int i = 0; i < 99; ++i)
            ring.append (i * 64, 150.0f, 1.0f, false);
        ring.append (99 * 64, 218.0f, 1.25f, true);
        ring.spreadOnsetBack (c.lower);
        int rewritten = 0;
        for (int64_t i = 0; i < ring.size(); ++i)
        {
            const auto& f = ring[i];
            // The first 99 frames went in unvoiced, so the voiced flag shows which ones were
            // rewritten. Reading from index 0 needs a ring that still holds all 100.
            if (f.voiced)
            {
                ++rewritten;
                EXPECT_FLOAT_EQ (f.period, 218.0f);
                EXPECT_FLOAT_EQ (f.ratio, 1.25f);
                EXPECT_FLOAT_EQ (f.outputPeriod, 218.0f / 1.25f);
                EXPECT_GE (f.position, c.lower);
            }
            else
                EXPECT_FLOAT_EQ (f.period, 150.0f);
        }
        EXPECT_EQ (rewritten, c.rewritten) << c.lower;
    }
}

TEST (PitchCorrect, AppendsOneFramePerDetectionFrameAndSpreadsTheOnsetBack)
{
    test::PitchRig rig;
    rig.set ("scale", 0.0f);
    rig.set ("retune", 0.0f);
    rig.set ("transpose", 2.0f);
    rig.tune->prepare (48000.0, 512, 2);
    auto& tune = *rig.tune;
    const int step = tune.sizes().frameStep;

    // 0.1 s of silence, then a 220 Hz tone; one block per detection frame, so that each block
    // appends exactly one frame and the onset can be caught as it happens.
    juce::AudioBuffer<float> block (2, step);
    double phase = 0.0;
    int64_t onset = -1, lower = 0;
    std::vector<PitchAnalysisFrame> before;
    for (int b = 0; b < 19200 / step; ++b)
    {
        if (b < 4800 / step)
            block.clear();
        else
            test::fillSine (block, 48000.0, 220.0, 0.5f, &phase);
        // Read before the block runs, because processing moves it on and the onset's bound depends
        // on the earlier value.
        const double synthesisTime = tune.resynth.synthesisTime;
        before.clear();
        // The copy starts at the oldest frame, so its positions match the frame indices only while
        // the oldest index is 0.
        for (int64_t i = tune.frames.oldestIndex(); i < tune.frames.size(); ++i)
            before.push_back (tune.frames[i]);
        rig.run (block, step);
        ASSERT_EQ (tune.frames.size(), b + 1);
        const auto& newest = tune.frames[b];
        if (b > 0)
        {
            ASSERT_GT (newest.position, tune.frames[b - 1].position);
        }
        if (onset < 0 && newest.voiced)
        {
            onset = b;
            // The reach is 1.5 periods but at most 8 ms, or 384 samples: for 220 Hz, 1.5 x 218.18
            // gives 327. The synthesis time limits it further, so frames already used for output
            // are not changed.
            const auto reach = (int64_t) std::min (1.5 * newest.period, 0.008 * 48000.0);
            lower = std::max ((int64_t) std::ceil (synthesisTime), newest.position - reach);
            for (int64_t i = 0; i < b; ++i)
            {
                const auto& f = tune.frames[i];
                if (f.position >= lower)
                {
                    EXPECT_TRUE (f.voiced) << i;
                    EXPECT_EQ (f.period, newest.period) << i;
                    EXPECT_EQ (f.ratio, newest.ratio) << i;
                }
                else
                {
                    EXPECT_FALSE (f.voiced) << i;
                    EXPECT_EQ (f.period, before[(size_t) i].period) << i;
                }
            }
            if (! tune.resynth.tracking)
            {
                // The search for marks must start no later than the rewritten stretch, or it would
                // skip the beginning of the tone.
                EXPECT_LE (tune.resynth.searchPosition, (double) lower);
            }
        }
    }
    ASSERT_GT (onset, 0);

    const auto& newest = tune.frames[tune.frames.size() - 1];
    EXPECT_TRUE (newest.voiced);
    EXPECT_NEAR (newest.period, 218.2f, 0.1f);
    // Correction and transposition add up in semitones. With a correction of 0 the ratio is
    // 2^(2/12) = 1.1225, and the output period about 194.4 samples.
    EXPECT_FLOAT_EQ (newest.ratio, std::pow (2.0f, (tune.tracker.correction + 2.0f) / 12.0f));
    EXPECT_FLOAT_EQ (newest.outputPeriod, newest.period / newest.ratio);
    EXPECT_FLOAT_EQ (tune.frames[0].period, (float) tune.sizes().hop);   // unvoiced before any period
}
