/*
 * Plants known values in a saturator's running state, buffers and meters, then checks what reset,
 * prepare and process do to them. Each test but the sub-block one works through a SaturatorRig,
 * whose constructor binds the parameters and prepares the module, so a test can start at once.
 * Fields are read and written directly, because much of this state would not show clearly in the
 * output. Allocations are counted around reset and process.
 */
#include "tests/common/AllocationCounter.h"
#include "tests/unit/synth/SaturatorRig.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using vh::test::SaturatorRig;

// reset clears what runs (followers, curve and section states, rings, the loudness meters, the
// fades, the wow generator back to its seed) and keeps what was configured (ramps, designs,
// the reference's serial and curves); it allocates nothing, since the core may call it on the
// audio thread.
TEST (SaturatorReset, ClearsRunningStateKeepsConfiguration)
{
    SaturatorRig rig (4);
    auto* sat = rig.sat;
    auto& band = sat->bandState[2];
    // A field that reset must clear gets a value other than its cleared one, so a line missing
    // from reset fails the test instead of passing by luck.
    band.envelope = 0.5;
    band.peakEnvelope = 0.7f;
    band.dynamicsDb = 3.0f;
    band.adaa[1].x1 = 0.3;
    band.wetPrev[0] = 0.2;
    band.toneFilter.ic1eq[1] = 0.4f;
    band.driveDb.current = 11.0f;
    sat->crossovers[1].highPass2.ic2eq[0] = 0.1f;
    sat->bandAllpass[2].ic1eq[0] = 0.1f;
    sat->dryRing.channel (1)[5] = 0.9f;
    sat->wowRing.writePos = 7;
    sat->padRing.channel (0)[3] = 0.2f;
    sat->droopState[1][1] = 0.3f;
    sat->rngState = 42;
    sat->wowPhase[1] = 1.0;
    sat->wowNoiseCountdown = 12;
    sat->fadeGain = 0.25f;
    sat->fading = true;
    sat->holdSamples = 30;
    sat->deltaMix = 1.0f;
    sat->loudnessMatchDb = 2.0f;
    sat->autoGainMeter.totalSamples = 100;
    sat->autoGainMeter.position = 50;
    sat->autoGainMeter.generation = 9;
    sat->autoGainMeter.loudness1s[0] = -12.0f;
    // 10 ms of real audio goes through the loudness meter, so its history and reading are cleared
    // from use and not only from their initial state. The vector is built before the counter
    // exists, since its allocation would be counted.
    std::vector<float> loud (480, 0.5f);
    sat->inputLoudness.process (loud.data(), loud.data(), 2, 480);

    {
        vh::test::CountAllocations counter;
        sat->reset();
        EXPECT_EQ (counter.count(), 0);
    }

    // The envelope rests at a small positive value, unlike peakEnvelope, which goes to 0. The
    // comparison is exact, so reset must produce this very double.
    EXPECT_EQ (band.envelope, 0.0158);
    EXPECT_EQ (band.peakEnvelope, 0.0f);
    EXPECT_EQ (band.dynamicsDb, 0.0f);
    EXPECT_EQ (band.adaa[1].x1, 0.0);
    EXPECT_EQ (band.wetPrev[0], 0.0);
    EXPECT_EQ (band.toneFilter.ic1eq[1], 0.0f);
    EXPECT_EQ (band.driveDb.current, 11.0f);   // ramps keep their values
    EXPECT_EQ (sat->crossovers[1].highPass2.ic2eq[0], 0.0f);
    EXPECT_EQ (sat->bandAllpass[2].ic1eq[0], 0.0f);
    EXPECT_EQ (sat->dryRing.channel (1)[5], 0.0f);
    EXPECT_EQ (sat->wowRing.writePos, 0);
    EXPECT_EQ (sat->padRing.channel (0)[3], 0.0f);
    EXPECT_EQ (sat->droopState[1][1], 0.0f);
    // A fixed seed makes the generator's sequence after a reset repeatable.
    EXPECT_EQ (sat->rngState, 19277u);
    EXPECT_EQ (sat->wowPhase[1], 0.0);
    EXPECT_EQ (sat->wowNoiseCountdown, 0);
    EXPECT_EQ (sat->fadeGain, 1.0f);
    EXPECT_FALSE (sat->fading);
    EXPECT_EQ (sat->holdSamples, 0);
    EXPECT_EQ (sat->deltaMix, 0.0f);
    EXPECT_EQ (sat->loudnessMatchDb, 0.0f);
    EXPECT_EQ (sat->autoGainMeter.totalSamples, 0);
    EXPECT_EQ (sat->autoGainMeter.position, 0);
    // Position and total go back to 0, but the serial stays 9 and the curve entry stays -12:
    // playback starts over against the same reference.
    EXPECT_EQ (sat->autoGainMeter.generation, 9u);
    EXPECT_EQ (sat->autoGainMeter.loudness1s[0], -12.0f);
    EXPECT_EQ (sat->inputLoudness.historyCount, 0);
    EXPECT_EQ (sat->inputLoudness.momentaryLufs.load(), -70.0f);
}

