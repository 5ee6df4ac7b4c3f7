/*
 * Checks the spectrum analyser in its two steps: drain moves queued samples from a FIFO into a
 * ring of the newest ones, and analyse turns that ring into smoothed decibel levels per bin. The
 * drain tests queue numbered samples, so that order and loss show in the values themselves. The
 * level tests check the rise, the fall and the -140 dB floor, with pending telling analyse whether
 * anything new has arrived.
 */
#include "core/SampleFifo.h"
#include "modules/dynamics_eq/SpectrumAnalyser.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using vh::SampleFifo;
using vh::SpectrumAnalyser;

namespace
{
// Queues `count` samples numbered from `first` (value = index) after `skip` samples were queued and
// taken, so the queued run starts `skip` slots into the FIFO's array.
void queueNumbered (SampleFifo& fifo, int skip, int first, int count)
{
    // At least one element, so that data() points at real storage when skip is 0; the push and
    // read then move nothing.
    std::vector<float> scratch ((size_t) std::max (skip, 1));
    std::vector<float> ignored (scratch.size());
    fifo.push (scratch.data(), skip);
    fifo.read (ignored.data(), skip);
    std::vector<float> values ((size_t) count);
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = (float) (first + i);
    fifo.push (values.data(), count);
}

float newest (const SpectrumAnalyser& a, int back)   // back = 0: the newest sample
{
    // writePos is the slot written next, so the newest sample lies one before it. Adding twice the
    // size keeps the dividend positive: with writePos 0 and back 8191 it is 8192, which gives slot
    // 0.
    return a.history[(size_t) ((a.writePos - 1 - back + 2 * SpectrumAnalyser::fftSize) % SpectrumAnalyser::fftSize)];
}
} // namespace

struct DrainCase
{
    const char* what;
    int capacity, skip, count;   // FIFO size, slots used before, samples queued
    int kept;                    // samples the history holds in order afterwards
};

class SpectrumAnalyserDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P (SpectrumAnalyserDrain, TakesEverythingQueuedOldestFirst)
{
    const auto c = GetParam();
    SampleFifo fifo;
    fifo.resize (c.capacity);
    queueNumbered (fifo, c.skip, 1, c.count);
    // Confirms that the FIFO took the whole run, so a shortfall below can only come from drain.
    ASSERT_EQ (fifo.getNumReady(), c.count);

    SpectrumAnalyser a;
    EXPECT_EQ (a.drain (fifo), c.count);
    EXPECT_EQ (fifo.getNumReady(), 0) << "one call empties the stream";
    // pending counts the samples taken, including those already overwritten: 10000 in the last
    // case, where writePos has wrapped to 10000 - 8192 = 1808.
    EXPECT_EQ (a.pending, c.count);
    EXPECT_EQ (a.writePos, c.count % SpectrumAnalyser::fftSize);
    // Numbering starts at 1, so the newest value equals count. In the last case back reaches 8191
    // and the oldest sample kept is 10000 - 8191 = 1809.
    for (int back = 0; back < c.kept; ++back)
        ASSERT_EQ (newest (a, back), (float) (c.count - back)) << c.what << ", " << back << " before the newest";
    EXPECT_EQ (a.drain (fifo), 0);
    EXPECT_EQ (a.pending, c.count) << "an empty stream adds nothing";
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumAnalyserDrain, ::testing::Values (
    DrainCase { "3000 samples: chunks of 1024, 1024 and 952", 32768, 0, 3000, 3000 },
    DrainCase { "a run that wraps round the end of the array", 4096, 3000, 2000, 2000 },
    DrainCase { "exactly one chunk", 32768, 100, 1024, 1024 },
    DrainCase { "more than the history: only the newest 8192 stay", 32768, 0, 10000, 8192 }));

