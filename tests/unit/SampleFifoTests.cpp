/*
 * Checks the sample ring at its limits: no storage, overflow, and wrapping past the end. Pushes
 * drop what does not fit, and reads return how many samples they delivered, which may be fewer
 * than asked for.
 */
#include "core/SampleFifo.h"
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

TEST (SampleFifo, NeverResizedAcceptsNothing)
{
    vh::SampleFifo fifo;
    std::vector<float> in (100, 1.0f), out (100, 0.0f);
    fifo.push (in.data(), (int) in.size());
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.read (out.data(), 100), 0);
}

TEST (SampleFifo, FullRingKeepsOneSlotFreeAndDropsTheRest)
{
    vh::SampleFifo fifo;
    fifo.resize (32768);
    std::vector<float> in (40000);
    // Each sample holds its own index, so a lost or overwritten one shows by value.
    std::iota (in.begin(), in.end(), 0.0f);
    fifo.push (in.data(), (int) in.size());
    EXPECT_EQ (fifo.getNumReady(), 32767);

    std::vector<float> out (40000, -1.0f);
    ASSERT_EQ (fifo.read (out.data(), 40000), 32767);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[32766], 32766.0f);   // the overflow was dropped, not wrapped over old data
}

TEST (SampleFifo, ReadAcrossTheEndReturnsSamplesInOrder)
{
    vh::SampleFifo fifo;
    fifo.resize (16);
    std::vector<float> scratch (16);
    std::vector<float> first (12, 0.0f);
    fifo.push (first.data(), 12);
    // Empties the ring without resetting its indices, leaving 15 usable slots, enough for the 10
    // samples below.
    fifo.read (scratch.data(), 12);   // indices now at 12

    std::vector<float> in { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    fifo.push (in.data(), 10);       // wraps: 4 at the tail, 6 at the head
    std::vector<float> out (10, 0.0f);
    ASSERT_EQ (fifo.read (out.data(), 10), 10);
    EXPECT_EQ (out, in);
    EXPECT_EQ (fifo.getNumReady(), 0);
}
