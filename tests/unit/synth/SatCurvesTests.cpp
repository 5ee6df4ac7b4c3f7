#include "modules/synth/SatCurves.h"
#include "dsp/ShaperTables.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
using vh::satTransfer;
using vh::satTransferIntegral;
using Style = vh::SatStyle;

const int allStyles[] = { Style::tape, Style::tube, Style::triodePush, Style::transformer, Style::console,
                          Style::diodeFuzz, Style::rectifier, Style::warmClip };

struct SatCurvesTest : ::testing::Test
{
    // As an owner does before it reads the asymmetric styles.
    void SetUp() override { vh::shaperTables(); }
};
} // namespace

TEST_F (SatCurvesTest, ZeroAtZeroWithSlopeOne)
{
    for (int style : { -1, 0, 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        EXPECT_EQ (satTransfer (style, 0.0f), 0.0f) << style;
        EXPECT_EQ (satTransferIntegral (style, 0.0), 0.0) << style;
    }
    // Any other index is the identity with x^2 / 2 under it.
    for (int style : { -1, 8, 1000 })
    {
        EXPECT_EQ (satTransfer (style, -2.5f), -2.5f);
        EXPECT_EQ (satTransferIntegral (style, 3.0), 4.5);
    }

    // The float curves' slope at 0 from either side (Diode Fuzz bends differently on each).
    for (int style : allStyles)
        for (float h : { 1e-7f, -1e-7f })
            EXPECT_NEAR ((double) satTransfer (style, h) / h, 1.0, 1e-6) << style << " from " << h;
    // Tube and Triode Push are scaled to slope 1 to within 3e-9: read it from the double-precision
    // antiderivative, F''(0) = (F(h) + F(-h)) / h^2.
    for (int style : { (int) Style::tube, (int) Style::triodePush })
    {
        const double h = 1e-4;
        EXPECT_NEAR ((satTransferIntegral (style, h) + satTransferIntegral (style, -h)) / (h * h), 1.0, 1e-8) << style;
    }
}

TEST_F (SatCurvesTest, LimitsForLargeInputs)
{
    // The asymmetric styles' plateaus to six places; the others tend to their limits.
    struct Case { int style; float x; float y; float tolerance; };
    const Case cases[] = {
        { Style::tube, 10.0f, 0.797337f, 1e-6f },         { Style::tube, -10.0f, -1.316116f, 1e-6f },
        { Style::tube, 2.75f, 0.797337f, 1e-6f },         { Style::tube, -3.25f, -1.316116f, 1e-6f },
        { Style::triodePush, 10.0f, 1.048704f, 1e-6f },   { Style::triodePush, -10.0f, -1.064749f, 1e-6f },
        { Style::rectifier, 10.0f, 1.542993f, 1e-6f },    { Style::rectifier, -10.0f, -0.457007f, 1e-6f },
        { Style::diodeFuzz, -10.0f, -0.588235f, 1e-6f },  { Style::diodeFuzz, 10.0f, 10.0f / 11.0f, 1e-6f },
        { Style::tape, 1e4f, 1.0f, 1e-7f },                { Style::tape, -1e4f, -1.0f, 1e-7f },
        { Style::transformer, 1e5f, 2.0f, 1e-6f },         { Style::transformer, -1e5f, -2.0f, 1e-6f },
        { Style::console, 1e5f, 1.03f, 1e-6f },            { Style::warmClip, -1e5f, -1.08f, 1e-6f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (satTransfer (c.style, c.x), c.y, c.tolerance) << c.style << " at " << c.x;
}

TEST_F (SatCurvesTest, KneesAreContinuous)
{
    // Each curve and its antiderivative meet themselves across the knees: Console at 0.9, Warm Clip at
    // 0.65, the core shaper's switch at 3 (inside Tape, Console and Warm Clip).
    struct Knee { int style; double at; };
    const Knee knees[] = { { Style::console, 0.9 },  { Style::console, -0.9 }, { Style::warmClip, 0.65 },
                           { Style::warmClip, -0.65 }, { Style::tape, 3.0 },    { Style::tape, -3.0 },
                           { Style::console, 3.0 },  { Style::warmClip, 3.0 },  { Style::tube, 2.75 },
                           { Style::rectifier, 3.0 }, { Style::rectifier, -3.0 } };
    for (const auto& k : knees)
    {
        const double e = 1e-6;
        EXPECT_NEAR (satTransfer (k.style, (float) (k.at + e)), satTransfer (k.style, (float) (k.at - e)), 5e-6)
            << k.style << " at " << k.at;
        EXPECT_NEAR (satTransferIntegral (k.style, k.at + 1e-9), satTransferIntegral (k.style, k.at - 1e-9), 1e-8)
            << k.style << " at " << k.at;
    }

    // The straight part's area up to the knee, and the core antiderivative at its switch.
    const double console03 = 0.029999999329447746, warm08 = 0.07999999821186066;
    EXPECT_NEAR (satTransferIntegral (Style::console, 0.9), 0.405 + console03 * (vh::clipIntegral (0.9) - 0.5 * std::log1p (0.81)), 1e-15);
    EXPECT_NEAR (satTransferIntegral (Style::warmClip, -0.65),
                 0.21125 + warm08 * (vh::clipIntegral (0.65) - 0.5 * std::log1p (0.4225)), 1e-15);
    EXPECT_NEAR (vh::clipIntegral (3.0), 2.348392481493187, 1e-15);
    EXPECT_NEAR (vh::clipIntegral (3.0 - 1e-12), 2.348392481493187, 1e-11);
}

TEST_F (SatCurvesTest, AntiderivativeDifferentiatesToTheCurve)
{
    const double h = 1e-4;
    for (int style : allStyles)
    {
        // The Rectifier's antiderivative is the tabulated one: within its interpolation error.
        const double tolerance = style == Style::rectifier ? 2e-6 : 1e-6;
        double worst = 0.0;
        for (double x = -4.0; x <= 4.0; x += 0.00731)
        {
            const double slope = (satTransferIntegral (style, x + h) - satTransferIntegral (style, x - h)) / (2.0 * h);
            worst = std::max (worst, std::abs (slope - satTransfer (style, (float) x)));
        }
        EXPECT_LT (worst, tolerance) << style;
    }
}

TEST_F (SatCurvesTest, GenericStepFromReset)
{
    // A step 0 -> 1 through Tape: the first sample is F(1), every later one f(1).
    vh::SatAdaa a;
    EXPECT_NEAR (a.step (Style::tape, 1.0), 0.4266726f, 5e-7f);
    EXPECT_NEAR (a.step (Style::tape, 1.0), 0.7424423f, 5e-7f);
    EXPECT_EQ (a.step (Style::tape, 1.0), satTransfer (Style::tape, 1.0f));
    a.reset();
    EXPECT_NEAR (a.step (Style::tape, 1.0), 0.4266726f, 5e-7f);

    // Equal inputs, and inputs 5e-8 apart, read the curve at the midpoint instead of dividing.
    for (int style : allStyles)
    {
        vh::SatAdaa same;
        same.step (style, 0.7);
        EXPECT_EQ (same.step (style, 0.7), satTransfer (style, 0.7f)) << style;
        vh::SatAdaa near;
        near.step (style, -1.3);
        const float y = near.step (style, -1.3 + 5e-8);
        EXPECT_EQ (y, satTransfer (style, (float) ((-1.3 + -1.3 + 5e-8) * 0.5))) << style;
        EXPECT_TRUE (std::isfinite (y));
    }
}

TEST_F (SatCurvesTest, OddEvenStepSplitsTheGenericOne)
{
    for (int style : { (int) Style::tube, (int) Style::triodePush, (int) Style::rectifier })
    {
        vh::SatAdaa whole;
        vh::SatAdaaOddEven split;
        for (int i = 0; i < 400; ++i)
        {
            const double x = 3.5 * std::sin (0.05 * i) + 0.3;
            const float y = whole.step (style, x);
            const auto p = split.step (style, x);
            ASSERT_NEAR (p.odd + p.even, y, 2e-6) << style << " sample " << i;
        }

        // A mirrored input flips the odd part and keeps the even one.
        vh::SatAdaaOddEven up, down;
        vh::SatOddEven a, b;
        for (double x : { 0.2, 0.9, 1.7, 2.4 })
        {
            a = up.step (style, x);
            b = down.step (style, -x);
        }
        EXPECT_NEAR (a.odd, -b.odd, 1e-6) << style;
        EXPECT_NEAR (a.even, b.even, 1e-6) << style;

        // Held input: the parts of the curve at that input.
        vh::SatAdaaOddEven held;
        held.step (style, -2.0);
        const auto h = held.step (style, -2.0);
        const float fp = satTransfer (style, -2.0f), fm = satTransfer (style, 2.0f);
        EXPECT_NEAR (h.odd, 0.5f * (fp - fm), 1e-7f) << style;
        EXPECT_NEAR (h.even, 0.5f * (fp + fm), 1e-7f) << style;
        EXPECT_GT (std::abs (h.even), 0.001f) << style;   // these styles are asymmetric
    }
}
