#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

// What VORRAX Saturator promises a host beyond the conformance suite's rows: two buses and no
// sidechain, exactly 44 parameters, its 16 programs read back from the state it hands the host, a
// latency that follows the rate alone (84 samples at 48 kHz) under a hostile host, and a SCAN of a
// loud drum take through the host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class VorraxHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("VorraxSaturator", GetParam());
    }
};

TEST_P (VorraxHosted, TwoBusesAndFortyFourParameters)
{
    ASSERT_EQ (plugin->getBusCount (true), 1) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());
    expectDeclaredParameters (*plugin, 44,
                              { "Input", "Output", "Mix", "Bypass", "Saturation On", "Bands", "Crossover 1", "Crossover 3",
                                "Band 1 Style", "Band 1 Mix", "Band 4 Bypass", "Auto Gain", "HQ 16x", "Delta Listen",
                                "Stereo Mode", "Head Bump", "Wow" },
                              label());
}

// The programs as the product lists them (band 1 and the global keys, then the multiband keys).
const std::vector<ProgramPairs>& programs()
{
    static const std::vector<ProgramPairs> list {
        { "Default", {} },
        { "Tape - Gentle Glue", { { "sat_b1_style", 0 }, { "sat_b1_drive", 6 }, { "sat_bump", 40 } } },
        { "Tape - Hot 15 ips", { { "sat_b1_style", 0 }, { "sat_b1_drive", 14 }, { "sat_b1_tone", -10 }, { "sat_bump", 55 }, { "sat_wow", 15 } } },
        { "Vocal - Tube Warmth", { { "sat_b1_style", 1 }, { "sat_b1_drive", 8 }, { "sat_b1_tone", 10 }, { "sat_b1_dyn", -25 }, { "sat_b1_mix", 80 } } },
        { "Bass - Clean Sub, Driven Top", { { "sat_b1_style", 3 }, { "sat_b1_drive", 4 }, { "sat_bands", 1 }, { "sat_x1", 120 },
                                            { "sat_b2_style", 1 }, { "sat_b2_drive", 14 } } },
        { "Drum Bus - Console Crush", { { "sat_b1_style", 4 }, { "sat_b1_drive", 12 }, { "sat_b1_dyn", -30 }, { "sat_b1_mix", 70 } } },
        { "Guitar - Push-Pull Crunch", { { "sat_b1_style", 2 }, { "sat_b1_drive", 18 }, { "sat_b1_tone", 15 } } },
        { "Synth Lead - Diode Fuzz", { { "sat_b1_style", 5 }, { "sat_b1_drive", 22 }, { "sat_b1_tone", -15 }, { "sat_b1_mix", 85 } } },
        { "Rectifier - Octave Grit", { { "sat_b1_style", 6 }, { "sat_b1_drive", 16 }, { "sat_b1_mix", 50 } } },
        { "Master - Warm Clip", { { "sat_b1_style", 7 }, { "sat_b1_drive", 3 } } },
        { "Mix - Multiband Sheen", { { "sat_b1_style", 3 }, { "sat_b1_drive", 3 }, { "sat_bands", 2 }, { "sat_x1", 150 }, { "sat_x2", 4000 },
                                     { "sat_b2_style", 0 }, { "sat_b2_drive", 4 }, { "sat_b3_style", 1 }, { "sat_b3_drive", 6 },
                                     { "sat_b3_tone", 10 } } },
        { "Reggaeton Vocal - Shine", { { "sat_b1_style", 1 }, { "sat_b1_drive", 6 }, { "sat_b1_tone", 20 }, { "sat_b1_mix", 60 } } },
        { "Trap 808 - Grit", { { "sat_b1_style", 3 }, { "sat_b1_drive", 10 }, { "sat_b1_tone", -10 }, { "sat_bump", 40 } } },
        { "Pop Vocal - Silk", { { "sat_b1_style", 0 }, { "sat_b1_drive", 4 }, { "sat_b1_tone", 10 }, { "sat_b1_mix", 70 } } },
        { "R&B Keys - Warm Tape", { { "sat_b1_style", 0 }, { "sat_b1_drive", 8 }, { "sat_b1_tone", -25 }, { "sat_wow", 15 } } },
        { "Rock Drums - Crunch", { { "sat_b1_style", 2 }, { "sat_b1_drive", 14 }, { "sat_b1_dyn", 20 }, { "sat_b1_mix", 50 } } },
    };
    return list;
}

