#include "core/ParamDeclarer.h"
#include "core/Module.h"
#include "tests/unit/TreeHolder.h"
#include <gtest/gtest.h>
#include <cmath>

using vh::formatParamValue;

namespace
{
struct TextCase { float value; const char* unit; int decimals; const char* expected; };

// Rows sit on both sides of the switching points. The number of decimals follows the value before
// rounding: 9999 Hz is below 10 kHz and keeps two decimals, so it reads "10.00 kHz", while 12500
// gets one. Likewise 99.96 reads "100.0 Hz", but 250 has no decimal. For Hz the decimals argument
// does not cut the text, as 63.5 with 0 shows.
const TextCase textCases[] = {
    { 1000.0f, "Hz", 1, "1.00 kHz" },
    { 9999.0f, "Hz", 1, "10.00 kHz" },
    { 12500.0f, "Hz", 1, "12.5 kHz" },
    { 250.0f, "Hz", 1, "250 Hz" },
    { 250.5f, "Hz", 1, "250 Hz" },       // halves to even
    { 99.96f, "Hz", 1, "100.0 Hz" },
    { 63.5f, "Hz", 0, "63.5 Hz" },
    { 1500.0f, "ms", 1, "1.50 s" },
    { 150.0f, "ms", 1, "150 ms" },
    { 15.25f, "ms", 1, "15.2 ms" },
    { 0.5f, "ms", 1, "0.50 ms" },
    { 3.0f, "dB", 1, "+3.0 dB" },
    { -12.5f, "dB", 1, "-12.5 dB" },
    { 0.04f, "dB", 1, "0.0 dB" },
    { -0.04f, "dB", 1, "0.0 dB" },
    { -6.0f, "dB", 0, "-6.0 dB" },       // dB always shows at least one decimal
    { 1.25f, "dB", 2, "+1.25 dB" },
    { 2.5f, "%", 1, "2 %" },
    { 100.0f, "%", 1, "100 %" },
    { 4.0f, ":1", 1, "4.0:1" },
    { 12.0f, ":1", 1, "12:1" },
    { 3.0f, "", 0, "3" },
    { 0.25f, "x", 2, "0.25 x" },
    { 2.5f, "st", 0, "2 st" },
};
}

TEST (ParamText, FormatsEveryUnitAsTheHostShowsIt)
{
    for (const auto& c : textCases)
        EXPECT_EQ (formatParamValue (c.value, c.unit, c.decimals), juce::String (c.expected))
            << c.value << " " << c.unit << " decimals " << c.decimals;
}

TEST (ParamRange, SkewAppliesOnlyForACentreInsideTheRange)
{
    // The global gains: centre -1 inside -24..24, so mid-travel is -1 dB.
    auto gains = vh::makeParamRange (-24.0f, 24.0f, -1.0f, 0.0f);
    // The skew maps the centre's share of the range to half travel: (-1 + 24) / 48 = 0.479, and ln
    // 0.5 / ln 0.479 = 0.942.
    EXPECT_NEAR (gains.skew, std::log (0.5f) / std::log (23.0f / 48.0f), 1.0e-5f);
    EXPECT_NEAR (gains.skew, 0.9422f, 1.0e-4f);
    EXPECT_NEAR (gains.convertFrom0to1 (0.5f), -1.0f, 1.0e-4f);

    EXPECT_FLOAT_EQ (vh::makeParamRange (0.0f, 100.0f, -1.0f, 0.0f).skew, 1.0f);       // outside
    // A centre at the minimum has share 0, whose logarithm is not finite, so the range must stay
    // linear.
    EXPECT_FLOAT_EQ (vh::makeParamRange (10.0f, 100.0f, 10.0f, 0.0f).skew, 1.0f);      // at min
    EXPECT_FLOAT_EQ (vh::makeParamRange (-1.0f, 1.0f, vh::noSkew, 0.0f).skew, 1.0f);   // explicit linear
    EXPECT_FLOAT_EQ (vh::makeParamRange (-12.0f, 12.0f, 0.0f, 1.0f).interval, 1.0f);   // stepped
}

TEST (ParamIds, PrefixRules)
{
    EXPECT_EQ (vh::paramId ("eq", "b1_freq"), "eq_b1_freq");
    // An empty module id means no prefix and no underscore. Neither a layout nor a tree is needed
    // to build an id.
    vh::ParamDeclarer global (0, {}, "Global", nullptr, nullptr);
    EXPECT_EQ (global.fullId ("mix"), "mix");
    vh::ParamDeclarer amp (0, "amp", "Amp", nullptr, nullptr);
    EXPECT_EQ (amp.fullId ("drive"), "amp_drive");
}

