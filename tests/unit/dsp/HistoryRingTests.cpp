/*
 * Checks the ring against a plain list built from the push count, then checks that restarting it
 * by clear or resize drops the old contents and write position, and that a ring without slots
 * tolerates use.
 */
#include "dsp/HistoryRing.h"
#include <gtest/gtest.h>
#include <vector>

// After any number of pushes, index 0 is the oldest value kept and the last index the newest,
// and the bulk copy gives the same order across the wrap.
TEST (HistoryRing, ReadsOldestToNewestAtEveryWrapPosition)
{
    constexpr int capacity = 7;
    for (int pushes = 0; pushes <= 3 * capacity; ++pushes)
    {
        SCOPED_TRACE (pushes);
        vh::HistoryRing<float> ring (capacity, -1.0f);
        for (int i = 1; i <= pushes; ++i)
            ring.push ((float) i);

        std::vector<float> expected;
        // The window can begin before the first push: after 3 pushes i runs from -3 to 3, giving
        // four fill values and then 1, 2, 3.
        for (int i = pushes - capacity + 1; i <= pushes; ++i)
            expected.push_back (i >= 1 ? (float) i : -1.0f);

        std::vector<float> copied ((size_t) capacity + 1, 99.0f);
        ring.copyOldestFirst (copied.data());
        for (int i = 0; i < capacity; ++i)
        {
            ASSERT_EQ (ring[i], expected[(size_t) i]) << i;
            ASSERT_EQ (copied[(size_t) i], expected[(size_t) i]) << i;
        }
        EXPECT_EQ (copied[(size_t) capacity], 99.0f) << "the copy stays inside its capacity";
        EXPECT_EQ (ring.newest(), expected.back());
        EXPECT_EQ (ring.writePosition(), pushes % capacity);
    }
}

TEST (HistoryRing, ResizeAndClearStartOver)
{
    vh::HistoryRing<int> ring (4);
    for (int i = 1; i <= 6; ++i)
        ring.push (i);

    ring.clear (0);
    EXPECT_EQ (ring.writePosition(), 0);
    for (int v : ring)
        EXPECT_EQ (v, 0);

    ring.resize (3, 5);
    EXPECT_EQ (ring.capacity(), 3);
    ring.push (9);
    // Three slots filled with 5 and one push of 9 read 5, 5, 9, so nothing from before the resize
    // survives.
    EXPECT_EQ (ring[0], 5);
    EXPECT_EQ (ring.newest(), 9);
}

TEST (HistoryRing, EmptyRingIgnoresPushes)
{
    vh::HistoryRing<float> never;
    never.push (1.0f);
    float untouched = 7.0f;
    never.copyOldestFirst (&untouched);
    EXPECT_EQ (untouched, 7.0f);
    EXPECT_EQ (never.capacity(), 0);

    // A negative capacity counts as 0, so this push has no slot to land in.
    vh::HistoryRing<float> negative (-3);
    negative.push (1.0f);
    EXPECT_EQ (negative.capacity(), 0);
}
