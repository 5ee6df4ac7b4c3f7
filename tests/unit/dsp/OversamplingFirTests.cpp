#include "dsp/OversamplingFir.h"
#include <gtest/gtest.h>
#include <cmath>
#include <complex>

namespace
{
// Magnitude of the table as a filter at the oversampled rate, at a fraction of the base-rate Nyquist
// frequency (the oversampled Nyquist frequency is 4 of those).
double responseDb (double fractionOfBaseNyquist)
{
    const double w = 2.0 * 3.141592653589793 * fractionOfBaseNyquist / 8.0;
    const auto& h = vh::oversamplingFir();
    std::complex<double> sum = 0.0;
    for (int k = 0; k < vh::oversamplingFirTaps; ++k)
        sum += (double) h[(size_t) k] * std::polar (1.0, -w * (k - vh::oversamplingFirCentre));
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (OversamplingFir, SymmetricWithUnitDcGainAndTheLargestTapInTheCentre)
{
    const auto& h = vh::oversamplingFir();
    double sum = 0.0;
    for (int k = 0; k < vh::oversamplingFirTaps; ++k)
    {
        EXPECT_EQ (h[(size_t) k], h[(size_t) (128 - k)]) << k;
        if (k != 64)
        {
            EXPECT_LT (h[(size_t) k], h[64]) << k;
        }
        sum += h[(size_t) k];
    }
    EXPECT_NEAR (sum, 1.0, 2e-7);
    // The four polyphase branches each carry a quarter of the gain, so the up-sampler's factor 4
    // passes a constant unchanged.
    for (int p = 0; p < 4; ++p)
    {
        double branch = 0.0;
        for (int k = p; k < vh::oversamplingFirTaps; k += 4)
            branch += h[(size_t) k];
        EXPECT_NEAR (4.0 * branch, 1.0, 1e-4) << p;
    }
}

TEST (OversamplingFir, FrequencyResponse)
{
    struct Point { double fraction; double db; double tolerance; };
    const Point points[] = { { 0.985, -6.0206, 0.01 }, { 0.9, -0.62, 0.01 }, { 1.0, -7.96, 0.01 } };
    for (const auto& p : points)
        EXPECT_NEAR (responseDb (p.fraction), p.db, p.tolerance) << p.fraction;
    for (int i = 0; i <= 400; ++i)
    {
        const double f = 1.2 + 2.8 * i / 400.0;   // 1.2 times the base Nyquist up to the oversampled one
        EXPECT_LT (responseDb (f), -85.0) << f;
    }
    for (int i = 0; i <= 100; ++i)
        EXPECT_LT (std::abs (responseDb (0.5 * i / 100.0)), 0.001) << i;
}

TEST (OversamplingFir, BuiltOncePerProcess)
{
    const auto* first = &vh::oversamplingFir();
    EXPECT_EQ (first, &vh::oversamplingFir());
    const auto again = vh::buildOversamplingFir();   // a second build gives the same bits
    EXPECT_EQ (again, *first);
}
