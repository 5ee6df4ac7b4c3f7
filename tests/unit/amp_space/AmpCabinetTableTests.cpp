// The cabinets' bells at the mic positions a player hears most: each stage peaks or dips at its
// own frequency by its own gain. The mic moves the resonance up (up to +1.5 dB) and the mid bell
// down in frequency (to 85 %) and gain (5 dB less).

#include "tests/unit/amp_space/AmpTestRig.h"
#include "dsp/BandFilter.h"

namespace vh::test
{
namespace
{
struct CabinetStageCase
{
    const char* what;
    int cabinet;
    float mic;
    int stage;          // 1 resonance, 2 mid bell, 3 presence
    double frequency;
    double gainDb;
};

class AmpCabinetStage : public ::testing::TestWithParam<CabinetStageCase> {};

TEST_P (AmpCabinetStage, BellSitsAtItsFrequencyAndGain)
{
    const auto c = GetParam();
    BandDesign d[5];
    ASSERT_TRUE (designCabinet (c.cabinet, d, c.mic, 48000.0));
    const double at = 10.0 * std::log10 (designPowerAt (d[c.stage], c.frequency, 48000.0));
    EXPECT_NEAR (at, c.gainDb, 0.1) << c.what;
    // It is the bell's extreme: half an octave away the stage is closer to 0 dB.
    for (double f : { c.frequency / 1.41, c.frequency * 1.41 })
        EXPECT_LT (std::abs (10.0 * std::log10 (designPowerAt (d[c.stage], f, 48000.0))), std::abs (c.gainDb)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Amp, AmpCabinetStage, ::testing::Values (
    CabinetStageCase { "2x12 Closed at 30 %: resonance", 1, 30.0f, 1, 120.0, 3.45 },
    CabinetStageCase { "2x12 Closed at 30 %: mid bell", 1, 30.0f, 2, 1719.0, 2.5 },
    CabinetStageCase { "2x12 Closed at 30 %: presence dip", 1, 30.0f, 3, 3500.0, -3.0 },
    CabinetStageCase { "4x12 Vintage at 100 %: resonance", 2, 100.0f, 1, 100.0, 5.5 },
    CabinetStageCase { "4x12 Vintage at 100 %: mid bell", 2, 100.0f, 2, 2210.0, 1.0 }));

} // namespace
} // namespace vh::test
