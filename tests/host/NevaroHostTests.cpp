#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <unistd.h>

// What NEVARO Reverb promises a host beyond the conformance suite's rows: exactly its 28
// parameters, its 22 programs with the values they hold read back from the state, and a SCAN
// asked for through the host that prints the summary and the reverb's proposals.
using namespace vh::hosttest;

namespace
{
class NevaroHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("NevaroReverb", GetParam());
    }
};

TEST_P (NevaroHosted, ShowsExactlyItsTwentyEightParameters)
{
    expectDeclaredParameters (*plugin, 28, { "Input", "Output", "Mix", "Reverb On", "Algorithm", "Predelay Note", "Early/Late", "Bass Xover",
                                             "Shimmer Pitch", "Era" },
                              label());
    EXPECT_EQ (plugin->getName(), "NEVARO Reverb");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
}

TEST_P (NevaroHosted, TwentyTwoProgramsGiveTheirValues)
{
    ASSERT_EQ (plugin->getNumPrograms(), 22);
    plugin->prepareToPlay (48000.0, 512);
    auto select = [this] (const juce::String& name)
    {
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == name)
            {
                plugin->setCurrentProgram (i);
                for (int k = 0; k < 4; ++k)
                {
                    runThrough (*plugin, rampSignal (2, 512), 512);
                    pumpMessages();
                }
                return true;
            }
        return false;
    };

    ASSERT_TRUE (select ("Rap Space - Ducked"));
    auto v = stateValues (*plugin);
    const std::pair<const char*, float> rap[] = { { "verb_algo", 1 }, { "verb_decay", 1.3f }, { "verb_size", 40 }, { "verb_presync", 1 },
                                                  { "verb_prediv", 4 }, { "verb_predelay", 20 }, { "verb_mix", 20 },
                                                  { "verb_lowcut", 220 }, { "verb_highcut", 8000 }, { "verb_duck", 55 } };
    for (const auto& [id, value] : rap)
        EXPECT_NEAR (v[id], value, 1e-3f) << formatName (GetParam()) << " " << id;

    // Every load starts from the defaults: "Shimmer Fifth" after "Huge Hall" brings the bass back.
    ASSERT_TRUE (select ("Huge Hall"));
    ASSERT_TRUE (select ("Shimmer Fifth"));
    v = stateValues (*plugin);
    const std::pair<const char*, float> fifth[] = { { "verb_algo", 5 }, { "verb_bassmult", 1 }, { "verb_moddepth", 35 },
                                                    { "verb_shimint", 1 }, { "verb_shimmer", 45 }, { "verb_presync", 0 },
                                                    { "verb_freeze", 0 } };
    for (const auto& [id, value] : fifth)
        EXPECT_NEAR (v[id], value, 1e-3f) << formatName (GetParam()) << " " << id;
}

TEST_P (NevaroHosted, AScanThroughTheHostPrintsTheSummaryAndTheReverbsProposals)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr);

    setenv ("VH_VERBOSE", "2", 1);
    std::string printed;
    {
        StdoutCapture capture;
        scan->setValueNotifyingHost (0.5f);   // "Listen"
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        auto play = [&] (const std::vector<float>& take, std::size_t from, int samples)
        {
            for (int done = 0; done < samples; done += block)
            {
                buffer.clear();
                for (int i = 0; i < block; ++i)
                {
                    const std::size_t at = from + (std::size_t) (done + i);
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, take.empty() ? 0.0f : take[at % take.size()]);
                }
                plugin->processBlock (buffer, midi);
            }
        };
        // The command reaches the processor with the next block; its message thread then starts
        // the SCAN and sets the parameter back to "Idle".
        const std::vector<float> none;
        const auto asked = juce::Time::getMillisecondCounter();
        while (scan->getValue() > 0.01f && juce::Time::getMillisecondCounter() - asked < 20000)
        {
            play (none, 0, block);
            pumpMessages (5);
        }
        // The drum loop, over and over, until the report is out (silent gaps between hits do
        // not count as playing, so it takes more than the ten seconds SCAN listens for).
        const auto take = vh::fixtures::drumLoop (120.0, 4.0, sr);
        const auto started = juce::Time::getMillisecondCounter();
        for (std::size_t at = 0; printed.find ("verb_algo = ") == std::string::npos
                                 && juce::Time::getMillisecondCounter() - started < 180000; at += (std::size_t) (16 * block))
        {
            play (take, at % take.size(), 16 * block);
            pumpMessages (10);
            printed = capture.text();
        }
        pumpMessages (50);
        printed = capture.text();
    }
    unsetenv ("VH_VERBOSE");

    // The capture file can hold zero bytes where the wrappers' and the test's writes interleave.
    printed.erase (std::remove (printed.begin(), printed.end(), '\0'), printed.end());
    const auto report = juce::String (printed);
    const auto head = report.fromFirstOccurrenceOf ("SCAN[", true, false).upToFirstOccurrenceOf ("\n", false, false);
    const std::regex summary (R"(SCAN\[NEVARO\] (Vocal|Drums|Bass|Guitar|Synth|Keys|Full mix|Audio)( - [0-9]+ BPM)? - [0-9]+\.[0-9] onsets/s \(.*)");
    EXPECT_TRUE (std::regex_match (head.toStdString(), summary)) << formatName (GetParam()) << ": " << head << "\n" << printed;
    for (const char* line : { "    verb_algo = ", "    verb_decay = ", "    verb_mix = ", "    verb_presync = " })
        EXPECT_TRUE (report.contains (line)) << formatName (GetParam()) << " lacks " << line << "\n" << printed;
    EXPECT_TRUE (report.contains (" s decay")) << printed;
}

INSTANTIATE_TEST_SUITE_P (Formats, NevaroHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
