#include "tests/host/HostTestUtil.h"
#include <cstring>

// A session saved and reopened through VST3, as a host that keeps its own copy of every parameter
// value does it: the host starts each value at the declared default, follows what the plug-in
// tells it and what the user sets, and saves the plug-in's state beside those values. On reopening
// it restores the state into a new instance, then sets its stored values again. The reopened
// session must sound exactly as the first instance did.
namespace vh::hosttest
{
namespace
{

// The host's copy of every parameter value: the declared default until the plug-in or the user
// changes it.
class HostValueStore : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostValueStore (juce::AudioPluginInstance& pluginIn) : plugin (pluginIn)
    {
        for (auto* p : plugin.getParameters())
        {
            values[p->getParameterIndex()] = p->getDefaultValue();
            p->addListener (this);
        }
    }
    ~HostValueStore() override
    {
        for (auto* p : plugin.getParameters())
            p->removeListener (this);
    }

    std::map<int, float> snapshot()
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        return values;
    }

private:
    std::map<int, float> values;

    void parameterValueChanged (int index, float value) override
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        values[index] = value;
    }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioPluginInstance& plugin;
    juce::SpinLock guard;
};

class HostSessionRestore : public ::testing::TestWithParam<size_t>
{
protected:
    void SetUp() override
    {
        row = &conformance::rows()[GetParam()];
        expected = conformance::readExpectations (juce::File (row->expectations));
        ASSERT_FALSE (expected.parameters.empty()) << "no expectations in " << row->expectations;
        host = makeFormat (Format::vst3, *row);
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto p = loadPlugin (*host, pluginIdentifier (Format::vst3, *row), conformance::renderRate, conformance::renderBlock);
        EXPECT_NE (p, nullptr) << row->target;
        return p;
    }

    juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (conformance::renderRate, conformance::renderBlock);
        auto out = runThrough (plugin, conformance::renderSignal (2), conformance::renderBlock);
        plugin.releaseResources();
        return out;
    }

    const conformance::Row* row = nullptr;
    conformance::Expectations expected;
    std::unique_ptr<juce::AudioPluginFormat> host;
};

TEST_P (HostSessionRestore, AReopenedSessionRendersBitIdentically)
{
    if (expected.layout != 2)
        GTEST_SKIP() << "the suites hold the values a new instance sets away from its defaults";

    juce::MemoryBlock savedState;
    std::map<int, float> savedValues;
    juce::AudioBuffer<float> first;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        HostValueStore store (*plugin);
        // Inserted into a running session: the host activates it, and the user sets a few values.
        plugin->prepareToPlay (conformance::renderRate, conformance::renderBlock);
        pumpMessages();
        juce::Random rng (17);
        const auto& params = plugin->getParameters();
        for (int i = 0; i < params.size(); i += 7)
        {
            auto* p = params[i];
            const auto name = p->getName (1024);
            if (p == plugin->getBypassParameter() || name == "Scan" || name == "Program")
                continue;
            const int steps = p->getNumSteps();
            p->setValueNotifyingHost (steps < 100 ? (float) rng.nextInt (steps) / (float) juce::jmax (1, steps - 1) : rng.nextFloat());
        }
        runThrough (*plugin, rampSignal (2, 2048), conformance::renderBlock);
        pumpMessages();
        plugin->releaseResources();

        // Saved: the plug-in's state and the host's values; then the first export.
        plugin->getStateInformation (savedState);
        savedValues = store.snapshot();
        first = render (*plugin);
    }
    ASSERT_GT (savedState.getSize(), 8u);

    // Reopened: a new instance, the state, then every value the host stored.
    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (savedState.getData(), (int) savedState.getSize());
    pumpMessages();
    for (const auto& [index, value] : savedValues)
        if (auto* p = reopened->getParameters()[index])
            if (p->getName (1024) != "Program")
                p->setValueNotifyingHost (value);
    pumpMessages();
    const auto again = render (*reopened);

    ASSERT_EQ (again.getNumSamples(), first.getNumSamples());
    for (int c = 0; c < 2; ++c)
    {
        int firstDifference = -1;
        for (int i = 0; i < first.getNumSamples() && firstDifference < 0; ++i)
            if (std::memcmp (first.getReadPointer (c, i), again.getReadPointer (c, i), sizeof (float)) != 0)
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << row->target << " ch " << c << ": the reopened session differs from sample "
                                        << firstDifference;
    }
    // The host's values after reopening are the ones the plug-in holds.
    for (const auto& [index, value] : savedValues)
        if (auto* p = reopened->getParameters()[index])
            if (p->getName (1024) != "Program" && p->getName (1024) != "Scan")
                EXPECT_NEAR (p->getValue(), value, 1.0e-6f) << row->target << " " << p->getName (1024);
}

INSTANTIATE_TEST_SUITE_P (Rows, HostSessionRestore, ::testing::Range ((size_t) 0, conformance::rows().size()),
                          [] (const auto& info) { return conformance::rowLabel (info.param); });

} // namespace
} // namespace vh::hosttest
