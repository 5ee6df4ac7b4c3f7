#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

// What QUILLAN Live Vox promises a host beyond the conformance suite's rows: two buses, exactly
// 199 parameters, its eleven programs (all in the pitch module's Live mode) read back from the
// state, the latency that follows "Tune On", the voice coming back after each Tune switch and
// program change while it plays, and a SCAN of a sung melody through the host's "Scan" parameter
// with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class QuillanHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("QuillanLiveVox", GetParam());
    }

    void settle()
    {
        for (int k = 0; k < 3; ++k)
        {
            runThrough (*plugin, rampSignal (2, 512), 512);
            pumpMessages (10);
        }
    }
};

TEST_P (QuillanHosted, TwoBusesAndOneHundredAndNinetyNineParameters)
{
    EXPECT_EQ (plugin->getBusCount (true), 1) << label() << ": no sidechain";
    EXPECT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2) << label();
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2) << label();
    EXPECT_FALSE (plugin->acceptsMidi()) << label();

    expectDeclaredParameters (*plugin, 199, { "Input", "Output", "Mix", "Gate On", "EQ On", "Comp On", "De-Esser On", "Tune On",
                                              "Delay On", "Reverb On" },
                              label());
    const auto names = declaredParameterNames (*plugin);
    for (const char* name : { "Lookahead", "MIDI Notes" })
        EXPECT_EQ (std::count (names.begin(), names.end(), juce::String (name)), 0) << label() << " has " << name;
    EXPECT_EQ (plugin->getName(), "QUILLAN Live Vox");
}

// A new instance shows the host what it runs: Tune off, in Live (its "Default"), although the
// declared default of the mode is Studio. An LV2 host starts from the described defaults, so the
// plug-in has to tell it.
TEST_P (QuillanHosted, ANewInstanceShowsTheHostTuneOffInLive)
{
    plugin->prepareToPlay (48000.0, 512);
    settle();
    auto hostParam = [this] (const char* id) -> juce::AudioProcessorParameter*
    {
        const auto wanted = GetParam() == Format::vst3 ? juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu)
                                                       : juce::String ("des:") + row->lv2Uri + ":" + id;
        for (auto* p : plugin->getParameters())
            if (paramIdOf (p) == wanted)
                return p;
        return nullptr;
    };
    auto* mode = hostParam ("tune_mode");
    auto* on = hostParam ("tune_on");
    ASSERT_NE (mode, nullptr) << label();
    ASSERT_NE (on, nullptr) << label();
    EXPECT_EQ (mode->getValue(), 1.0f) << label() << ": the host shows Studio";
    EXPECT_EQ (on->getValue(), 0.0f) << label();
    EXPECT_EQ (heldValues().at ("tune_mode"), 1.0f) << label();
}

// Each program selected through the host, after one that moved other parameters: it runs in
// Live, and the programs the product names in detail hold their values.
TEST_P (QuillanHosted, ElevenProgramsAllInLiveReadBackFromTheState)
{
    const char* const names[] = {
        "Default", "Stage - Dry", "Stage - Tuned", "Stage - Hard Tune", "Tracking Monitor", "Loud Room (gate up)", "Rap Live",
        "Ballad Live", "Reggaeton Live - Tuned & Bright", "Pop Live - Polished", "Rock Live - Gritty",
    };
    ASSERT_EQ (plugin->getNumPrograms(), 11) << label();
    std::map<juce::String, int> hostIndex;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        hostIndex[plugin->getProgramName (i)] = i;
    for (int i = 0; i < 11; ++i)
    {
        ASSERT_EQ (hostIndex.count (names[i]), 1u) << label() << " lacks " << names[i];
        if (GetParam() == Format::vst3)   // LV2 hosts list presets their own way
            EXPECT_EQ (hostIndex[names[i]], i) << label();
    }
    plugin->prepareToPlay (48000.0, 512);
    settle();
    const auto fresh = heldValues();
    EXPECT_EQ (fresh.at ("tune_on"), 0.0f) << label();
    EXPECT_EQ (fresh.at ("tune_mode"), 1.0f) << label() << ": a new instance is in Live";

    const std::map<juce::String, std::vector<std::pair<const char*, float>>> detail {
        { "Tracking Monitor", { { "tune_on", 0 }, { "dly_on", 0 }, { "verb_algo", 1 }, { "verb_decay", 1.2f }, { "verb_mix", 12 },
                                { "fet_input", -4 }, { "fet_output", 4.5f } } },
        { "Rock Live - Gritty", { { "dly_sync", 0 }, { "dly_timel", 110 }, { "dly_timer", 375 } } },
        { "Stage - Hard Tune", { { "tune_on", 1 }, { "tune_retune", 0 } } },
        { "Default", { { "tune_on", 0 }, { "tune_retune", 30 } } },
        { "Loud Room (gate up)", { { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 120 }, { "gate_thresh", -35 }, { "gate_range", 20 } } },
    };
    for (int i : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 0, 5 })
    {
        plugin->setCurrentProgram (hostIndex.at (names[i]));
        settle();
        juce::String preset;
        const auto held = heldValues (&preset);
        EXPECT_EQ (preset, names[i]) << label();
        EXPECT_EQ (held.at ("tune_mode"), 1.0f) << label() << " " << names[i];
        const auto it = detail.find (names[i]);
        if (it == detail.end())
            continue;
        for (const auto& [id, value] : it->second)
            EXPECT_NEAR (held.at (id), value, 1.0e-3f * std::max (1.0f, std::abs (value))) << label() << " " << names[i] << ": " << id;
    }
}

