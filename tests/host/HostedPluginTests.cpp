#include "tests/host/HostTestUtil.h"

using namespace vh::hosttest;

namespace
{
struct FormatCase
{
    const char* label;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    juce::String id;
};

std::unique_ptr<juce::AudioPluginFormat> makeLv2()
{
    auto f = std::make_unique<juce::LV2PluginFormat>();
    // Only the freshly built bundle is searched, not whatever is installed.
    f->searchPathsForPlugins (juce::FileSearchPath (juce::File (VH_TEST_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);
    return f;
}

std::vector<FormatCase> formats()
{
    return {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, VH_TEST_VST3_BUNDLE },
        { "LV2", makeLv2, VH_TEST_LV2_URI },
    };
}

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

class HostedPlugin : public ::testing::TestWithParam<int> {};

juce::AudioBuffer<float> rampSignal (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (float) ((i % 997) + 1) * 1.0e-3f * (c == 0 ? 1.0f : -1.0f));
    return b;
}

// Runs the signal in host blocks; the buffer has as many channels as the plug-in's widest side.
juce::AudioBuffer<float> runThrough (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& in, int block)
{
    const int total = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (total, in.getNumSamples());
    out.clear();
    for (int c = 0; c < juce::jmin (total, in.getNumChannels()); ++c)
        out.copyFrom (c, 0, in, c, 0, in.getNumSamples());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch (total, block);
    for (int start = 0; start < in.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, in.getNumSamples() - start);
        scratch.setSize (total, n, false, false, true);
        for (int c = 0; c < total; ++c)
            scratch.copyFrom (c, 0, out, c, start, n);
        plugin.processBlock (scratch, midi);
        for (int c = 0; c < total; ++c)
            out.copyFrom (c, start, scratch, c, 0, n);
    }
    return out;
}
}

TEST_P (HostedPlugin, ShowsTheParameterListAHostSees)
{
    auto fc = formats()[(size_t) GetParam()];
    auto format = fc.make();
    auto plugin = loadPlugin (*format, fc.id);
    ASSERT_NE (plugin, nullptr) << fc.label;

    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (128));
    for (auto* expected : { "Input", "Output", "Mix", "Scan", "Gain On", "Gain", "Latency On", "EQ On", "Band 4 Freq" })
        EXPECT_TRUE (names.contains (expected)) << fc.label << " lacks " << expected;

    // The bypass parameter is the host's bypass: the VST3 wrapper adds no second one. (An LV2
    // host sees the standard "enabled" port as well, which the wrapper ties to the same parameter.)
    int bypassCount = 0;
    for (auto* p : plugin->getParameters())
        bypassCount += p->getName (128).containsIgnoreCase ("bypass") ? 1 : 0;
    if (std::string (fc.label) == "VST3")
        EXPECT_EQ (bypassCount, 1);

    auto* input = findParam (*plugin, "Input");
    ASSERT_NE (input, nullptr);
    EXPECT_NEAR (input->getDefaultValue(), 0.5f, 0.06f);     // 0 dB on a skewed -24..24 range
    if (std::string (fc.label) == "VST3")                    // LV2 hosts format values themselves
        EXPECT_EQ (input->getText (input->getDefaultValue(), 32), "0.0 dB");
    EXPECT_EQ (plugin->getName(), "Varnhold Test");
}

TEST_P (HostedPlugin, ProcessesAndReportsItsLatency)
{
    auto fc = formats()[(size_t) GetParam()];
    auto format = fc.make();
    auto plugin = loadPlugin (*format, fc.id);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto in = rampSignal (2, 8192);
    const auto out = runThrough (*plugin, in, 512);
    pumpMessages();
    EXPECT_EQ (plugin->getLatencySamples(), 64) << fc.label;

    for (int c = 0; c < 2; ++c)
        for (int i = 64; i < 8192; i += 37)
            ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - 64), 1.0e-5f) << fc.label << " ch " << c << " i " << i;
    plugin->releaseResources();
}

TEST_P (HostedPlugin, StateRestoresInANewInstance)
{
    auto fc = formats()[(size_t) GetParam()];
    auto format = fc.make();
    juce::MemoryBlock saved;
    float gainValue = 0.0f;
    {
        auto plugin = loadPlugin (*format, fc.id);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        auto* gain = findParam (*plugin, "Gain");
        ASSERT_NE (gain, nullptr);
        gain->setValueNotifyingHost (0.8f);
        gainValue = gain->getValue();
        runThrough (*plugin, rampSignal (2, 512), 512);   // LV2 hands parameter changes over while running
        pumpMessages();
        plugin->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 8u);
    }
    auto restored = loadPlugin (*format, fc.id);
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    runThrough (*restored, rampSignal (2, 512), 512);
    pumpMessages();
    EXPECT_NEAR (findParam (*restored, "Gain")->getValue(), gainValue, 1.0e-4f) << fc.label;
}

TEST_P (HostedPlugin, ProgramsAreTheFactoryPresets)
{
    auto fc = formats()[(size_t) GetParam()];
    auto format = fc.make();
    auto plugin = loadPlugin (*format, fc.id);
    ASSERT_NE (plugin, nullptr);
    if (std::string (fc.label) == "LV2")
        GTEST_SKIP() << "LV2 presets are not programs";
    ASSERT_EQ (plugin->getNumPrograms(), 3);
    EXPECT_EQ (plugin->getProgramName (0), "Default");
    EXPECT_EQ (plugin->getProgramName (1), "Hot");
    plugin->prepareToPlay (48000.0, 512);
    plugin->setCurrentProgram (1);
    pumpMessages();
    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    // "Hot" raises the gain by 6 dB: the host hears it (after the 20 ms ramps and the chain delay).
    const auto in = rampSignal (2, 8192);
    const auto out = runThrough (*plugin, in, 512);
    const float ratio = out.getSample (0, 6000) / in.getSample (0, 6000 - 64);
    EXPECT_NEAR (ratio, juce::Decibels::decibelsToGain (6.0f), 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (0, 1),
                          [] (const auto& info) { return std::string (info.param == 0 ? "VST3" : "LV2"); });