// Every program selected through the host holds its pairs and a fresh instance's values for the
// rest; "Tape - Gentle Glue" after "Mix - Multiband Sheen" is one band at 180 and 1600 Hz again.
TEST_P (VorraxHosted, SixteenProgramsReadBackFromTheState)
{
    expectProgramsReadBack (*plugin, GetParam(), programs(), { 10, 1, 4, 0 }, label());
}

// The wow line's centre (0.35 ms, at least 8 samples) plus the 16x path's 67 samples, whatever
// the automation switches: 84 at 48 kHz.
TEST_P (VorraxHosted, LatencyFollowsTheRateAloneUnderAHostileHost)
{
    const std::map<double, int> latency { { 8000.0, 75 }, { 22050.0, 75 }, { 44100.0, 82 }, { 48000.0, 84 },
                                          { 88200.0, 98 }, { 96000.0, 101 }, { 192000.0, 134 }, { 384000.0, 201 } };
    expectLatencyUnderAHostileHost ([this] (double rate, int block) { return loadAnother (rate, block); },
                                    [&latency] (double rate) { return latency.at (rate); }, label());
}

// A drum take peaking at -0.5 dBFS through the host's "Scan" parameter: the report heads with the
// crest and peak summary; the saturator's 17 proposals come first and "out_gain = -1" last, with
// its note; "Apply" sets them.
TEST_P (VorraxHosted, ScanOfALoudDrumTakeLowersTheOutputLast)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    // The loop with a hat on every sixteenth: bright enough to be heard as drums, not a full mix.
    auto take = vh::fixtures::drumLoop (120.0, 8.0, sr);
    vh::fixtures::Noise hatNoise;
    for (int k = 0; k < 64; ++k)
        vh::fixtures::addHat (take, k * 0.125, sr, hatNoise, 0.3f);
    float peak = 0.0f;
    for (float v : take)
        peak = std::max (peak, std::abs (v));
    ASSERT_GT (peak, 0.0f);
    const float scale = std::pow (10.0f, -0.5f / 20.0f) / peak;
    for (auto& v : take)
        v *= scale;

    const auto printed = runHostScan (*plugin, *scan, { 1.0f, playOnMainInput (take), " s analysed)", 60000 }, block);
    const auto held = heldValues();
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;

    const auto source = report.fromFirstOccurrenceOf ("[features] source=", false, false).upToFirstOccurrenceOf (" voiced=", false, false);
    const std::string head = lines[0].toStdString();
    const std::regex summaryForm (R"(^SCAN\[VORRAX\] (\S+( \S+)?) - crest (\d+\.\d) dB - peak (-?\d+\.\d) dBFS \(.* s analysed\)$)");
    std::smatch m;
    ASSERT_TRUE (std::regex_match (head, m, summaryForm)) << label() << ": " << head;
    EXPECT_EQ (m[1].str(), source.toStdString()) << head;
    EXPECT_NEAR (std::stod (m[4].str()), -0.5, 0.11) << head;

    const auto proposals = proposalsIn (lines);
    const auto& ids = proposals.ids;
    auto values = proposals.values;
    ASSERT_EQ (source, "Drums") << label() << "\n" << report;
    ASSERT_EQ (ids.size(), 18) << label() << "\n" << report;
    for (int i = 0; i < 17; ++i)
        EXPECT_TRUE (ids[i].startsWith ("sat_")) << ids[i];
    EXPECT_EQ (ids[17], "out_gain") << report;
    EXPECT_EQ (values["out_gain"], -1.0f) << report;
    EXPECT_TRUE (report.contains ("\n  - Output -1 dB: the track already peaks at ")) << report;
    expectApplied (held, proposals, label());
}

INSTANTIATE_TEST_SUITE_P (Formats, VorraxHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
