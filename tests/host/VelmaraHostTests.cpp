/*
 * Checks the vocal product as a host meets it: its buses and parameter list, its programs, and the
 * report of a SCAN run on looped audio. The fixture loads a plug-in for each test in the format
 * under test. A table of id and value pairs drives the program test. Both SCAN tests go through
 * one helper, which opens the sidechain, plays the loop until the run has settled and returns the
 * printed text with the values and preset name last read from the state. The tests then take that
 * text apart line by line and, after an Apply, compare it with the state.
 */
#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

// What VELMARA Vocal promises a host beyond the conformance suite's rows: three buses, exactly
// 332 parameters, its eleven programs read back from the state it hands the host, and a SCAN of
// a sung line with the beat on the sidechain through the host's "Scan" parameter.
using namespace vh::hosttest;

namespace
{
class VelmaraHosted : public HostedProduct<>
{
protected:
    // GoogleTest builds a new fixture for each test, so the load here gives every test an instance
    // whose sidechain, programs and SCAN results are untouched by the others.
    void SetUp() override
    {
        load ("VelmaraVocal", GetParam());
    }
};

TEST_P (VelmaraHosted, ThreeBusesAndThreeHundredAndThirtyTwoParameters)
{
    // Has to be an ASSERT: the lines below dereference input bus 1, and JUCE returns a null
    // pointer for a bus that does not exist.
    ASSERT_EQ (plugin->getBusCount (true), 2) << label();
    EXPECT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain") << label();
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled()) << label() << ": the sidechain starts off";
    EXPECT_FALSE (plugin->acceptsMidi()) << label();

    const auto names = declaredParameterNames (*plugin);
    EXPECT_EQ (names.size(), 332u) << label();
    // Keeps the names ending in " On" in the order they are listed. The comparison below therefore
    // checks the order of the stages as well as their presence, and a new parameter with that
    // ending fails the test until it joins the list.
    juce::StringArray switches;
    for (const auto& name : names)
        if (name.endsWith (" On"))
            switches.add (name);
    juce::StringArray chain ({ "Expander On", "Tune On", "EQ On", "Resonance On", "De-Esser On", "Opto On", "FET On", "Harmonics On",
                               "Air On", "Doubler On", "Delay On", "Reverb On", "Riser On" });
    if (GetParam() == Format::lv2)   // LV2 hosts list parameters their own way
    {
        // Both lists are sorted the same way, so for LV2 only the set of switches counts and not
        // their order.
        switches.sort (false);
        chain.sort (false);
    }
    EXPECT_EQ (switches, chain) << label() << ": " << switches.joinIntoString (", ");
    EXPECT_EQ (plugin->getName(), "VELMARA Vocal");
}

