#include "dsp/LagKernels.h"
#include "tests/unit/dsp/SimdPaths.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Samples spread over many octaves of magnitude (and some exact zeros), so that any change in the
// order of the additions shows up in the last bits.
std::vector<float> roughSignal (int count, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) count);
    for (auto& x : v)
    {
        const float r = u (rng);
        x = r * std::pow (10.0f, 4.0f * std::abs (u (rng)) - 3.0f);
        if (std::abs (r) < 0.02f)
            x = 0.0f;
    }
    return v;
}

struct LagCase { int length, firstLag, numLags; };
// Whole passes, every size of tail, one lag, no lags, and the pitch detector's usual shapes.
constexpr LagCase lagCases[] = { { 91, 1, 152 }, { 120, 1, 151 }, { 37, 3, 8 }, { 37, 3, 9 }, { 37, 3, 10 },
                                 { 37, 3, 11 }, { 37, 3, 15 }, { 5, 1, 1 }, { 1, 2, 7 }, { 64, 5, 0 },
                                 { 480, 213, 11 }, { 2560, 600, 35 }, { 0, 4, 6 }, { 50, 2, 16 }, { 50, 2, 31 },
                                 { 50, 2, 33 } };

// Runs check on every instruction set this machine dispatches to, and on the plain scalar forms.
template <typename Check>
void onEveryPath (Check&& check)
{
    vh::test::onEverySimdTarget (check);
    vh::simd::forceScalar (true);
    SCOPED_TRACE ("scalar");
    check();
    vh::simd::forceScalar (false);
}
} // namespace

// Every lag's sum equals the plain loop's bit for bit: the detector's thresholds and tie rules
// must decide exactly as they would on the loop.
TEST (LagKernels, SquaredDifferencesEqualThePlainLoopExactly)
{
    onEveryPath ([] {
    for (const auto c : lagCases)
    {
        SCOPED_TRACE (testing::Message() << c.length << " / " << c.firstLag << " / " << c.numLags);
        const int history = c.firstLag + c.numLags;
        const auto signal = roughSignal (history + c.length, (unsigned) (c.length * 31 + c.numLags));
        std::vector<double> x (signal.begin(), signal.end());
        const double* now = x.data() + history;
        std::vector<double> out ((size_t) c.numLags + 1, -1.0);
        vh::laggedSquaredDifferences (now, c.length, c.firstLag, c.numLags, out.data());
        for (int k = 0; k < c.numLags; ++k)
        {
            double expected = 0.0;
            for (int j = 0; j < c.length; ++j)
            {
                const double diff = (double) signal[(size_t) (history + j)] - signal[(size_t) (history + j - c.firstLag - k)];
                expected += diff * diff;
            }
            ASSERT_EQ (out[(size_t) k], expected) << "lag " << c.firstLag + k;
        }
        EXPECT_EQ (out[(size_t) c.numLags], -1.0) << "wrote past the last lag";
    }
    });
}

TEST (LagKernels, SquaredDifferencesFindThePeriod)
{
    // A 25-sample period: the lag of the smallest sum is the period, where the sum is 0.
    std::vector<double> x (400);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (2.0 * 3.141592653589793 * (double) (i % 25) / 25.0);
    std::vector<double> out (40);
    vh::laggedSquaredDifferences (x.data() + 100, 200, 10, 40, out.data());   // lags 10 .. 49: only 25 fits
    for (int k = 0; k < 40; ++k)
    {
        if (k == 15)
            EXPECT_EQ (out[(size_t) k], 0.0) << k;
        else
            EXPECT_GT (out[(size_t) k], 1.0) << k;
    }
}

TEST (LagKernels, DotProductsEqualThePlainLoopExactly)
{
    struct DotCase { int length, numLags; };
    onEveryPath ([] {
    for (const auto c : { DotCase { 219, 63 }, DotCase { 219, 64 }, DotCase { 33, 16 }, DotCase { 33, 17 },
                          DotCase { 33, 20 }, DotCase { 33, 3 }, DotCase { 7, 1 }, DotCase { 0, 5 }, DotCase { 12, 0 },
                          DotCase { 40, 8 }, DotCase { 40, 32 }, DotCase { 40, 45 } })
    {
        SCOPED_TRACE (testing::Message() << c.length << " / " << c.numLags);
        const auto a = roughSignal (c.length, (unsigned) c.length + 7u);
        const auto b = roughSignal (c.length + c.numLags, (unsigned) c.numLags + 99u);
        std::vector<float> out ((size_t) c.numLags + 1, -1.0f);
        vh::laggedDotProducts (a.data(), b.data(), c.length, c.numLags, out.data());
        for (int d = 0; d < c.numLags; ++d)
        {
            float expected = 0.0f;
            for (int j = 0; j < c.length; ++j)
                expected += a[(size_t) j] * b[(size_t) (d + j)];
            ASSERT_EQ (out[(size_t) d], expected) << "lag " << d;
        }
        EXPECT_EQ (out[(size_t) c.numLags], -1.0f) << "wrote past the last lag";
    }
    });
}
