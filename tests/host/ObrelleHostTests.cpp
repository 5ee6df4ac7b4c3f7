#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cmath>
#include <map>
#include <regex>

// What OBRELLE Limiter promises a host beyond the conformance suite's rows: two buses and no
// sidechain, exactly 20 parameters, its 14 programs read back from the state it hands the host, a
// latency of ceil(5 ms) + 96 samples at every rate a hostile host tries, and a SCAN of a full mix
// through the host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class ObrelleHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("ObrelleLimiter", GetParam());
    }
};

TEST_P (ObrelleHosted, TwoBusesAndTwentyParameters)
{
    ASSERT_EQ (plugin->getBusCount (true), 1) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());

    juce::StringArray names;
    for (auto* p : declaredParameters (*plugin))
        names.add (p->getName (128));
    EXPECT_EQ (names.size(), 20) << label() << ": " << names.joinIntoString (", ");
    for (const char* name : { "Input", "Output", "Mix", "Maximizer On", "Gain", "Ceiling", "Lookahead", "Release",
                              "Auto Release", "Style", "Stereo Link", "True Peak", "Dither", "Target", "Unity Listen",
                              "Auto Target", "Lock Auto Target", "Platform Preview" })
        EXPECT_TRUE (names.contains (name)) << label() << " lacks " << name;
}

// Each program's columns, read back from the plug-in after the host selected it: what the program
// lists, and the default for what it does not (even when the program before listed it).
struct ProgramRow
{
    const char* name;
    float gain, ceiling, style, look, release, target, autotgt, dither;
};

constexpr ProgramRow programs[] = {
    { "Default", 0, -1, 0, 1.5f, 80, 0, 0, 0 },
    { "Streaming - Transparent", 0, -1, 0, 1.5f, 80, 0, 1, 0 },
    { "Apple Music - Safe", 0, -1, 5, 1.5f, 80, 1, 1, 0 },
    { "Pop Master - Punchy", 0, -1, 1, 1, 80, 2, 1, 0 },
    { "Hip-Hop / Trap - Warm Low End", 0, -1, 3, 3, 80, 2, 1, 0 },
    { "Club Master", 0, -0.5f, 2, 1.5f, 40, 2, 1, 0 },
    { "Loud & Dense", 0, -0.5f, 4, 1.5f, 30, 3, 1, 0 },
    { "Drum Bus - Peak Shaver", 0, -3, 1, 0.8f, 30, 0, 0, 0 },
    { "Stem Limiter", 0, -0.5f, 0, 1.5f, 120, 0, 0, 0 },
    { "Broadcast Safe -2 dBTP", 0, -2, 5, 1.5f, 150, 1, 1, 0 },
    { "CD Master 16-bit", 0, -0.3f, 0, 1.5f, 80, 2, 1, 4 },
    { "Reggaeton Master - Loud & Clean", 0, -1, 1, 1.5f, 80, 2, 1, 0 },
    { "R&B Master - Smooth", 0, -1, 0, 1.5f, 80, 0, 1, 0 },
    { "Rock Master - Dense", 0, -1, 2, 1.5f, 80, 2, 1, 0 },
};

TEST_P (ObrelleHosted, FourteenProgramsReadBackFromTheState)
{
    std::vector<juce::String> names;
    for (const auto& program : programs)
        names.push_back (program.name);
    forEachProgramThroughHost (*plugin, GetParam(), names, { 10, 8 }, label(),   // dither, target and Auto Target return
        [this] (int index, const std::map<juce::String, float>& heldConst, const juce::String& preset)
        {
            const auto& row = programs[(size_t) index];
            auto held = heldConst;
            EXPECT_EQ (preset, row.name) << label();
            EXPECT_NEAR (held["max_gain"], row.gain, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_ceiling"], row.ceiling, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_style"], row.style, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_look"], row.look, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_release"], row.release, 1.0e-2f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_target"], row.target, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_autotgt"], row.autotgt, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_dither"], row.dither, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_tp"], 1.0f, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["max_on"], 1.0f, 1.0e-3f) << label() << " " << row.name;
        });
}

// The look-ahead is counted in time: 317, 336 and 576 samples at 44.1, 48 and 96 kHz, and
// ceil(0.005 x rate) + 96 at every rate of the hostile host.
TEST_P (ObrelleHosted, LatencyFollowsTheRateUnderAHostileHost)
{
    for (const auto& [rate, expected] : { std::pair { 44100.0, 317 }, { 48000.0, 336 }, { 96000.0, 576 } })
    {
        auto p = loadAnother (rate, 512);
        ASSERT_NE (p, nullptr);
        p->prepareToPlay (rate, 512);
        EXPECT_EQ (latencyOnceSettled (*p, expected), expected) << label() << " at " << rate;
        p->releaseResources();
    }
    expectLatencyUnderAHostileHost ([this] (double rate, int block) { return loadAnother (rate, block); },
                                    [] (double rate) { return (int) std::ceil (0.005 * rate) + 96; }, label());
}

// "Apply" through the host's "Scan" parameter while a full mix plays: the report heads with the
// product's summary (loudness, true peak and range), lists the maximizer's nine proposals in its
// order, and "Apply" sets them.
TEST_P (ObrelleHosted, ScanOfAFullMixPrintsTheProposalsAndTheSummary)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    const auto take = vh::fixtures::gMinorFullMix (8.0, sr);
    const auto printed = runHostScan (*plugin, *scan, { 1.0f, playOnMainInput (take), " s analysed)", 90000 }, block);
    juce::String preset;
    const auto held = heldValues (&preset);
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;

    const std::string head = lines[0].toStdString();
    const std::regex summaryForm (
        R"(^SCAN\[OBRELLE\] ((\S+( \S+)?) - (-?\d+\.\d) LUFS - (-?\d+\.\d) dBTP - LRA (\d+\.\d) LU) \(.* s analysed\)$)");
    std::smatch m;
    ASSERT_TRUE (std::regex_match (head, m, summaryForm)) << label() << ": " << head;
    const double lufs = std::stod (m[4].str()), truePeak = std::stod (m[5].str());
    EXPECT_TRUE (lufs > -40.0 && lufs < 0.0) << head;
    EXPECT_TRUE (truePeak > -20.0 && truePeak < 3.0) << head;
    EXPECT_GT (truePeak, lufs) << head;
    EXPECT_EQ (preset, "SCAN: " + juce::String (m[1].str())) << label();

    const auto proposals = proposalsIn (lines);
    const auto& ids = proposals.ids;
    auto values = proposals.values;
    EXPECT_EQ (ids, juce::StringArray ({ "max_gain", "max_ceiling", "max_style", "max_look", "max_auto", "max_release",
                                         "max_tp", "max_autotgt", "max_link" })) << report;
    expectApplied (held, proposals, label());
    EXPECT_TRUE (report.contains ("\n  - Ceiling -1.0 dBTP - no inter-sample overs after lossy encoding\n")) << report;
}

INSTANTIATE_TEST_SUITE_P (Formats, ObrelleHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
