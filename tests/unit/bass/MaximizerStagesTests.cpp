#include "modules/bass/MaximizerShaper.h"
#include "modules/bass/MaximizerStyles.h"
#include "modules/bass/WarmLowBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{

constexpr double twoPi = 6.283185307179586;

vh::MaximizerShaper::Law lawFor (int styleIndex)
{
    const auto& row = vh::maximizerStyles[styleIndex];
    vh::MaximizerShaper::Law law;
    law.saturationMix = row.saturationMix;
    law.warm = styleIndex == vh::maximizerStyle::warm;
    law.clipper = row.hasClipper();
    if (law.clipper)
    {
        law.clipFactor = std::pow (10.0, row.clipLevelDb / 20.0);
        law.knee.setWidth (std::min (0.9, std::max (0.02, 1.0 - std::pow (10.0, (row.kneeStartDb - row.clipLevelDb) / 20.0))));
    }
    return law;
}

// Runs one channel through the stage.
std::vector<float> shape (const std::vector<float>& x, int styleIndex, float ceiling)
{
    vh::MaximizerShaper s;
    s.prepare (48000.0);
    const auto law = lawFor (styleIndex);
    std::vector<float> out (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        s.beginSample (law);
        out[i] = s.process (0, x[i], law, ceiling);
        s.endSample();
    }
    return out;
}

TEST (MaximizerStyles, KneeWidthOfTheClippingStyles)
{
    for (int style : { 1, 2, 4 })
        EXPECT_NEAR (lawFor (style).knee.width, 0.2056718, 1e-6) << style;
    EXPECT_FALSE (lawFor (0).shapes());
    EXPECT_FALSE (lawFor (5).shapes());
    EXPECT_FALSE (lawFor (6).shapes());
    EXPECT_TRUE (lawFor (3).shapes());
    EXPECT_TRUE (lawFor (7).shapes());
    EXPECT_EQ (vh::maximizerStyleIndex (-3.0f), 0);
    EXPECT_EQ (vh::maximizerStyleIndex (2.6f), 3);
    EXPECT_EQ (vh::maximizerStyleIndex (9.0f), 7);
    EXPECT_EQ (vh::maximizerStyleIndex (std::nanf ("")), 0);
}

TEST (MaximizerShaper, NonShapingStylesAreAPlainDelay)
{
    std::vector<float> x (400, 0.0f);
    x[100] = 3.0f;   // far above any clip level
    for (int style : { 0, 5, 6 })
    {
        const auto y = shape (x, style, 0.8913f);
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (y[i], i == 132 ? 3.0f : 0.0f) << style << " at " << i;
    }
}

TEST (MaximizerShaper, PunchyClipsAnImpulseWithABandLimitedDcFreeDifference)
{
    const int n = 48000, at = 2000;
    std::vector<float> x ((size_t) n, 0.0f);
    x[(size_t) at] = 2.0f;   // Punchy clips at the ceiling + 4 dB: 1.41 for a ceiling of 0.8913
    const auto y = shape (x, 1, 0.8913f);

    std::vector<double> d ((size_t) n);
    double sum = 0.0, magnitude = 0.0;
    for (int i = 0; i < n; ++i)
    {
        d[(size_t) i] = (double) y[(size_t) i] - (i >= 32 ? x[(size_t) (i - 32)] : 0.0);
        sum += d[(size_t) i];
        magnitude += std::abs (d[(size_t) i]);
    }
    // The clip took something off the impulse, spread around it.
    // The clip took something off the impulse, as ringing within about 16 samples either side; past
    // that only the DC blocker's slow tail is left.
    EXPECT_LT (d[(size_t) (at + 32)], -0.2);
    double inside = 0.0, outside = 0.0;
    for (int i = 0; i < n; ++i)
        (std::abs (i - (at + 32)) <= 20 ? inside : outside) = std::max (std::abs (i - (at + 32)) <= 20 ? inside : outside,
                                                                        std::abs (d[(size_t) i]));
    EXPECT_LT (outside, 0.01 * inside);
    // DC-free: what the 5 Hz blocker leaves of the DC is gone within a second.
    EXPECT_LT (std::abs (sum), 1e-3 * magnitude);

    // Band-limited: little left near the Nyquist frequency compared with the band below 0.3 fs.
    auto bandPower = [&] (double from, double to)
    {
        double p = 0.0;
        const int bins = 256;
        for (int k = 0; k < bins; ++k)
        {
            const double f = from + (to - from) * (k + 0.5) / bins;
            std::complex<double> acc (0.0, 0.0);
            for (int i = at + 32 - 128; i < at + 32 + 128; ++i)
                acc += d[(size_t) i] * std::polar (1.0, -twoPi * f * i);
            p += std::norm (acc);
        }
        return p / bins;
    };
    EXPECT_LT (bandPower (0.46, 0.5), 0.05 * bandPower (0.0, 0.3));
}

TEST (WarmLowBand, TurnsTheBassDownSixDecibelsAndLeavesTheHighs)
{
    const double fs = 48000.0;
    const float ceilingDb = -1.0f;
    vh::WarmLowBand warm, plain;
    warm.prepare (fs);
    plain.prepare (fs);
    const int n = 48000;
    // Bass 12 dB over the threshold (ceiling - 9 dB) on the left, a quiet 5 kHz tone on the right.
    const float bass = std::pow (10.0f, (ceilingDb - 9.0f + 12.0f) / 20.0f);
    std::vector<float> left ((size_t) n), right ((size_t) n), outL ((size_t) n), outR ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = bass * (float) std::sin (twoPi * 40.0 * i / fs);
        right[(size_t) i] = 0.05f * (float) std::sin (twoPi * 5000.0 * i / fs) + left[(size_t) i];
        outL[(size_t) i] = warm.process (0, left[(size_t) i], true, ceilingDb);
        outR[(size_t) i] = warm.process (1, right[(size_t) i], true, ceilingDb);
        plain.process (0, left[(size_t) i], false, ceilingDb);
    }
    // 12 dB over at the peaks: the envelope ripples under them, so the gain sits just above the floor.
    EXPECT_GT (warm.gain[0], 0.5011872f);
    EXPECT_LT (warm.gain[0], 0.54f);
    EXPECT_EQ (plain.gain[0], 1.0f);

    // The low band alone went down: the 5 kHz tone in the right channel is untouched.
    auto amplitudeAt = [&] (const std::vector<float>& v, double hz)
    {
        std::complex<double> acc (0.0, 0.0);
        for (int i = n / 2; i < n; ++i)
            acc += (double) v[(size_t) i] * std::polar (1.0, -twoPi * hz * i / fs);
        return 2.0 * std::abs (acc) / (n / 2);
    };
    EXPECT_NEAR (amplitudeAt (outR, 5000.0), 0.05, 0.05 * 0.01);
    // What was taken off is the low band at half its level: x - 0.5 lo.
    EXPECT_LT (amplitudeAt (outL, 40.0), 0.9 * bass);

    // More bass: the floor itself.
    vh::WarmLowBand loud;
    loud.prepare (fs);
    for (int i = 0; i < n; ++i)
        loud.process (0, 2.0f * left[(size_t) i], true, ceilingDb);
    EXPECT_NEAR (loud.gain[0], 0.5011872f, 2e-5f);   // float smoothing settles within 1.5e-5
}

} // namespace
