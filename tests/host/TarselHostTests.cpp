#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

// What TARSEL Mix Bus promises a host beyond the conformance suite's rows: three buses with the
// sidechain off, exactly 104 parameters, its twelve programs read back from the state (each over
// "Default"), a latency of 112 samples at every rate a hostile host tries, and a SCAN of a mix
// with the beat on the sidechain through the host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class TarselHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("TarselMixBus", GetParam());
    }
};

TEST_P (TarselHosted, ThreeBusesAndOneHundredAndFourParameters)
{
    ASSERT_EQ (plugin->getBusCount (true), 2) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain") << label();
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled()) << label() << ": the sidechain starts off";
    EXPECT_FALSE (plugin->acceptsMidi()) << label();
    expectDeclaredParameters (*plugin, 104, { "Input", "Output", "Mix", "Tone On", "Glue On", "Tape On", "Punch On", "Width On",
                                              "Clipper On" },
                              label());
    EXPECT_EQ (plugin->getName(), "TARSEL Mix Bus");
}

const std::vector<ProgramPairs>& programs()
{
    static const std::vector<ProgramPairs> table {
        { "Default", { { "bus_thresh", -8 }, { "tape_drive", 3 }, { "bus_makeup", 0 } } },
        { "Gentle Glue", { { "bus_thresh", -14 }, { "bus_ratio", 0 }, { "bus_attack", 4 }, { "bus_makeup", 1.5f }, { "bus_console", 25 } } },
        { "Punchy Pop Bus", { { "bus_thresh", -16 }, { "bus_ratio", 1 }, { "bus_attack", 3 }, { "bus_makeup", 1 }, { "punch_attack", 25 },
              { "img_on", 1 }, { "img_whi", 120 } } },
        { "Urban - Big Low End", { { "bus_thresh", -15 }, { "bus_ratio", 1 }, { "bus_schpf", 2 }, { "tape_bump", 70 }, { "img_on", 1 },
              { "img_mono", 1 }, { "img_monof", 140 }, { "bus_makeup", 3 } } },
        { "Analog Warmth", { { "tape_drive", 9 }, { "tape_comp", 45 }, { "tape_speed", 0 }, { "bus_console", 55 } } },
        { "Wide & Open", { { "img_on", 1 }, { "img_wmid", 120 }, { "img_whi", 140 }, { "img_mono", 1 } } },
        { "Loud Mix (clip)", { { "clip_on", 1 }, { "clip_drive", 4 }, { "clip_thresh", -1 }, { "bus_makeup", -3.5f } } },
        { "Drum Bus - Smash & Snap", { { "bus_thresh", -20 }, { "bus_ratio", 2 }, { "bus_attack", 4 }, { "bus_release", 1 },
              { "bus_console", 45 }, { "punch_attack", 30 }, { "tape_drive", 6 }, { "bus_makeup", 4 } } },
        { "Reggaeton Mix Bus", { { "bus_thresh", -14 }, { "bus_ratio", 1 }, { "bus_attack", 4 }, { "punch_attack", 15 }, { "img_on", 1 },
              { "img_mono", 1 }, { "img_monof", 120 }, { "tape_drive", 3 }, { "bus_makeup", 1.5f } } },
        { "Trap Mix Bus - 808 Mono", { { "bus_thresh", -14 }, { "bus_ratio", 1 }, { "bus_attack", 5 }, { "bus_schpf", 2 }, { "img_on", 1 },
              { "img_mono", 1 }, { "img_monof", 140 }, { "tape_bump", 30 }, { "bus_makeup", 1 } } },
        { "R&B Mix Bus - Warm & Wide", { { "bus_thresh", -18 }, { "bus_ratio", 0 }, { "tape_drive", 5 }, { "tape_comp", 40 }, { "img_on", 1 },
              { "img_whi", 120 }, { "bus_makeup", 2.5f } } },
        { "Rock Mix Bus - Drive", { { "bus_thresh", -14 }, { "bus_ratio", 2 }, { "bus_attack", 5 }, { "bus_release", 1 }, { "tape_drive", 7 },
              { "punch_attack", 20 }, { "bus_makeup", 2 } } },
    };
    return table;
}

// Each program selected through the host, also after programs that switched the width and the
// clipper on: the state holds its pairs over "Default"'s over what a new instance holds, and a new
// instance already holds "Default" (threshold -8 dB, tape drive 3 dB, make-up 0 dB).
TEST_P (TarselHosted, TwelveProgramsReadBackFromTheState)
{
    plugin->prepareToPlay (48000.0, 512);
    for (int k = 0; k < 3; ++k)
    {
        runThrough (*plugin, rampSignal (2, 512), 512);
        pumpMessages (10);
    }
    const auto fresh = heldValues();
    for (const auto& [id, value] : { std::pair { "bus_thresh", -8.0f }, { "tape_drive", 3.0f }, { "bus_makeup", 0.0f },
                                     { "img_on", 0.0f }, { "clip_on", 0.0f }, { "eq_on", 1.0f } })
    {
        ASSERT_EQ (fresh.count (id), 1u) << label() << " " << id;
        EXPECT_NEAR (fresh.at (id), value, 1.0e-3f) << label() << " " << id;
    }
    // "Default" after "Wide & Open", "Analog Warmth" after "Loud Mix (clip)", "Wide & Open" after "Punchy Pop Bus".
    expectProgramsReadBack (*plugin, loadedFormat, programs(), { 5, 0, 6, 4, 2, 5 }, label());
}

