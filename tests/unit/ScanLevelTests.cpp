/*
 * Checks the percentile helper and the level stage of the scan against numbers worked out by hand.
 * No audio is involved: each level test fills a FeatureTracker with sums, peaks and tracks, passes
 * it to measureLevels and reads the decibel figures from the ScanAnalysis.
 */
#include "scan/AnalysisStages.h"
#include "scan/Percentile.h"
#include <gtest/gtest.h>

namespace vh
{
namespace
{

TEST (ScanPercentile, IndexIsRoundedHalfAwayAndClamped)
{
    // Deliberately unsorted, as percentile has to order the values itself. A q outside 0 to 1 is
    // clamped, so 7 gives the largest value and -3 the smallest.
    const std::vector<float> five { 50.0f, 10.0f, 40.0f, 20.0f, 30.0f };
    struct Case { float q; float expected; };
    // (n - 1) * q: 3.8 -> 4, 0.4 -> 0, 0.2 -> 0, 2.0 -> 2, 0.5 * 4 = 2, 0.625 * 4 = 2.5 -> 3.
    for (const auto& c : { Case { 0.95f, 50.0f }, Case { 0.10f, 10.0f }, Case { 0.05f, 10.0f }, Case { 0.5f, 30.0f },
                           Case { 0.625f, 40.0f }, Case { 1.0f, 50.0f }, Case { 0.0f, 10.0f }, Case { 7.0f, 50.0f },
                           Case { -3.0f, 10.0f } })
        EXPECT_EQ (percentile (five, c.q), c.expected) << c.q;

    EXPECT_EQ (percentile ({ 3.0f }, 0.95f), 3.0f);
    // An empty list gives 0 instead of reading out of bounds.
    EXPECT_EQ (percentile ({}, 0.5f), 0.0f);
}

// Fills in fixed, harmless energy and peak values so that only the loudness track varies between
// cases. Returns the caller's own tracker, not a copy.
FeatureTracker& trackerWithLoudness (FeatureTracker& t, std::vector<float> lufs)
{
    t.loudnessTrack = std::move (lufs);
    t.sampleCount = 48000.0;
    t.energySum = 48000.0 * 0.01;
    t.samplePeak = 0.5;
    return t;
}

TEST (ScanLevels, GatedLoudness)
{
    struct Case { std::vector<float> track; float integrated; float maximum; float range; };
    // In the first case the mean power lies near -21.7, so -35 falls to the relative gate and the
    // integrated value is -20. The range still counts it: -20 minus -35 is 15.
    const Case cases[] = {
        { { -20.0f, -20.0f, -35.0f }, -20.0f, -20.0f, 15.0f },       // relative gate drops -35
        { { -23.0f }, -23.0f, -23.0f, 0.0f },                         // one value
        { { -70.0f, -80.0f, -70.0f }, -70.0f, -70.0f, 0.0f },          // nothing above the absolute gate
        { { -90.0f, -30.0f, -70.0f, -30.0f }, -30.0f, -30.0f, 0.0f },  // only values above -70 count
        { {}, -70.0f, -70.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        FeatureTracker t;
        ScanAnalysis r;
        measureLevels (trackerWithLoudness (t, c.track), r);
        EXPECT_NEAR (r.integratedLufs, c.integrated, 1.0e-3f);
        EXPECT_NEAR (r.maxLoudnessLufs, c.maximum, 1.0e-6f);
        EXPECT_NEAR (r.loudnessRange, c.range, 1.0e-6f);
    }
}

TEST (ScanLevels, PeaksRmsCrestAndLevelTrack)
{
    FeatureTracker t;
    t.sampleCount = 1000.0;
    t.energySum = 10.0;      // mean power 0.01: -20 dB
    t.samplePeak = 0.5;
    t.interSamplePeak = 0.8;
    t.levelTrack = { -30.0f, -10.0f, -20.0f, -40.0f, -25.0f };
    ScanAnalysis r;
    measureLevels (t, r);
    EXPECT_NEAR (r.rmsDb, -20.0f, 1.0e-4f);
    EXPECT_NEAR (r.peakDb, -6.0206f, 1.0e-3f);
    EXPECT_NEAR (r.truePeakDb, -1.9382f, 1.0e-3f);
    // Crest is taken from the sample peak, not the true peak: about -6 minus -20, or 14 dB.
    EXPECT_NEAR (r.crestDb, r.peakDb - r.rmsDb, 1.0e-6f);
    EXPECT_FLOAT_EQ (r.levelRangeDb, -10.0f - -40.0f);
    EXPECT_FLOAT_EQ (r.noiseFloorDb, -40.0f);

    // An inter-sample peak below the sample peak never lowers the true peak.
    t.interSamplePeak = 0.1;
    measureLevels (t, r);
    EXPECT_FLOAT_EQ (r.truePeakDb, r.peakDb);

    // Peaks at or below 1e-6 read -120; an empty level track leaves its defaults.
    FeatureTracker quiet;
    quiet.sampleCount = 1000.0;
    quiet.energySum = 1.0e-10;
    quiet.samplePeak = 1.0e-6;
    ScanAnalysis q;
    measureLevels (quiet, q);
    EXPECT_EQ (q.peakDb, -120.0f);
    EXPECT_EQ (q.truePeakDb, -120.0f);
    EXPECT_NEAR (q.crestDb, -120.0f - q.rmsDb, 1.0e-4f);
    EXPECT_EQ (q.levelRangeDb, 0.0f);
    EXPECT_EQ (q.noiseFloorDb, -120.0f);
}

} // namespace
} // namespace vh
