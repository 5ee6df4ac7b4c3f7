#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <unistd.h>

// What BELLARD Bus Comp promises a host beyond the conformance suite's rows: three buses with the
// sidechain off, exactly 18 parameters, its 16 programs read back from the state it hands the
// host, a latency of 48 samples at every rate a hostile host tries, and a SCAN of a drum take
// through the host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class BellardHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("BellardBusComp", GetParam());
    }
};

TEST_P (BellardHosted, ThreeBusesAndEighteenParameters)
{
    ASSERT_EQ (plugin->getBusCount (true), 2) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled()) << label() << ": the sidechain starts off";

    juce::StringArray names;
    for (auto* p : declaredParameters (*plugin))
        names.add (p->getName (128));
    EXPECT_EQ (names.size(), 18) << label() << ": " << names.joinIntoString (", ");
    for (const char* name : { "Input", "Output", "Mix", "Bus Comp On", "Threshold", "Ratio", "Attack", "Release",
                              "Makeup", "SC HPF", "External SC", "Console", "Free Timing", "Attack (free)",
                              "Release (free)", "Detect" })
        EXPECT_TRUE (names.contains (name)) << label() << " lacks " << name;
    // The global Mix is the only blend: the module's own is not declared.
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String ("Mix")), 1) << label();
}

// Each program's eight columns, read back from the plug-in after the host selected it: what the
// program lists, and the default for what it does not (even when the program before listed it).
struct ProgramRow
{
    const char* name;
    float thresh, ratio, attack, release, makeup, console, schpf, mix;
};

constexpr ProgramRow programs[] = {
    { "Default", -12, 1, 4, 4, 2, 30, 0, 100 },
    { "Mix Bus - Classic Glue", -14, 1, 4, 4, 2, 30, 0, 100 },
    { "Mix Bus - Gentle", -12, 0, 5, 4, 1, 20, 0, 100 },
    { "Mix Bus - Punch", -16, 2, 5, 0, 3, 30, 1, 100 },
    { "Master - Transparent", -10, 0, 5, 4, 1, 10, 1, 100 },
    { "Drum Bus - Glue", -18, 2, 4, 1, 6, 40, 0, 100 },
    { "Drum Bus - Smack", -24, 3, 3, 0, 11, 60, 0, 50 },
    { "Vocal Bus - Even", -18, 1, 3, 4, 5.5f, 30, 2, 100 },
    { "Synth Bus - Pump", -20, 3, 1, 1, 9, 30, 0, 100 },
    { "Parallel Crush", -30, 3, 0, 0, 16, 70, 0, 30 },
    { "Console Colour Only", 0, 0, 4, 4, 0, 80, 0, 100 },
    { "Reggaeton Mix Bus - Dembow Glue", -16, 1, 4, 4, 4, 30, 1, 100 },
    { "Trap Mix Bus - 808 Safe", -14, 1, 5, 4, 1.5f, 25, 2, 100 },
    { "Pop Mix Bus - Polish", -18, 0, 4, 4, 3, 35, 0, 100 },
    { "R&B Mix Bus - Soft Glue", -18, 0, 5, 3, 3.5f, 40, 0, 100 },
    { "Rock Mix Bus - Punch", -14, 2, 5, 1, 4, 45, 0, 100 },
};

TEST_P (BellardHosted, SixteenProgramsReadBackFromTheState)
{
    std::vector<juce::String> names;
    for (const auto& program : programs)
        names.push_back (program.name);
    forEachProgramThroughHost (*plugin, GetParam(), names, { 9, 10, 6, 0 }, label(),   // over programs that set mix, timing and SC HPF
        [this] (int index, const std::map<juce::String, float>& heldConst, const juce::String& preset)
        {
            const auto& row = programs[(size_t) index];
            auto held = heldConst;
            EXPECT_EQ (preset, row.name) << label();
            EXPECT_NEAR (held["bus_thresh"], row.thresh, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_ratio"], row.ratio, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_attack"], row.attack, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_release"], row.release, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_makeup"], row.makeup, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_console"], row.console, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_schpf"], row.schpf, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["mix"], row.mix, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_free"], 0.0f, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["bus_on"], 1.0f, 1.0e-3f) << label() << " " << row.name;
            EXPECT_EQ (held.count ("bus_mix"), 0u) << label();
        });
}

// The rates of the hostile host, with its odd blocks and every parameter automated: the latency
// the host reads stays 48 samples.
TEST_P (BellardHosted, LatencyIs48AtEveryRateAHostileHostTries)
{
    expectLatencyUnderAHostileHost ([this] (double rate, int block) { return loadAnother (rate, block); }, 48, label());
}

// "Apply" through the host's "Scan" parameter while a 128 BPM drum take plays: the report heads
// with the product's summary (loudness, crest and the host's tempo), lists the compressor's seven
// proposals in its order, "Apply" sets them, and the state carries the SCAN's preset name.
TEST_P (BellardHosted, ScanOfADrumTakePrintsTheProposalsAndTheSummary)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    FixedTempoPlayHead transport (128.0);
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    const auto take = vh::fixtures::drumLoop (128.0, 8.0, sr);
    const auto printed = runHostScan (*plugin, *scan, { 1.0f, playOnMainInput (take), " s analysed)", 60000 }, block);
    juce::String preset;
    const auto held = heldValues (&preset);
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;

    const auto features = report.fromFirstOccurrenceOf ("[features] source=", false, false);
    const auto source = features.upToFirstOccurrenceOf (" voiced=", false, false);
    EXPECT_TRUE (source == "Drums" || source == "Full mix") << label() << " heard " << source;

    const std::string head = lines[0].toStdString();
    const std::regex summaryForm (R"(^SCAN\[BELLARD\] ((\S+( \S+)?) - (-?\d+\.\d) LUFS - crest (\d+) dB( - (\d+) BPM)?) \(.* s analysed\)$)");
    std::smatch m;
    ASSERT_TRUE (std::regex_match (head, m, summaryForm)) << label() << ": " << head;
    EXPECT_EQ (m[2].str(), source.toStdString()) << head;
    const double lufs = std::stod (m[4].str());
    EXPECT_TRUE (lufs > -40.0 && lufs < 0.0) << head;
    EXPECT_EQ (m[7].str(), "128") << head;
    EXPECT_EQ (preset, "SCAN: " + juce::String (m[1].str())) << label();

    const auto proposals = proposalsIn (lines);
    const auto& ids = proposals.ids;
    auto values = proposals.values;
    EXPECT_EQ (ids, juce::StringArray ({ "bus_thresh", "bus_ratio", "bus_attack", "bus_release", "bus_makeup",
                                         "bus_schpf", "bus_console" })) << report;
    expectApplied (held, proposals, label());
    EXPECT_TRUE (report.contains ("\n  - Threshold ")) << report;   // the compressor's notes
    EXPECT_TRUE (report.contains ("\n  - Release 0.6 s - breathes with the 128 BPM beat\n")) << report;
}

INSTANTIATE_TEST_SUITE_P (Formats, BellardHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