// The rates of the hostile host, with its odd blocks and every parameter automated (stages
// switched on and off among them) but the EQ's linear phase, which adds latency of its own: the
// latency the host reads stays 112 samples.
TEST_P (TarselHosted, LatencyIs112AtEveryRateAHostileHostTries)
{
    expectLatencyUnderAHostileHost ([this] (double rate, int block) { return loadAnother (rate, block); }, 112, label(),
                                    { "Linear Phase" });
}

// "Apply" through the host's "Scan" parameter while a mix plays with its beat on the sidechain:
// the report heads "SCAN[TARSEL] " with the product's summary, every module proposes, the EQ stays
// in minimum phase ("    eq_linear = 0", once), no stage is switched, and Apply sets the proposals.
TEST_P (TarselHosted, ScanOfAMixWithTheBeatOnTheSidechain)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (plugin->setBusesLayout (layout)) << label();
    plugin->prepareToPlay (sr, block);
    ASSERT_EQ (plugin->getTotalNumInputChannels(), 4) << label();
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    // Sixteen seconds at 120 BPM loop without a seam; the right side carries a little of its own.
    const auto mix = vh::fixtures::gMinorFullMix (16.0, sr);
    const auto beat = vh::fixtures::drumLoop (120.0, 16.0, sr);
    juce::Random rng (3);
    std::vector<float> air (mix.size());
    for (auto& v : air)
        v = 0.03f * (rng.nextFloat() - 0.5f);
    HostScan how;
    how.fill = [&] (juce::AudioBuffer<float>& buffer, size_t at)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const size_t k = (at + (size_t) i) % mix.size();
            buffer.setSample (0, i, mix[k]);
            buffer.setSample (1, i, 0.9f * mix[k] + air[k]);
            for (int c = 2; c < juce::jmin (4, buffer.getNumChannels()); ++c)
                buffer.setSample (c, i, 0.5f * beat[k]);
        }
    };
    how.listenLimitMs = 240000;
    juce::String preset;
    std::map<juce::String, float> held;
    how.settled = [&]
    {
        held = heldValues (&preset);
        return preset.startsWith ("SCAN: ");
    };
    const auto printed = runHostScan (*plugin, *scan, how, block);
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[TARSEL] ", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;
    EXPECT_TRUE (lines[0].startsWith ("SCAN[TARSEL] ")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (" s analysed)")) << lines[0];
    const auto summary = lines[0].fromFirstOccurrenceOf ("SCAN[TARSEL] ", false, false).upToLastOccurrenceOf (" (", false, false);
    EXPECT_TRUE (summary.contains (" LUFS - crest ") && summary.endsWith (" dB")) << summary;
    EXPECT_FALSE (summary.contains ("BPM")) << summary;
    EXPECT_EQ (preset, "SCAN: " + summary) << label();
    EXPECT_TRUE (report.contains ("\n    eq_linear = 0\n")) << report;

    std::map<juce::String, float> proposed;
    int linear = 0;
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" = ", false, false);
            proposed[id] = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
            linear += id == "eq_linear" ? 1 : 0;
        }
    EXPECT_EQ (linear, 1) << report;
    for (const char* prefix : { "eq_", "bus_", "tape_", "punch_", "img_", "clip_" })
    {
        bool found = false;
        for (const auto& [id, value] : proposed)
            found = found || id.startsWith (prefix);
        EXPECT_TRUE (found) << label() << ": no proposal from " << prefix << "\n" << report;
    }
    for (const char* stage : { "eq_on", "bus_on", "tape_on", "punch_on", "img_on", "clip_on" })
        EXPECT_EQ (proposed.count (stage), 0u) << label() << " switches " << stage;
    for (const auto& [id, value] : proposed)
    {
        ASSERT_EQ (held.count (id), 1u) << label() << " proposes an unknown parameter " << id;
        EXPECT_NEAR (held.at (id), value, 1.0e-3f + std::abs (value) * 1.0e-4f) << label() << ": Apply did not set " << id;
    }
    EXPECT_EQ (held.at ("img_on"), 0.0f) << label();
    EXPECT_EQ (held.at ("clip_on"), 0.0f) << label();
}

INSTANTIATE_TEST_SUITE_P (Formats, TarselHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
