/*
 * Checks the real FFT against three references: the transform's definition in double, JUCE's
 * real-only transforms, and its own inverse. The packed form works in place on n + 2 floats, with
 * bin k at 2k (real) and 2k + 1 (imaginary); the split form writes the two parts to separate
 * arrays and leaves its input alone. An object must be prepared with an order before it transforms
 * anything, and the last test covers what happens without that or with an order out of range.
 */
#include "dsp/RealFft.h"
#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
// The two floats past the signal stay zero. They are there because the in-place forward transform
// yields n / 2 + 1 complex bins, two floats more than the n samples it reads.
std::vector<float> noise (int n, int seed)
{
    juce::Random rng (seed);
    std::vector<float> x ((size_t) n + 2, 0.0f);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = rng.nextFloat() * 2.0f - 1.0f;
    return x;
}

// The bins 0..n/2 of a real signal by the definition, in double.
std::vector<double> directDft (const std::vector<float>& x, int n)
{
    std::vector<double> bins ((size_t) n + 2, 0.0);
    for (int k = 0; k <= n / 2; ++k)
        for (int i = 0; i < n; ++i)
        {
            // The phase repeats every n steps, so k * i is reduced first and the angle stays
            // within one turn, where cos and sin lose no accuracy. For n = 8, k = 3, i = 5 the
            // product 15 becomes 7.
            const double a = -2.0 * juce::MathConstants<double>::pi * (double) ((long long) k * i % n) / n;
            bins[(size_t) (2 * k)] += x[(size_t) i] * std::cos (a);
            bins[(size_t) (2 * k + 1)] += x[(size_t) i] * std::sin (a);
        }
    return bins;
}
} // namespace

TEST (RealFft, ForwardMatchesTheDefinition)
{
    // The definition costs about n * n / 2 steps, so this stops at 1024 points; longer sizes are
    // compared with JUCE below.
    for (int order = vh::RealFft::minOrder; order <= 10; ++order)
    {
        const int n = 1 << order;
        vh::RealFft fft;
        fft.prepare (order);
        ASSERT_EQ (fft.getSize(), n);
        auto x = noise (n, order);
        const auto expected = directDft (x, n);
        fft.forward (x.data());
        // Rounding error grows with the size of the bins, about sqrt (n) for noise, and with the
        // number of stages. At order 10 this allows 6.4e-4.
        const double tolerance = 2e-6 * std::sqrt ((double) n) * order;
        for (int i = 0; i < n + 2; ++i)
            ASSERT_NEAR (x[(size_t) i], expected[(size_t) i], tolerance) << "order " << order << " value " << i;

        // The split form gives the same bins.
        auto y = noise (n, order);
        std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1);
        // The first buffer now holds bins, so the same seed was used again to get the same signal.
        // The two forms are then compared for exact equality.
        fft.forwardSplit (y.data(), re.data(), im.data());
        for (int k = 0; k <= n / 2; ++k)
        {
            ASSERT_EQ (re[(size_t) k], x[(size_t) (2 * k)]) << order << " " << k;
            ASSERT_EQ (im[(size_t) k], x[(size_t) (2 * k + 1)]) << order << " " << k;
        }
    }
}

// Stands in for JUCE's real-only transforms: same layout, same 1/n scaling of the inverse, up to the
// largest response the equaliser builds.
TEST (RealFft, MatchesJuceRealOnlyTransforms)
{
    for (int order : { 9, 12, 14, 17 })
    {
        const int n = 1 << order;
        vh::RealFft ours;
        ours.prepare (order);
        juce::dsp::FFT theirs (order);

        auto a = noise (n, 100 + order);
        // JUCE's real-only transforms use 2n floats as working space, while ours needs n + 2.
        std::vector<float> b (2 * (size_t) n, 0.0f);
        std::copy (a.begin(), a.begin() + n, b.begin());
        ours.forward (a.data());
        theirs.performRealOnlyForwardTransform (b.data(), true);
        // The error is judged against the largest value of the reference, since bins near zero
        // would make a relative error per bin meaningless.
        double peak = 0.0, worst = 0.0;
        for (int i = 0; i < n + 2; ++i)
        {
            peak = std::max (peak, (double) std::abs (b[(size_t) i]));
            worst = std::max (worst, (double) std::abs (a[(size_t) i] - b[(size_t) i]));
        }
        EXPECT_LT (worst, 1e-5 * peak) << order;

        // Inverse of a spectrum with a DC and Nyquist imaginary part, which both ignore.
        auto spectrum = noise (n, 200 + order);
        std::vector<float> c (2 * (size_t) n, 0.0f);
        std::copy (spectrum.begin(), spectrum.end(), c.begin());
        ours.inverse (spectrum.data());
        theirs.performRealOnlyInverseTransform (c.data());
        peak = worst = 0.0;
        // Back in the time domain only n samples count; the last two floats of the packed buffer
        // are not compared.
        for (int i = 0; i < n; ++i)
        {
            peak = std::max (peak, (double) std::abs (c[(size_t) i]));
            worst = std::max (worst, (double) std::abs (spectrum[(size_t) i] - c[(size_t) i]));
        }
        EXPECT_LT (worst, 1e-5 * peak) << order;
    }
}

TEST (RealFft, InverseUndoesForward)
{
    for (int order : { 2, 3, 5, 9, 13 })
    {
        const int n = 1 << order;
        vh::RealFft fft;
        fft.prepare (order);
        const auto original = noise (n, 300 + order);

        auto x = original;
        fft.forward (x.data());
        fft.inverse (x.data());
        // The inverse already divides by n, so the signal returns at its own level without scaling
        // here.
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (x[(size_t) i], original[(size_t) i], 1e-5f) << order << " " << i;

        // The split inverse writes exactly n samples, so y needs no room for the two extra floats.
        std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1), y ((size_t) n);
        fft.forwardSplit (original.data(), re.data(), im.data());
        fft.inverseSplit (re.data(), im.data(), y.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (y[(size_t) i], original[(size_t) i], 1e-5f) << order << " " << i;
    }
}

TEST (RealFft, UnpreparedOrOutOfRangeOrdersAreSafe)
{
    vh::RealFft fft;
    std::vector<float> x (8, 1.0f);
    fft.forward (x.data());   // not prepared: leaves the data alone
    EXPECT_EQ (x[0], 1.0f);
    EXPECT_FALSE (fft.isPrepared());

    // Order 0 is raised to the smallest size, 4 points. The eight ones are still intact because
    // the unprepared call left them alone, and six floats are enough for the packed bins.
    fft.prepare (0);
    EXPECT_EQ (fft.getSize(), 4);
    fft.forward (x.data());
    EXPECT_FLOAT_EQ (x[0], 4.0f);   // DC of four ones
    // An order too high is lowered to the maximum. No transform follows, as x holds only eight
    // floats.
    fft.prepare (40);
    EXPECT_EQ (fft.getOrder(), vh::RealFft::maxOrder);
}
