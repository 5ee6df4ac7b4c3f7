/*
 * Builds processors of the product and compares what they expose with values written out by hand,
 * so a changed id, default, chain position or preset in the product has to be changed here too.
 * Each test makes its own VHProcessor; the one thing several tests share is the constant table
 * from programs(), indexed by program number. The checks go from the fixed descriptor to chain,
 * parameters and defaults, then latency, which needs prepareToPlay first, then programs loaded
 * over one another, and last the editor.
 */
#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "tests/products/SuiteEditorCheck.h"
#include "core/VHProcessor.h"
#include "modules/bass/Maximizer.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/mastering/MultibandComp.h"
#include "modules/mastering/TapeColor.h"
#include "modules/synth/StereoImager.h"
#include "modules/vocal/ResonanceSuppressor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <typeinfo>
#include <vector>

// SARVEN Master: its descriptor, its six-module chain and their 187 parameters, a new instance
// (resonance and tape off), its eleven programs and its editor.
namespace
{
using namespace vh::producttest;

// Allowed error for a parameter read back as a float: a thousandth of the value, but no less than
// 0.001. A value of 20 may be off by 0.02, while 0 and 1 may both be off by 0.001, so an expected
// 0 does not demand exact equality.
float tolerance (float value) { return 1.0e-3f * std::max (1.0f, std::abs (value)); }

// Reads the descriptor straight after construction, with no prepareToPlay. The texts are compared
// letter for letter, except the tagline, which just has to be one non-empty line.
TEST (Sarven, DescriptorAndTwoBusesWithoutSidechain)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "SARVEN");
    EXPECT_EQ (p.product.category, "Mastering Suite");
    EXPECT_EQ (p.product.modelCode, "VH-16");
    EXPECT_EQ (p.product.tag, "SUITE");
    EXPECT_EQ (p.product.layout, vh::EditorLayout::suite);
    EXPECT_EQ (p.product.accent, 0xff9aa8ffu);
    EXPECT_EQ (p.product.editorWidth, 1160);
    EXPECT_EQ (p.product.editorHeight, 720);
    EXPECT_EQ (p.product.scanSeconds, 20.0f);
    EXPECT_EQ (p.product.scanHint,
               "Play the loudest chorus of your mix. SARVEN proposes the master: tone, control, width and loudness for streaming.");
    EXPECT_TRUE (p.product.tagline.isNotEmpty());
    EXPECT_FALSE (p.product.tagline.containsChar ('\n'));
    EXPECT_EQ (p.product.sourceHint, vh::SourceClass::audio);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, vh::EditorStyle::standard);
    // Unlike the fields above, these two are namespace constants and not members of the product
    // descriptor, so they are checked without the instance.
    EXPECT_FALSE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, false);
}

// Row order is chain order. The first flag in each row agrees with the switch defaults tested
// further down: false for res and tape, true for the other four. The typeid gives the class
// expected behind the id.
TEST (Sarven, SixModulesInOrderWithTheirColoursAndConstructionValues)
{
    const ChainRow rows[] = {
        { "eq", "EQ", "10000K", true, false, typeid (vh::DynEQ) },
        { "res", "Resonance", "5000K", false, false, typeid (vh::ResonanceSuppressor) },
        { "mb", "Multiband", "7000K", true, false, typeid (vh::MultibandComp) },
        { "tape", "Color", "5600K", false, false, typeid (vh::TapeColor) },
        { "img", "Width", "9000K", true, false, typeid (vh::StereoImager) },
        { "max", "Maximizer", "10000K", true, false, typeid (vh::Maximizer) },
    };
    vh::VHProcessor p;
    expectChain (p, rows);
    // These two construction values surface again as parameters: eight bands is why eq_b8_ ids
    // exist and eq_b9_ ids do not, and the depth of 20 is the default of res_depth.
    EXPECT_EQ (findModule<vh::DynEQ> (p, "eq")->bandCount, 8);
    EXPECT_EQ (findModule<vh::ResonanceSuppressor> (p, "res")->depthDefault, 20.0f);
}

