/*
 * Pins which samples the guards replace and which pass unchanged, running one table of float
 * inputs through three functions and two further values through the double form.
 */
#include "dsp/SampleGuard.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST (SampleGuard, NonFiniteAndBrokenSamplesReadAsSilence)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    // The second guard also zeroes huge finite values: 1.0e6 passes but 2.0e6 reads as 0, while
    // the tiny 1.0e-40 must survive both.
    const struct { float x, finite, unbroken; } cases[] = {
        { 0.25f, 0.25f, 0.25f },   { -1.0f, -1.0f, -1.0f },     { 1.0e6f, 1.0e6f, 1.0e6f },
        { 2.0e6f, 2.0e6f, 0.0f },  { -big, -big, 0.0f },        { inf, 0.0f, 0.0f },
        { -inf, 0.0f, 0.0f },      { nan, 0.0f, 0.0f },         { 1.0e-40f, 1.0e-40f, 1.0e-40f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (vh::finiteOrZero (c.x), c.finite) << c.x;
        EXPECT_EQ (vh::unbrokenOrZero (c.x), c.unbroken) << c.x;
        EXPECT_EQ (vh::finiteOr (c.x, 7.0f), std::isfinite (c.x) ? c.x : 7.0f) << c.x;
    }
    EXPECT_EQ (vh::finiteOrZero (std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ (vh::finiteOrZero (1.0e300), 1.0e300);
}
