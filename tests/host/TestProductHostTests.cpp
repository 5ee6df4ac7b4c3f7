/*
 * Loads the product in the first conformance row as VST3 and LV2 and checks what a host can read
 * and hear from it. Each test builds its own format object and plug-in, so a program picked in one
 * cannot colour another. The audio tests prepare the plug-in before they send a ramp through it,
 * then compare output with input 64 samples earlier.
 */
#include "tests/host/HostTestUtil.h"

// What only the test product promises a host, beyond the conformance suite's rows: its chain
// is transparent at the default settings (a 64-sample delay), and "Hot" raises the gain by 6 dB.
using namespace vh::hosttest;

namespace
{
const vh::conformance::Row& testProduct()
{
    // Relies on the test product being the first row; the parameter name test asserts the target,
    // so a reordered table shows up there.
    return vh::conformance::rows().front();
}

class TestProductHosted : public ::testing::TestWithParam<Format> {};

TEST_P (TestProductHosted, ShowsTheParameterNamesAHostSees)
{
    ASSERT_STREQ (testProduct().target, "VarnholdTest");
    auto format = makeFormat (GetParam(), testProduct());
    auto plugin = loadPlugin (*format, pluginIdentifier (GetParam(), testProduct()));
    ASSERT_NE (plugin, nullptr);
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (128));
    for (auto* expected : { "Input", "Output", "Mix", "Scan", "Gain On", "Gain", "Latency On", "EQ On", "Band 4 Freq" })
        EXPECT_TRUE (names.contains (expected)) << formatName (GetParam()) << " lacks " << expected;
    auto* input = findParam (*plugin, "Input");
    ASSERT_NE (input, nullptr);
    EXPECT_NEAR (input->getDefaultValue(), 0.5f, 0.06f);     // 0 dB on a skewed -24..24 range
    if (GetParam() == Format::vst3)                          // LV2 hosts format values themselves
        EXPECT_EQ (input->getText (input->getDefaultValue(), 32), "0.0 dB");
    EXPECT_EQ (plugin->getName(), "Varnhold Test");
}

TEST_P (TestProductHosted, TheWetPathIsTheInputDelayedBy64Samples)
{
    auto format = makeFormat (GetParam(), testProduct());
    auto plugin = loadPlugin (*format, pluginIdentifier (GetParam(), testProduct()));
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto in = rampSignal (2, 8192);
    const auto out = runThrough (*plugin, in, 512);
    pumpMessages();
    EXPECT_EQ (plugin->getLatencySamples(), 64);
    // Starts at 64 because earlier output has no matching input sample. The stride of 37 shares no
    // factor with the 512-sample block, so the checks land at shifting positions within the
    // blocks.
    for (int c = 0; c < 2; ++c)
        for (int i = 64; i < 8192; i += 37)
            ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - 64), 1.0e-5f) << "ch " << c << " i " << i;
}

TEST_P (TestProductHosted, HotRaisesTheGainBy6dB)
{
    auto format = makeFormat (GetParam(), testProduct());
    auto plugin = loadPlugin (*format, pluginIdentifier (GetParam(), testProduct()));
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    int hot = -1;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        if (plugin->getProgramName (i) == "Hot")
            hot = i;
    // Without a program called "Hot" the index is still -1, and the test must stop before passing
    // that to the plug-in.
    ASSERT_GE (hot, 0);
    plugin->setCurrentProgram (hot);
    pumpMessages();
    // The host hears it after the 20 ms ramps and the chain delay.
    const auto in = rampSignal (2, 8192);
    const auto out = runThrough (*plugin, in, 512);
    // Sample 6000 is 125 ms in at 48 kHz, well past the 960 samples of the ramps plus the delay of
    // 64. It is divided by input sample 5936, and the ratio should be about 1.995.
    EXPECT_NEAR (out.getSample (0, 6000) / in.getSample (0, 6000 - 64), juce::Decibels::decibelsToGain (6.0f), 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Formats, TestProductHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