// The eleven programs as the product defines them: each one is "Default" with its pairs on top.
const std::vector<ProgramPairs>& programs()
{
    // An id that a program leaves out is expected at the value "Default" gives it. "Reggaeton
    // Lead" names dly_mix, so 12 replaces the 11 of "Default", but it does not name res_depth,
    // which must read 25. The position of an entry matters too, because the read-back test picks
    // programs by index.
    static const std::vector<ProgramPairs> table {
        { "Default", { { "res_latency", 1 }, { "res_depth", 25 }, { "res_lowfreq", 500 }, { "opto_gain", 3 }, { "fet_output", 1.5f },
              { "eq_b1_use", 1 }, { "eq_b1_on", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 90 }, { "eq_b1_slope", 2 }, { "gate_mode", 1 },
              { "gate_range", 10 }, { "gate_thresh", -50 }, { "gate_attack", 2 }, { "gate_hold", 60 }, { "gate_release", 200 },
              { "air_gain", 2 }, { "dly_mix", 11 }, { "dly_duck", 40 }, { "verb_mix", 14 } } },
        { "Reggaeton Lead", { { "tune_on", 1 }, { "tune_retune", 15 }, { "tune_humanize", 10 }, { "fet_input", 3 }, { "fet_attack", 0.35f },
              { "fet_release", 120 }, { "fet_output", 0 }, { "ds_range", 10 }, { "air_gain", 3.5f }, { "exc_amount", 35 }, { "dly_divl", 9 },
              { "dly_feedback", 25 }, { "dly_duck", 55 }, { "dly_mix", 12 }, { "verb_algo", 1 }, { "verb_decay", 1.3f }, { "verb_mix", 11 } } },
        { "Trap - Tuned & Dry", { { "tune_on", 1 }, { "tune_retune", 0 }, { "tune_humanize", 0 }, { "tune_vibrato", 0 }, { "fet_ratio", 1 },
              { "fet_input", 4 }, { "fet_attack", 0.25f }, { "fet_release", 90 }, { "fet_output", 0 }, { "air_gain", 3 }, { "dly_divl", 10 },
              { "dly_feedback", 15 }, { "dly_duck", 65 }, { "dly_mix", 9 }, { "verb_algo", 2 }, { "verb_decay", 0.8f }, { "verb_mix", 7 } } },
        { "R&B - Lush", { { "tune_on", 1 }, { "tune_retune", 45 }, { "tune_humanize", 30 }, { "opto_peak", 48 }, { "opto_memory", 65 },
              { "fet_input", -2 }, { "fet_output", 3.5f }, { "dbl_on", 1 }, { "dbl_mix", 18 }, { "air_gain", 2.5f }, { "dly_divl", 12 },
              { "dly_feedback", 30 }, { "dly_duck", 45 }, { "dly_mix", 14 }, { "verb_algo", 0 }, { "verb_decay", 2.8f },
              { "verb_predelay", 35 }, { "verb_mix", 22 } } },
        { "Podcast / Spoken", { { "gate_on", 1 }, { "eq_b1_freq", 100 }, { "opto_peak", 52 }, { "opto_memory", 70 }, { "fet_input", -2 },
              { "fet_output", 3.5f }, { "ds_range", 6 }, { "exc_on", 0 }, { "air_gain", 0 }, { "dly_on", 0 }, { "verb_on", 0 }, { "tune_on", 0 } } },
        { "Dry & Upfront", { { "fet_input", 4 }, { "fet_release", 150 }, { "fet_output", 0.5f }, { "exc_amount", 40 }, { "air_gain", 3.5f },
              { "dly_on", 0 }, { "verb_on", 0 } } },
        { "Ballad - Natural", { { "tune_on", 0 }, { "opto_peak", 46 }, { "opto_memory", 75 }, { "fet_input", -4 }, { "fet_output", 4.5f },
              { "exc_amount", 15 }, { "air_gain", 1.5f }, { "dly_divl", 10 }, { "dly_feedback", 25 }, { "dly_mix", 9 }, { "verb_algo", 0 },
              { "verb_decay", 2.6f }, { "verb_predelay", 45 }, { "verb_mix", 18 } } },
        { "Rap - Punchy", { { "opto_peak", 34 }, { "fet_ratio", 1 }, { "fet_input", 4 }, { "fet_attack", 0.3f }, { "fet_release", 90 },
              { "fet_output", 0 }, { "ds_range", 9 }, { "exc_amount", 30 }, { "dly_divl", 7 }, { "dly_feedback", 12 }, { "dly_duck", 65 },
              { "dly_mix", 8 }, { "verb_algo", 2 }, { "verb_decay", 0.9f }, { "verb_mix", 6 } } },
        { "Pop - Bright & Polished", { { "tune_on", 1 }, { "tune_retune", 60 }, { "tune_humanize", 40 }, { "air_gain", 3 }, { "exc_amount", 25 },
              { "dly_divl", 10 }, { "dly_feedback", 20 }, { "dly_duck", 50 }, { "dly_mix", 12 }, { "verb_algo", 1 }, { "verb_decay", 1.6f },
              { "verb_mix", 14 }, { "out_gain", 1 } } },
        { "Rock - Gritty & Present", { { "tune_on", 0 }, { "fet_ratio", 1 }, { "fet_input", 8 }, { "fet_output", -0.5f }, { "exc_amount", 40 },
              { "air_gain", 1.5f }, { "dly_sync", 0 }, { "dly_timel", 110 }, { "dly_feedback", 10 }, { "dly_mix", 12 }, { "verb_algo", 2 },
              { "verb_decay", 1 }, { "verb_mix", 10 } } },
        { "Reggaeton - Hook Doubled", { { "tune_on", 1 }, { "tune_retune", 25 }, { "tune_humanize", 25 }, { "dbl_on", 1 }, { "dbl_mix", 30 },
              { "air_gain", 2.5f }, { "dly_divl", 9 }, { "dly_feedback", 20 }, { "dly_duck", 50 }, { "dly_mix", 14 }, { "verb_algo", 1 },
              { "verb_decay", 1.3f }, { "verb_mix", 12 }, { "out_gain", 2 } } },
    };
    return table;
}

