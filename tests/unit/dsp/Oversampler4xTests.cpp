/*
 * Checks the filter tables and the 4x up and down steps against results worked out another way:
 * symmetry, gain, frequency response and a direct convolution in double. The later tests take
 * their expected values from the same tables, so a wrong table is best looked for in the table
 * tests first. The step tests run once per entry of forms(), through function pointers, so the
 * plain and the dispatched code meet the same expectations. In one step, up turns an input sample
 * into four values and down turns those four into one, with each channel's history held in the
 * oversampler.
 */
#include "dsp/Oversampler4x.h"
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
// Magnitude of the decimation table at a fraction of the base rate (the table runs at 4x).
double decimatorResponseDb (double fractionOfBaseRate)
{
    // The table sees four samples for each base-rate sample, hence the division by 4: 0.5 of the
    // base rate is pi / 4 radians per tap.
    const double w = 2.0 * 3.141592653589793 * fractionOfBaseRate / 4.0;
    const auto& d = vh::decimatorFir();
    std::complex<double> sum = 0.0;
    for (int k = 0; k < vh::decimatorFirTaps; ++k)
        sum += (double) d[(size_t) k] * std::polar (1.0, -w * k);
    return 20.0 * std::log10 (std::abs (sum));
}

// Both forms of the two steps: the dispatched one (the best instruction set here) and the plain one.
struct Form
{
    // Becomes the suffix of the test name, so only letters, digits and underscores fit here.
    const char* name;
    void (*up) (vh::Oversampler4x&, int, float*, float);
    float (*down) (vh::Oversampler4x&, int, const float*, const float*);
};

std::vector<Form> forms()
{
    return { { "scalar", vh::oversampling::upsample4xScalar, vh::oversampling::decimate4xScalar },
             { "dispatched", vh::upsample4x, vh::decimate4x } };
}
} // namespace

TEST (DecimatorFir, SymmetricUnitGainWithTheExpectedCentreAndEdges)
{
    const auto& d = vh::decimatorFir();
    double sum = 0.0;
    for (int k = 0; k < vh::decimatorFirTaps; ++k)
    {
        // Tap 0 pairs with tap 128 and tap 64 with itself. The comparison is exact: both halves
        // must hold the same bits, not just close values.
        EXPECT_EQ (d[(size_t) k], d[(size_t) (128 - k)]) << k;
        sum += d[(size_t) k];
    }
    EXPECT_NEAR (sum, 1.0, 2e-7);
    EXPECT_NEAR (d[64], 0.2100f, 5e-5f);
    EXPECT_NEAR (d[0], -4.5e-6f, 0.3e-6f);
    EXPECT_EQ (&d, &vh::decimatorFir());                 // one table per process
    EXPECT_EQ (vh::buildDecimatorFir(), d);              // and a rebuild gives the same bits
}

TEST (DecimatorFir, FrequencyResponse)
{
    for (int i = 0; i <= 68; ++i)   // flat to 0.34 of the base rate
        EXPECT_LT (std::abs (decimatorResponseDb (0.005 * i)), 0.01) << 0.005 * i;
    // -6.02 dB is half the amplitude, so this pins the middle of the slope between the flat band
    // and the stop band.
    EXPECT_NEAR (decimatorResponseDb (0.42), -6.02, 0.05);
    // The sweep ends at 0.5 + 1.5 = 2.0 times the base rate, which is the Nyquist frequency of the
    // 4x rate.
    for (int i = 0; i <= 150; ++i)   // the base Nyquist frequency and everything folding onto the band
        EXPECT_LT (decimatorResponseDb (0.5 + 0.01 * i), -60.0) << 0.5 + 0.01 * i;
}

TEST (Oversampler4x, TheUpsamplerRowsAreTheInterpolationTapsTimesFour)
{
    const auto& h = vh::oversamplingFir();
    const auto& t = vh::upsamplePhaseTable();
    // 129 taps need 33 rows of four, with three places over: tap 128 is row 32, column 0, and
    // places 129 to 131 must be zero so that they add nothing. Multiplying by 4 only moves a
    // float's exponent, so exact equality can be asked for.
    for (int tap = 0; tap < 132; ++tap)
        EXPECT_EQ (t.rows[tap / 4][tap % 4], tap < 129 ? 4.0f * h[(size_t) tap] : 0.0f) << tap;
}

// Googletest builds a new fixture for each test and form, so the rings start fresh and no test
// sees another's history.
class Oversampler4xForms : public ::testing::TestWithParam<Form>
{
protected:
    std::unique_ptr<vh::Oversampler4x> os = std::make_unique<vh::Oversampler4x>();
    const float* dec = vh::decimatorFir().data();
};

TEST_P (Oversampler4xForms, ConstantOnePassesEveryPhaseAndTheDecimatedValue)
{
    const auto form = GetParam();
    float v[4], y = 0.0f;
    // The interpolator needs 33 inputs before all its taps see ones, and the decimator about as
    // many again, so 200 steps leave both settled. Only the last step's values are checked.
    for (int n = 0; n < 200; ++n)
    {
        form.up (*os, 1, v, 1.0f);
        y = form.down (*os, 1, dec, v);
    }
    for (float p : v)
        EXPECT_NEAR (p, 1.0f, 1e-5f);
    EXPECT_NEAR (y, 1.0f, 1e-5f);
}

