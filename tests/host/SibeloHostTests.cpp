#include "tests/host/HostTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// What SIBELO De-Esser promises a host beyond its row of the conformance suite: its exact parameter
// set, its nineteen programs, a latency that follows the lookahead of each program, and the SCAN
// summary line in the report.
using namespace vh::hosttest;

namespace
{
class SibeloHosted : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        const auto* row = findRow ("SibeloDeEsser");
        if (row == nullptr)
            return nullptr;
        format = makeFormat (GetParam(), *row);
        return loadPlugin (*format, pluginIdentifier (GetParam(), *row));
    }

    // Latency as the host reads it after a few blocks (the plug-in reports it from its message thread).
    // The latency the host sees once the plug-in has processed a few blocks and reported a change
    // from its message thread (waiting, on a loaded machine, until the figure stops changing).
    int latencyAfterBlocks (juce::AudioPluginInstance& plugin)
    {
        for (int i = 0; i < 4; ++i)
        {
            runThrough (plugin, rampSignal (2, 512), 512);
            pumpMessages (20);
        }
        int seen = plugin.getLatencySamples();
        for (int stable = 0, waited = 0; stable < 5 && waited < 5000; waited += 20)
        {
            runThrough (plugin, rampSignal (2, 512), 512);
            pumpMessages (20);
            const int now = plugin.getLatencySamples();
            stable = now == seen ? stable + 1 : 0;
            seen = now;
        }
        return seen;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
};

TEST_P (SibeloHosted, SeventeenParametersWithALookaheadUpTo15ms)
{
    ASSERT_NE (findRow ("SibeloDeEsser"), nullptr);
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "SIBELO De-Esser");
    // The plug-in's own parameters, without what the hosts add (a program switch, an LV2 bypass).
    const auto lv2Prefix = juce::String ("des:") + findRow ("SibeloDeEsser")->lv2Uri + ":";
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        if (GetParam() == Format::vst3 ? p->getName (128) != "Program" : paramIdOf (p).startsWith (lv2Prefix))
            names.add (p->getName (128));
    EXPECT_EQ (names.size(), 17) << names.joinIntoString (", ");
    for (auto* name : { "De-Esser On", "Frequency", "Threshold", "Range", "Mode", "Band", "Lookahead", "Listen",
                        "Stereo Link", "Delta", "Stereo", "External Trigger" })
        EXPECT_TRUE (names.contains (name)) << formatName (GetParam()) << " lacks " << name;
    auto* look = findParam (*plugin, "Lookahead");
    ASSERT_NE (look, nullptr);
    EXPECT_NEAR (look->getDefaultValue(), 0.1f, 1.0e-4f);   // 1.5 ms of 0..15 ms
    if (GetParam() == Format::vst3)
        EXPECT_EQ (look->getText (1.0f, 32), "15.0 ms");
}

TEST_P (SibeloHosted, NineteenProgramsAndTheLatencyFollowsTheirLookahead)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 19);
    if (GetParam() == Format::vst3)   // LV2 hosts list presets in an order of their own
    {
        EXPECT_EQ (plugin->getProgramName (0), "Default");
        EXPECT_EQ (plugin->getProgramName (18), "Rap Vocal - Deep Look-Ahead");
    }

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (latencyAfterBlocks (*plugin), 72);
    plugin->setCurrentProgram (programIndex (*plugin, "Rap Vocal - Deep Look-Ahead"));
    EXPECT_EQ (latencyAfterBlocks (*plugin), 384);
    plugin->setCurrentProgram (programIndex (*plugin, "Female Vocal"));
    EXPECT_EQ (latencyAfterBlocks (*plugin), 72);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, SibeloHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

// A SCAN asked for through the "Scan" parameter, with VH_VERBOSE=2: the report's head line is the
// product's summary, and the de-esser's proposals follow, "ds_look" among them.
TEST (SibeloScanThroughHost, ReportHeadIsTheSibilanceSummary)
{
    const auto* row = findRow ("SibeloDeEsser");
    ASSERT_NE (row, nullptr);
    auto format = makeFormat (Format::vst3, *row);
    auto plugin = loadPlugin (*format, pluginIdentifier (Format::vst3, *row));
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr);

    setenv ("VH_VERBOSE", "2", 1);
    StdoutCapture capture;
    // The command reaches the processor with the next block; its message thread then starts the SCAN.
    scan->setValueNotifyingHost (0.5f);   // "Listen"
    juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    const auto asked = juce::Time::getMillisecondCounter();
    while (scan->getValue() > 0.01f && juce::Time::getMillisecondCounter() - asked < 10000)
    {
        block.clear();
        plugin->processBlock (block, midi);
        pumpMessages (5);
    }

    // A voice-like tone with bursts of hiss, for 12.5 seconds.
    juce::Random rng (6);
    for (int done = 0; done < 25 * 24000; done += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const int t = done + i;
            const float hiss = (t / 12000) % 4 == 3 ? 0.15f * (rng.nextFloat() - 0.5f) : 0.0f;
            const float v = 0.2f * std::sin (0.0287f * (float) t) + hiss;
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample (c, i, c < 2 ? v : 0.0f);
        }
        plugin->processBlock (block, midi);
        if ((done / 512) % 16 == 0)
            pumpMessages (1);
    }
    juce::String printed;
    for (int waited = 0; waited < 90000 && ! printed.contains ("ds_stereo"); waited += 50)
    {
        pumpMessages (50);
        printed = capture.text();
    }
    capture.restore();
    unsetenv ("VH_VERBOSE");
    plugin->releaseResources();

    const auto head = printed.fromFirstOccurrenceOf ("SCAN[", true, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (head.startsWith ("SCAN[SIBELO] ")) << printed;
    const auto summary = head.fromFirstOccurrenceOf ("] ", false, false).upToLastOccurrenceOf (" (", false, false);
    const auto source = summary.upToFirstOccurrenceOf (" - sibilance ", false, false);
    const auto figures = summary.fromFirstOccurrenceOf (" - sibilance ", false, false);
    EXPECT_TRUE (juce::StringArray ({ "Vocal", "Drums", "Bass", "Guitar", "Synth", "Keys", "Full mix", "Audio" }).contains (source)) << head;
    EXPECT_TRUE (figures.matchesWildcard ("*.? kHz, +* dB over the body", false)) << head;
    EXPECT_TRUE (printed.contains ("    ds_look = 1.5")) << printed;
    EXPECT_TRUE (printed.contains ("    ds_freq = ")) << printed;
}

} // namespace
