/*
 * Loads one test plug-in through JUCE's VST3 and LV2 hosting classes and checks what a host gets
 * from it: parameters, latency, programs and saved state. Each test runs once per format, with an
 * integer that indexes the table from formats() for the label, the format object and the
 * identifier to load. Tests that change a parameter or program run audio and the message loop
 * before they read the result, since a change may need both to arrive. The state tests save from
 * one instance and load the bytes into a second.
 */
#include "tests/host/HostTestUtil.h"
#include <cstring>

using namespace vh::hosttest;

namespace
{
struct FormatCase
{
    const char* label;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    // What loadPlugin is given to find the plug-in: the bundle for VST3, the plug-in's URI for
    // LV2.
    juce::String id;
};

// An LV2 plug-in is looked up by URI, so its bundle has to be found before the format object is
// handed out. The search takes folders that hold bundles, hence the parent directory.
std::unique_ptr<juce::AudioPluginFormat> makeLv2()
{
    auto f = std::make_unique<juce::LV2PluginFormat>();
    // Only the freshly built bundle is searched, not whatever is installed.
    f->searchPathsForPlugins (juce::FileSearchPath (juce::File (VH_TEST_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);
    return f;
}

std::vector<FormatCase> formats()
{
    // The order is fixed: the suite at the end of the tests names index 0 "VST3" and index 1
    // "LV2".
    return {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, VH_TEST_VST3_BUNDLE },
        { "LV2", makeLv2, VH_TEST_LV2_URI },
    };
}

// The plug-in's own state inside what a host saves: both hosts wrap it in JUCE's base64 text
// ("size.chars"), the VST3 one inside an XML element, the LV2 one inside a preset.
juce::String pluginStateText (const juce::MemoryBlock& hostBlob)
{
    juce::String text;
    // getXmlFromBinary gives null when the data lacks JUCE's binary XML header; the blob is then
    // read as plain text.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
        text = xml->toString();
    else
        text = juce::String::fromUTF8 ((const char*) hostBlob.getData(), (int) hostBlob.getSize());

    // The dot is in the set so that one run covers the size, the separator and the data.
    const juce::String base64Chars ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/.");
    for (int i = 0; i < text.length(); ++i)
    {
        // A candidate starts at a digit that opens a run. In ">120.ABC" the scan stops at the 1;
        // the 2 and the 0 follow a base64 character and are no new start.
        if (! juce::CharacterFunctions::isDigit (text[i]) || (i > 0 && base64Chars.containsChar (text[i - 1])))
            continue;
        int end = i;
        while (end < text.length() && base64Chars.containsChar (text[end]))
            ++end;
        juce::MemoryBlock decoded;
        // Runs of eight characters or fewer, such as "48000" or "1.0", are too short to hold a
        // state. Longer ones that do not decode are passed over as well.
        if (end - i > 8 && decoded.fromBase64Encoding (text.substring (i, end)))
        {
            const auto* bytes = static_cast<const char*> (decoded.getData());
            // The wrapper may put its own bytes first, so the header is looked for at each offset.
            // Eight bytes of marker and length precede the XML text; writing k + 8 < size, not k <
            // size - 8, keeps the unsigned sum from wrapping on tiny blocks.
            for (size_t k = 0; k + 8 < decoded.getSize(); ++k)
                if (std::memcmp (bytes + k, "VC2!", 4) == 0)
                    if (auto inner = juce::AudioProcessor::getXmlFromBinary (bytes + k, (int) (decoded.getSize() - k)))
                        return inner->toString();
        }
        i = end;
    }
    // With no state found the text is empty, so the callers' contains checks fail.
    return {};
}

// Looks up by name because the index of a program differs between formats. A missing name marks
// the test as failed but still returns 0, so the test runs on with the first program.
int programIndex (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    ADD_FAILURE() << "no program " << name;
    return 0;
}

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// A new instance given a saved state, run for a block so that every format has taken it in.
std::unique_ptr<juce::AudioPluginInstance> restoreInNewInstance (juce::AudioPluginFormat& format, const juce::String& id,
                                                                 const juce::MemoryBlock& saved);

class HostedPlugin : public ::testing::TestWithParam<int> {};

// Values climb from 0.001 to 0.997 and start again after 997 samples. They are never zero, so a
// test may divide by them, and neighbours differ by at least 0.001, so a delay that is off by one
// sample shows. The second channel is negated, which exposes swapped channels.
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
    // Channels the signal does not have stay silent from the clear above.
    for (int c = 0; c < juce::jmin (total, in.getNumChannels()); ++c)
        out.copyFrom (c, 0, in, c, 0, in.getNumSamples());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch (total, block);
    for (int start = 0; start < in.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, in.getNumSamples() - start);
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488. The old
        // contents need no keeping, as the copy below fills each channel.
        scratch.setSize (total, n, false, false, true);
        // out still holds the unprocessed input from start onwards, so it serves as both source
        // and destination.
        for (int c = 0; c < total; ++c)
            scratch.copyFrom (c, 0, out, c, start, n);
        plugin.processBlock (scratch, midi);
        for (int c = 0; c < total; ++c)
            out.copyFrom (c, start, scratch, c, 0, n);
    }
    return out;
}

