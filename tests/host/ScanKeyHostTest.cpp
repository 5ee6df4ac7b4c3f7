#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

using namespace vh::hosttest;

namespace
{
struct ScopedEnv
{
    ScopedEnv (const char* name, const char* value) : name (name)
    {
        if (const char* old = std::getenv (name))
            previous = old, hadPrevious = true;
        setenv (name, value, 1);
    }
    ~ScopedEnv()
    {
        if (hadPrevious)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }
    const char* name;
    std::string previous;
    bool hadPrevious = false;
};

struct FormatCase
{
    const char* label;
    const char* command;     // the "Scan" choice the host writes
    float commandValue;      // its normalised value among "Idle", "Listen", "Apply"
};

void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << c.label << " " << c.command;
}

Format formatOf (const std::string& label)
{
    return label == "VST3" ? Format::vst3 : Format::lv2;
}

// Runs `numSamples` of a mono take (zeros past its end) through the plug-in, on both main channels.
void play (juce::AudioPluginInstance& plugin, const std::vector<float>& take, std::size_t from, int numSamples, int block)
{
    const int total = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (total, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += block)
    {
        const int n = juce::jmin (block, numSamples - done);
        buffer.setSize (total, n, false, false, true);
        buffer.clear();
        for (int i = 0; i < n; ++i)
        {
            const std::size_t at = from + (std::size_t) (done + i);
            const float v = at < take.size() ? take[at] : 0.0f;
            for (int c = 0; c < juce::jmin (2, total); ++c)
                buffer.setSample (c, i, v);
        }
        plugin.processBlock (buffer, midi);
    }
}

class ScanKeyThroughHost : public ::testing::TestWithParam<FormatCase> {};
} // namespace

// A host asks for a SCAN through the "Scan" parameter while a G-minor band plays (a bass line on
// G2, D3 and Eb3 under the chords, drums, a noise bed). With VH_VERBOSE=2 the report's key line
// names G minor, not the key a semitone below that bass notes between spectrum bins used to give.
TEST_P (ScanKeyThroughHost, ReportNamesTheKeyOfABassLineInAFullMix)
{
    const auto& c = GetParam();
    constexpr double sr = 48000.0;
    constexpr int block = 512;

    const auto& row = vh::conformance::rows().front();   // the test product
    auto format = makeFormat (formatOf (c.label), row);
    auto plugin = loadPlugin (*format, pluginIdentifier (formatOf (c.label), row), sr, block);
    ASSERT_NE (plugin, nullptr) << c.label;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << c.label;

    ScopedEnv verbose ("VH_VERBOSE", "2");
    StdoutCapture capture;

    // The command reaches the processor with the next block; its message thread then starts the
    // SCAN and sets the parameter back to "Idle". Silence meanwhile does not count as playing.
    scan->setValueNotifyingHost (c.commandValue);
    const std::vector<float> none;
    const auto asked = juce::Time::getMillisecondCounter();
    while (scan->getValue() > 0.01f && juce::Time::getMillisecondCounter() - asked < 10000)
    {
        play (*plugin, none, 0, block, block);
        pumpMessages (5);
    }

    // The band plays, looped, until the report is out (the test product listens for two seconds);
    // the report is printed on the message thread once the SCAN thread has analysed the take.
    const auto take = vh::fixtures::gMinorFullMix (4.0, sr);
    std::string printed;
    const auto listened = juce::Time::getMillisecondCounter();
    for (std::size_t at = 0; printed.find ("[tempo]") == std::string::npos
                             && juce::Time::getMillisecondCounter() - listened < 60000;
         at = (at + (std::size_t) (16 * block)) % take.size())
    {
        play (*plugin, take, at, 16 * block, block);
        pumpMessages (5);
        printed = capture.text();
    }
    pumpMessages (100);
    printed = capture.text();
    capture.restore();
    plugin->releaseResources();

    const auto report = juce::String (printed);
    const auto head = report.fromFirstOccurrenceOf ("SCAN[", true, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (head.startsWith ("SCAN[VARNHOLD TEST] ")) << c.label << " via " << c.command << ":\n" << printed;
    EXPECT_TRUE (head.contains (" - G minor (")) << c.label << " via " << c.command << ": " << head;
    EXPECT_TRUE (report.contains ("    [features] source=")) << printed;   // the verbose report
}

INSTANTIATE_TEST_SUITE_P (Formats, ScanKeyThroughHost,
                          ::testing::Values (FormatCase { "VST3", "Listen", 0.5f }, FormatCase { "VST3", "Apply", 1.0f },
                                             FormatCase { "LV2", "Listen", 0.5f }),
                          [] (const auto& info) { return std::string (info.param.label) + info.param.command; });
