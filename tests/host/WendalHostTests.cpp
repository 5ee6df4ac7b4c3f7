#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

// What WENDAL Vox Glue promises a host beyond the conformance suite's rows: three buses with the
// sidechain off, exactly 18 parameters, its 12 programs read back from the state it hands the
// host, no latency until the look-ahead rider asks for a quarter second, two instances of one
// bundle linking through their channel, and a SCAN of a sung line over a beat on the sidechain
// through the host's "Scan" parameter.
using namespace vh::hosttest;

namespace
{
class WendalHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("WendalVoxGlue", GetParam());
    }
};

TEST_P (WendalHosted, ThreeBusesAndEighteenParameters)
{
    ASSERT_EQ (plugin->getBusCount (true), 2) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled()) << label() << ": the sidechain starts off";
    expectDeclaredParameters (*plugin, 18,
                              { "Input", "Output", "Mix", "Wendal On", "Role", "Link Channel", "Wend", "Sit", "Ride Range",
                                "Tone Match", "808 Room", "Glue", "Space", "Auto Space", "Pocket", "Look-Ahead (Mix)" },
                              label());
}

std::vector<ProgramPairs> programs()
{
    return {
        { "Default", {} },
        { "Reggaeton - Up Front", { { "wend_wend", 75 }, { "wend_sit", 2.5f }, { "wend_room", 70 }, { "wend_space", 25 },
                                    { "wend_glue", 55 }, { "out_gain", 1 } } },
        { "Trap - Tight & Dry", { { "wend_wend", 70 }, { "wend_sit", 2 }, { "wend_room", 80 }, { "wend_space", 12 },
                                  { "wend_glue", 65 }, { "out_gain", 1 } } },
        { "R&B - Silky", { { "wend_wend", 60 }, { "wend_sit", 1 }, { "wend_tone", 75 }, { "wend_space", 50 }, { "wend_glue", 40 } } },
        { "Pop - Polished", { { "wend_wend", 65 }, { "wend_sit", 1.5f }, { "wend_space", 35 }, { "wend_glue", 50 }, { "out_gain", 1 } } },
        { "Lo-fi - Inside the Beat", { { "wend_wend", 80 }, { "wend_sit", -1 }, { "wend_tone", 90 }, { "wend_space", 60 } } },
        { "Beat Track (Role: Beat)", { { "wend_role", 1 }, { "wend_pocket", 50 } } },
        { "Beat Track - Deep Pocket", { { "wend_role", 1 }, { "wend_pocket", 85 } } },
        { "Rock - Vocal on Top", { { "wend_wend", 55 }, { "wend_sit", 3 }, { "wend_room", 30 }, { "wend_space", 25 },
                                   { "wend_glue", 50 }, { "wend_tone", 50 }, { "out_gain", 1 } } },
        { "Drill / Rap - Dry & Loud", { { "wend_wend", 75 }, { "wend_sit", 2.5f }, { "wend_room", 85 }, { "wend_space", 8 },
                                        { "wend_glue", 70 }, { "out_gain", 1 } } },
        { "Pop Hook - Airy", { { "wend_wend", 60 }, { "wend_sit", 2 }, { "wend_tone", 70 }, { "wend_space", 45 },
                               { "wend_glue", 40 }, { "out_gain", 1 } } },
        { "Mixing - Look-Ahead Rider", { { "wend_wend", 70 }, { "wend_look", 1 } } },
    };
}

TEST_P (WendalHosted, TwelveProgramsReadBackFromTheState)
{
    // The Beat programs after ones that moved the output and the tone, "Default" last.
    expectProgramsReadBack (*plugin, loadedFormat, programs(), { 8, 6, 11, 7, 0 }, label());
}

// A new instance has no latency; the look-ahead rider keeps the Vocal role and reports 250 ms.
TEST_P (WendalHosted, TheLookAheadRiderReportsAQuarterSecond)
{
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (latencyOnceSettled (*plugin, 0), 0) << label();
    plugin->setCurrentProgram (programIndex (*plugin, "Mixing - Look-Ahead Rider"));
    EXPECT_EQ (latencyOnceSettled (*plugin, 12000), 12000) << label();
    EXPECT_NEAR (stateValues (*plugin).at ("wend_role"), 0.0f, 1.0e-6f) << label();
}