// 187 parameters: the five globals, then each module's block (its switch first) in chain order.
// The EQ declares bands 1 to 8 and nothing of a ninth.
TEST (Sarven, ParameterBlocksInChainOrder)
{
    vh::VHProcessor p;
    const auto layout = parameterBlocks (p);
    EXPECT_EQ (layout.globals, 5);
    // The counts add up to 117 + 18 + 18 + 5 + 9 + 15 = 182, and with the five globals to the 187
    // checked below. Adding a parameter to a module means changing its count here and that total.
    const std::vector<std::pair<juce::String, int>> expected {
        { "eq", 117 }, { "res", 18 }, { "mb", 18 }, { "tape", 5 }, { "img", 9 }, { "max", 15 },
    };
    // Compares ids, counts and order in one go, so two swapped blocks fail even though the total
    // stays the same.
    EXPECT_EQ (layout.blocks, expected);
    for (const auto& id : layout.firstIds)
        EXPECT_TRUE (id.endsWith ("_on")) << id;
    // Counts the processor's own list as well, independently of how parameterBlocks() grouped it.
    EXPECT_EQ (p.getParameters().size(), 187);
    for (const char* present : { "eq_b1_freq", "eq_b8_freq", "eq_b8_use" })
        EXPECT_NE (p.parameters.getParameter (present), nullptr) << present;
    // Searches the ids by prefix instead of asking for one name, so a stray parameter of a ninth
    // band shows whatever its suffix is.
    for (auto* param : p.getParameters())
        EXPECT_FALSE (dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID.startsWith ("eq_b9_"));

    // The shown name can differ from the id's prefix: res is called Resonance, tape is Color and
    // img is Width.
    const std::pair<const char*, const char*> switches[] = {
        { "eq_on", "EQ On" }, { "res_on", "Resonance On" }, { "mb_on", "Multiband On" }, { "tape_on", "Color On" },
        { "img_on", "Width On" }, { "max_on", "Maximizer On" },
    };
    for (const auto& [id, name] : switches)
        EXPECT_EQ (p.parameters.getParameter (id)->getName (64), name) << id;

    // Names a host shows are unique within the product.
    std::map<juce::String, juce::String> names;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        // emplace leaves an existing entry alone. On a duplicate name, fresh is false and
        // it->second still holds the id that took the name first, so the message can give both
        // ids.
        const auto [it, fresh] = names.emplace (param->getName (128), id);
        EXPECT_TRUE (fresh) << id << " and " << it->second << " are both called " << param->getName (128);
    }
}

// "Default" lists nothing, so a new instance stands at the declared defaults: the resonance and
// tape stages off, the other four on, the suppressor's depth at 20 %.
TEST (Sarven, ANewInstanceRunsEqMultibandWidthAndMaximizer)
{
    vh::VHProcessor p;
    const std::pair<const char*, float> values[] = {
        { "eq_on", 1 }, { "res_on", 0 }, { "mb_on", 1 }, { "tape_on", 0 }, { "img_on", 1 }, { "max_on", 1 }, { "res_depth", 20 },
    };
    for (const auto& [id, value] : values)
    {
        // Checks the current value and the declared default separately: the first alone would also
        // pass if something had set the parameter after construction, the second alone would miss
        // that.
        EXPECT_NEAR (getParam (p, id), value, tolerance (value)) << id;
        EXPECT_NEAR (defaultOf (p, id), value, tolerance (value)) << id;
    }
    // The table above names seven parameters; this pass covers the rest by comparing each with its
    // own default, so no further numbers have to be kept here.
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        EXPECT_NEAR (getParam (p, id), defaultOf (p, id), tolerance (defaultOf (p, id))) << id;
    }
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Every module keeps its latency whether on or off: switching the resonance and tape stages on
// changes nothing a host must compensate.
TEST (Sarven, LatencyIsTheSumOfAllSixModulesOnOrOff)
{
    // A fresh processor for each rate, because part of the latency grows with the rate and the sum
    // has to be taken after prepareToPlay.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        vh::VHProcessor p;
        p.prepareToPlay (rate, 512);
        int sum = 0;
        for (const auto& slot : p.chain)
            sum += slot.module->getLatencySamples();
        const auto* res = findModule<vh::ResonanceSuppressor> (p, "res");
        const auto* max = findModule<vh::Maximizer> (p, "max");
        EXPECT_GT (res->getLatencySamples(), 0) << rate;
        // The maximizer's delay is 5 ms rounded up plus a fixed 96 samples: at 44100 Hz 220.5
        // becomes 221, giving 317; at 48000 Hz it is 240 + 96 = 336; at 96000 Hz 480 + 96 = 576.
        // The tape stage's 32 samples are the same at all three rates.
        EXPECT_EQ (max->getLatencySamples(), (int) std::ceil (0.005 * rate) + 96) << rate;
        EXPECT_EQ (findModule<vh::TapeColor> (p, "tape")->getLatencySamples(), 32) << rate;
        EXPECT_EQ (p.getLatencySamples(), sum) << rate;
        // A lower bound and not an equality, since the other three modules may add latency of
        // their own.
        EXPECT_GE (sum, res->getLatencySamples() + 32 + max->getLatencySamples()) << rate;

        setParam (p, "res_on", 1.0f);
        setParam (p, "tape_on", 1.0f);
        // Audio has to run after the switches are set, and pending updates have to be dispatched,
        // before the latency is read again; otherwise a late change could go unseen.
        runOdd (p, noise (2, 4096, 0.1f, 3));
        p.dispatchPendingUpdates();
        EXPECT_EQ (p.getLatencySamples(), sum) << rate;
    }
}

