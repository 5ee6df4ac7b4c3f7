/*
 * Checks that two-channel lane arithmetic gives, in its left and right halves, the same bits as
 * the scalar code run once per channel. The tests climb from single primitives through the random
 * generator and filter pair to paired delay-line reads and whole delay styles. Where state is
 * involved, a scalar twin and a paired twin start alike and take the same inputs in lockstep, so a
 * difference shows at the sample where it arises.
 */
#include "dsp/DelayEngineLanes.h"
#include "dsp/DelayStyles.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vh
{
namespace
{

using delaylanes::Pair;

// With == a 0.0f would match a -0.0f and a NaN would not match itself. The integer pattern keeps
// the zeros apart: 0x00000000 against 0x80000000.
uint32_t bitsOf (float x)
{
    uint32_t b;
    // Copying the bytes is defined behaviour, where reading the float through a uint32_t pointer
    // would break the aliasing rules.
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

// Lane results must equal the scalar expression bit for bit: signed zeros and NaNs included.
void expectSameBits (float scalar, float lane, const char* what, float input)
{
    // Two NaNs match whatever their sign and payload; a NaN on one side only still fails.
    const bool bothNaN = std::isnan (scalar) && std::isnan (lane);
    EXPECT_TRUE (bothNaN || bitsOf (scalar) == bitsOf (lane)) << what << " at " << input << ": scalar " << scalar << ", lane " << lane;
}

TEST (DelayEngineLanes, PrimitivesRoundAsTheScalarExpressions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.25f, 0.2500001f, -0.25f, 0.75f, 1e-7f, 3.3f,
                             -7.9f, 4.97f, 5.2f, -5.2f, 123.456f, -0.999999f, 1e6f, nan };
    for (float a : values)
        for (float b : { 0.0f, -0.0f, 0.5f, -2.0f, 1.0f, nan })
        {
            // The operands are swapped between the lanes because order matters: std::min (a, b)
            // returns its first argument on a tie, so min (0.0f, -0.0f) is 0.0f while min (-0.0f,
            // 0.0f) is -0.0f.
            const Pair pa = Pair::of (a, b), pb = Pair::of (b, a);
            expectSameBits (std::min (a, b), delaylanes::min (pa, pb).left(), "min", a);
            expectSameBits (std::max (a, b), delaylanes::max (pa, pb).left(), "max", a);
            expectSameBits (std::min (b, a), delaylanes::min (pa, pb).right(), "min right", a);
        }
    for (float v : values)
    {
        // The right lane holds -v, so the right-hand checks below pass -v to the scalar function,
        // and lanes that were swapped would disagree.
        const Pair p = Pair::of (v, -v);
        expectSameBits (std::clamp (v, -0.5f, 0.5f), delaylanes::clamp (p, Pair::all (-0.5f), Pair::all (0.5f)).left(), "clamp", v);
        expectSameBits (std::clamp (-v, 0.0f, 1.0f), delaylanes::clamp (p, Pair::all (0.0f), Pair::all (1.0f)).right(), "clamp right", v);
        expectSameBits (std::abs (v), delaylanes::abs (p).left(), "abs", v);
        expectSameBits (std::copysign (2.0f, -v), delaylanes::copysign (Pair::all (2.0f), p).right(), "copysign", v);
        expectSameBits (delaymath::rationalClip (v), delaylanes::rationalClip (p).left(), "rationalClip", v);
        if (std::isfinite (v))   // the LFO phase it serves is always finite; NaN has no whole turn
        {
            expectSameBits (delaymath::sinTurns (v), delaylanes::sinTurns (p).left(), "sinTurns", v);
            expectSameBits (delaymath::sinTurns (-v), delaylanes::sinTurns (p).right(), "sinTurns right", v);
        }
        expectSameBits (delaymath::smoothstep (v), delaylanes::smoothstep (p).left(), "smoothstep", v);
    }
}

TEST (DelayEngineLanes, GeneratorAndFilterLanesFollowTheirScalarTwins)
{
    // The seeds differ so that swapped lanes show, and neither is zero, a value xorshift can never
    // leave.
    uint32_t l = 4660u, r = 4667u;
    auto bits = delaylanes::Bits::of (l, r);
    for (int i = 0; i < 1000; ++i)
    {
        l = xorshift32 (l);
        r = xorshift32 (r);
        bits = delaylanes::xorshift (bits);
        ASSERT_EQ (bits.left(), l);
        ASSERT_EQ (bits.right(), r);
        ASSERT_EQ (bitsOf (delaylanes::bipolar (bits).right()), bitsOf (randomBipolar (r)));
    }

    // Different designs per lane (as the Analog filters have), states written back.
    SvfSection a, b, lanesA, lanesB;
    a.designLowPass (2000.0, 0.54);
    b.designHighPass (300.0, 1.3);
    // Copied after the designs and before any sample runs, so the pair begins with the same
    // coefficients and states as a and b.
    lanesA = a;
    lanesB = b;
    delaylanes::SvfPair pair;
    pair.load (lanesA, lanesB);
    for (int i = 0; i < 500; ++i)
    {
        // Every fiftieth input is a zero that takes its sign from the sine, and the right lane
        // gets the opposite one.
        const float x = std::sin (0.37f * (float) i) * (i % 50 == 0 ? 0.0f : 0.8f);
        const Pair y = pair.process (Pair::of (x, -x));
        ASSERT_EQ (bitsOf (y.left()), bitsOf (a.processSample (0, x))) << i;
        // The right lane is channel 0 of the second section, not channel 1 of the first.
        ASSERT_EQ (bitsOf (y.right()), bitsOf (b.processSample (0, -x))) << i;
    }
    pair.store (lanesA, lanesB);
    EXPECT_EQ (lanesA.ic1eq[0], a.ic1eq[0]);
    EXPECT_EQ (lanesB.ic2eq[0], b.ic2eq[0]);
}

// Reads of both lines at once equal single reads, also across the forgotten region after a reset
// and at whole-sample delays (which return the stored sample exactly).
TEST (DelayEngineLanes, PairedReadsEqualSingleReads)
{
    LazyClearLine left, right;
    left.prepare (64);
    right.prepare (64);
    for (int i = 0; i < 40; ++i)
    {
        left.write (0.01f * (float) i);
        right.write (-0.02f * (float) i);
    }
    // The 40 earlier samples are almost all nonzero, so a paired read that ignored the forgetting
    // would return them. With seven new samples, a delay pair such as 20 and 1 puts one lane in
    // the forgotten part and the other in the fresh one.
    left.forget();
    for (int i = 0; i < 7; ++i)
    {
        left.write (0.3f + 0.1f * (float) i);
        right.write (0.05f * (float) i);
    }
    for (float dl : { 1.0f, 1.5f, 3.25f, 5.0f, 6.7f, 8.0f, 9.9f, 20.0f, 33.001f })
        for (float dr : { 1.0f, 2.75f, 6.0f, 12.5f, 30.0f })
        {
            const Pair r = delaylanes::readPair (left, right, Pair::of (dl, dr));
            EXPECT_EQ (bitsOf (r.left()), bitsOf (left.read (dl))) << dl << " " << dr;
            EXPECT_EQ (bitsOf (r.right()), bitsOf (right.read (dr))) << dl << " " << dr;
        }
}

// Every style's paired colouring and motion equal the per-channel ones, sample for sample.
TEST (DelayEngineLanes, StylesInLanesEqualStylesPerChannel)
{
    for (int style = 1; style < numDelayStyles; ++style)
        for (float amount : { 0.4f, 1.0f })
        {
            DelayStyleStage single, paired;
            single.prepare (44100.0);
            paired.prepare (44100.0);
            single.update (style, amount);
            paired.update (style, amount);
            uint32_t seed = 99u;
            for (int i = 0; i < 3000; ++i)
            {
                seed = xorshift32 (seed);
                // The level drops a hundredfold halfway, from 0.9 to 0.009 at most, with the state
                // of the loud half carried into the quiet one.
                const float x = 0.9f * randomBipolar (seed) * (i < 1500 ? 1.0f : 0.01f);
                // Phases advance once per sample, not once per channel, and before motion is
                // taken; both instances must keep this order to stay in step.
                single.advancePhases();
                paired.advancePhases();
                const float m0 = single.motion (0, 0.25f, 0.8f), m1 = single.motion (1, 0.25f, 0.8f);
                const Pair m = paired.motionPair (0.25f, 0.8f);
                const float y0 = single.process (0, x, 1.0f), y1 = single.process (1, -0.5f * x, 1.09f);
                // Only the right channel's factor is passed, so the left lane has to match a
                // scalar call given 1.0f.
                const Pair y = paired.processPair (Pair::of (x, -0.5f * x), 1.09f);
                ASSERT_EQ (bitsOf (m.left()), bitsOf (m0)) << kDelayStyles[style].name << " " << i;
                ASSERT_EQ (bitsOf (m.right()), bitsOf (m1)) << kDelayStyles[style].name << " " << i;
                ASSERT_EQ (bitsOf (y.left()), bitsOf (y0)) << kDelayStyles[style].name << " " << i;
                ASSERT_EQ (bitsOf (y.right()), bitsOf (y1)) << kDelayStyles[style].name << " " << i;
            }
        }
}

} // namespace
} // namespace vh
