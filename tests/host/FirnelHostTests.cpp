#include "tests/host/HostTestUtil.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>

// What FIRNEL Resonance promises a host beyond its row of the conformance suite: exactly its 23
// parameters, its sixteen programs with the values they hold read back from the state, a latency
// that follows the latency stage of a program (the bypassed output following it), and a SCAN asked
// for through the host that prints the summary and the module's depth proposal.
using namespace vh::hosttest;

namespace
{
class FirnelHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("FirnelResonance", GetParam());
    }

    bool select (const juce::String& name)
    {
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == name)
            {
                plugin->setCurrentProgram (i);
                return true;
            }
        ADD_FAILURE() << "no program " << name;
        return false;
    }

    // Bypass through the VST3 host: the plug-in's own bypass parameter is the host's.
    bool setBypassed (bool on)
    {
        auto* p = plugin->getBypassParameter();
        if (p == nullptr)
            return false;
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
        return true;
    }
};

TEST_P (FirnelHosted, ShowsExactlyItsTwentyThreeParameters)
{
    expectDeclaredParameters (*plugin, 23, { "Input", "Output", "Mix", "Bypass", "Scan", "Resonance On", "Depth", "Sharpness",
                                             "Selectivity", "Range Low", "Range High", "Latency", "External Sidechain",
                                             "Protect High" },
                              label());
    auto* depth = findParam (*plugin, "Depth");
    ASSERT_NE (depth, nullptr);
    EXPECT_NEAR (depth->getDefaultValue(), 0.6f, 1.0e-4f);   // 60 % of 0..100
    EXPECT_EQ (plugin->getName(), "FIRNEL Resonance");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2) << "the sidechain is off until the host turns it on";
}

TEST_P (FirnelHosted, SixteenProgramsGiveTheirValues)
{
    ASSERT_EQ (plugin->getNumPrograms(), 16);
    if (GetParam() == Format::vst3)   // LV2 hosts list presets in an order of their own
    {
        EXPECT_EQ (plugin->getProgramName (0), "Default");
        EXPECT_EQ (plugin->getProgramName (10), "Live - Low Latency");
    }
    plugin->prepareToPlay (48000.0, 512);
    auto settle = [this] {
        for (int k = 0; k < 4; ++k)
        {
            runThrough (*plugin, rampSignal (2, 512), 512);
            pumpMessages();
        }
    };
    using Expected = std::pair<const char*, float>;

    ASSERT_TRUE (select ("Vocal - Smooth"));
    settle();
    auto v = stateValues (*plugin);
    for (const auto& [id, value] : { Expected { "res_depth", 40 }, Expected { "res_selectivity", 50 }, Expected { "res_attack", 3 },
                                     Expected { "res_release", 70 }, Expected { "res_lowfreq", 900 }, Expected { "res_highfreq", 10000 },
                                     Expected { "out_gain", 1 } })
        EXPECT_NEAR (v[id], value, 1.0e-3f) << formatName (GetParam()) << " " << id;

    // Every load starts from the defaults: "Acoustic Guitar" brings selectivity and the output back.
    ASSERT_TRUE (select ("Acoustic Guitar"));
    settle();
    v = stateValues (*plugin);
    for (const auto& [id, value] : { Expected { "res_selectivity", 50 }, Expected { "out_gain", 0 }, Expected { "res_sharpness", 60 },
                                     Expected { "res_lowfreq", 600 }, Expected { "res_latency", 0 } })
        EXPECT_NEAR (v[id], value, 1.0e-3f) << formatName (GetParam()) << " " << id;

    ASSERT_TRUE (select ("Live - Low Latency"));
    settle();
    v = stateValues (*plugin);
    for (const auto& [id, value] : { Expected { "res_latency", 1 }, Expected { "res_sharpness", 55 }, Expected { "res_selectivity", 50 },
                                     Expected { "res_release", 90 }, Expected { "res_depth", 40 } })
        EXPECT_NEAR (v[id], value, 1.0e-3f) << formatName (GetParam()) << " " << id;
    plugin->releaseResources();
}

