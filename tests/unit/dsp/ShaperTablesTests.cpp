/*
 * Checks a clipping curve, its integral and an asymmetric variant held in a lookup table, against
 * fixed numbers and against each other. The direct functions are pinned first, then the shared
 * table's entries, then reads between and beyond those entries, and last the single-precision
 * curve. An integral's slope must equal its curve, so changing one without the other fails here.
 */
#include "dsp/ShaperTables.h"
#include <gtest/gtest.h>
#include <cmath>

TEST (ShaperTables, ClipCurveAndIntegral)
{
    struct Case { double x; double curve; double integral; };
    // Past 3 the curve stays at 1, so the integral grows by one per unit: 2.348 at 3 becomes 4.348
    // at 5.
    const Case cases[] = { { 0.0, 0.0, 0.0 },
                           { 3.0, 1.0, 2.348392481493187 },
                           { -3.0, -1.0, 2.348392481493187 },
                           { 5.0, 1.0, 4.348392481493187 },
                           { 10.0, 1.0, 9.348392481493187 },
                           { 0.25, 0.24546485260770975, 0.03096460515920313 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (vh::clipCurve (c.x), c.curve) << c.x;
        EXPECT_NEAR (vh::clipIntegral (c.x), c.integral, 1e-15) << c.x;
    }
    for (double x : { 0.1, 0.7, 2.2, 2.999, 4.0 })
    {
        EXPECT_EQ (vh::clipIntegral (-x), vh::clipIntegral (x));
        EXPECT_EQ (vh::clipCurve (-x), -vh::clipCurve (x));
        // The integral's difference quotient is the curve.
        const double h = 1e-5;
        EXPECT_NEAR ((vh::clipIntegral (x + h) - vh::clipIntegral (x - h)) / (2 * h), vh::clipCurve (x), 1e-8) << x;
    }
    EXPECT_EQ (vh::asymCurve (3.0), 1.5429925372672533);
    EXPECT_EQ (vh::asymCurve (-3.0), -0.4570074627327466);
    EXPECT_EQ (vh::asymCurve (0.0), 0.0);
}

TEST (ShaperTables, RecordConstantsAndTables)
{
    const auto& t = vh::shaperTables();
    EXPECT_EQ (&t, &vh::shaperTables());
    EXPECT_EQ (t.bias, 0.25);
    EXPECT_EQ (t.biasCurve, vh::clipCurve (0.25));
    EXPECT_EQ (t.biasIntegral, vh::clipIntegral (0.25));
    EXPECT_EQ (t.biasSlopeInv, 1.0567264929603535);
    EXPECT_EQ (t.pushPullGain, 1.0309278350515465);

    // Entries lie 1/512 apart starting at -3, so x = 0 is index 3 * 512 = 1536 and x = 3 is index
    // 3072.
    EXPECT_EQ (t.integral[1536], 0.0);
    EXPECT_EQ (t.curve[1536], 0.0);
    EXPECT_NEAR (t.integral[3072], 3.594632, 1e-6);
    EXPECT_NEAR (t.integral[0], 1.102153, 1e-6);
    EXPECT_EQ (t.curve[0], -0.4570074627327466);
    EXPECT_EQ (t.curve[3072], 1.5429925372672533);
}

TEST (ShaperTables, IntegralAt)
{
    const auto& t = vh::shaperTables();
    EXPECT_EQ (t.integralAt (0.0), 0.0);
    for (int i : { 0, 1, 700, 1535, 1537, 3071, 3072 })
        EXPECT_EQ (t.integralAt (-3.0 + i / 512.0), t.integral[i]) << i;
    // Beyond the grid the integral continues as a straight line with the end entry's slope:
    // 3.594632 + 1.542993 = 5.137625 at 4.
    EXPECT_NEAR (t.integralAt (4.0), 5.137625, 1e-6);
    EXPECT_EQ (t.integralAt (4.0), t.integral[3072] + t.curve[3072]);
    EXPECT_EQ (t.integralAt (-5.0), t.integral[0] - 2.0 * t.curve[0]);
    EXPECT_EQ (t.integralAt (std::nan ("")), 0.0);
    // Between grid points the difference quotient follows the curve.
    for (double x : { -2.71, -0.93, -0.001, 0.37, 1.234, 2.9 })
    {
        // The span 2h = 0.0014 is narrower than one grid step of about 0.00195, so the slope tests
        // the interpolation, not just the stored entries.
        const double h = 0.0007;
        EXPECT_NEAR ((t.integralAt (x + h) - t.integralAt (x - h)) / (2 * h), vh::asymCurve (x), 2e-6) << x;
    }
}

TEST (ShaperTables, ClipCurveFloatFollowsTheDoubleForm)
{
    // The same pieces in single precision: within a few float steps of the double curve, exact on
    // the flat parts and at the switch.
    for (float x : { 0.0f, 1e-6f, 0.25f, 0.9f, 1.0f, 2.5f, 2.9999f, 3.0f, 7.0f, -0.3f, -2.99f, -3.0f, -40.0f })
    {
        EXPECT_NEAR (vh::clipCurveFloat (x), (float) vh::clipCurve (x), 4e-7f) << x;
        // Exact equality holds at x = 0 too, because -0 and 0 compare equal.
        EXPECT_EQ (vh::clipCurveFloat (-x), -vh::clipCurveFloat (x)) << x;
    }
    EXPECT_EQ (vh::clipCurveFloat (3.0f), 1.0f);
    EXPECT_EQ (vh::clipCurveFloat (-3.0f), -1.0f);
    EXPECT_EQ (vh::clipCurveFloat (1.0f), 28.0f / 36.0f);
}