TEST (SpectrumAnalyser, SineCentredOnABinReadsAboutZeroDecibels)
{
    constexpr int bin = 256;
    SampleFifo fifo;
    fifo.resize (32768);
    SpectrumAnalyser a;
    std::vector<float> block (1024);
    long long n = 0;
    float firstLevel = 0.0f;
    for (int pass = 0; pass < 40; ++pass)
    {
        // Eight blocks of 1024 replace the whole history in each pass. n runs on across blocks and
        // passes, so the sine never jumps in phase, and its period of 8192 / 256 = 32 samples fits
        // the history exactly.
        for (int repeat = 0; repeat < 8; ++repeat)
        {
            for (auto& s : block)
                s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * bin * (double) (n++) / SpectrumAnalyser::fftSize);
            fifo.push (block.data(), (int) block.size());
        }
        a.drain (fifo);
        a.analyse();
        if (pass == 0)
            firstLevel = a.levelsDb[bin];
    }
    // From the -140 dB floor towards 0 dB, the first analysis reaches -140 + 77 = -63 dB. Each
    // later pass leaves 45 % of the gap, which is negligible after 40.
    EXPECT_NEAR (firstLevel, -140.0f + 140.0f * 0.55f, 0.1f) << "rises 55 % of the way per analysis";
    EXPECT_NEAR (a.levelsDb[bin], 0.0f, 0.05f);
    EXPECT_LT (a.levelsDb[bin + 8], -60.0f) << "the window keeps the tone to its bins";
    EXPECT_EQ (a.pending, 0);
}

TEST (SpectrumAnalyser, WithoutInputLevelsFallByOnePointTwoDecibelsToTheFloor)
{
    SpectrumAnalyser a;
    std::fill (a.levelsDb.begin(), a.levelsDb.end(), 0.0f);
    // Nothing was drained, so each call takes the fixed fall: 116 * 1.2 = 139.2 dB. The next one
    // would reach -140.4 and is held at the floor.
    for (int call = 0; call < 116; ++call)
        a.analyse();
    EXPECT_NEAR (a.levelsDb[100], -139.2f, 1e-3f);
    a.analyse();
    EXPECT_EQ (a.levelsDb[100], -140.0f) << "117 calls reach the floor";
    for (int call = 0; call < 20; ++call)
        a.analyse();
    EXPECT_EQ (a.levelsDb[4096], -140.0f) << "and it stays there";
}

TEST (SpectrumAnalyser, SilenceFallsSixteenPercentOfTheWayAndNonFiniteSamplesReadAsSilence)
{
    SpectrumAnalyser a;
    std::fill (a.levelsDb.begin(), a.levelsDb.end(), 0.0f);
    SampleFifo fifo;
    fifo.resize (32768);
    std::vector<float> zeros (512, 0.0f);
    fifo.push (zeros.data(), 512);
    a.drain (fifo);
    a.analyse();
    // This is -22.4 dB, not the -1.2 dB of a call without input: queued zeros count as new
    // samples, and the level moves towards their measured -140 dB.
    EXPECT_NEAR (a.levelsDb[300], -140.0f * 0.16f, 1e-3f);

    // A transform sums over all its samples, so a single NaN let through would spread to every
    // bin; hence the check on each level.
    std::vector<float> bad (512, std::numeric_limits<float>::quiet_NaN());
    bad[7] = std::numeric_limits<float>::infinity();
    fifo.push (bad.data(), 512);
    a.drain (fifo);
    a.analyse();
    for (float level : a.levelsDb)
        ASSERT_TRUE (std::isfinite (level));
}

TEST (SpectrumAnalyser, WindowIsSymmetricHannZeroAtBothEnds)
{
    SpectrumAnalyser a;
    EXPECT_EQ (a.window.front(), 0.0f);
    EXPECT_NEAR (a.window.back(), 0.0f, 1e-6f);
    // With 8192 points the centre falls between these two, so they are equal and a hair below 1.
    EXPECT_NEAR (a.window[4095], a.window[4096], 1e-6f);
    EXPECT_NEAR (a.window[4095], 1.0f, 1e-6f);
}