// 2048 samples at 48 kHz, 512 once "Live - Low Latency" has faded out and switched, and back. The
// VST3 host's bypass is the plug-in's own parameter: bypassed, the plug-in hands back its input
// delayed by whichever latency the host has been told, on both sides of the switch. (JUCE's LV2
// host gives no way to drive the "enabled" port from here, so the bypass part is VST3's.)
TEST_P (FirnelHosted, LatencySwitchesWithTheProgramAndBypassStaysAligned)
{
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (latencyOnceSettled (*plugin, 2048), 2048);
    const bool checkBypass = GetParam() == Format::vst3;
    if (checkBypass)
        ASSERT_TRUE (setBypassed (true));

    // A signal no two samples of which are alike, played past the bypass fade.
    const int total = 48000 * 3;
    juce::AudioBuffer<float> in (2, total);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            in.setSample (c, i, 0.3f * std::sin (0.0123f * (float) i * (float) (c + 1)) + 1.0e-6f * (float) (i % 1000));
    auto alignedBy = [&] (const juce::AudioBuffer<float>& out, int from, int to, int latency) {
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < to; ++i)
                worst = std::max (worst, std::abs (out.getSample (c, i) - in.getSample (c, i - latency)));
        return worst;
    };

    auto first = runThrough (*plugin, in, 512);
    if (checkBypass)
        EXPECT_LT (alignedBy (first, 24000, total, 2048), 1.0e-5f) << "before the switch";

    ASSERT_TRUE (select ("Live - Low Latency"));
    EXPECT_EQ (latencyOnceSettled (*plugin, 512), 512) << formatName (GetParam());
    auto second = runThrough (*plugin, in, 512);
    if (checkBypass)
    {
        EXPECT_LT (alignedBy (second, 4096, total, 512), 1.0e-5f) << "after the switch";
        setBypassed (false);
    }

    ASSERT_TRUE (select ("Vocal - Smooth"));
    EXPECT_EQ (latencyOnceSettled (*plugin, 2048), 2048) << formatName (GetParam());
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, FirnelHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

// A SCAN asked for through the "Scan" parameter with VH_VERBOSE=2, on a take with one ringing
// peak: the report's head line is the product's summary, and the depth proposal lies in 60..75.
TEST (FirnelScanThroughHost, SummaryAndADepthProposalBetween60And75)
{
    const auto* row = findRow ("FirnelResonance");
    ASSERT_NE (row, nullptr);
    auto format = makeFormat (Format::vst3, *row);
    auto plugin = loadPlugin (*format, pluginIdentifier (Format::vst3, *row));
    ASSERT_NE (plugin, nullptr);
    constexpr int block = 512;
    plugin->prepareToPlay (48000.0, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr);

    setenv ("VH_VERBOSE", "2", 1);
    std::string printed;
    {
        StdoutCapture capture;
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        juce::Random rng (11);
        long t = 0;
        // Soft noise with a narrow resonance ringing at 2.7 kHz (noise through a two-pole resonator,
        // so nothing is pitched or sits on a note).
        float lp = 0.0f, y1 = 0.0f, y2 = 0.0f;
        const float r = 0.999f, w = 2.0f * juce::MathConstants<float>::pi * 2700.0f / 48000.0f;
        auto play = [&] (bool sound) {
            buffer.clear();
            for (int i = 0; i < block; ++i, ++t)
            {
                const float white = rng.nextFloat() * 2.0f - 1.0f;
                lp += 0.05f * (white - lp);
                const float ring = 2.0f * r * std::cos (w) * y1 - r * r * y2 + 20.0f * (1.0f - r) * white;
                y2 = y1;
                y1 = ring;
                for (int c = 0; c < juce::jmin (2, channels); ++c)
                    buffer.setSample (c, i, sound ? 0.3f * lp + 0.02f * white + ring : 0.0f);
            }
            plugin->processBlock (buffer, midi);
        };

        // The command reaches the processor with the next block; its message thread then starts the
        // SCAN and sets the parameter back to "Idle".
        scan->setValueNotifyingHost (0.5f);   // "Listen"
        const auto asked = juce::Time::getMillisecondCounter();
        while (scan->getValue() > 0.01f && juce::Time::getMillisecondCounter() - asked < 20000)
        {
            play (false);
            pumpMessages (5);
        }
        const auto started = juce::Time::getMillisecondCounter();
        while (printed.find ("res_depth = ") == std::string::npos && juce::Time::getMillisecondCounter() - started < 180000)
        {
            for (int k = 0; k < 16; ++k)
                play (true);
            pumpMessages (10);
            printed = capture.text();
        }
        pumpMessages (50);
        printed = capture.text();
    }
    unsetenv ("VH_VERBOSE");
    plugin->releaseResources();

    const auto report = juce::String (printed);
    const auto head = report.fromFirstOccurrenceOf ("SCAN[", true, false).upToFirstOccurrenceOf ("\n", false, false);
    const std::regex summary (R"(SCAN\[FIRNEL\] (Vocal|Drums|Bass|Guitar|Synth|Keys|Full mix|Audio) - ([0-9]+ ringing peaks?, strongest [0-9.]+ k?Hz|no ringing peaks, smoothing harshness) \(.*)");
    EXPECT_TRUE (std::regex_match (head.toStdString(), summary)) << head << "\n" << printed;
    const auto depthLine = report.fromFirstOccurrenceOf ("    res_depth = ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (depthLine.isNotEmpty()) << printed;
    EXPECT_GE (depthLine.getFloatValue(), 60.0f) << depthLine;
    EXPECT_LE (depthLine.getFloatValue(), 75.0f) << depthLine;
}

} // namespace