//==============================================================================
// The eleven programs, written out here from the product's table (not from its code), so a
// changed value or a pair moved to the wrong program shows.
struct Program
{
    const char* name;
    // Values are in the parameter's own units, with choices given by index, as in max_target 3.
    // The order counts, because the test compares the pairs as a sequence.
    std::vector<std::pair<const char*, float>> pairs;
};

// Built once on the first call and returned by reference, so references to its rows stay valid.
// The position is the program number: a row inserted in the middle shifts the numbers that other
// tests pass to loadFactoryPreset(), such as 4 for "Warm Tape Master" and 5 for "Clean & Open".
const std::vector<Program>& programs()
{
    static const std::vector<Program> table {
        { "Default", {} },
        { "Streaming -14 LUFS", { { "max_target", 0 }, { "max_style", 0 }, { "max_ceiling", -1 }, { "max_autotgt", 1 } } },
        { "Club Loud -9", { { "max_target", 2 }, { "max_style", 2 }, { "max_ceiling", -1 }, { "img_mono", 1 }, { "max_autotgt", 1 } } },
        { "Reggaeton / Trap Master", { { "max_target", 3 }, { "max_style", 1 }, { "img_mono", 1 }, { "img_monof", 130 }, { "img_whi", 115 },
              { "max_autotgt", 1 } } },
        { "Warm Tape Master", { { "tape_on", 1 }, { "tape_drive", 6 }, { "max_style", 3 } } },
        { "Clean & Open", { { "tape_on", 0 }, { "res_on", 1 }, { "img_whi", 125 }, { "max_style", 0 } } },
        { "Apple Music -16", { { "max_target", 1 }, { "max_style", 5 }, { "max_autotgt", 1 } } },
        { "Safe (CD 16-bit)", { { "max_style", 5 }, { "max_dither", 4 } } },
        { "Pop Master - Polished", { { "max_target", 0 }, { "max_style", 1 }, { "max_autotgt", 1 }, { "img_on", 1 }, { "img_whi", 110 } } },
        { "R&B Master - Smooth", { { "max_target", 0 }, { "max_style", 0 }, { "max_autotgt", 1 }, { "tape_on", 1 }, { "tape_drive", 3 } } },
        { "Rock Master - Dense", { { "max_target", 2 }, { "max_style", 2 }, { "max_autotgt", 1 } } },
    };
    return table;
}

