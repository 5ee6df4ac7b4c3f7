#include "tests/unit/synth/SaturatorRig.h"

#include <gtest/gtest.h>
#include <cmath>

using vh::test::SaturatorRig;

namespace
{
// The corner a crossover section is tuned to, read back from its design.
double tunedHz (const vh::SvfSection& s) { return std::atan ((double) s.g) * s.sampleRate / 3.141592653589793; }
} // namespace

// After prepare the crossovers stand at their targets: the parameters pushed apart by 1.25 and held
// at 0.45 of the base rate; a two-band module's unused splits sit at 2000 and 8000 Hz.
TEST (SaturatorCrossovers, TargetsAfterPrepare)
{
    struct Case
    {
        const char* name;
        int maxBands;
        double rate;
        float x1, x2, x3;
        float hz[3];
    };
    const Case cases[] = {
        { "two bands, defaults", 2, 48000, 180, 0, 0, { 180, 2000, 8000 } },
        { "two bands, x1 high pushes the fixed splits", 2, 48000, 1800, 0, 0, { 1800, 2250, 8000 } },
        { "two bands, x1 higher still", 2, 48000, 7000, 0, 0, { 7000, 8750, 10937.5f } },
        { "four bands, defaults", 4, 48000, 180, 1600, 6500, { 180, 1600, 6500 } },
        { "x2 below 1.25 x1", 4, 48000, 1000, 1100, 6500, { 1000, 1250, 6500 } },
        { "x3 16 kHz at 32 kHz", 4, 32000, 180, 1600, 16000, { 180, 1600, 14400 } },
        { "x3 16 kHz at 44.1 kHz", 4, 44100, 180, 1600, 16000, { 180, 1600, 16000 } },
        { "three bands: x3 fixed", 3, 48000, 200, 1500, 0, { 200, 1500, 8000 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SaturatorRig rig (c.maxBands, c.rate);
        rig.set ("x1", c.x1);
        if (c.maxBands > 2)
            rig.set ("x2", c.x2);
        if (c.maxBands > 3)
            rig.set ("x3", c.x3);
        rig.prepare (c.rate);
        const double rate = 8.0 * c.rate;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (rig.sat->crossoverHz[i], c.hz[i], c.hz[i] * 1e-5f) << i;
            EXPECT_NEAR (tunedHz (rig.sat->crossovers[i].lowPass1), c.hz[i], c.hz[i] * 1e-3) << i;
            EXPECT_NEAR (tunedHz (rig.sat->crossovers[i].highPass2), c.hz[i], c.hz[i] * 1e-3) << i;
            EXPECT_EQ (rig.sat->crossovers[i].lowPass1.sampleRate, rate);
        }
        // Band 1 carries crossover 2's phase, bands 1 and 2 crossover 3's.
        EXPECT_EQ (rig.sat->bandAllpass[0].type, vh::SvfType::allPass);
        EXPECT_NEAR (tunedHz (rig.sat->bandAllpass[0]), c.hz[1], c.hz[1] * 1e-3);
        EXPECT_NEAR (tunedHz (rig.sat->bandAllpass[1]), c.hz[2], c.hz[2] * 1e-3);
        EXPECT_NEAR (tunedHz (rig.sat->bandAllpass[2]), c.hz[2], c.hz[2] * 1e-3);
    }
}

// A move glides in log frequency with a 25 ms time constant, advanced in 16-sample steps as the band
// processing calls it, and stops within 1e-4 (log) of the target.
TEST (SaturatorCrossovers, GlideInLogFrequency)
{
    SaturatorRig rig (4);
    auto* sat = rig.sat;
    ASSERT_FLOAT_EQ (sat->crossoverHz[0], 180.0f);
    rig.set ("x1", 720.0f);   // two octaves up; x2 (1600) stays clear of 1.25 x1

    const int step = 16;
    const int per25ms = (int) (0.025 * sat->oversampledRate) / step;   // 600 steps at 8x
    for (int i = 0; i < per25ms; ++i)
        sat->updateCrossovers (false, step);
    const double remaining = std::log (sat->crossoverHz[0] / 720.0) / std::log (180.0 / 720.0);
    EXPECT_NEAR (remaining, std::exp (-1.0), 1e-3);
    EXPECT_NEAR (tunedHz (sat->crossovers[0].lowPass2), sat->crossoverHz[0], sat->crossoverHz[0] * 1e-3);
    EXPECT_FLOAT_EQ (sat->crossoverHz[1], 1600.0f);

    for (int i = 0; i < 20 * per25ms; ++i)
        sat->updateCrossovers (false, step);
    EXPECT_NEAR (sat->crossoverHz[0], 720.0f, 720.0f * 1e-4f);

    // Without a jump nothing moves when the targets already stand.
    sat->crossovers[0].lowPass1.g = 0.5f;
    sat->updateCrossovers (false, step);
    EXPECT_EQ (sat->crossovers[0].lowPass1.g, 0.5f);
}

// One band: the crossovers are never touched.
TEST (SaturatorCrossovers, SingleBandModuleHasNoSplits)
{
    SaturatorRig rig (1);
    EXPECT_EQ (rig.sat->paramIds.indexOf ("sat_bands"), -1);
    EXPECT_EQ (rig.sat->paramIds.indexOf ("sat_x1"), -1);
    EXPECT_EQ (rig.tree->state.getParameter ("sat_b1_drive")->getName (100), "Drive");
    EXPECT_EQ (rig.sat->crossoverHz[0], 200.0f);
    EXPECT_EQ (rig.sat->activeBands, 1);
}