// Gives null when the plug-in does not load, which callers must check. The state goes in after
// prepareToPlay, and the block and the message loop follow so that it has arrived before anyone
// reads it.
std::unique_ptr<juce::AudioPluginInstance> restoreInNewInstance (juce::AudioPluginFormat& format, const juce::String& id,
                                                                 const juce::MemoryBlock& saved)
{
    auto restored = loadPlugin (format, id);
    if (restored != nullptr)
    {
        restored->prepareToPlay (48000.0, 512);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        runThrough (*restored, rampSignal (2, 512), 512);
        pumpMessages();
    }
    return restored;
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

// At its defaults the plug-in must pass the signal unchanged but 64 samples late: output sample 64
// is compared with input sample 0, which is 0.001. Checks start there because earlier output has
// no input to match.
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
        // This scope destroys the first instance before the second is loaded, so the value can
        // reach it through the saved bytes alone.
        auto plugin = loadPlugin (*format, fc.id);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        auto* gain = findParam (*plugin, "Gain");
        ASSERT_NE (gain, nullptr);
        gain->setValueNotifyingHost (0.8f);
        // Read back rather than assumed to be 0.8, as the parameter may round what it is given.
        gainValue = gain->getValue();
        runThrough (*plugin, rampSignal (2, 512), 512);   // LV2 hands parameter changes over while running
        pumpMessages();
        plugin->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 8u);
    }
    auto restored = restoreInNewInstance (*format, fc.id, saved);
    ASSERT_NE (restored, nullptr);
    EXPECT_NEAR (findParam (*restored, "Gain")->getValue(), gainValue, 1.0e-4f) << fc.label;
}

TEST_P (HostedPlugin, ProgramsAreTheFactoryPresets)
{
    auto fc = formats()[(size_t) GetParam()];
    auto format = fc.make();
    auto plugin = loadPlugin (*format, fc.id);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 3);
    juce::StringArray names;
    for (int i = 0; i < 3; ++i)
        names.add (plugin->getProgramName (i));
    names.sort (false);   // LV2 hosts list presets in their own order
    EXPECT_EQ (names, juce::StringArray ({ "Default", "Half Wet", "Hot" })) << fc.label;
    if (std::string (fc.label) == "VST3")
        EXPECT_EQ (plugin->getProgramName (0), "Default");
    plugin->prepareToPlay (48000.0, 512);
    plugin->setCurrentProgram (programIndex (*plugin, "Hot"));
    pumpMessages();
    // "Hot" raises the gain by 6 dB: the host hears it (after the 20 ms ramps and the chain delay).
    const auto in = rampSignal (2, 8192);
    const auto out = runThrough (*plugin, in, 512);
    // The ramps take 960 samples at 48 kHz and the delay 64, so sample 6000 is well past both. Its
    // input is sample 5936, which is 0.952, and a gain of 6 dB is a ratio of about 1.995.
    const float ratio = out.getSample (0, 6000) / in.getSample (0, 6000 - 64);
    EXPECT_NEAR (ratio, juce::Decibels::decibelsToGain (6.0f), 1.0e-3f);
}

TEST_P (HostedPlugin, PresetNameTravelsWithTheState)
{
    auto fc = formats()[(size_t) GetParam()];
    auto format = fc.make();

    juce::MemoryBlock saved;
    {
        auto plugin = loadPlugin (*format, fc.id);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        plugin->setCurrentProgram (programIndex (*plugin, "Hot"));   // an LV2 host sees them as presets
        runThrough (*plugin, rampSignal (2, 512), 512);
        pumpMessages();
        plugin->getStateInformation (saved);
    }
    const juce::String expected = "vh_preset=\"Hot\"";
    EXPECT_TRUE (pluginStateText (saved).contains (expected)) << fc.label;

    auto restored = restoreInNewInstance (*format, fc.id, saved);
    ASSERT_NE (restored, nullptr);
    // Saving again from the restored instance shows that it took the name in, beyond its being
    // present in the first blob.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_TRUE (pluginStateText (again).contains (expected)) << fc.label;
    EXPECT_TRUE (pluginStateText (again).contains ("vh_version=\"1.1.0\"")) << fc.label;
}

// The lambda turns the index into the test name's suffix and has to agree with the order in
// formats().
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (0, 1),
                          [] (const auto& info) { return std::string (info.param == 0 ? "VST3" : "LV2"); });
