#include "dsp/RealFft.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

// The split real transform against a plain DFT in double precision, and back again.
namespace
{
std::vector<float> testSignal (int n, int seed)
{
    juce::Random rng (seed);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = rng.nextFloat() - 0.5f + 0.3f * (float) std::sin (0.37 * i);
    return x;
}
} // namespace

TEST (RealFft, ForwardMatchesADirectDftAndInverseRestoresTheSignal)
{
    for (int order : { 2, 3, 5, 9, 11, 12 })
    {
        const int n = 1 << order;
        vh::RealFft fft (order);
        EXPECT_EQ (fft.getSize(), n);
        const auto x = testSignal (n, order);
        std::vector<float> data ((size_t) (2 * n), 99.0f);
        std::copy (x.begin(), x.end(), data.begin());
        fft.performRealOnlyForwardTransform (data.data(), true);

        double worst = 0.0, scale = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double a = -2.0 * juce::MathConstants<double>::pi * (double) k * i / n;
                re += x[(size_t) i] * std::cos (a);
                im += x[(size_t) i] * std::sin (a);
            }
            worst = std::max ({ worst, std::abs (data[(size_t) (2 * k)] - re), std::abs (data[(size_t) (2 * k + 1)] - im) });
            scale = std::max (scale, std::hypot (re, im));
        }
        EXPECT_LT (worst, 2.0e-6 * scale * order) << "order " << order;

        fft.performRealOnlyInverseTransform (data.data());
        float back = 0.0f;
        for (int i = 0; i < n; ++i)
            back = std::max (back, std::abs (data[(size_t) i] - x[(size_t) i]));
        EXPECT_LT (back, 1.0e-5f) << "order " << order;
    }
}

// The negative frequencies, when asked for, mirror the positive ones as in juce::dsp::FFT.
TEST (RealFft, FullSpectrumIsConjugateSymmetric)
{
    constexpr int order = 6, n = 1 << order;
    vh::RealFft fft (order);
    const auto x = testSignal (n, 5);
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    std::copy (x.begin(), x.end(), data.begin());
    fft.performRealOnlyForwardTransform (data.data(), false);
    for (int k = 1; k < n / 2; ++k)
    {
        EXPECT_FLOAT_EQ (data[(size_t) (2 * (n - k))], data[(size_t) (2 * k)]) << k;
        EXPECT_FLOAT_EQ (data[(size_t) (2 * (n - k) + 1)], -data[(size_t) (2 * k + 1)]) << k;
    }
    EXPECT_FLOAT_EQ (data[1], 0.0f);
    EXPECT_FLOAT_EQ (data[(size_t) n + 1], 0.0f);
}
