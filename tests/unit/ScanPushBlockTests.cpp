/*
 * Checks how ScanEngine::pushBlock handles one block of audio: the input peak it publishes, the
 * tempo it stores and what it copies into the capture ring. A table row sets the engine state, the
 * ring positions and the block shapes; the test body builds its buffers from two sample formulas
 * and uses the same formulas to predict the ring contents. The ring is filled with a marker value
 * before the call, so a write outside the expected span shows up as well. Positions and counts in
 * the table assume a ring of 12000 samples, which the body asserts first.
 */
#include "scan/ScanEngine.h"
#include <gtest/gtest.h>
#include <cmath>
#include <ostream>

namespace vh
{
namespace
{

constexpr float untouched = 7.0f;   // what every ring slot holds before the call

// One call of pushBlock on an engine whose ring holds 12000 samples and whose reader never runs.
struct PushCase
{
    // Printed on failure and used as the test's name suffix, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    int state;               // 0 idle, 1 listening, 2 analysing, 3 finished
    int mainChannels;
    int sidechainChannels;   // -1: no sidechain block
    int sidechainLength;     // samples of the sidechain block
    float peak;              // the main block's largest magnitude; 0 gives a block flagged clear
    int samples;
    double tempo;
    int readAt, writeAt;     // ring positions before the call
    float expectedPeakDb;
    // Samples per ring channel, not a total over the channels; below `samples` when the ring runs
    // out of room.
    int expectedWritten;
    bool expectedSidechainFlag;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PushCase.
void PrintTo (const PushCase& c, std::ostream* os) { *os << c.name; }

// Main channel c, sample k: below the peak except at sample 3 (or the last), opposite signs per
// channel so that a channel copied in place of the other shows. The sidechain likewise, smaller.
float mainSample (const PushCase& pc, int c, int k)
{
    // The other samples reach at most 7/9 of the peak: with a peak of 0.5, sample 6 is 0.389, so a
    // correct reading can come only from sample 3.
    const int peakAt = std::min (3, pc.samples - 1);
    const float v = k == peakAt ? pc.peak : pc.peak * (float) (k % 7 + 1) / 9.0f;
    return c == 0 ? v : -0.5f * v;
}

// Repeats every 5 samples where the main signal repeats every 7, so swapped or shifted channels do
// not match by chance over a block.
float sidechainSample (int c, int k) { return (c == 0 ? 0.01f : -0.02f) * (float) (k % 5 + 1); }

class ScanPushBlock : public ::testing::TestWithParam<PushCase> {};

TEST_P (ScanPushBlock, PublishesThePeakAndCopiesWhatFits)
{
    const auto& pc = GetParam();
    ScanEngine engine;
    engine.prepare (1000.0);
    ASSERT_EQ (engine.ringSize, 12000);
    const int size = engine.ringSize;
    for (auto& ch : engine.captureRing)
        std::fill (ch.begin(), ch.end(), untouched);
    engine.readPos = pc.readAt;
    engine.writePos = pc.writeAt;
    // No row pushes a tempo of 77, so finding it afterwards means that nothing was stored.
    engine.hostBpm = 77.0;
    engine.state = pc.state;

    // A zero-length push still gets a buffer of one sample; the count passed to pushBlock is what
    // says zero.
    juce::AudioBuffer<float> main (pc.mainChannels, std::max (pc.samples, 1));
    main.clear();
    if (pc.peak > 0.0f)
        for (int c = 0; c < pc.mainChannels; ++c)
            for (int k = 0; k < pc.samples; ++k)
                main.setSample (c, k, mainSample (pc, c, k));
    juce::AudioBuffer<float> side (std::max (pc.sidechainChannels, 0), pc.sidechainLength);
    for (int c = 0; c < side.getNumChannels(); ++c)
        for (int k = 0; k < pc.sidechainLength; ++k)
            side.setSample (c, k, sidechainSample (c, k));

    engine.pushBlock (main, pc.sidechainChannels >= 0 ? &side : nullptr, pc.samples, pc.tempo);

    EXPECT_NEAR (engine.inputPeakDb.load(), pc.expectedPeakDb, 1.0e-3f);
    // While listening the tempo is stored even if no audio goes in, as with a full ring or a
    // zero-length block.
    EXPECT_EQ (engine.hostBpm.load(), pc.state == 1 ? pc.tempo : 77.0);
    EXPECT_EQ (engine.writePos.load(), (pc.writeAt + pc.expectedWritten) % size);
    EXPECT_EQ (engine.readPos.load(), pc.readAt);
    EXPECT_EQ (engine.sidechainActive.load(), pc.expectedSidechainFlag);

    // All or nothing: 100 sidechain samples for a block of 512 count as none, and the sidechain
    // rings get 512 zeros.
    const bool sidechainUsed = pc.sidechainChannels > 0 && pc.sidechainLength >= pc.samples;
    for (int k = 0; k < pc.expectedWritten; ++k)
    {
        const int at = (pc.writeAt + k) % size;
        const float l = mainSample (pc, 0, k);
        const float r = pc.mainChannels > 1 ? mainSample (pc, 1, k) : l;
        const float sl = sidechainUsed ? sidechainSample (0, k) : 0.0f;
        const float sr = sidechainUsed ? sidechainSample (pc.sidechainChannels > 1 ? 1 : 0, k) : 0.0f;
        ASSERT_EQ (engine.captureRing[0][(size_t) at], l) << "sample " << k;
        ASSERT_EQ (engine.captureRing[1][(size_t) at], r) << "sample " << k;
        ASSERT_EQ (engine.captureRing[2][(size_t) at], sl) << "sample " << k;
        ASSERT_EQ (engine.captureRing[3][(size_t) at], sr) << "sample " << k;
    }
    // Nothing beyond what was written changed.
    int changed = 0;
    for (const auto& ch : engine.captureRing)
        for (float v : ch)
            changed += v != untouched ? 1 : 0;
    // No pushed value equals the marker, not even silence, so this counts every slot of the
    // expected span. With four ring channels and 199 samples that is 796; one sample too many
    // would make `changed` 800.
    int written = 0;
    for (int k = 0; k < pc.expectedWritten; ++k)
        for (const auto& ch : engine.captureRing)
            written += ch[(size_t) ((pc.writeAt + k) % size)] != untouched ? 1 : 0;
    EXPECT_EQ (changed, written);
}

const float minus6 = 20.0f * std::log10 (0.5f);

// One slot stays free, so that equal positions can mean an empty ring. With the reader at 0 and
// the writer at 11800, 12000 - 11800 - 1 = 199 samples fit; at 11999 none do. Starting at 11900, a
// block of 512 puts 100 samples at the end and 412 at the front.
INSTANTIATE_TEST_SUITE_P (
    Cases, ScanPushBlock,
    ::testing::Values (
        //        name                          state ch  sc  scLen peak    n     tempo   read   write  dB      written flag
        PushCase { "peak1e6IsFloor",                0, 2, -1,    0, 1.0e-6f, 512, 120.0,     0,     0, -120.0f,   0, false },
        PushCase { "clearBlockIsFloor",             1, 2, -1,    0, 0.0f,    512, 120.0,     0,     0, -120.0f, 512, false },
        PushCase { "fullScaleIs0dB",                0, 2, -1,    0, 1.0f,    512, 120.0,     0,     0,    0.0f,   0, false },
        PushCase { "halfIsMinus6",                  0, 2, -1,    0, 0.5f,    512, 120.0,     0,     0,  minus6,   0, false },
        PushCase { "idleOnlyThePeakMoves",          0, 2,  2,  512, 0.5f,    512, 120.0,     0,     0,  minus6,   0, false },
        PushCase { "analysingOnlyThePeakMoves",     2, 2,  2,  512, 0.5f,    512, 120.0,     0,     0,  minus6,   0, false },
        PushCase { "finishedOnlyThePeakMoves",      3, 2,  2,  512, 0.5f,    512, 120.0,     0,     0,  minus6,   0, false },
        PushCase { "noHostTempoStaysZero",          1, 2, -1,    0, 0.5f,    512,   0.0,     0,     0,  minus6, 512, false },
        PushCase { "monoMainFillsBoth",             1, 1, -1,    0, 0.5f,    512,  98.0,     0,     0,  minus6, 512, false },
        PushCase { "monoSidechainFillsBoth",        1, 2,  1,  512, 0.5f,    512,  98.0,     0,     0,  minus6, 512, true },
        PushCase { "stereoSidechain",               1, 2,  2,  512, 0.5f,    512,  98.0,   100,   100,  minus6, 512, true },
        PushCase { "acrossTheEndInOrder",           1, 2,  2,  512, 0.5f,    512,  98.0, 11900, 11900,  minus6, 512, true },
        PushCase { "stalledReaderKeepsOneFree",     1, 2, -1,    0, 0.5f,    512,  98.0,     0, 11800,  minus6, 199, false },
        PushCase { "fullRingDropsTheBlock",         1, 2,  2,  512, 0.5f,    512,  98.0,     0, 11999,  minus6,   0, false },
        PushCase { "fullRingBehindTheReader",       1, 2, -1,    0, 0.5f,    512,  98.0,  5000,  4999,  minus6,   0, false },
        PushCase { "zeroLengthStoresTheTempo",      1, 2, -1,    0, 0.5f,      0, 133.0,     0,     0, -120.0f,   0, false },
        PushCase { "mainWithoutChannels",           1, 0,  2,  512, 0.0f,    512, 133.0,     0,     0, -120.0f,   0, false },
        PushCase { "shortSidechainCountsAsNone",    1, 2,  2,  100, 0.5f,    512,  98.0,     0,     0,  minus6, 512, false }),
    [] (const ::testing::TestParamInfo<PushCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace vh
