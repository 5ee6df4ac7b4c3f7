/*
 * Drives the synth plug-in through a host in both VST3 and LV2 and checks what comes back. The
 * fixture loads the plug-in before each test, so no program or SCAN result carries over from one
 * test to the next. The program table serves as the expected values for the read-back test. The
 * last test renders its own arpeggio, plays it in while a SCAN runs, then parses the printed
 * report and compares each proposal with the state. Printed text and held state therefore have to
 * agree, parameter by parameter.
 */
#include "tests/host/HostTestUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

// What ORINDEL Synth promises a host beyond the conformance suite's rows: two buses, exactly 254
// parameters, its sixteen programs read back from the state it hands the host, and a SCAN of a
// synth part at 120 BPM through the host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class OrindelHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        // The test parameter is the plug-in format itself, so each test body below runs once as
        // VST3 and once as LV2.
        load ("OrindelSynth", GetParam());
    }
};

TEST_P (OrindelHosted, TwoBusesAndTwoHundredAndFiftyFourParameters)
{
    EXPECT_EQ (plugin->getBusCount (true), 1) << label() << ": no sidechain";
    EXPECT_EQ (plugin->getBusCount (false), 1) << label();
    // With one bus each way these totals belong to a single bus, so 2 and 2 mean stereo in, stereo
    // out.
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2) << label();
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2) << label();
    // Sound comes in as audio, not as notes, which is why the SCAN test below feeds a rendered
    // part instead of MIDI.
    EXPECT_FALSE (plugin->acceptsMidi()) << label();

    // These are the display names a host shows. The program table and the SCAN report use state
    // ids instead, such as eq_b1_use or rise_sync.
    expectDeclaredParameters (*plugin, 254, { "Input", "Output", "Mix", "EQ On", "Filter On", "Drive On", "Ensemble On",
                                              "Width On", "Delay On", "Space On", "Riser On" },
                              label());
    EXPECT_EQ (plugin->getName(), "ORINDEL Synth");
}

// The sixteen programs as the product defines them: each one is "Default" with its own pairs on top.
const std::vector<ProgramPairs>& programs()
{
    // Row order counts: the read-back test picks rows by position, 5, 7, 15 and 0 being "Lo-fi
    // Keys", "Build-Up", "Pluck - Envelope Filter" and "Default". A row inserted in between shifts
    // them. A row needs only what differs from "Default": "Build-Up" lists rise_sync = 3 alone,
    // and its sat_hq is still expected at 1.
    static const std::vector<ProgramPairs> table {
        { "Default", { { "sat_hq", 1 } } },
        { "Wide Pad", { { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 120 }, { "sat_b1_style", 0 }, { "sat_b1_drive", 4 },
              { "dbl_style", 2 }, { "dbl_voices", 1 }, { "dbl_width", 100 }, { "dbl_mix", 45 }, { "img_whi", 150 }, { "img_wmid", 130 },
              { "dly_mix", 12 }, { "verb_algo", 0 }, { "verb_decay", 4.5f }, { "verb_mix", 35 } } },
        { "Lead Synth", { { "eq_b1_use", 1 }, { "eq_b1_type", 0 }, { "eq_b1_freq", 3000 }, { "eq_b1_gain", 2 }, { "sat_b1_style", 1 },
              { "sat_b1_drive", 9 }, { "dbl_on", 0 }, { "dly_mode", 1 }, { "dly_divl", 9 }, { "dly_feedback", 35 }, { "dly_mix", 22 },
              { "verb_algo", 1 }, { "verb_decay", 1.8f }, { "verb_mix", 16 } } },
        { "Pluck Bounce", { { "sat_b1_style", 4 }, { "sat_b1_drive", 5 }, { "dbl_style", 1 }, { "dbl_mix", 20 }, { "dly_link", 0 },
              { "dly_divl", 7 }, { "dly_divr", 9 }, { "dly_pingpong", 1 }, { "dly_feedback", 40 }, { "dly_mix", 28 }, { "verb_algo", 2 },
              { "verb_decay", 1.2f }, { "verb_mix", 15 } } },
        { "Supersaw Anthem", { { "sat_b1_style", 7 }, { "sat_b1_drive", 6 }, { "dbl_voices", 1 }, { "dbl_detune", 15 },
              { "dbl_width", 100 }, { "dbl_mix", 40 }, { "img_whi", 130 }, { "dly_mix", 15 }, { "verb_algo", 0 }, { "verb_decay", 3 },
              { "verb_mix", 25 } } },
        { "Lo-fi Keys", { { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 150 }, { "eq_b6_use", 1 }, { "eq_b6_type", 4 },
              { "eq_b6_freq", 4500 }, { "sat_b1_style", 0 }, { "sat_b1_drive", 8 }, { "sat_b1_tone", -60 }, { "sat_wow", 40 },
              { "dbl_detune", 20 }, { "dly_mode", 2 }, { "dly_mix", 20 }, { "verb_algo", 3 }, { "verb_mix", 25 } } },
        { "Synth Bass (mono, tight)", { { "sat_b1_style", 1 }, { "sat_b1_drive", 10 }, { "dbl_on", 0 }, { "img_mono", 1 },
              { "img_monof", 150 }, { "dly_on", 0 }, { "verb_on", 0 } } },
        { "Build-Up (Riser 0 -> 100)", { { "rise_sync", 3 } } },
        { "Dry & Mono-safe", { { "dbl_on", 0 }, { "dly_on", 0 }, { "verb_on", 0 }, { "img_mono", 1 } } },
        { "Reggaeton Pluck - Tight & Wide", { { "sat_b1_style", 1 }, { "sat_b1_drive", 4 }, { "dbl_style", 2 }, { "dbl_mix", 30 },
              { "dly_divl", 9 }, { "dly_feedback", 25 }, { "dly_mix", 15 }, { "verb_algo", 1 }, { "verb_decay", 1 }, { "verb_mix", 12 } } },
        { "Trap Bells - Dark Space", { { "sat_b1_style", 0 }, { "sat_b1_drive", 3 }, { "dly_divl", 7 }, { "dly_feedback", 40 },
              { "dly_mix", 20 }, { "verb_algo", 4 }, { "verb_decay", 4 }, { "verb_mix", 25 } } },
        { "R&B Pad - Warm Chorus", { { "sat_b1_style", 0 }, { "sat_b1_drive", 5 }, { "sat_b1_tone", -20 }, { "dbl_style", 1 },
              { "dbl_mix", 40 }, { "verb_algo", 0 }, { "verb_decay", 3.5f }, { "verb_mix", 25 } } },
        { "Filter Sweep - Synced 1 Bar", { { "flt_on", 1 }, { "flt_type", 1 }, { "flt_cutoff", 900 }, { "flt_reso", 35 },
              { "flt_sync", 1 }, { "flt_div", 16 }, { "flt_lfo", 55 } } },
        { "Trap Bass Wobble 1/8", { { "flt_on", 1 }, { "flt_type", 1 }, { "flt_cutoff", 300 }, { "flt_reso", 45 }, { "flt_drive", 6 },
              { "flt_sync", 1 }, { "flt_div", 7 }, { "flt_lfo", 60 }, { "dly_on", 0 }, { "verb_on", 0 } } },
        { "Pad - Auto Filter Stereo", { { "flt_on", 1 }, { "flt_type", 0 }, { "flt_cutoff", 2500 }, { "flt_reso", 20 }, { "flt_sync", 1 },
              { "flt_div", 13 }, { "flt_shape", 1 }, { "flt_lfo", 35 }, { "flt_phase", 90 } } },
        { "Pluck - Envelope Filter", { { "flt_on", 1 }, { "flt_type", 1 }, { "flt_cutoff", 500 }, { "flt_reso", 30 }, { "flt_env", 70 },
              { "out_gain", -1.5f } } },
    };
    return table;
}

