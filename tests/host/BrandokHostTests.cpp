#include "tests/host/HostTestUtil.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

// What BRANDOK Guitar promises a host beyond the conformance suite's rows: two buses, exactly
// 202 parameters, its twelve programs read back from the state it hands the host, and a SCAN of
// a guitar take through the host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class BrandokHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("BrandokGuitar", GetParam());
    }
};

TEST_P (BrandokHosted, TwoBusesAndTwoHundredAndTwoParameters)
{
    EXPECT_EQ (plugin->getBusCount (true), 1) << label() << ": no sidechain";
    EXPECT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2) << label();
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2) << label();
    EXPECT_FALSE (plugin->acceptsMidi()) << label();

    expectDeclaredParameters (*plugin, 202, { "Input", "Output", "Mix", "Gate On", "EQ On", "Comp On", "Amp On", "Doubler On",
                                              "Delay On", "Room On" },
                              label());
    EXPECT_EQ (plugin->getName(), "BRANDOK Guitar");
}

// The twelve programs as the product defines them: each one is "Default" with its own pairs on top.
const std::vector<ProgramPairs>& programs()
{
    static const std::vector<ProgramPairs> table {
        { "Default", { { "eq_b4_use", 1 }, { "eq_b4_type", 4 }, { "eq_b4_freq", 6500 }, { "eq_b4_q", 0.7f }, { "fet_output", 5 } } },
        { "Clean Strum", { { "amp_amp", 0 }, { "amp_gain", 4 }, { "amp_treble", 6 }, { "amp_cab", 0 }, { "amp_mic", 45 },
              { "fet_input", 4 }, { "dbl_on", 1 }, { "dly_on", 0 }, { "verb_algo", 1 }, { "verb_decay", 1.6f }, { "verb_mix", 18 } } },
        { "Crunch Rhythm (doubled)", { { "amp_amp", 1 }, { "amp_gain", 6.5f }, { "amp_mid", 6 }, { "amp_cab", 2 }, { "amp_mic", 25 },
              { "dbl_on", 1 }, { "dbl_width", 100 }, { "dly_on", 0 }, { "verb_mix", 10 } } },
        { "High-Gain Rhythm (tight)", { { "amp_amp", 2 }, { "amp_gain", 6 }, { "amp_bass", 6 }, { "amp_mid", 3.5f },
              { "amp_treble", 6.5f }, { "amp_cab", 2 }, { "amp_mic", 20 }, { "gate_thresh", -50 }, { "gate_release", 60 },
              { "dly_on", 0 }, { "verb_mix", 8 } } },
        { "Lead Solo", { { "amp_amp", 2 }, { "amp_gain", 7.5f }, { "amp_mid", 7 }, { "amp_treble", 6 }, { "amp_cab", 2 },
              { "amp_mic", 35 }, { "dly_divl", 9 }, { "dly_feedback", 40 }, { "dly_mix", 22 }, { "verb_algo", 0 },
              { "verb_decay", 2.2f }, { "verb_mix", 16 } } },
        { "Reggaeton Guitar (clean, wide)", { { "amp_amp", 0 }, { "amp_gain", 3 }, { "amp_bass", 4 }, { "amp_treble", 6.5f },
              { "amp_cab", 0 }, { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 120 }, { "dbl_on", 1 }, { "dbl_width", 100 },
              { "dly_mode", 0 }, { "dly_divl", 9 }, { "dly_pingpong", 1 }, { "dly_lowcut", 300 }, { "dly_mix", 18 },
              { "verb_algo", 1 }, { "verb_mix", 14 } } },
        { "No Amp (mic'd guitar)", { { "amp_on", 0 }, { "eq_b4_use", 0 }, { "fet_output", 2 }, { "dly_mix", 10 } } },
        { "Ambient Swells", { { "amp_amp", 0 }, { "amp_gain", 3 }, { "gate_on", 0 }, { "dly_mode", 1 }, { "dly_divl", 12 },
              { "dly_feedback", 60 }, { "dly_mix", 35 }, { "verb_algo", 4 }, { "verb_decay", 5 }, { "verb_mix", 40 } } },
        { "Pop Guitar - Clean Chorus", { { "amp_amp", 0 }, { "amp_gain", 3 }, { "amp_treble", 6 }, { "dbl_on", 1 }, { "dbl_style", 1 },
              { "dly_divl", 9 }, { "dly_mix", 12 }, { "verb_algo", 1 }, { "verb_mix", 15 } } },
        { "R&B Guitar - Neo-Soul Warm", { { "amp_amp", 0 }, { "amp_gain", 3.5f }, { "amp_bass", 6 }, { "amp_treble", 4 },
              { "amp_cab", 0 }, { "verb_algo", 1 }, { "verb_decay", 1.8f }, { "verb_mix", 18 } } },
        { "Trap Guitar - Dark Loop", { { "amp_amp", 0 }, { "amp_gain", 2 }, { "amp_treble", 3 }, { "dly_divl", 7 }, { "dly_feedback", 35 },
              { "dly_mix", 18 }, { "verb_algo", 4 }, { "verb_decay", 3 }, { "verb_mix", 25 } } },
        { "Rock Rhythm - Crunch Stack", { { "amp_amp", 1 }, { "amp_gain", 6.5f }, { "amp_mid", 6 }, { "amp_cab", 2 }, { "dbl_on", 1 },
              { "dbl_width", 90 }, { "verb_mix", 8 } } },
    };
    return table;
}

