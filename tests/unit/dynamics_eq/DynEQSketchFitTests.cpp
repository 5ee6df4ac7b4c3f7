/*
 * Draws synthetic curves and checks the equaliser bands that fitSketch makes of them. A test names
 * corners in Hz and dB, sketch turns them into pixel points through xOf and yOf, and fitSketch
 * gets those points with the same plot rectangle, the dB range and the number of free slots. The
 * range given to sketch and to fitSketch has to agree, or the drawn decibels would be read back
 * scaled.
 */
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/DynEQSketchFit.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using vh::BandType;
using vh::fitSketch;

namespace
{
// The full panel's graph: 998 x 326 from (1, 1).
const juce::Rectangle<float> plot (1.0f, 1.0f, 998.0f, 326.0f);

// Logarithmic axis from 10 Hz at the left edge to 10 x 2500 = 25000 Hz at the right. 1000 Hz lands
// at 1 + 998 x ln 100 / ln 2500, about x = 588.
float xOf (double hz) { return (float) (plot.getX() + plot.getWidth() * std::log (hz / 10.0) / std::log (2500.0)); }
float yOf (double gainDb, double range) { return (float) (plot.getCentreY() - 0.44 * plot.getHeight() * gainDb / range); }

// A drawn polyline through (Hz, dB) corners, sampled every 4 pixels as a drag would deliver it.
std::vector<juce::Point<float>> sketch (std::vector<std::pair<double, double>> corners, double range = 12.0)
{
    // Needs at least one corner, and corners in rising frequency: a segment that runs leftward
    // adds no points between its ends.
    std::vector<juce::Point<float>> points;
    for (size_t i = 0; i + 1 < corners.size(); ++i)
    {
        const float xa = xOf (corners[i].first), xb = xOf (corners[i + 1].first);
        // Stops short of the right corner, which the next segment adds as its own first point; the
        // last corner is added after the loop.
        for (float x = xa; x < xb; x += 4.0f)
        {
            const double t = (x - xa) / (xb - xa);
            points.push_back ({ x, yOf (corners[i].second + t * (corners[i + 1].second - corners[i].second), range) });
        }
    }
    points.push_back ({ xOf (corners.back().first), yOf (corners.back().second, range) });
    return points;
}
} // namespace

TEST (DynEQSketchFit, FlatSketchAddsNothing)
{
    EXPECT_TRUE (fitSketch (sketch ({ { 30.0, 0.2 }, { 20000.0, -0.3 } }), plot, 12.0, 48000.0, 24).empty());
    EXPECT_TRUE (fitSketch ({}, plot, 12.0, 48000.0, 24).empty());
    EXPECT_TRUE (fitSketch (sketch ({ { 100.0, 9.0 }, { 900.0, 9.0 } }), plot, 12.0, 48000.0, 0).empty()) << "no free slot";
}

struct ShelfCase
{
    const char* what;
    std::vector<std::pair<double, double>> corners;
    int type;
    // Exclusive bounds, set to the two ends of the drawn ramp between the flat and the raised
    // part.
    double minHz, maxHz;
};

class DynEQSketchShelf : public ::testing::TestWithParam<ShelfCase> {};

TEST_P (DynEQSketchShelf, DeviationRunningOffOneEndGivesAShelf)
{
    const auto c = GetParam();
    const auto bands = fitSketch (sketch (c.corners), plot, 12.0, 48000.0, 24);
    ASSERT_FALSE (bands.empty()) << c.what;
    EXPECT_EQ (bands[0].type, c.type) << c.what;
    EXPECT_GT (bands[0].freqHz, c.minHz) << c.what;
    EXPECT_LT (bands[0].freqHz, c.maxHz) << c.what;
    EXPECT_DOUBLE_EQ (bands[0].q, 0.71);
    EXPECT_GT (bands[0].gainDb, 3.0);
    EXPECT_LE (bands[0].gainDb, 6.0);
}

INSTANTIATE_TEST_SUITE_P (Table, DynEQSketchShelf, ::testing::Values (
    ShelfCase { "raised from 4 kHz up to the right edge", { { 800.0, 0.0 }, { 4000.0, 6.0 }, { 25000.0, 6.0 } },
                BandType::highShelf, 800.0, 4000.0 },
    ShelfCase { "raised from the left edge up to 200 Hz", { { 10.0, 6.0 }, { 200.0, 6.0 }, { 1000.0, 0.0 } },
                BandType::lowShelf, 200.0, 1000.0 }));

TEST (DynEQSketchFit, HumpGivesABellAtItsLargestSmoothedDeviation)
{
    const auto bands = fitSketch (sketch ({ { 1000.0, 6.0 }, { 3000.0, 6.0 } }), plot, 12.0, 48000.0, 24);
    ASSERT_FALSE (bands.empty());
    EXPECT_EQ (bands[0].type, BandType::bell);
    EXPECT_GE (bands[0].freqHz, 1000.0);
    EXPECT_LE (bands[0].freqHz, 3000.0);
    EXPECT_NEAR (bands[0].gainDb, 6.0, 0.05) << "the middle of a flat hump keeps its height through the smoothing";
    // A gain of 5.97 would give 59.7 here, 0.3 away from a whole number, and fail.
    EXPECT_NEAR (bands[0].gainDb * 10.0, std::round (bands[0].gainDb * 10.0), 1e-9) << "gains on 0.1 dB steps";
    EXPECT_GE (bands[0].q, 0.3);
    EXPECT_LE (bands[0].q, 12.0);
}

TEST (DynEQSketchFit, EvenRaiseAcrossTheGridGivesAWideBell)
{
    // The raise reaches both edges, so neither end is left at zero for a shelf to fall back to.
    const auto bands = fitSketch (sketch ({ { 10.0, 6.0 }, { 25000.0, 6.0 } }), plot, 12.0, 48000.0, 24);
    ASSERT_FALSE (bands.empty());
    EXPECT_EQ (bands[0].type, BandType::bell);
    EXPECT_DOUBLE_EQ (bands[0].freqHz, 20.0) << "the first grid point of largest deviation";
    EXPECT_DOUBLE_EQ (bands[0].q, 0.3);
}

TEST (DynEQSketchFit, StopsAtTheFreeSlotsAndClampsGainsAt24Decibels)
{
    // Five peaks and dips of 10 dB give more work than three slots can hold, so the first call has
    // to stop at the limit and the second has to go past it.
    const std::vector<std::pair<double, double>> zigzag = { { 40.0, 0.0 }, { 80.0, 10.0 }, { 300.0, -10.0 }, { 1200.0, 10.0 },
                                                            { 5000.0, -10.0 }, { 12000.0, 10.0 }, { 18000.0, 0.0 } };
    EXPECT_EQ (fitSketch (sketch (zigzag), plot, 12.0, 48000.0, 3).size(), 3u);
    EXPECT_GT (fitSketch (sketch (zigzag), plot, 12.0, 48000.0, 24).size(), 3u);

    // Drawn and fitted at a range of 30 so that 30 dB stays on the scale. The first band stops at
    // 24 dB, which leaves 6 dB for a second one.
    const auto deep = fitSketch (sketch ({ { 300.0, 30.0 }, { 3000.0, 30.0 } }, 30.0), plot, 30.0, 48000.0, 24);
    ASSERT_GE (deep.size(), 2u) << "what the clamp leaves is fitted by more bands";
    EXPECT_DOUBLE_EQ (deep[0].gainDb, 24.0);
}
