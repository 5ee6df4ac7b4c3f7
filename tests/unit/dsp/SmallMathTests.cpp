#include "dsp/SmallMath.h"
#include <gtest/gtest.h>

TEST (SmallMath, PowerOfTwoAboveHoldsOneMore)
{
    const struct { int n, want; } cases[] = { { -8, 1 }, { 0, 1 }, { 1, 2 }, { 2, 4 }, { 511, 512 }, { 512, 1024 }, { 4799, 8192 } };
    for (const auto& c : cases)
        EXPECT_EQ (vh::powerOfTwoAbove (c.n), c.want) << c.n;
}

TEST (SmallMath, SmoothstepIsFlatAtItsEnds)
{
    EXPECT_EQ (vh::smoothstep (0.0f), 0.0f);
    EXPECT_EQ (vh::smoothstep (0.5f), 0.5f);
    EXPECT_EQ (vh::smoothstep (1.0f), 1.0f);
    EXPECT_NEAR (vh::smoothstep (0.25f), 0.15625f, 1e-7f);
    EXPECT_LT (vh::smoothstep (0.01f), 0.0003f);          // slope 0 at the start
    EXPECT_GT (vh::smoothstep (0.99f), 1.0f - 0.0003f);   // and at the end
}

TEST (SmallMath, PitchClassWrapsBelowZero)
{
    const struct { long note; int want; } cases[] = { { 60, 0 }, { 69, 9 }, { 71, 11 }, { 0, 0 }, { -1, 11 }, { -12, 0 }, { -13, 11 }, { 127, 7 } };
    for (const auto& c : cases)
        EXPECT_EQ (vh::pitchClassOf (c.note), c.want) << c.note;
}

// Reference values of I0; 20 terms still hold 1e-11 at 8, the Kaiser beta of the true-peak tables.
TEST (SmallMath, BesselI0MatchesReferenceValues)
{
    EXPECT_EQ (vh::besselI0 (0.0), 1.0);
    EXPECT_NEAR (vh::besselI0 (1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR (vh::besselI0 (8.0), 427.56411572180474, 1e-10);
    EXPECT_NEAR (vh::besselI0 (8.6), 750.46115956316, 1e-9);   // the oversampler's beta
    EXPECT_NEAR (vh::besselI0 (8.0, 20), 427.56411572180474, 1e-11);
    EXPECT_EQ (vh::besselI0 (-3.0), vh::besselI0 (3.0));   // even
}