// Two instances of one bundle in one process, as two tracks of a session: a Beat on "B" and a
// singing Vocal. With the Vocal on "C" the beat passes bit for bit; on "B" the beat's 2.5 kHz band
// gives way by at least the pocket's depth there (-5.5 dB at Pocket 100; the sung tone also reaches
// the neighbouring presence bands, whose bells add their skirts).
TEST_P (WendalHosted, ABeatAndASingingVocalOnOneChannelCarveThePocket)
{
    constexpr double sr = 48000.0;
    constexpr int block = 480;
    auto vocal = loadAnother (sr, block);
    ASSERT_NE (vocal, nullptr);
    auto& beat = *plugin;
    auto setRaw = [] (juce::AudioPluginInstance& p, const char* name, float normalised)
    {
        auto* param = findParam (p, name);
        ASSERT_NE (param, nullptr) << name;
        param->setValueNotifyingHost (normalised);
    };
    setRaw (beat, "Role", 1.0f);
    setRaw (beat, "Link Channel", 1.0f / 3.0f);   // "B"
    setRaw (beat, "Pocket", 1.0f);
    setRaw (*vocal, "Link Channel", 2.0f / 3.0f);   // "C"
    beat.prepareToPlay (sr, block);
    vocal->prepareToPlay (sr, block);

    // A vocal another test left on "B" in this process is stale after 600 ms.
    std::this_thread::sleep_for (std::chrono::milliseconds (700));

    const int total = (int) sr;
    juce::AudioBuffer<float> beatIn (2, total), voice (2, total);
    juce::Random rng (7);
    for (int i = 0; i < total; ++i)
    {
        const float tone = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * i / sr);
        beatIn.setSample (0, i, tone + 0.01f * (rng.nextFloat() - 0.5f));
        beatIn.setSample (1, i, tone + 0.01f * (rng.nextFloat() - 0.5f));
        const float sung = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * i / sr);
        voice.setSample (0, i, sung);
        voice.setSample (1, i, 0.8f * sung);
    }
    auto playBoth = [&]
    {
        juce::AudioBuffer<float> out (2, total), scratch (2, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += block)
        {
            for (int c = 0; c < 2; ++c)
                scratch.copyFrom (c, 0, voice, c, start, block);
            vocal->processBlock (scratch, midi);
            for (int c = 0; c < 2; ++c)
                scratch.copyFrom (c, 0, beatIn, c, start, block);
            beat.processBlock (scratch, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, scratch, c, 0, block);
        }
        return out;
    };

    const auto apart = playBoth();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (apart.getSample (c, i), beatIn.getSample (c, i)) << label() << ": the beat moved at " << c << "/" << i;

    setRaw (*vocal, "Link Channel", 1.0f / 3.0f);   // "B"
    const auto linked = playBoth();
    for (int c = 0; c < 2; ++c)
    {
        const double gain = 20.0 * std::log10 (linked.getRMSLevel (c, total / 2, total / 2) / beatIn.getRMSLevel (c, total / 2, total / 2));
        EXPECT_LT (gain, -5.0) << label() << " channel " << c << ": the pocket is carved";
        EXPECT_GT (gain, -10.0) << label() << " channel " << c;
    }
    vocal->releaseResources();
    beat.releaseResources();
}

struct ScanRun
{
    std::string printed;
    std::map<juce::String, float> held;
    juce::String preset;
};

// A sung line on the main input and the 96 BPM drum loop on the sidechain, looped together, with
// the host's transport at 96 BPM (the product does not adopt a detected tempo); the host writes "Scan" and plays until the report is out (and, for "Apply", until
// the state carries the SCAN's preset name).
ScanRun scanWithTheBeatOnTheSidechain (juce::AudioPluginInstance& plugin, const char* verbose, bool apply)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    ScanRun run;
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin.setBusesLayout (layout));
    plugin.prepareToPlay (sr, block);
    auto* scan = findParam (plugin, "Scan");
    EXPECT_NE (scan, nullptr);
    if (scan == nullptr)
        return run;
    FixedTempoPlayHead transport (96.0);
    plugin.setPlayHead (&transport);

    const auto voice = vh::fixtures::melody ({ 69, 72, 76, 74, 72, 71, 69, 64 }, 0.625, 10.0, sr);
    const auto beat = vh::fixtures::drumLoop (96.0, 10.0, sr);
    HostScan how;
    how.command = apply ? 1.0f : 0.5f;
    how.fill = [&] (juce::AudioBuffer<float>& buffer, size_t at)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const size_t k = (at + (size_t) i) % voice.size();
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, voice[k]);
            for (int c = 2; c < juce::jmin (4, buffer.getNumChannels()); ++c)
                buffer.setSample (c, i, 0.5f * beat[k]);
        }
    };
    how.listenLimitMs = 240000;
    how.verbose = verbose;
    how.settled = [&]
    {
        run.held = stateValues (plugin, &run.preset);
        return ! apply || run.preset.startsWith ("SCAN: ");
    };
    run.printed = runHostScan (plugin, *scan, how, block);
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return run;
}

// "Apply" with VH_VERBOSE=2: the summary names the beat's tempo, the glue's six proposals print in
// its order and Apply sets each one; the notes name the beat's loudness and its ambience.
TEST_P (WendalHosted, ScanOfAVocalOverABeatProposesTheLinkAndAppliesIt)
{
    const auto run = scanWithTheBeatOnTheSidechain (*plugin, "2", true);
    const juce::String report = juce::String (run.printed).fromFirstOccurrenceOf ("SCAN[WENDAL] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << run.printed;
    EXPECT_TRUE (lines[0].endsWith (" s analysed)")) << lines[0];
    const auto summary = lines[0].fromFirstOccurrenceOf ("SCAN[WENDAL] ", false, false).upToLastOccurrenceOf (" (", false, false);
    EXPECT_TRUE (summary.startsWith ("Vocal on a 96 BPM beat")) << summary;
    EXPECT_EQ (run.preset, "SCAN: " + summary) << label();

    const auto proposals = proposalsIn (lines);
    EXPECT_EQ (proposals.ids, juce::StringArray ({ "wend_role", "wend_sit", "wend_wend", "wend_room", "wend_space", "wend_glue" }))
        << report;
    expectApplied (run.held, proposals, label());
    EXPECT_TRUE (report.contains ("\n  - Beat at -")) << report;
    EXPECT_TRUE (report.contains ("\n  - Space matched to the beat's ambience (")) << report;
}

// VH_VERBOSE=1: the head line and the notes, no detail and no proposal lines.
TEST_P (WendalHosted, VerboseOnePrintsNoProposalLines)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough for what the report prints";
    const auto run = scanWithTheBeatOnTheSidechain (*plugin, "1", false);
    const juce::String report = juce::String (run.printed).fromFirstOccurrenceOf ("SCAN[WENDAL] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << run.printed;
    EXPECT_TRUE (lines[0].startsWith ("SCAN[WENDAL] Vocal on ")) << lines[0];
    for (const auto& line : lines)
    {
        EXPECT_FALSE (line.startsWith ("    ")) << line;
        EXPECT_FALSE (line.contains (" = ")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, WendalHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
