#include "scan/AnalysisStages.h"
#include "scan/ScanEngine.h"
#include <gtest/gtest.h>
#include <cmath>

namespace vh
{
namespace
{

struct Bands
{
    float band[10] {};
    float spectrum[64] {};
    float hz[64] {};
    float tilt = -999.0f;
};

Bands bandsOf (const std::vector<double>& power, double rate, bool withFrequencies = true)
{
    Bands b;
    ScanEngine::computeBandLevels (power, 10.0, rate, b.band, b.spectrum, withFrequencies ? b.hz : nullptr, &b.tilt);
    return b;
}

// Power per bin following f^slope (slope 0: white, -1: pink).
std::vector<double> powerLaw (double slope)
{
    std::vector<double> p (2049, 0.0);
    for (int k = 1; k <= 2048; ++k)
        p[(size_t) k] = std::pow ((double) k, slope);
    return p;
}

TEST (ScanSpectral, WhiteAndPinkNoiseSlopes)
{
    const auto white = bandsOf (powerLaw (0.0), 48000.0);
    EXPECT_NEAR (white.tilt, 3.0f, 0.15f);
    for (int b = 2; b <= 8; ++b)
        EXPECT_NEAR (white.band[b] - white.band[b - 1], 3.0f, 0.6f) << b;

    // The lowest bands span only a few bins, so they follow the slope loosely.
    const auto pink = bandsOf (powerLaw (-1.0), 48000.0);
    EXPECT_NEAR (pink.tilt, 0.0f, 0.15f);
    for (int b = 2; b <= 8; ++b)
        EXPECT_NEAR (pink.band[b], pink.band[b - 1], b < 4 ? 1.0f : 0.3f) << b;

    // Bands are relative to their 63 Hz .. 8 kHz mean, spectrum points to their 60 Hz .. 12 kHz mean.
    double bandMean = 0.0;
    for (int b = 1; b <= 8; ++b)
        bandMean += white.band[b];
    EXPECT_NEAR (bandMean / 8.0, 0.0, 1.0e-4);
    double specMean = 0.0;
    int count = 0;
    for (int j = 0; j < 64; ++j)
        if (white.hz[j] >= 60.0f && white.hz[j] <= 12000.0f)
        {
            specMean += white.spectrum[j];
            ++count;
        }
    EXPECT_NEAR (specMean / count, 0.0, 1.0e-3);
    EXPECT_NEAR (white.hz[0], 20.0f, 1.0e-4f);
    EXPECT_NEAR (white.hz[63], 20000.0f, 0.1f);
}

TEST (ScanSpectral, EmptyRangesAboveNyquistGetTheFloor)
{
    // At 22.05 kHz the 16 kHz band lies above Nyquist: floor power 2e-12 before normalisation.
    // The 8 kHz band holds bins 1051 .. 2048, each of power 1 over 10 frames.
    auto p = powerLaw (0.0);
    const auto b = bandsOf (p, 22050.0);
    EXPECT_NEAR (b.band[9] - b.band[8], 10.0 * std::log10 (2.0e-12) - 10.0 * std::log10 (998.0 / 10.0), 0.01);

    // Without a frequency array nothing is written there.
    Bands untouched;
    std::fill (std::begin (untouched.hz), std::end (untouched.hz), 7.0f);
    ScanEngine::computeBandLevels (p, 10.0, 48000.0, untouched.band, untouched.spectrum, nullptr, &untouched.tilt);
    for (float f : untouched.hz)
        EXPECT_EQ (f, 7.0f);
}

TEST (ScanSpectral, CentroidAndShares)
{
    // One bin of power at a time: the shares say on which side of each split it lies.
    const double binHz = 48000.0 / 4096.0;
    for (double hz : { 300.0, 3000.0, 80.0 })
    {
        const struct { double hz; } c { hz };
        FeatureTracker t;
        t.powerSum.assign (2049, 0.0);
        const int k = (int) std::lround (c.hz / binHz);
        t.powerSum[(size_t) k] = 1.0;
        ScanAnalysis r;
        measureSpectralShares (t, 48000.0, r);
        EXPECT_NEAR (r.centroidHz, k * binHz, 1.0e-3);
        if (c.hz < 120.0)
        {
            EXPECT_NEAR (r.lowRatio, 0.0f, 1.0e-6f);
        }
        else
        {
            EXPECT_LT (r.lowRatio, -100.0f);
        }
        if (c.hz == 300.0)
        {
            EXPECT_GT (r.lowMidRatio, 100.0f);
        }
        if (c.hz == 3000.0)
        {
            EXPECT_LT (r.lowMidRatio, -100.0f);
            EXPECT_GT (r.harshRatio, 100.0f);
        }
        if (c.hz == 80.0)
        {
            EXPECT_NEAR (r.lowMidRatio, 0.0f, 1.0e-6f); // both sums empty
            EXPECT_NEAR (r.harshRatio, 0.0f, 1.0e-6f);
        }
    }

    FeatureTracker silent;
    silent.powerSum.assign (2049, 0.0);
    ScanAnalysis r;
    measureSpectralShares (silent, 48000.0, r);
    EXPECT_EQ (r.centroidHz, 1000.0f);
}

TEST (ScanSpectral, SibilanceAndBrightness)
{
    FeatureTracker t;
    t.brightPowerSum.assign (2049, 0.0);
    const double binHz = 48000.0 / 4096.0;
    // A broad bright region around 7 kHz.
    for (int k = (int) (6500.0 / binHz); k <= (int) (7500.0 / binHz); ++k)
        t.brightPowerSum[(size_t) k] = 1.0 + 0.01 * std::cos ((k * binHz - 7000.0) / 1000.0);
    t.brightnessTrack = { -20.0f, -10.0f, -12.0f, 5.0f, -11.0f };
    ScanAnalysis r;
    measureSibilance (t, 48000.0, r);
    EXPECT_NEAR (r.sibilanceHz, 7000.0f, 100.0f);
    EXPECT_FLOAT_EQ (r.sibilanceDb, 5.0f - -11.0f);
    EXPECT_FLOAT_EQ (r.brightnessDb, 5.0f);

    // No bright frames, no brightness values.
    FeatureTracker dull;
    dull.brightPowerSum.assign (2049, 0.0);
    ScanAnalysis d;
    measureSibilance (dull, 48000.0, d);
    EXPECT_EQ (d.sibilanceHz, 6500.0f);
    EXPECT_EQ (d.sibilanceDb, 0.0f);
    EXPECT_EQ (d.brightnessDb, -120.0f);
}

} // namespace
} // namespace vh