// Each program selected through the host, after one that moved other parameters: every parameter
// the state holds is the program's pair, else "Default"'s, else what a fresh instance holds.
TEST_P (OrindelHosted, SixteenProgramsReadBackFromTheState)
{
    // "Build-Up" after the widest program, "Default" last.
    expectProgramsReadBack (*plugin, loadedFormat, programs(), { 5, 7, 15, 0 }, label());
}

//==============================================================================
// A synth part, mono: detuned sawtooth plucks (two voices 12 cents apart, a decaying low-pass
// brightness) in A minor, Am F C G, one chord a bar at 120 BPM, an eighth-note arpeggio.
std::vector<float> synthPart (double seconds, double sr)
{
    // MIDI note numbers, each row being root, third, fifth and octave: 57 60 64 69 is A C E A.
    const std::vector<std::vector<int>> chords { { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 48, 52, 55, 60 }, { 55, 59, 62, 67 } };
    // 0.5 s a beat, so 0.25 s an eighth, 12000 samples at 48 kHz. The tempo has to match the play
    // head in the SCAN test, or audio and transport would disagree.
    const double eighth = 60.0 / 120.0 / 2.0;
    std::vector<float> out ((size_t) (seconds * sr), 0.0f);
    // Twelve seconds give 48 steps, six bars: the four chords once, then Am and F again.
    for (int step = 0; step * eighth < seconds; ++step)
    {
        // Integer division holds a chord for eight eighths: steps 0 to 7 take row 0, step 8 takes
        // row 1, and step 32 wraps back to row 0.
        const auto& chord = chords[(size_t) (step / 8) % chords.size()];
        // Four notes fit twice into eight steps, so each bar starts on its root.
        const int note = chord[(size_t) step % chord.size()];
        const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // Taken from the step number rather than summed up, so rounding does not build up over the
        // part.
        const auto first = (size_t) (step * eighth * sr);
        // About 11400 of the 12000 samples sound. The rest stays silent, so neighbouring notes do
        // not overlap.
        const auto length = (size_t) (0.95 * eighth * sr);
        // Phases count in cycles. The second voice starts at 0.37 so that the two do not begin in
        // unison, and the filter starts from zero for each note.
        double phase[2] = { 0.0, 0.37 }, lowPass = 0.0;
        // The second condition cuts the last note at the end of the buffer when the duration is
        // not a whole number of eighths.
        for (size_t i = 0; i < length && first + i < out.size(); ++i)
        {
            const double t = (double) i / sr;
            double saw = 0.0;
            for (int v = 0; v < 2; ++v)
            {
                // Twelve cents is a factor of about 1.007: a 220 Hz note gets a second voice near
                // 221.5 Hz, and the pair beats about 1.5 times a second.
                phase[v] += hz * (v == 0 ? 1.0 : std::pow (2.0, 12.0 / 1200.0)) / sr;
                phase[v] -= std::floor (phase[v]);
                saw += 2.0 * phase[v] - 1.0;
            }
            const double cutoff = 300.0 + 5000.0 * std::exp (-t / 0.08);
            // One-pole low-pass. The coefficient falls from about 0.5 at the 5300 Hz start towards
            // 0.04 near 300 Hz; it stays between 0 and 1, so the filter is stable.
            lowPass += (1.0 - std::exp (-6.283185307179586 * cutoff / sr)) * (saw - lowPass);
            // The 3 ms ramp avoids a click at the onset. The decay has reached about 0.39 when the
            // note stops.
            const double envelope = std::min (1.0, t / 0.003) * std::exp (-t / 0.25);
            out[first + i] += (float) (0.2 * envelope * lowPass);
        }
    }
    return out;
}