// Each program selected through the host, after one that moved other parameters: every value
// the state holds is the program's pair, else "Default"'s, else what a fresh instance holds.
TEST_P (VelmaraHosted, ElevenProgramsReadBackFromTheState)
{
    size_t pairs = 0;
    for (const auto& program : programs())
        pairs += program.pairs.size();
    // The sum runs from 20 pairs for "Default" down to 7 for "Dry & Upfront". It catches a pair
    // dropped from or added to the table, which the read-back might miss if the fallback value
    // happened to be the same. Changing a program's pairs means updating this figure.
    EXPECT_EQ (pairs, 160u);
    // "Trap" after "Rock", "Dry" after the hook, "Default" last.
    expectProgramsReadBack (*plugin, loadedFormat, programs(), { 9, 2, 10, 5, 0 }, label());
}

//==============================================================================
struct ScanRun
{
    std::string printed;
    // Refilled at each settled check, so after the run it holds the last state read. It stays
    // empty if the run ends before the SCAN starts.
    std::map<juce::String, float> held;
    juce::String preset;
};

// A sung line in A minor on the main input and the 96 BPM drum loop on the sidechain, looped
// together, with no host tempo; the host writes "Scan" and plays until the report is out (and,
// for "Apply", until the state carries the SCAN's preset name).
ScanRun scanWithTheBeatOnTheSidechain (juce::AudioPluginInstance& plugin, const char* verbose, bool apply)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    ScanRun run;
    auto layout = plugin.getBusesLayout();
    // Input bus 1 is the sidechain, which starts disabled. The layout is changed before
    // prepareToPlay because JUCE expects bus changes while the plug-in is not prepared; two main
    // and two sidechain channels give the four inputs checked below.
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin.setBusesLayout (layout));
    plugin.prepareToPlay (sr, block);
    auto* scan = findParam (plugin, "Scan");
    EXPECT_NE (scan, nullptr);
    // GoogleTest's ASSERT macros only work in functions returning void, so this one uses EXPECT
    // and returns by hand. The empty run then stops the caller at its check for an empty report.
    if (scan == nullptr)
        return run;

    // Sixteen beats at 96 BPM: ten seconds that loop without a seam.
    const auto voice = vh::fixtures::melody ({ 69, 72, 76, 74, 72, 71, 69, 64 }, 0.625, 10.0, sr);
    // One beat lasts 0.625 s, so the ten seconds hold 16 beats. The loop must be as long as the
    // voice, since both are read with an index wrapped at the voice's length.
    const auto beat = vh::fixtures::drumLoop (96.0, 10.0, sr);
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 4);
    HostScan how;
    // The normalised value of "Scan": 1.0 asks for "Apply" and 0.5 for "Listen".
    how.command = apply ? 1.0f : 0.5f;
    how.fill = [&] (juce::AudioBuffer<float>& buffer, size_t at)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The loop may wrap inside a block. With 480,000 samples per pass, a block starting at
            // 479,744 reaches index 0 again at its sample 256, and voice and beat wrap together.
            const size_t k = (at + (size_t) i) % voice.size();
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, voice[k]);
            // Channels 2 and 3 are the sidechain. The bound keeps the writes inside a buffer with
            // fewer than four channels and leaves further channels alone.
            for (int c = 2; c < juce::jmin (4, buffer.getNumChannels()); ++c)
                buffer.setSample (c, i, 0.5f * beat[k]);
        }
    };
    how.listenLimitMs = 240000;
    how.verbose = verbose;
    // Reads values and preset name in one call, so both come from the same state. A "Listen" run
    // counts as settled at once, as it has no preset name to wait for. The lambda holds references
    // to locals, so it must not be used after this function returns.
    how.settled = [&]
    {
        run.held = stateValues (plugin, &run.preset);
        return ! apply || run.preset.startsWith ("SCAN: ");
    };
    run.printed = runHostScan (plugin, *scan, how, block);
    plugin.releaseResources();
    return run;
}