TEST (ParamDeclarer, DeclareThenBindFillsHandles)
{
    vh::FloatParam a, b, c, missing;
    // Both passes run this one lambda, so ids, ranges and defaults cannot differ between declaring
    // and binding.
    auto declare = [&] (vh::ParamDeclarer& d) {
        d.flt (a, "thresh", "Gate Threshold", -80.0f, 0.0f, -40.0f, "dB", -20.0f, 1);
        d.choice (b, "mode", "Gate Mode", { "Gate", "Expander" }, 1);
        d.boolean (c, "fast", "Gate Fast", true);
        d.finish();
    };

    // The layout must outlive the declarers that point to it, and they are gone before it is moved
    // into the holder below.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    {
        vh::ParamDeclarer empty (0, "none", "None", &layout, nullptr);
        empty.finish();   // a group without parameters is not added
        vh::ParamDeclarer d (0, "gate", "Gate", &layout, nullptr);
        declare (d);
        EXPECT_EQ (d.ids, juce::StringArray ({ "gate_thresh", "gate_mode", "gate_fast" }));
        EXPECT_EQ (a.value, nullptr);   // the declare pass leaves handles alone
    }
    vh::test::TreeHolder holder (std::move (layout));
    auto& tree = holder.state;
    // One group, not two: "none" left no trace.
    EXPECT_EQ (holder.getParameterTree().getSubgroups (false).size(), 1);

    vh::ParamDeclarer bind (1, "gate", "Gate", nullptr, &tree);
    declare (bind);
    // This id was never declared, so the lookup finds nothing. The handle must stay null and still
    // read 0 instead of failing.
    bind.flt (missing, "nothing", "Nothing", 0.0f, 1.0f, 0.0f, "", vh::noSkew, 1);
    ASSERT_NE (a.value, nullptr);
    EXPECT_FLOAT_EQ (a.get(), -40.0f);
    // A choice reads as its index, here 1 for "Expander".
    EXPECT_FLOAT_EQ (b.get(), 1.0f);
    EXPECT_TRUE (c.isOn());
    EXPECT_EQ (missing.value, nullptr);
    EXPECT_EQ (missing.param, nullptr);
    EXPECT_FLOAT_EQ (missing.get(), 0.0f);
    // getText takes the normalised value, which is what getValue returns, and the text already
    // includes the unit.
    EXPECT_EQ (a.param->getText (a.param->getValue(), 32), "-40.0 dB");
    EXPECT_EQ (a.param->getLabel(), "dB");
}

namespace
{
// A module that declares a fixed list of names (ids are the names in lower case).
class NamedModule : public vh::Module
{
public:
    NamedModule (const char* moduleId, const char* name, juce::StringArray paramNames)
        : vh::Module (moduleId, name), declared (std::move (paramNames)) {}

    void addParameters (vh::ParamDeclarer& d) override
    {
        // Sized before the loop, because flt takes a reference to each element and growing the
        // vector in between would move them.
        handles.resize ((size_t) declared.size());
        for (int i = 0; i < declared.size(); ++i)
            d.flt (handles[(size_t) i], declared[i].toLowerCase().replace (" ", "_"), declared[i], 0.0f, 100.0f, 50.0f, "%", vh::noSkew, 1);
    }
    void prepare (double, int, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, const vh::ProcessContext&) override {}

    juce::StringArray declared;
    std::vector<vh::FloatParam> handles;
};
}

// A name two parameters of a product share reaches the host with its module's name before it; the
// globals and every unique name stay as declared, and no id changes.
TEST (ParamNames, RepeatedNamesGetTheirModulesNameBeforeThem)
{
    std::vector<vh::ChainSlot> chain;
    vh::appendChainSlot (chain, std::make_unique<NamedModule> ("comp", "Comp", juce::StringArray { "Mix", "Threshold", "Mode" }));
    vh::appendChainSlot (chain, std::make_unique<NamedModule> ("dly", "Delay", juce::StringArray { "Mix", "Time", "Mode" }));
    vh::appendChainSlot (chain, std::make_unique<NamedModule> ("fet", "FET", juce::StringArray { "Input", "Output", "Attack" }));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    vh::FloatParam g[3];
    // Must equal the names declared just below, since repeatedParameterNames learns of the globals
    // only through this list.
    const juce::StringArray globalNames { "Input", "Output", "Mix" };
    {
        vh::ParamDeclarer globals (0, {}, "Global", &layout, nullptr);
        globals.flt (g[0], "in_gain", "Input", -24.0f, 24.0f, 0.0f, "dB", vh::noSkew, 1);
        globals.flt (g[1], "out_gain", "Output", -24.0f, 24.0f, 0.0f, "dB", vh::noSkew, 1);
        globals.flt (g[2], "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", vh::noSkew, 1);
        globals.finish();
    }
    // Needs the finished chain and has to come before the declaration that uses it. "Mode" repeats
    // between two modules, "Input" between FET and a global, and "Mix" in both ways; "Time" occurs
    // once.
    const auto repeated = vh::repeatedParameterNames (chain.data(), chain.data() + chain.size(), globalNames);
    vh::declareModuleParameters (chain.data(), chain.data() + chain.size(), 0, &layout, nullptr, &repeated);
    vh::test::TreeHolder holder (std::move (layout));

    // The "_on" switches are not in the modules' own lists; declareModuleParameters adds one for
    // each module.
    const std::pair<const char*, const char*> expected[] = {
        { "in_gain", "Input" }, { "out_gain", "Output" }, { "mix", "Mix" },
        { "comp_on", "Comp On" }, { "comp_mix", "Comp Mix" }, { "comp_threshold", "Threshold" }, { "comp_mode", "Comp Mode" },
        { "dly_on", "Delay On" }, { "dly_mix", "Delay Mix" }, { "dly_time", "Time" }, { "dly_mode", "Delay Mode" },
        { "fet_on", "FET On" }, { "fet_input", "FET Input" }, { "fet_output", "FET Output" }, { "fet_attack", "Attack" },
    };
    juce::StringArray hostNames;
    for (const auto& [id, name] : expected)
    {
        auto* p = holder.state.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getName (1024), juce::String (name)) << id;
        hostNames.add (p->getName (1024));
    }
    // 3 globals, 3 switches and 9 module parameters make 15, so nothing undeclared slipped in.
    EXPECT_EQ (holder.getParameters().size(), (int) std::size (expected));
    // Case counts in this comparison. If the size is still 15 afterwards, no two parameters share
    // a host name.
    hostNames.removeDuplicates (false);
    EXPECT_EQ (hostNames.size(), (int) std::size (expected));
    // The declared ranges and defaults are untouched.
    EXPECT_FLOAT_EQ (holder.state.getParameter ("dly_mix")->convertFrom0to1 (holder.state.getParameter ("dly_mix")->getDefaultValue()), 50.0f);
}