//==============================================================================
// A voice on stage, through the host: the level of a second of singing after each step.
double singFor (juce::AudioPluginInstance& plugin, const std::vector<float>& take, std::size_t& at, double seconds)
{
    constexpr int block = 256;
    const int total = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (total, block);
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * 48000.0 / block);
    double sum = 0.0;
    int counted = 0;
    bool finite = true;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i, ++at)
            for (int c = 0; c < juce::jmin (2, total); ++c)
                buffer.setSample (c, i, take[at % take.size()]);
        plugin.processBlock (buffer, midi);
        if (b % 8 == 0)
            pumpMessages (1);
        if (b < blocks / 2)
            continue;   // the second half: after any fade or latency change has passed
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float v = buffer.getSample (c, i);
                finite = finite && std::isfinite (v);
                sum += (double) v * v;
                ++counted;
            }
    }
    EXPECT_TRUE (finite);
    return 10.0 * std::log10 (std::max (1.0e-20, sum / juce::jmax (1, counted)));
}

// Tune on and off while singing, then "Stage - Hard Tune" and "Default": the voice comes back
// each time, and the latency the host sees follows Tune (32, then 32 plus the pitch module's).
TEST_P (QuillanHosted, TheVoiceComesBackAfterTuneSwitchesAndPrograms)
{
    plugin->prepareToPlay (48000.0, 256);
    auto* tuneOn = findParam (*plugin, "Tune On");
    ASSERT_NE (tuneOn, nullptr) << label();
    std::map<juce::String, int> hostIndex;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        hostIndex[plugin->getProgramName (i)] = i;

    const auto take = vh::fixtures::melody ({ 57, 60, 62, 64, 62, 60 }, 0.5, 3.0, 48000.0, 20.0);
    std::size_t at = 0;
    singFor (*plugin, take, at, 1.0);
    const double reference = singFor (*plugin, take, at, 1.0);
    ASSERT_GT (reference, -35.0) << label();
    EXPECT_EQ (plugin->getLatencySamples(), 32) << label();

    struct Step { const char* what; const char* program; float tuneOn; int latency; };
    const Step steps[] = {
        { "Tune on", nullptr, 1.0f, 546 }, { "Tune off", nullptr, 0.0f, 32 }, { "Tune on again", nullptr, 1.0f, 546 },
        { "Tune off again", nullptr, 0.0f, 32 }, { "Stage - Hard Tune", "Stage - Hard Tune", 0.0f, 546 },
        { "Default", "Default", 0.0f, 32 },
    };
    for (const auto& step : steps)
    {
        if (step.program != nullptr)
            plugin->setCurrentProgram (hostIndex.at (step.program));
        else
            tuneOn->setValueNotifyingHost (step.tuneOn);
        const double level = singFor (*plugin, take, at, 1.0);
        EXPECT_NEAR (level, reference, 4.0) << label() << " after " << step.what;
        // The plug-in reports a new latency from its message thread; a host hears of it a block later.
        for (int k = 0; k < 500 && plugin->getLatencySamples() != step.latency; ++k)
        {
            singFor (*plugin, take, at, 0.01);
            pumpMessages (10);
        }
        EXPECT_EQ (plugin->getLatencySamples(), step.latency) << label() << " after " << step.what;
    }
}

//==============================================================================
// "Apply" through the host's "Scan" parameter while a sung line plays: the report heads with
// "Live vocal", proposes eq_linear = 0 once, keeps the de-esser within the live limits and never
// proposes a look-ahead; Apply sets each proposal and names the preset after the summary.
TEST_P (QuillanHosted, ScanOfASungMelodyAppliesTheLiveRules)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    const auto take = vh::fixtures::melody ({ 60, 62, 64, 65, 67, 65, 64, 62 }, 0.4, 12.0, sr);
    const auto printed = runHostScan (*plugin, *scan, { 1.0f, playOnMainInput (take), "eq_linear = " }, block);
    juce::String preset;
    const auto held = heldValues (&preset);
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[QUILLAN] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;
    EXPECT_TRUE (lines[0].startsWith ("SCAN[QUILLAN] Live vocal")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (" s analysed)")) << lines[0];
    const auto summary = lines[0].fromFirstOccurrenceOf ("SCAN[QUILLAN] ", false, false).upToLastOccurrenceOf (" (", false, false);
    EXPECT_TRUE (summary.startsWith ("Live vocal")) << summary;
    EXPECT_EQ (preset, "SCAN: " + summary) << label();
    EXPECT_TRUE (preset.startsWith ("SCAN: Live vocal")) << preset;

    int linear = 0;
    juce::StringArray ids;
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" = ", false, false);
            const float value = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
            ids.add (id);
            linear += id == "eq_linear" ? 1 : 0;
            if (id == "ds_thresh")
            {
                EXPECT_LE (value, -8.0f) << report;
            }
            if (id == "ds_range")
            {
                EXPECT_GE (value, 10.0f) << report;
            }
            ASSERT_EQ (held.count (id), 1u) << label() << " proposes an unknown parameter " << id;
            EXPECT_NEAR (held.at (id), value, 1.0e-3f + std::abs (value) * 1.0e-4f) << label() << ": Apply did not set " << id;
        }
    ASSERT_FALSE (ids.isEmpty()) << report;
    EXPECT_EQ (linear, 1) << report;
    EXPECT_FALSE (ids.contains ("ds_look")) << report;
    EXPECT_EQ (held.at ("eq_linear"), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, QuillanHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace

