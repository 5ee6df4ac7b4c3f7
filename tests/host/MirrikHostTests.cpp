/*
 * Drives the delay plug-in as a host would, once as VST3 and once as LV2, on an instance the
 * fixture loads before each test. The program test selects by name, lets audio and messages run,
 * then compares values read from the saved state. The scan test captures standard output while it
 * feeds a drum loop, and afterwards matches the printed text. Tests that play audio call
 * prepareToPlay first.
 */
#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <unistd.h>

// What MIRRIK Delay promises a host beyond the conformance suite's rows: exactly its 58
// parameters, its 39 programs with the values they hold read back from the state, and a SCAN
// asked for through the host that prints the summary and the delay's proposals.
using namespace vh::hosttest;

namespace
{
class MirrikHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("MirrikDelay", GetParam());
    }
};

TEST_P (MirrikHosted, ShowsExactlyItsFiftyEightParameters)
{
    expectDeclaredParameters (*plugin, 58, { "Input", "Output", "Mix", "Delay On", "Mode", "Time L", "Note R", "Duck Source", "Style Amount",
                                             "Main Echo", "Tap 1 Position", "Tap 8 Pan" },
                              label());
    EXPECT_EQ (plugin->getName(), "MIRRIK Delay");
}

TEST_P (MirrikHosted, ThirtyNineProgramsGiveTheirValues)
{
    ASSERT_EQ (plugin->getNumPrograms(), 39);
    plugin->prepareToPlay (48000.0, 512);
    // Returns false when no program has the name, which the callers assert on. After the switch it
    // plays four blocks, 2048 samples or about 43 ms, with the message loop after each, so the new
    // values have arrived before the state is read.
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

    ASSERT_TRUE (select ("Reggaeton Vocal - Dembow Taps"));
    auto v = stateValues (*plugin);
    const std::pair<const char*, float> dembow[] = { { "dly_mode", 0 }, { "dly_divl", 13 }, { "dly_pattern", 7 }, { "dly_tapmain", 80 },
                                                     { "dly_tap1pos", 37.5f }, { "dly_tap1pan", -50 }, { "dly_tap3lvl", 45 },
                                                     { "dly_duck", 50 }, { "dly_mix", 14 }, { "dly_tap4lvl", 0 }, { "dly_freeze", 0 } };
    for (const auto& [id, value] : dembow)
        EXPECT_NEAR (v[id], value, 1e-3f) << formatName (GetParam()) << " " << id;

    // Every load starts from the defaults: "Freeze Loop" leaves no tap values behind.
    ASSERT_TRUE (select ("Freeze Loop"));
    v = stateValues (*plugin);
    // Several values differ from the program before, so a leftover would show: tap 1 goes from
    // 37.5 to 25 and its pan from -50 to -60, the main tap from 80 to 100, the pattern from 7 to
    // 0.
    const std::pair<const char*, float> freezeLoop[] = { { "dly_mode", 0 }, { "dly_divl", 13 }, { "dly_feedback", 50 }, { "dly_mix", 40 },
                                                         { "dly_freeze", 0 }, { "dly_pattern", 0 }, { "dly_tapmain", 100 },
                                                         { "dly_tap1pos", 25 }, { "dly_tap1pan", -60 } };
    for (const auto& [id, value] : freezeLoop)
        EXPECT_NEAR (v[id], value, 1e-3f) << formatName (GetParam()) << " " << id;
}

TEST_P (MirrikHosted, AScanThroughTheHostPrintsTheSummaryAndTheDelaysProposals)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr);

    // Set before the scan is asked for and removed once the capture is over, so that later tests
    // do not inherit it.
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
            // Plays whole blocks only, so samples should be a multiple of block: 600 would play
            // 1024.
            for (int done = 0; done < samples; done += block)
            {
                // processBlock left its output in the buffer; clearing it keeps channels past the
                // second silent.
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
        const std::vector<float> none;
        // Twenty silent blocks, each followed by 20 ms of messages, give the command time to take
        // effect before the music starts.
        for (int i = 0; i < 20; ++i)
        {
            play (none, 0, block);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        // The drum loop, over and over, until the report is out (silent gaps between hits do
        // not count as playing, so it takes more than the ten seconds SCAN listens for).
        const auto take = vh::fixtures::drumLoop (120.0, 4.0, sr);
        const auto started = juce::Time::getMillisecondCounter();
        // Each pass plays 8192 samples, about 0.17 s of audio, and carries on where the last one
        // stopped, wrapping at the loop's end. If 90 s go by without a report the loop just ends,
        // and the checks below fail with the text printed so far.
        for (std::size_t at = 0; printed.find ("dly_mode = ") == std::string::npos
                                 && juce::Time::getMillisecondCounter() - started < 90000; at += (std::size_t) (16 * block))
        {
            play (take, at % take.size(), 16 * block);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            printed = capture.text();
        }
    }
    unsetenv ("VH_VERBOSE");

    const auto report = juce::String (printed);
    // Cuts out the first report line, since regex_match has to match the whole string and other
    // output may surround it.
    const auto head = report.fromFirstOccurrenceOf ("SCAN[", true, false).upToFirstOccurrenceOf ("\n", false, false);
    // The tempo part is optional. "SCAN[MIRRIK] Drums - 120 BPM - 4.0 onsets/s (" matches, with or
    // without further text after the bracket.
    const std::regex summary (R"(SCAN\[MIRRIK\] (Vocal|Drums|Bass|Guitar|Synth|Keys|Full mix|Audio)( - [0-9]+ BPM)? - [0-9]+\.[0-9] onsets/s \(.*)");
    EXPECT_TRUE (std::regex_match (head.toStdString(), summary)) << formatName (GetParam()) << ": " << head << "\n" << printed;
    for (const char* line : { "    dly_mode = ", "    dly_feedback = ", "    dly_mix = ", "    dly_styleamt = " })
        EXPECT_TRUE (report.contains (line)) << formatName (GetParam()) << " lacks " << line << "\n" << printed;
    EXPECT_TRUE (report.contains (" so they sit behind the source")) << printed;
}

INSTANTIATE_TEST_SUITE_P (Formats, MirrikHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
