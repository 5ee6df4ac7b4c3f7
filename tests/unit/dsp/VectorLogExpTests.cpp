#include "dsp/VectorLogExp.h"
#include "tests/unit/dsp/SimdPaths.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Powers from 1e-30 to 1e30 with uneven mantissas, so every exponent and both halves of the
// mantissa range are visited.
std::vector<float> powerSweep()
{
    std::vector<float> p;
    for (int i = 0; i <= 6000; ++i)
        p.push_back ((float) std::pow (10.0, -30.0 + i * 0.01) * (1.0f + 0.37f * (float) ((i * 7919) % 13) / 13.0f));
    return p;
}
} // namespace

// The fast logarithm stays within a few float ulps of the library's over the whole range audio
// spectra reach; values sit around 0 dB as well as at +-300 dB, so the bound scales with the value.
TEST (VectorLogExp, DecibelsMatchTheLibraryLogarithm)
{
    const auto power = powerSweep();
    for (float offset : { 0.0f, 1e-14f })
    {
        std::vector<float> db (power.size());
        vh::powerToDecibels (power.data(), db.data(), (int) power.size(), offset);
        for (size_t i = 0; i < power.size(); ++i)
        {
            const double exact = 10.0 * std::log10 ((double) (power[i] + offset));
            ASSERT_NEAR (db[i], exact, 1.0e-6 + 4.0e-7 * std::abs (exact)) << power[i];
        }
    }
    float one = 1.0f;
    vh::powerToDecibels (&one, &one, 1, 0.0f);
    EXPECT_EQ (one, 0.0f);
}

TEST (VectorLogExp, GainsMatchTheLibraryPowerAndZeroIsExactlyUnity)
{
    std::vector<float> db;
    for (int i = -4000; i <= 4000; ++i)
        db.push_back (i * 0.0517f);
    std::vector<float> gain (db.size());
    vh::attenuationToGain (db.data(), gain.data(), (int) db.size());
    for (size_t i = 0; i < db.size(); ++i)
    {
        // The polynomial against the same float argument, and the whole against the exact value,
        // where rounding the argument to float adds about 1e-8 per dB.
        const float argument = db[i] * vh::vectorlogexp::minusLog2TenOver20;
        ASSERT_NEAR (gain[i] / std::exp2 ((double) argument), 1.0, 2.0e-7) << db[i];
        ASSERT_NEAR (gain[i] / std::pow (10.0, -db[i] / 20.0), 1.0, 2.0e-7 + 1.0e-8 * std::abs (db[i])) << db[i];
    }

    // A bin with no attenuation passes exactly; delta listening (1 - gain) must then be silent.
    const float zeros[5] = { 0.0f, -0.0f, 0.0f, 0.0f, 0.0f };
    float unity[5] = {};
    vh::attenuationToGain (zeros, unity, 5);
    for (float g : unity)
        EXPECT_EQ (g, 1.0f);
}

// Every length, including the one to three values after the last group of four, is converted
// in place and out of place alike, and nothing past the end is written.
TEST (VectorLogExp, EveryLengthInPlaceOrNotAndNothingPastTheEnd)
{
    for (int n = 0; n <= 9; ++n)
    {
        SCOPED_TRACE (n);
        std::vector<float> in ((size_t) n + 1, 7.0f), out ((size_t) n + 1, -5.0f);
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = 0.5f + (float) i;
        auto inPlace = in;
        vh::powerToDecibels (in.data(), out.data(), n, 0.0f);
        vh::powerToDecibels (inPlace.data(), inPlace.data(), n, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR (out[(size_t) i], 10.0 * std::log10 (0.5 + i), 1.0e-5);
            EXPECT_EQ (inPlace[(size_t) i], out[(size_t) i]);
        }
        EXPECT_EQ (out[(size_t) n], -5.0f);
        EXPECT_EQ (inPlace[(size_t) n], 7.0f);

        auto gains = in;
        vh::attenuationToGain (gains.data(), gains.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (gains[(size_t) i], std::pow (10.0, -(0.5 + i) / 20.0), 1.0e-6);
        EXPECT_EQ (gains[(size_t) n], 7.0f);
    }
}

// Broken input gives finite output: silence for zero, negative and NaN powers, a huge but finite
// level for infinity; huge attenuations give tiny gains and NaN no NaN.
TEST (VectorLogExp, OutOfDomainInputStaysFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float power[] = { 0.0f, -1.0f, nan, inf, -inf, 1.0e-45f };
    float db[6];
    vh::powerToDecibels (power, db, 6, 0.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (std::isfinite (db[i])) << i;
    EXPECT_NEAR (db[0], -379.3, 0.1);
    EXPECT_NEAR (db[1], -379.3, 0.1);
    EXPECT_NEAR (db[2], -379.3, 0.1);
    EXPECT_NEAR (db[3], 385.3, 0.1);
    EXPECT_NEAR (db[5], -379.3, 0.1);

    const float atten[] = { 1.0e6f, -1.0e6f, nan, inf, -inf };
    float gain[5];
    vh::attenuationToGain (atten, gain, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (std::isfinite (gain[i]) && gain[i] > 0.0f) << i;
    EXPECT_LT (gain[0], 1.0e-37f);
    EXPECT_GT (gain[1], 1.0e37f);
}

// Every instruction set against the plain forms, on the stated accuracy, including the
// out-of-domain rules (zero, negative, NaN and infinite powers; attenuations past the clamps).
TEST (VectorLogExp, EveryInstructionSetAgreesWithTheScalarForm)
{
    auto powers = powerSweep();
    for (float v : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(), 1.0f, 1.0e-38f, 3.0e38f })
        powers.push_back (v);
    std::vector<float> attenuations;
    for (int i = -8000; i <= 8000; ++i)
        attenuations.push_back (0.1f * (float) i + 0.013f * (float) (i % 7));
    for (float v : { 0.0f, 900.0f, -900.0f, std::numeric_limits<float>::quiet_NaN() })
        attenuations.push_back (v);

    vh::test::onEverySimdTarget ([&] {
        const int n = (int) powers.size();
        std::vector<float> db ((size_t) n);
        vh::powerToDecibels (powers.data(), db.data(), n, 1.0e-14f);
        for (int i = 0; i < n; ++i)
        {
            const float expected = vh::vectorlogexp::scalar::decibels (powers[(size_t) i], 1.0e-14f);
            ASSERT_NEAR (db[(size_t) i], expected, 1.0e-6 + 4.0e-7 * std::abs (expected)) << powers[(size_t) i];
        }
        const int m = (int) attenuations.size();
        std::vector<float> gain ((size_t) m);
        vh::attenuationToGain (attenuations.data(), gain.data(), m);
        for (int i = 0; i < m; ++i)
        {
            const float expected = vh::vectorlogexp::scalar::gain (attenuations[(size_t) i]);
            ASSERT_NEAR (gain[(size_t) i] / expected, 1.0, 2.0e-7) << attenuations[(size_t) i];
        }
    });
}
