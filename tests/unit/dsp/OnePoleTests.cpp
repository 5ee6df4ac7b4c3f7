#include "dsp/OnePole.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST (OnePole, StepClosesTheSameFractionOfTheGapEachTime)
{
    float state = 0.0f;
    for (int n = 1; n <= 20; ++n)
    {
        const float returned = vh::onePoleStep (state, 1.0f, 0.25f);
        ASSERT_EQ (returned, state);
        ASSERT_NEAR (state, 1.0f - std::pow (0.75f, (float) n), 1.0e-6f) << n;
    }

    // Falling works the same way, and the arithmetic is the plain expression (displays and tests
    // compare against it exactly).
    float s = -20.0f;
    const float expected = -20.0f + (-120.0f - -20.0f) * 0.12f;
    vh::onePoleStep (s, -120.0f, 0.12f);
    EXPECT_EQ (s, expected);

    double d = 6.9;
    vh::onePoleStep (d, 4.6, 1.0);
    EXPECT_DOUBLE_EQ (d, 4.6) << "a coefficient of 1 jumps";
    vh::onePoleStep (d, 100.0, 0.0);
    EXPECT_DOUBLE_EQ (d, 4.6) << "a coefficient of 0 holds";
}

TEST (OnePole, CoefficientReachesOneOverEAfterTheTimeConstant)
{
    struct Case { double seconds, rate; };
    for (const auto c : { Case { 0.010, 48000.0 }, Case { 0.0005, 48000.0 }, Case { 1.5, 96000.0 / 16.0 }, Case { 0.2, 30.0 } })
    {
        SCOPED_TRACE (c.seconds);
        const double k = vh::onePoleCoefficient (c.seconds, c.rate);
        double state = 0.0;
        const auto steps = (int) std::lround (c.seconds * c.rate);
        for (int n = 0; n < steps; ++n)
            vh::onePoleStep (state, 1.0, k);
        EXPECT_NEAR (state, 1.0 - std::exp (-1.0), 1.0e-9);
    }
}

TEST (OnePole, BadTimesJumpInsteadOfFreezing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double seconds, rate, expected; };
    for (const auto c : { Case { 0.0, 48000.0, 1.0 }, Case { -0.01, 48000.0, 1.0 }, Case { 0.01, 0.0, 1.0 },
                          Case { nan, 48000.0, 1.0 }, Case { 0.01, nan, 1.0 }, Case { inf, 48000.0, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s at " << c.rate);
        EXPECT_EQ (vh::onePoleCoefficient (c.seconds, c.rate), c.expected);
    }
}

// The retention convention: a 45 ms release kept as state = target + (state - target) r falls to
// 1/e of a jump after 45 ms at 44.1 kHz; r is the complement of the coefficient, and a bad time
// jumps (r = 0) where the coefficient gives 1.
TEST (OnePole, RetentionIsTheCoefficientsComplement)
{
    const double r = vh::onePoleRetention (0.045, 44100.0);
    EXPECT_NEAR (r, 1.0 - vh::onePoleCoefficient (0.045, 44100.0), 1e-15);
    double state = 1.0;
    for (int n = 0; n < (int) std::lround (0.045 * 44100.0); ++n)
        state = 0.0 + (state - 0.0) * r;
    EXPECT_NEAR (state, std::exp (-1.0), 1e-4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double seconds : { 0.0, -1.0, nan })
        EXPECT_EQ (vh::onePoleRetention (seconds, 48000.0), 0.0) << seconds;
    EXPECT_EQ (vh::onePoleRetention (0.01, 0.0), 0.0);
}