TEST_P (Oversampler4xForms, ImpulseGivesTheTapsTimesFourAndPeaksThirtyTwoSamplesLater)
{
    const auto form = GetParam();
    const auto& h = vh::oversamplingFir();
    int peakAt = -1;
    float peak = 0.0f;
    for (int n = 0; n < 80; ++n)
    {
        float v[4];
        form.up (*os, 0, v, n == 0 ? 1.0f : 0.0f);
        for (int p = 0; p < 4; ++p)
        {
            // With a single 1 at step 0, output p of step n shows one tap alone: step 16, phase 0
            // gives the centre tap 64.
            const int tap = 4 * n + p;
            EXPECT_FLOAT_EQ (v[p], tap < 129 ? 4.0f * h[(size_t) tap] : 0.0f) << tap;
        }
        const float y = form.down (*os, 0, dec, v);
        if (std::abs (y) > peak)
        {
            peak = std::abs (y);
            peakAt = n;
        }
    }
    // Each filter delays by its centre, 64 samples at the high rate. Together that is 128, or 32
    // at the base rate.
    EXPECT_EQ (peakAt, vh::Oversampler4x::latencySamples);
}

// Streaming against a plain convolution of the whole signal, long enough for every ring to wrap
// several times, on both channels at once (channel 1 gets another signal).
TEST_P (Oversampler4xForms, StreamingMatchesDirectConvolutionAcrossRingWraps)
{
    const auto form = GetParam();
    const auto& h = vh::oversamplingFir();
    const auto& d = vh::decimatorFir();
    const int n = 400;
    juce::Random rng (7);
    std::vector<double> x[2], z[2];
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < n; ++i)
            x[c].push_back (rng.nextDouble() * 2.0 - 1.0);
        // the high-rate signal: the zero-stuffed input through h, times 4
        z[c].assign ((size_t) (4 * n), 0.0);
        // Only every fourth high-rate sample carries input, so k starts at j % 4 and moves by 4.
        // For j = 6 the terms are k = 2 with x[1] and k = 6 with x[0].
        for (int j = 0; j < 4 * n; ++j)
            for (int k = j % 4; k < 129 && k <= j; k += 4)
                z[c][(size_t) j] += 4.0 * h[(size_t) k] * x[c][(size_t) ((j - k) / 4)];
    }

    // The channels alternate within each sample, so history leaking from one to the other would
    // show as a mismatch.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            float v[4];
            form.up (*os, c, v, (float) x[c][(size_t) i]);
            for (int p = 0; p < 4; ++p)
                ASSERT_NEAR (v[p], z[c][(size_t) (4 * i + p)], 2e-5) << "channel " << c << " sample " << i;
            // The decimated value lines up with v[0], at 4i. v[1] to v[3] lie later in time and
            // enter the sum only from the next step on.
            double ref = 0.0;
            for (int m = 0; m < 129 && m <= 4 * i; ++m)
                ref += d[(size_t) m] * z[c][(size_t) (4 * i - m)];
            ASSERT_NEAR (form.down (*os, c, d.data(), v), ref, 2e-5) << "channel " << c << " sample " << i;
        }
}

TEST_P (Oversampler4xForms, ResetThenSilenceGivesExactZeros)
{
    const auto form = GetParam();
    float v[4];
    for (int i = 0; i < 100; ++i)
    {
        form.up (*os, 0, v, std::sin (0.3f * (float) i));
        form.down (*os, 0, dec, v);
        os->cleanDelay (0, 1.0f);
        os->advanceCleanDelay();
    }
    // The sine has filled the filter rings and the clean delay. The 100 silent steps after the
    // reset outlast the filters' memory of about 65 steps, so a sample left behind would come out
    // as a nonzero value.
    os->reset();
    for (int i = 0; i < 100; ++i)
    {
        form.up (*os, 0, v, 0.0f);
        for (float p : v)
            ASSERT_EQ (p, 0.0f);
        ASSERT_EQ (form.down (*os, 0, dec, v), 0.0f);
        ASSERT_EQ (os->cleanDelay (0, 0.0f), 0.0f);
        os->advanceCleanDelay();
    }
}

INSTANTIATE_TEST_SUITE_P (Forms, Oversampler4xForms, ::testing::ValuesIn (forms()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Oversampler4x, CleanDelayReturnsEachChannelThirtyTwoSamplesBack)
{
    auto os = std::make_unique<vh::Oversampler4x>();
    for (int i = 0; i < 300; ++i)
    {
        // The advance takes no channel and comes once per sample, after both have been served. At
        // i = 40 the left gives 8 and the right -8; whole numbers this small are exact in float.
        const float l = os->cleanDelay (0, (float) i);
        const float r = os->cleanDelay (1, (float) -i);
        os->advanceCleanDelay();
        EXPECT_EQ (l, i >= 32 ? (float) (i - 32) : 0.0f) << i;
        EXPECT_EQ (r, i >= 32 ? (float) (32 - i) : 0.0f) << i;
    }
}