// "Apply" through the host's "Scan" parameter while the synth plays at the host's 120 BPM: the
// report heads with "Synth" and the tempo, lists the modules' proposals (the riser's sync of four
// bars among them) and the EQ's linear phase off, once; Apply sets each one, and the
// state's preset name is the SCAN's.
TEST_P (OrindelHosted, ScanOfASynthPartPrintsEveryModulesProposalsAndApplies)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    // The plug-in is handed a pointer, not a copy, so this object has to live for as long as
    // blocks are processed.
    FixedTempoPlayHead transport (120.0);
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    const auto take = synthPart (12.0, sr);
    // 1.0f selects "Apply"; "Listen" would be 0.5f and leave nothing to compare in the state.
    const auto printed = runHostScan (*plugin, *scan, { 1.0f, playOnMainInput (take), "rise_noise = " }, block);
    juce::String preset;
    const auto held = heldValues (&preset);
    plugin->releaseResources();

    // Without a heading the result is empty, no lines are added, and the assertion below stops the
    // test with the whole output.
    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[ORINDEL] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;
    EXPECT_TRUE (lines[0].startsWith ("SCAN[ORINDEL] Synth")) << lines[0];
    EXPECT_TRUE (lines[0].contains (" - 120 BPM (")) << lines[0];
    // Cuts the heading at its last " (", so the tempo stays in and the closing bracket part goes.
    // The preset name must be exactly this text after "SCAN: ".
    const auto summary = lines[0].fromFirstOccurrenceOf ("SCAN[ORINDEL] ", false, false).upToLastOccurrenceOf (" (", false, false);
    EXPECT_EQ (preset, "SCAN: " + summary) << label();
    EXPECT_TRUE (report.contains ("\n    [features] source=")) << report;

    juce::StringArray ids;
    std::set<juce::String> modules;
    // Proposal lines are indented by four spaces and hold " = "; the bracketed features line is
    // skipped. "    rise_sync = 3" yields the id rise_sync, the value 3 and the module rise.
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" = ", false, false);
            const float value = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
            ids.add (id);
            modules.insert (id.upToFirstOccurrenceOf ("_", false, false));
            // Has to come before the lookup with at(), which needs the id to be present.
            ASSERT_EQ (held.count (id), 1u) << label() << " proposes an unknown parameter " << id;
            // The value has been through text, so the tolerance grows with it: 3000 may be off by
            // about 0.3, a 0 by only 0.001.
            EXPECT_NEAR (held.at (id), value, 1.0e-3f + std::abs (value) * 1.0e-4f) << label() << ": Apply did not set " << id;
        }
    ASSERT_FALSE (ids.isEmpty()) << report;
    // The ids are kept in a list, not a set, so that a repeated proposal shows up here.
    EXPECT_EQ (std::count (ids.begin(), ids.end(), juce::String ("eq_linear")), 1) << report;
    EXPECT_EQ (held.at ("eq_linear"), 0.0f);
    EXPECT_EQ (held.at ("rise_sync"), 3.0f);
    // The line breaks on both sides make this a whole line; a value such as 30 would not match.
    EXPECT_TRUE (report.contains ("\n    rise_sync = 3\n")) << report;
    // The filter's prefix, flt, is not asked for, so a report passes with or without filter lines.
    for (const char* module : { "eq", "sat", "dbl", "img", "dly", "verb", "rise" })
        EXPECT_EQ (modules.count (module), 1u) << label() << ": no proposal line of " << module << "\n" << report;
}

// The format name becomes the suffix of each test's name; GoogleTest needs these suffixes to be
// unique.
INSTANTIATE_TEST_SUITE_P (Formats, OrindelHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