// "Apply" with VH_VERBOSE=2: the tempo comes from the beat, the summary carries it, the FET is
// switched on, the lead-vocal limits hold in every proposal line, and Apply sets each one.
TEST_P (VelmaraHosted, ScanTakesTheTempoFromTheBeatOnTheSidechain)
{
    const auto run = scanWithTheBeatOnTheSidechain (*plugin, "2", true);
    // Drops whatever was printed before the header but keeps the header itself. If it never
    // appeared the string is empty, no lines are added and the ASSERT below shows the whole
    // output.
    const juce::String report = juce::String (run.printed).fromFirstOccurrenceOf ("SCAN[VELMARA] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << run.printed;
    EXPECT_TRUE (lines[0].endsWith (" s analysed)")) << lines[0];
    // Cuts at the last " (", so only the closing "( ... s analysed)" goes and a bracket within the
    // summary would survive. The result is compared below with the preset name stored in the
    // state.
    const auto summary = lines[0].fromFirstOccurrenceOf ("SCAN[VELMARA] ", false, false).upToLastOccurrenceOf (" (", false, false);
    EXPECT_TRUE (summary.startsWith ("Lead vocal")) << summary;
    EXPECT_TRUE (summary.contains (" - 96 BPM")) << summary;
    EXPECT_EQ (run.preset, "SCAN: " + summary) << label();

    // Stays empty when no tempo line was printed, which fails the ending check below; with several
    // such lines the last one counts.
    juce::String tempoLine;
    for (const auto& line : lines)
        if (line.startsWith ("    [tempo] "))
            tempoLine = line;
    EXPECT_TRUE (tempoLine.endsWith ("(beat)")) << tempoLine;

    std::map<juce::String, float> proposed;
    // A proposal is an indented line with " = " that does not open with a bracket: "    verb_mix =
    // 14" becomes the id verb_mix with the value 14. Bracketed lines such as the tempo line are
    // left out. If an id is printed twice, the later value wins.
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
            proposed[line.trim().upToFirstOccurrenceOf (" = ", false, false)] = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
    // The count comes first because operator[] on a map inserts a missing key. A lost fet_on would
    // otherwise turn into a proposal of 0 and be checked in the loop below.
    ASSERT_EQ (proposed.count ("fet_on"), 1u) << report;
    EXPECT_EQ (proposed["fet_on"], 1.0f);
    for (const char* id : { "tune_on", "gate_on", "res_on" })
        EXPECT_EQ (proposed.count (id), 1u) << id << "\n" << report;
    for (const auto& [id, value] : proposed)
    {
        if (id.startsWith ("eq_b") && id.endsWith ("_gain"))
            EXPECT_LE (std::abs (value), 3.0f) << id;
        // Both ends of each range are allowed, so verb_mix may be exactly 18. An id without an
        // entry has no limit here and is only compared with the state.
        const std::map<juce::String, std::pair<float, float>> limits { { "verb_mix", { 0, 18 } }, { "dly_mix", { 0, 13 } },
                                                                       { "dly_duck", { 35, 100 } }, { "exc_amount", { 0, 20 } },
                                                                       { "res_depth", { 0, 35 } }, { "ds_range", { 0, 12 } } };
        if (const auto it = limits.find (id); it != limits.end())
        {
            EXPECT_GE (value, it->second.first) << id;
            EXPECT_LE (value, it->second.second) << id;
        }
        // Stops before at(), which throws for an id the state does not hold.
        ASSERT_EQ (run.held.count (id), 1u) << label() << " proposes an unknown parameter " << id;
        // The tolerance grows with the value: 0.001 at 0 and 0.011 at 100.
        EXPECT_NEAR (run.held.at (id), value, 1.0e-3f + std::abs (value) * 1.0e-4f) << label() << ": Apply did not set " << id;
    }
}

// VH_VERBOSE=1: the head line and the notes, no detail and no proposal lines.
TEST_P (VelmaraHosted, VerboseOnePrintsNoProposalLines)
{
    // The fixture has already loaded the LV2 plug-in by now; the skip saves the much longer
    // listening run.
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough for what the report prints";
    const auto run = scanWithTheBeatOnTheSidechain (*plugin, "1", false);
    const juce::String report = juce::String (run.printed).fromFirstOccurrenceOf ("SCAN[VELMARA] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << run.printed;
    EXPECT_TRUE (lines[0].contains (" - 96 BPM")) << lines[0];
    // Covers everything from the header to the end of the captured text, so an indented line or a
    // " = " printed by something else after the report would fail the test too.
    for (const auto& line : lines)
    {
        EXPECT_FALSE (line.startsWith ("    ")) << line;
        EXPECT_FALSE (line.contains (" = ")) << line;
    }
}

// Runs each test once per format; the lambda puts the format name into the test name in place of
// an index.
INSTANTIATE_TEST_SUITE_P (Formats, VelmaraHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