// Each program selected through the host, after one that moved other parameters: every
// parameter the state holds is the program's pair, else "Default"'s, else what a fresh instance
// holds for it (which is the parameter's default, "Default" aside).
TEST_P (BrandokHosted, TwelveProgramsReadBackFromTheState)
{
    // "No Amp" after the widest program, "Default" last.
    expectProgramsReadBack (*plugin, loadedFormat, programs(), { 5, 6, 1, 0 }, label());
}

//==============================================================================
// A strummed guitar, mono: plucked strings (Karplus-Strong) in E minor, C, G and D, one chord a
// bar at 100 BPM, strummed down on the beats and up on the "and"s, the strings 12 ms apart.
std::vector<float> strummedGuitar (double seconds, double sr)
{
    const std::vector<std::vector<int>> chords { { 40, 47, 52, 55, 59, 64 }, { 48, 52, 55, 60, 64 },
                                                  { 43, 47, 50, 55, 59, 67 }, { 50, 57, 62, 66 } };
    const double beat = 60.0 / 100.0;
    std::vector<float> out ((size_t) (seconds * sr), 0.0f);
    juce::Random rng (11);
    for (int stroke = 0; stroke * beat / 2.0 < seconds; ++stroke)
    {
        const auto& chord = chords[(size_t) (stroke / 8) % chords.size()];
        const bool down = stroke % 2 == 0;
        const float strength = down ? 0.22f : 0.12f;
        for (size_t s = 0; s < chord.size(); ++s)
        {
            const int note = chord[down ? s : chord.size() - 1 - s];
            const double start = stroke * beat / 2.0 + 0.012 * (double) s;
            const int period = juce::jmax (2, (int) std::lround (sr / (440.0 * std::pow (2.0, (note - 69) / 12.0))));
            std::vector<float> line ((size_t) period);
            for (auto& v : line)
                v = strength * (2.0f * rng.nextFloat() - 1.0f);
            const auto first = (size_t) (start * sr);
            const auto length = (size_t) (0.9 * beat * sr);   // damped before the next down stroke rings long
            for (size_t i = 0; i < length && first + i < out.size(); ++i)
            {
                const size_t k = i % (size_t) period;
                const float next = line[(k + 1) % (size_t) period];
                out[first + i] += line[k];
                line[k] = 0.498f * (line[k] + next);
            }
        }
    }
    return out;
}

// "Apply" through the host's "Scan" parameter while the guitar plays: the report heads with
// "Guitar", lists proposal lines of the modules (the guitar rule's last), Apply sets each one, and
// the state's preset name is the SCAN's.
TEST_P (BrandokHosted, ScanOfAGuitarTakePrintsEveryModulesProposalsAndApplies)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    const auto take = strummedGuitar (12.0, sr);
    const auto printed = runHostScan (*plugin, *scan, { 1.0f, playOnMainInput (take), "eq_linear = " }, block);
    juce::String preset;
    const auto held = heldValues (&preset);
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[BRANDOK] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;
    EXPECT_TRUE (lines[0].startsWith ("SCAN[BRANDOK] Guitar")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (" s analysed)")) << lines[0];
    const auto summary = lines[0].fromFirstOccurrenceOf ("SCAN[BRANDOK] ", false, false).upToLastOccurrenceOf (" (", false, false);
    EXPECT_EQ (preset, "SCAN: " + summary) << label();
    EXPECT_TRUE (report.contains ("\n    [features] source=")) << report;

    juce::StringArray ids;
    std::set<juce::String> modules;
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" = ", false, false);
            const float value = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
            ids.add (id);
            modules.insert (id.upToFirstOccurrenceOf ("_", false, false));
            ASSERT_EQ (held.count (id), 1u) << label() << " proposes an unknown parameter " << id;
            EXPECT_NEAR (held.at (id), value, 1.0e-3f + std::abs (value) * 1.0e-4f) << label() << ": Apply did not set " << id;
        }
    ASSERT_FALSE (ids.isEmpty()) << report;
    EXPECT_EQ (ids[ids.size() - 1], "eq_linear") << report;
    EXPECT_EQ (held.at ("eq_linear"), 0.0f);
    EXPECT_EQ (held.at ("eq_b4_use"), 1.0f);
    for (const char* module : { "gate", "eq", "fet", "amp", "dbl", "dly", "verb" })
        EXPECT_EQ (modules.count (module), 1u) << label() << ": no proposal line of " << module << "\n" << report;
}

INSTANTIATE_TEST_SUITE_P (Formats, BrandokHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
