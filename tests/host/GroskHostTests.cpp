#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <unistd.h>

// What GROSK FET Comp promises a host beyond the conformance suite's rows: three buses with the
// sidechain off, exactly 16 parameters, its 17 programs read back from the state it hands the
// host, a latency of 32 samples at every rate a hostile host tries, and a SCAN of a drum take
// through the host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class GroskHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("GroskFetComp", GetParam());
    }
};

TEST_P (GroskHosted, ThreeBusesAndSixteenParameters)
{
    ASSERT_EQ (plugin->getBusCount (true), 2) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled()) << label() << ": the sidechain starts off";

    juce::StringArray names;
    for (auto* p : declaredParameters (*plugin))
        names.add (p->getName (128));
    EXPECT_EQ (names.size(), 16) << label() << ": " << names.joinIntoString (", ");
    for (const char* name : { "Input", "Output", "Mix", "FET On", "Attack", "Release", "Ratio", "Revision", "SC HPF",
                              "External SC", "Stereo Link", "Meter" })
        EXPECT_TRUE (names.contains (name)) << label() << " lacks " << name;
    // The global Mix is the only blend: the module's own is not declared.
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String ("Mix")), 1) << label();
}

// Each program's eight columns, read back from the plug-in after the host selected it: what the
// program lists, and the default for what it does not (even when the program before listed it).
struct ProgramRow
{
    const char* name;
    float input, output, attack, release, ratio, rev, schpf, mix;
};

constexpr ProgramRow programs[] = {
    { "Default", 0, 2, 0.2f, 250, 0, 1, 0, 100 },
    { "Lead Vocal - Classic", 8, -0.5f, 0.45f, 160, 0, 1, 2, 100 },
    { "Rap Vocal - In Your Face", 12, -1, 0.25f, 90, 1, 0, 2, 100 },
    { "Vocal - Peak Catcher", 4, -1.5f, 0.05f, 300, 3, 1, 0, 100 },
    { "Bass - Tight", 7, 2.5f, 0.3f, 300, 0, 0, 0, 100 },
    { "Kick - Punch", 6, 0.5f, 0.8f, 80, 1, 0, 0, 100 },
    { "Snare - Crack", 10, -0.5f, 0.6f, 70, 2, 0, 0, 100 },
    { "Room Mics - All In", 14, 4, 0.8f, 60, 4, 0, 0, 40 },
    { "Drum Bus - Parallel Smash", 16, 4, 0.7f, 70, 4, 0, 1, 30 },
    { "Electric Guitar - Sustain", 9, -1, 0.35f, 400, 1, 1, 0, 100 },
    { "Acoustic - Even", 6, 0.5f, 0.5f, 250, 0, 1, 2, 100 },
    { "Mix Bus - Gentle Clamp", 2, 5, 0.8f, 500, 0, 1, 2, 100 },
    { "Reggaeton Vocal - Upfront", 6, 0.5f, 0.4f, 150, 0, 1, 2, 100 },
    { "Trap Vocal - Aggressive", 10, 0, 0.3f, 120, 1, 0, 2, 100 },
    { "Pop Vocal - Polished", 4, 0.5f, 0.5f, 200, 0, 1, 2, 100 },
    { "R&B Vocal - Smooth", 3, 1, 0.7f, 300, 0, 1, 2, 100 },
    { "Rock Drums - Room Crush", 14, 5.5f, 0.2f, 80, 4, 0, 0, 40 },
};

TEST_P (GroskHosted, SeventeenProgramsReadBackFromTheState)
{
    std::vector<juce::String> names;
    for (const auto& program : programs)
        names.push_back (program.name);
    forEachProgramThroughHost (*plugin, GetParam(), names, { 8, 1, 7, 0 }, label(),   // over programs that set mix, rev and SC HPF
        [this] (int index, const std::map<juce::String, float>& heldConst, const juce::String& preset)
        {
            const auto& row = programs[(size_t) index];
            auto held = heldConst;
            EXPECT_EQ (preset, row.name) << label();
            EXPECT_NEAR (held["fet_input"], row.input, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_output"], row.output, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_attack"], row.attack, 1.0e-4f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_release"], row.release, 1.0e-2f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_ratio"], row.ratio, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_rev"], row.rev, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_schpf"], row.schpf, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["mix"], row.mix, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_link"], 1.0f, 1.0e-3f) << label() << " " << row.name;
            EXPECT_NEAR (held["fet_on"], 1.0f, 1.0e-3f) << label() << " " << row.name;
            EXPECT_EQ (held.count ("fet_mix"), 0u) << label();
        });
}

// The rates of the hostile host, with its odd blocks and every parameter automated: the latency
// the host reads stays 32 samples.
TEST_P (GroskHosted, LatencyIs32AtEveryRateAHostileHostTries)
{
    expectLatencyUnderAHostileHost ([this] (double rate, int block) { return loadAnother (rate, block); }, 32, label());
}

// "Apply" through the host's "Scan" parameter while a 128 BPM drum take plays: the report heads
// with the product's summary (with the host's tempo), lists the FET's seven proposals in its
// order, "Apply" sets them, and the state carries the SCAN's preset name.
TEST_P (GroskHosted, ScanOfADrumTakePrintsTheProposalsAndTheSummary)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    FixedTempoPlayHead transport (128.0);
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    const auto take = vh::fixtures::drumLoop (128.0, 8.0, sr);
    float peak = 0.0f;
    for (float v : take)
        peak = std::max (peak, std::abs (v));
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
    const std::regex summaryForm (R"(^SCAN\[GROSK\] ((\S+( \S+)?) - peaks (-?\d+\.\d) dBFS - crest (\d+) dB( - (\d+) BPM)?) \(.* s analysed\)$)");
    std::smatch m;
    ASSERT_TRUE (std::regex_match (head, m, summaryForm)) << label() << ": " << head;
    EXPECT_EQ (m[2].str(), source.toStdString()) << head;
    // The take's own peak: the SCAN listens to the input at 0 dB of input gain.
    EXPECT_NEAR (std::stod (m[4].str()), 20.0 * std::log10 (peak), 0.15) << head;
    EXPECT_EQ (m[7].str(), "128") << head;
    EXPECT_EQ (preset, "SCAN: " + juce::String (m[1].str())) << label();

    const auto proposals = proposalsIn (lines);
    const auto& ids = proposals.ids;
    auto values = proposals.values;
    EXPECT_EQ (ids, juce::StringArray ({ "fet_input", "fet_output", "fet_ratio", "fet_rev", "fet_attack", "fet_release",
                                         "fet_schpf" })) << report;
    expectApplied (held, proposals, label());
    EXPECT_TRUE (report.contains ("\n  - Input ")) << report;   // the FET's notes
    EXPECT_TRUE (report.contains (" - recovers in time with 128 BPM\n")) << report;
}

INSTANTIATE_TEST_SUITE_P (Formats, GroskHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
