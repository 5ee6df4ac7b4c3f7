// The dispatched real FFT against its plain scalar form: equal bit for bit on every instruction
// set, so a spectrum (and every decision taken on it) does not depend on the processor.
#include "dsp/RealFft.h"
#include "tests/unit/dsp/SimdPaths.h"

namespace
{
struct Transforms
{
    std::vector<float> forward, re, im, inverse, inverseSplit;
};

Transforms runAll (int order, unsigned seed)
{
    const int n = 1 << order;
    vh::RealFft fft;
    fft.prepare (order);
    Transforms t;
    t.forward = vh::test::uniformNoise (n + 2, seed);
    const auto input = t.forward;
    fft.forward (t.forward.data());
    t.re.assign ((size_t) n / 2 + 1, 0.0f);
    t.im.assign ((size_t) n / 2 + 1, 0.0f);
    fft.forwardSplit (input.data(), t.re.data(), t.im.data());

    // Bins that are not a real signal's (DC and Nyquist with imaginary parts, no symmetry).
    auto bins = vh::test::uniformNoise (n + 2, seed + 1);
    t.inverse = bins;
    fft.inverse (t.inverse.data());
    t.inverse.resize ((size_t) n);
    std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        re[(size_t) k] = bins[(size_t) (2 * k)];
        im[(size_t) k] = bins[(size_t) (2 * k + 1)];
    }
    t.inverseSplit.assign ((size_t) n, 0.0f);
    fft.inverseSplit (re.data(), im.data(), t.inverseSplit.data());
    return t;
}
} // namespace

TEST (RealFftSimd, EveryInstructionSetEqualsTheScalarFormBitForBit)
{
    for (int order : { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 17 })
    {
        SCOPED_TRACE (order);
        const auto expected = vh::test::scalarOracle ([&] { return runAll (order, (unsigned) order); });
        vh::test::onEverySimdTarget ([&] {
            const auto got = runAll (order, (unsigned) order);
            EXPECT_TRUE (vh::test::sameBits (got.forward, expected.forward));
            EXPECT_TRUE (vh::test::sameBits (got.re, expected.re));
            EXPECT_TRUE (vh::test::sameBits (got.im, expected.im));
            EXPECT_TRUE (vh::test::sameBits (got.inverse, expected.inverse));
            EXPECT_TRUE (vh::test::sameBits (got.inverseSplit, expected.inverseSplit));
        });
    }
}

// The scalar form is a transform in its own right: a sine at bin 5 lands there and comes back.
TEST (RealFftSimd, ScalarFormFindsASineAndInvertsIt)
{
    const int order = 8, n = 1 << order;
    std::vector<float> x ((size_t) n + 2, 0.0f);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::cos (2.0 * 3.14159265358979 * 5.0 * i / n);
    const auto original = x;
    vh::RealFft fft;
    fft.prepare (order);
    vh::simd::forceScalar (true);
    fft.forward (x.data());
    EXPECT_NEAR (x[10], n / 2.0f, 1e-3f);
    EXPECT_NEAR (x[12], 0.0f, 1e-3f);
    fft.inverse (x.data());
    vh::simd::forceScalar (false);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (x[(size_t) i], original[(size_t) i], 1e-5f) << i;
}