TEST (Sarven, ElevenProgramsInOrderHoldingFortyPairs)
{
    const auto presets = vh::makeFactoryPresets();
    // Has to stop the test on a mismatch, because the loop below uses the preset index to read
    // programs().
    ASSERT_EQ (presets.size(), programs().size());
    vh::VHProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 11);
    size_t pairs = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, programs()[i].name);
        EXPECT_EQ (p.getProgramName ((int) i), programs()[i].name);
        std::vector<std::pair<juce::String, float>> have, want;
        for (const auto& v : presets[i].values)
        {
            have.emplace_back (v.paramId, v.value);
            auto* param = p.parameters.getParameter (v.paramId);
            // An unknown id ends the test here, before the pointer is used for its range.
            ASSERT_NE (param, nullptr) << presets[i].name << ": " << v.paramId;
            // The range is in the same plain units as the preset values, so a value outside it
            // would not survive being loaded as written.
            const auto range = param->getNormalisableRange();
            EXPECT_TRUE (v.value >= range.start && v.value <= range.end) << presets[i].name << ": " << v.paramId;
        }
        for (const auto& [id, value] : programs()[i].pairs)
            want.emplace_back (id, value);
        EXPECT_EQ (have, want) << presets[i].name << ": the pairs, in the order applied";
        pairs += presets[i].values.size();
    }
    // By row: 0 + 4 + 5 + 6 + 3 + 4 + 3 + 2 + 5 + 5 + 3 = 40.
    EXPECT_EQ (pairs, 40u);
}

// Every parameter after loading a program over another one: the program's pair, else the
// parameter's default, so nothing stays behind.
TEST (Sarven, EachProgramIsTheDefaultsPlusItsOwnPairs)
{
    vh::VHProcessor p;
    for (int i = 0; i < (int) programs().size(); ++i)
    {
        const auto& program = programs()[(size_t) i];
        // With eleven programs, a step of five never lands on i itself. For i = 0 "Clean & Open"
        // comes first, so "Default" has to undo its res_on and img_whi; for i = 6 the index wraps
        // to 0.
        p.loadFactoryPreset ((i + 5) % (int) programs().size());   // something else first
        p.loadFactoryPreset (i);
        EXPECT_EQ (p.getCurrentPresetName(), program.name);
        std::map<juce::String, float> want (program.pairs.begin(), program.pairs.end());
        expectParametersAt (p, want, program.name);
    }
}

// "Clean & Open" switches the resonance stage on and tape off; "Default" afterwards switches the
// resonance stage off again. "Warm Tape Master" keeps the default target, -14.
TEST (Sarven, ProgramsNamedInTheEdgeCases)
{
    vh::VHProcessor p;
    // This program has no max_target pair, so index 0, shown as "-14", comes from the parameter's
    // default.
    p.loadFactoryPreset (4);
    EXPECT_EQ (getParam (p, "tape_on"), 1.0f);
    EXPECT_EQ (getParam (p, "max_target"), 0.0f);
    EXPECT_EQ (p.parameters.getParameter ("max_target")->getCurrentValueAsText(), "-14");
    EXPECT_EQ (getParam (p, "res_on"), 0.0f);

    p.loadFactoryPreset (5);
    EXPECT_EQ (getParam (p, "res_on"), 1.0f);
    EXPECT_EQ (getParam (p, "tape_on"), 0.0f);
    EXPECT_NEAR (getParam (p, "img_whi"), 125.0f, 1.0e-3f);
    EXPECT_EQ (p.parameters.getParameter ("max_style")->getCurrentValueAsText(), "Transparent");

    // "Default" has no pairs, so these values can return only through the reset to defaults.
    p.loadFactoryPreset (0);
    EXPECT_EQ (getParam (p, "res_on"), 0.0f);
    EXPECT_NEAR (getParam (p, "img_whi"), defaultOf (p, "img_whi"), 1.0e-3f);

    p.loadFactoryPreset (7);
    // Checks the text behind the stored index: max_style 5 reads "Safe", max_dither 4 reads
    // "16-bit Shaped", and below max_target 3 reads "-8". Reordering a choice list would keep the
    // indices valid but change what the programs select.
    EXPECT_EQ (p.parameters.getParameter ("max_style")->getCurrentValueAsText(), "Safe");
    EXPECT_EQ (p.parameters.getParameter ("max_dither")->getCurrentValueAsText(), "16-bit Shaped");
    p.loadFactoryPreset (3);
    EXPECT_EQ (p.parameters.getParameter ("max_target")->getCurrentValueAsText(), "-8");
}

//==============================================================================
// The suite layout: the chain view holds the six modules, each tab opening its module's own panel.
TEST (Sarven, TheEditorShowsTheSixModulesEachWithItsOwnPanel)
{
    // The size repeats the descriptor's editorWidth and editorHeight, and 6 is the length of the
    // chain; all three change together with the product.
    vh::VHProcessor p;
    vh::producttest::expectSuiteEditor (p, 1160, 720, 6);
}

} // namespace
