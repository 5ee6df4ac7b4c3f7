/*
 * Pins the delay line, its bank and the smoothed random generator to exact numbers, so that a
 * change in rounding, interpolation or draw order fails a test. The line is sized by prepare,
 * filled by write and read by distance back from the latest write; the bank repeats that per line.
 * The generator tests set its public fields directly so that step can be followed by hand.
 */
#include "dsp/DelayLine.h"
#include <gtest/gtest.h>

TEST (DelayLine, SizesToAPowerOfTwo)
{
    struct Case { int capacity; int size; };
    // Capacities round up to a power of two with a floor of 8: 9 gives 16, 8 stays 8, and 0 or -5
    // still gives a ring. Only that rounding lets size - 1 work as a bit mask for wrapping.
    const Case cases[] = { { 0, 8 }, { 3, 8 }, { 8, 8 }, { 9, 16 }, { 194904, 262144 }, { 262144, 262144 }, { -5, 8 } };
    for (const auto& c : cases)
    {
        vh::DelayLine line;
        line.prepare (c.capacity);
        EXPECT_EQ (line.size, c.size) << c.capacity;
        EXPECT_EQ (line.mask, c.size - 1);
        EXPECT_EQ ((int) line.buffer.size(), c.size);
        EXPECT_EQ (line.writeIndex, 0);
    }
    vh::DelayLine line;
    line.prepare (1000);
    line.write (1.0f);
    const float* storage = line.buffer.data();
    line.prepare (500);   // smaller: no new allocation, contents cleared
    EXPECT_EQ (line.buffer.data(), storage);
    EXPECT_EQ (line.size, 512);
    EXPECT_EQ (line.buffer[1], 0.0f);
}

TEST (DelayLine, ReadsExactAtIntegerDelaysAndHermiteBetween)
{
    vh::DelayLine line;
    line.prepare (16);
    // Twenty writes into 16 slots leave the squares of 5 to 20, so delay d should read (20 - d)
    // squared; delay 5 gives 15 * 15 = 225.
    for (int i = 1; i <= 20; ++i)   // wraps the ring
        line.write ((float) (i * i));

    // The last write was 400; delay d returns the sample written d writes earlier.
    EXPECT_EQ (line.read (0.0f), 400.0f);
    EXPECT_EQ (line.read (1.0f), 361.0f);
    EXPECT_EQ (line.read (5.0f), 225.0f);
    // The nearest float above 5 must still read exactly as delay 5, with no trace of
    // interpolation.
    EXPECT_EQ (line.read (5.0000005f), 225.0f);
    // A cubic through four samples of a quadratic reproduces it: between 19^2 and 18^2 at 1.5 is 18.5^2.
    EXPECT_NEAR (line.read (1.5f), 18.5f * 18.5f, 1e-3f);
    EXPECT_NEAR (line.read (3.25f), 16.75f * 16.75f, 1e-3f);

    line.clear();
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.read (3.0f), 0.0f);
}

TEST (DelayLine, BankHoldsSixteenIndependentLines)
{
    vh::DelayLineBank bank;
    static_assert (vh::DelayLineBank::numLines == 16);
    for (int i = 0; i < 16; ++i)
        bank[i].prepare (64 * (i + 1));
    bank[3].write (0.5f);
    EXPECT_EQ (bank[3].read (0.0f), 0.5f);
    EXPECT_EQ (bank[4].read (0.0f), 0.0f);
    EXPECT_EQ (bank[15].size, 1024);
}

TEST (SmoothRandom, FixedSeedsGiveFixedValues)
{
    struct Case { uint32_t seed; float prev, next, phase; uint32_t state; };
    const Case cases[] = { { 1911, -0.7719107866287231f, 0.809298038482666f, 0.6436919569969177f, 2764636046u },
                           { 1924, -0.7587747573852539f, -0.6557043790817261f, 0.08492600917816162f, 364754525u },
                           { 2457, -0.692686915397644f, -0.6818469762802124f, 0.9271392822265625f, 3982033042u },
                           { 22295, -0.3226015567779541f, 0.7923307418823242f, 0.28227078914642334f, 1212343854u } };
    for (const auto& c : cases)
    {
        vh::SmoothRandom r;
        r.seed (c.seed);
        EXPECT_EQ (r.prev, c.prev) << c.seed;
        EXPECT_EQ (r.next, c.next) << c.seed;
        EXPECT_EQ (r.phase, c.phase) << c.seed;
        EXPECT_EQ (r.state, c.state) << c.seed;
    }
    vh::SmoothRandom fresh;
    // Xorshift maps zero to zero, so an unseeded generator needs a nonzero starting state.
    EXPECT_EQ (fresh.state, 0x9e3779b9u);
    EXPECT_EQ (fresh.sampleRate, 48000.0);
}

TEST (SmoothRandom, StepGlidesBetweenTargets)
{
    vh::SmoothRandom r;
    r.seed (1911);
    r.increment = 0.0f;
    r.phase = 0.0f;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (r.step(), r.prev);   // increment 0: the value stays at prev

    // increment 1: a new target every sample, and the value sits on the previous target.
    r.increment = 1.0f;
    const float expected[] = { 0.7193946838378906f, -0.03159058094024658f, 0.5032930374145508f };
    float before = r.next;
    for (float want : expected)
    {
        const float v = r.step();
        EXPECT_EQ (r.next, want);
        EXPECT_EQ (r.prev, before);
        EXPECT_NEAR (v, before, 1e-6f);
        before = r.next;
    }
    EXPECT_EQ (r.state, 3228297336u);

    // Half way the raised cosine is the midpoint.
    vh::SmoothRandom h;
    h.prev = -1.0f;
    h.next = 0.5f;
    h.phase = 0.25f;
    h.increment = 0.25f;
    // The phase moves before the value is taken: 0.25 + 0.25 is 0.5, giving (-1 + 0.5) / 2 =
    // -0.25. Taking the value first would give about -0.78.
    EXPECT_NEAR (h.step(), -0.25f, 1e-6f);

    vh::RandomLfo lfo;   // the same type under the other name
    lfo.seed (1911);
    EXPECT_EQ (lfo.state, 2764636046u);
}

TEST (SmoothRandom, NoiseHelpers)
{
    EXPECT_EQ (vh::xorshift32 (1), 270369u);
    EXPECT_EQ (vh::randomBipolar (0), -1.0f);
    // Dividing by 2^24 keeps the result exact in a float, and the largest input lands just below
    // 1.
    EXPECT_EQ (vh::randomBipolar (0xffffffffu), 1.0f - 2.0f / 16777216.0f);
    EXPECT_EQ (vh::randomUnipolar (0x80000000u), 0.5f);
}