// prepare sizes the rings, the reference's staging buffer and its curves for the announced block.
TEST (SaturatorPrepare, RingsAndBuffers)
{
    SaturatorRig rig (4, 48000.0, 512);
    auto* sat = rig.sat;
    EXPECT_EQ (sat->padRing.size, 32);
    // The ring sizes are powers of two above the sum noted beside them: 84 + 512 + 11 = 607 gives
    // 1024.
    EXPECT_EQ (sat->dryRing.size, 1024);       // above 84 + 512 + 11
    EXPECT_EQ (sat->osAlignRing.size, 1024);   // above 2 + 512 + 11
    EXPECT_EQ (sat->wowRing.size, 1024);       // above 512 + 34 + 19
    // Both channels share one storage, 2 * 1024 floats.
    EXPECT_EQ (sat->dryRing.storage.size(), 2048u);
    EXPECT_EQ (sat->autoGainMeter.audio.getNumChannels(), 2);
    EXPECT_EQ (sat->autoGainMeter.audio.getNumSamples(), 512);
    EXPECT_EQ (sat->autoGainMeter.loudness1s.size(), 18u);
    EXPECT_EQ (sat->autoGainMeter.loudness3s.size(), 18u);
    EXPECT_EQ (sat->autoGainMeter.loudness3s[17], -70.0f);
    EXPECT_EQ (sat->dryBuffer.getNumSamples(), 512);
    // One sub-block at 16 times its length must fit, 16 * 32 = 512 samples. This is a lower bound,
    // so larger buffers pass too.
    for (const auto& b : sat->bandBuffers)
        EXPECT_GE (b.getNumSamples(), 16 * vh::Saturator::subBlockSize);
    for (const auto& curve : sat->gainCurves)
        EXPECT_GE (curve.size(), (size_t) (16 * vh::Saturator::subBlockSize));

    // The same instance is prepared again for a smaller block, so sizes must follow downwards as
    // well. The staging buffer stops at 16 samples although the block is 4, and 84 + 4 + 11 = 99
    // gives a ring of 128.
    rig.blockSize = 4;
    rig.prepare (48000.0);
    EXPECT_EQ (sat->autoGainMeter.audio.getNumSamples(), 16);
    EXPECT_EQ (sat->autoGainMeter.loudness1s.size(), 2u);
    EXPECT_EQ (sat->dryRing.size, 128);   // above 84 + 4 + 11
}

// process cuts every block into sub-blocks of 32 samples and a shorter rest.
TEST (SaturatorProcess, SubBlocksOf32)
{
    struct Case
    {
        int n;
        std::vector<int> lengths;
    };
    // 100 is 3 * 32 + 4. Exact multiples must not end in an empty sub-block, and a length of 0
    // must not call the function at all.
    const Case cases[] = { { 100, { 32, 32, 32, 4 } }, { 32, { 32 } }, { 1, { 1 } }, { 64, { 32, 32 } }, { 0, {} } };
    for (const auto& c : cases)
    {
        std::vector<int> lengths, offsets;
        vh::Saturator::forEachSubBlock (c.n, [&] (int offset, int length) {
            offsets.push_back (offset);
            lengths.push_back (length);
        });
        EXPECT_EQ (lengths, c.lengths) << c.n;
        for (size_t i = 0; i < offsets.size(); ++i)
            EXPECT_EQ (offsets[i], 32 * (int) i);
    }
}

// Odd host blocks, a mono host and a reset in between: process allocates nothing and gives finite
// samples on both channels.
TEST (SaturatorProcess, OddBlocksAllocateNothing)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        SaturatorRig rig (4, 44100.0, 512, channels);
        // set only stores the raw values, so prepare runs again afterwards to start from them.
        rig.set ("bands", 3).set ("b2_drive", 20);
        rig.prepare (44100.0);
        const int n = 3000;
        juce::AudioBuffer<float> audio (channels, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, c == 0 ? (float) std::sin (0.05 * i) : (float) ((i * 7919) % 113) / 113.0f - 0.5f);
        // One round of these lengths is 903 samples. Three rounds and 291 more samples make 3000,
        // so the last block is cut from 512 to 190.
        const int blocks[] = { 1, 100, 512, 7, 33, 250 };
        // The empty buffer is made ahead of the counter for the same reason as the audio: only the
        // loop and the last call should be counted.
        juce::AudioBuffer<float> empty (channels, 0);
        vh::test::CountAllocations counter;
        for (int start = 0, b = 0; start < n; ++b)
        {
            const int len = std::min (blocks[b % 6], n - start);
            // The view refers to the samples in audio, so process writes its result there and the
            // check at the end sees it.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, len);
            rig.sat->process (view, vh::ProcessContext {});
            // The reset falls after the first full round, at sample 903, with signal still in the
            // rings and filters.
            if (b == 5)
                rig.sat->reset();
            start += len;
        }
        rig.sat->process (empty, vh::ProcessContext {});
        EXPECT_EQ (counter.count(), 0);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << c << " " << i;
    }
}
