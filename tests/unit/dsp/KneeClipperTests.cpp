#include "dsp/KneeClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Widths the clippers use: the maximizer's clipping styles (0.2056718), its limits 0.02 and 0.9,
// and a hard clip.
const double widths[] = { 0.2056718, 0.02, 0.9, 0.0 };

TEST (KneeClipper, CurveIsTheIdentityUpToTheKneeAndStaysUnderOne)
{
    for (double w : widths)
    {
        const vh::KneeClipper k (w);
        const double e = k.start;
        EXPECT_EQ (k.hard, w < vh::KneeClipper::hardWidth) << w;
        EXPECT_EQ (k.curve (0.5 * e), 0.5 * e) << w;
        EXPECT_EQ (k.curve (-e), -e) << w;
        // Continuous with slope 1 at the knee start (a hard clip stops there).
        EXPECT_NEAR (k.curve (e + 1e-7), k.hard ? 1.0 : e + 1e-7, 1e-9) << w;
        // Odd, rising, under 1 (a hard clip reaches 1).
        double previous = 0.0;
        for (double x = 0.01; x < 20.0; x += 0.01)
        {
            const double y = k.curve (x);
            EXPECT_EQ (k.curve (-x), -y);
            EXPECT_GE (y, previous) << w << " at " << x;
            EXPECT_LE (y, 1.0) << w << " at " << x;
            previous = y;
        }
        EXPECT_NEAR (k.curve (20.0), 1.0, 1e-12) << w;
    }
}

TEST (KneeClipper, AntiderivativeMatchesTheCurve)
{
    // F' = k everywhere (central differences), F(0) = 0, F even; the hard clip's F is x^2/2 then
    // |x| - 1/2.
    for (double w : widths)
    {
        const vh::KneeClipper k (w);
        EXPECT_EQ (k.antiderivative (0.0), 0.0);
        for (double x = -6.0; x <= 6.0; x += 0.0137)
        {
            const double h = 1e-5;
            const double slope = (k.antiderivative (x + h) - k.antiderivative (x - h)) / (2.0 * h);
            EXPECT_NEAR (slope, k.curve (x), 2e-6) << w << " at " << x;
            EXPECT_EQ (k.antiderivative (-x), k.antiderivative (x));
        }
    }
    const vh::KneeClipper hard (0.0);
    EXPECT_DOUBLE_EQ (hard.antiderivative (0.8), 0.32);
    EXPECT_DOUBLE_EQ (hard.antiderivative (-3.0), 2.5);
    // Far above the knee the soft form stays finite and grows like |x|.
    const vh::KneeClipper soft (0.2);
    EXPECT_NEAR (soft.antiderivative (1000.0) - soft.antiderivative (999.0), 1.0, 1e-9);
}

TEST (KneeClipper, StepIsTheMeanOfTheCurveAlongTheStep)
{
    struct Pair
    {
        double previous, x;
    };
    const Pair pairs[] = { { 0.1, 0.5 }, { 0.5, 1.4 }, { -2.0, 3.0 }, { 1.2, 0.7 }, { -0.9, -4.0 }, { 2.5, 2.6 } };
    for (double w : widths)
    {
        const vh::KneeClipper k (w);
        for (const auto& p : pairs)
        {
            // Simpson's rule over 2000 intervals.
            const int m = 2000;
            const double h = (p.x - p.previous) / m;
            double s = k.curve (p.previous) + k.curve (p.x);
            for (int i = 1; i < m; ++i)
                s += (i % 2 == 1 ? 4.0 : 2.0) * k.curve (p.previous + i * h);
            const double mean = s * h / 3.0 / (p.x - p.previous);
            EXPECT_NEAR (k.step (p.x, p.previous), mean, 1e-7) << w << " " << p.previous << " -> " << p.x;
        }
        // A step too small to divide by is shaped directly at its midpoint.
        EXPECT_EQ (k.step (1.5, 1.5 + 1e-10), k.curve (1.5 + 0.5e-10)) << w;
        EXPECT_EQ (k.step (3.0, 3.0), k.curve (3.0)) << w;
    }
}

TEST (KneeClipper, WidthsBelowTheLimitOrNoNumberClipHard)
{
    const double hardOnes[] = { 0.0, 5e-5, -1.0, std::numeric_limits<double>::quiet_NaN() };
    for (double w : hardOnes)
    {
        const vh::KneeClipper k (w);
        EXPECT_TRUE (k.hard) << w;
        EXPECT_EQ (k.curve (1.7), 1.0) << w;
        EXPECT_EQ (k.curve (-0.3), -0.3) << w;
    }
    EXPECT_FALSE (vh::KneeClipper (1e-4).hard);
}

} // namespace
