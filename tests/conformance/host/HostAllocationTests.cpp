#include "tests/host/HostTestUtil.h"
#include "tests/host/PluginAllocations.h"

// What the plug-in binary allocates while a host runs its audio callback, through the built
// VST3 and LV2 bundles of every deliverable: the whole binary counts, the format wrapper as
// much as the product. Only the process calls are counted; bus changes, preparing and
// parameter changes made by the host happen before them, as hosts do them off the audio thread.
namespace vh::hosttest
{
namespace
{

// The shared object inside a bundle.
std::string binaryIn (const char* bundle)
{
    for (const auto& file : juce::File (bundle).findChildFiles (juce::File::findFiles, true, "*.so"))
        return file.getFullPathName().toStdString();
    return {};
}

struct Load
{
    const char* label;
    std::vector<int> blocks;   // host block sizes, cycled (the host announced 1024)
    bool automateEverything;   // every parameter changes before every block
    bool sidechainOn;
};

const std::vector<Load>& loads()
{
    static const std::vector<Load> table {
        { "Steady", { 512 }, false, false },
        { "OddSizes", { 1, 37, 256, 0, 700, 255, 1024, 3 }, false, false },
        { "Automated", { 512 }, true, false },
        { "AutomatedOddSizes", { 512, 64, 1, 333 }, true, false },
        { "AutomatedWithSidechain", { 1024, 97 }, true, true },
        // Longer than announced: a host should not send them, some do.
        { "LongerThanAnnounced", { 512, 2048, 1025, 64, 4000 }, true, false },
    };
    return table;
}

struct Case
{
    size_t row;
    Format format;
    size_t load;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (size_t r = 0; r < conformance::rows().size(); ++r)
        for (auto f : { Format::vst3, Format::lv2 })
            for (size_t l = 0; l < loads().size(); ++l)
                cases.push_back ({ r, f, l });
    return cases;
}

class Hosted
{
public:
    Hosted (const conformance::Row& rowIn, Format formatIn) : row (rowIn), format (formatIn), host (makeFormat (format, row))
    {
        plugin = loadPlugin (*host, pluginIdentifier (format, row), 48000.0, 1024);
    }

    const char* bundle() const { return format == Format::vst3 ? row.vst3Bundle : row.lv2Bundle; }

    // The host's parameter for a declared id.
    juce::String hostId (const juce::String& id) const
    {
        return format == Format::vst3 ? juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu)
                                      : juce::String ("des:") + row.lv2Uri + ":" + id;
    }

    juce::AudioProcessorParameter* param (const juce::String& id) const
    {
        for (auto* p : plugin->getParameters())
            if (paramIdOf (p) == hostId (id))
                return p;
        return nullptr;
    }

    // Every parameter a host may automate, but the program choice the VST3 wrapper adds (a
    // preset load) and the test product's allocating module.
    std::vector<juce::AudioProcessorParameter*> automatable() const
    {
        std::vector<juce::AudioProcessorParameter*> result;
        for (auto* p : plugin->getParameters())
            if (p->getName (64) != "Program" && paramIdOf (p) != hostId (conformance::allocatingSwitchId))
                result.push_back (p);
        return result;
    }

    // Runs blocks of the given sizes; counts what the plug-in allocates inside the process calls.
    std::int64_t run (PluginAllocations& counter, const std::vector<int>& blocks, int numBlocks, bool automate)
    {
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, juce::jmax (1024, *std::max_element (blocks.begin(), blocks.end())));
        juce::MidiBuffer midi;
        juce::Random rng (17);
        const auto automated = automatable();
        const auto before = counter.count();
        for (int b = 0; b < numBlocks; ++b)
        {
            const int n = blocks[(size_t) b % blocks.size()];
            if (automate)
                for (auto* p : automated)
                    p->setValueNotifyingHost (rng.nextFloat());
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    view.setSample (c, i, 0.3f * std::sin (0.01f * (float) (b * 1024 + i)) + 0.01f * (rng.nextFloat() - 0.5f));
            midi.clear();
            {
                PluginAllocations::Scope audioThread (counter);
                plugin->processBlock (view, midi);
            }
            if (b % 8 == 7)
                pumpMessages (1);   // a host's message thread runs alongside
        }
        return counter.count() - before;
    }

    const conformance::Row& row;
    Format format;
    std::unique_ptr<juce::AudioPluginFormat> host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

class HostAllocations : public ::testing::TestWithParam<Case> {};

TEST_P (HostAllocations, NoneInTheProcessCalls)
{
    const auto& row = conformance::rows()[GetParam().row];
    const auto& load = loads()[GetParam().load];
    if (load.sidechainOn && ! row.hasSidechain)
        GTEST_SKIP() << row.target << " has no sidechain";
    Hosted hosted (row, GetParam().format);
    ASSERT_NE (hosted.plugin, nullptr);
    if (load.sidechainOn)
    {
        auto layout = hosted.plugin->getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (hosted.plugin->setBusesLayout (layout));
    }
    hosted.plugin->prepareToPlay (48000.0, 1024);
    PluginAllocations counter (binaryIn (hosted.bundle()));
    if (! counter.canCount())
        GTEST_SKIP() << "this build cannot count the plug-in's allocations";

    const auto count = hosted.run (counter, load.blocks, 240, load.automateEverything);
    EXPECT_EQ (count, 0) << row.target << " " << formatName (GetParam().format) << ", " << load.label << "\n"
                         << counter.firstStacks();
    hosted.plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Rows, HostAllocations, ::testing::ValuesIn (allCases()),
                          [] (const auto& info)
                          {
                              return conformance::rowLabel (info.param.row) + "_" + formatName (info.param.format) + "_"
                                   + loads()[info.param.load].label;
                          });

// The counting itself: switched on, the test product's allocating module is seen in every
// block, through both formats; switched off again, nothing is.
class AllocationCounting : public ::testing::TestWithParam<Format> {};

TEST_P (AllocationCounting, SeesTheAllocatingTestModuleOnlyWhileItIsOn)
{
    int rowsWithTheModule = 0;
    for (const auto& row : conformance::rows())
    {
        if (conformance::readExpectations (juce::File (row.expectations)).find (conformance::allocatingSwitchId) == nullptr)
            continue;
        ++rowsWithTheModule;
        Hosted hosted (row, GetParam());
        ASSERT_NE (hosted.plugin, nullptr);
        hosted.plugin->prepareToPlay (48000.0, 1024);
        PluginAllocations counter (binaryIn (hosted.bundle()));
        if (! counter.canCount())
            GTEST_SKIP() << "this build cannot count the plug-in's allocations";
        auto* onSwitch = hosted.param (conformance::allocatingSwitchId);
        ASSERT_NE (onSwitch, nullptr) << row.target;

        onSwitch->setValueNotifyingHost (1.0f);
        PluginAllocations uncounted (binaryIn (hosted.bundle()));
        hosted.run (uncounted, { 512 }, 2, false);   // the plug-in takes the switch in
        EXPECT_GE (hosted.run (counter, { 512 }, 16, false), 16) << row.target << " " << formatName (GetParam());

        onSwitch->setValueNotifyingHost (0.0f);
        hosted.run (uncounted, { 512 }, 2, false);
        EXPECT_EQ (hosted.run (counter, { 512 }, 16, false), 0) << row.target << " " << formatName (GetParam()) << "\n"
                                                                << counter.firstStacks();
    }
    EXPECT_GT (rowsWithTheModule, 0) << "the test product has the allocating module";
}

INSTANTIATE_TEST_SUITE_P (Formats, AllocationCounting, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

} // namespace
} // namespace vh::hosttest
