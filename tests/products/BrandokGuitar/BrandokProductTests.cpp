/*
 * Builds real guitar processors and compares them with literal tables: identity, chain, parameter
 * layout, starting values and factory programs. Each test makes its own processors; what they
 * share is the EQ registry, a list for the whole process, which the two-instance test therefore
 * measures against its size at the start. The program tests rest on a layering rule: a program's
 * values lie over those of "Default", which lie over the parameters' own defaults. Several numbers
 * occur in more than one table, so a changed default has to be followed through each of them.
 */
#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "tests/products/SuiteEditorCheck.h"
#include "core/VHProcessor.h"
#include "modules/amp_space/Amp.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "ui/ChainView.h"
#include "ui/VHEditor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>
#include <typeinfo>

// BRANDOK Guitar: its descriptor, its seven-module chain and their parameters, its twelve
// programs, the process's EQ list across two instances, and its editor.
namespace
{
using namespace vh::producttest;


TEST (Brandok, DescriptorAndTwoBusesWithoutSidechain)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "BRANDOK");
    EXPECT_EQ (p.product.category, "Guitar Suite");
    EXPECT_EQ (p.product.modelCode, "VH-17");
    EXPECT_EQ (p.product.tag, "SUITE");
    EXPECT_EQ (p.product.layout, 2);
    EXPECT_EQ (p.product.accent, 0xffff4fa3u);
    EXPECT_EQ (p.product.editorWidth, 1120);
    EXPECT_EQ (p.product.editorHeight, 700);
    EXPECT_EQ (p.product.scanSeconds, 10.0f);
    EXPECT_EQ (p.product.scanHint, "Play your guitar part. BRANDOK sets the tone, the drive and the space for it.");
    EXPECT_EQ (p.product.tagline, "Cast your guitar tone.");
    EXPECT_EQ (p.product.sourceHint, 4);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, 0);
    // These two are constants of the namespace, not fields of the descriptor, so they hold for a
    // whole test binary. The CALDRIN and FIRNEL tests expect kHasSidechain to be true under the
    // same name, so each product's tests must be built against that product's own hooks.
    EXPECT_FALSE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, false);
}

TEST (Brandok, SevenModulesInOrderWithTheirColoursAndConstructionValues)
{
    // The order of the rows matters, as the parameter blocks follow the same sequence. The doubler
    // is the one row whose first flag is false, in step with dbl_on starting at 0 in the
    // new-instance test.
    const ChainRow rows[] = {
        { "gate", "Gate", "6500K", true, false, typeid (vh::GateExpander) },
        { "eq", "EQ", "10000K", true, false, typeid (vh::DynEQ) },
        { "fet", "Comp", "9000K", true, false, typeid (vh::FetComp) },
        { "amp", "Amp", "2700K", true, false, typeid (vh::AmpCab) },
        { "dbl", "Doubler", "6000K", false, false, typeid (vh::Doubler) },
        { "dly", "Delay", "8000K", true, false, typeid (vh::Delay) },
        { "verb", "Room", "10000K", true, false, typeid (vh::Reverb) },
    };
    vh::VHProcessor p;
    expectChain (p, rows);
    // These read the fields the modules were built with, not parameters. The new-instance test
    // expects the matching parameters at the same numbers (dbl_mix 40, dly_mix 15, dly_mode 1,
    // verb_mix 14, verb_algo 2), so the two lists have to change together.
    EXPECT_EQ (findModule<vh::DynEQ> (p, "eq")->bandCount, 4);
    EXPECT_TRUE (findModule<vh::FetComp> (p, "fet")->mixEnabled);
    EXPECT_EQ (findModule<vh::Doubler> (p, "dbl")->defaultMix, 40.0f);
    EXPECT_EQ (findModule<vh::Doubler> (p, "dbl")->defaultStyle, 0);
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMix, 15.0f);
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMode, 1);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultMix, 14.0f);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultAlgorithm, 2);
}

// 202 parameters: the five globals, then each module's block (its switch included) in chain order.
TEST (Brandok, ParameterBlocksInChainOrder)
{
    vh::VHProcessor p;
    const auto layout = parameterBlocks (p);
    EXPECT_EQ (layout.globals, 5);
    const std::vector<std::pair<juce::String, int>> expected {
        { "gate", 10 }, { "eq", 61 }, { "fet", 12 }, { "amp", 10 }, { "dbl", 28 }, { "dly", 53 }, { "verb", 23 },
    };
    // Comparing vectors of pairs checks ids, sizes and order at once. The blocks add up to 197 (10
    // + 61 + 12 + 10 + 28 + 53 + 23), and with the 5 globals that gives the 202 below; a parameter
    // added to a module changes both its row and the total.
    EXPECT_EQ (layout.blocks, expected);
    EXPECT_EQ (p.getParameters().size(), 202);
}

TEST (Brandok, ANewInstanceHasTheDoublerOffAndTheDefaultsOfItsModules)
{
    vh::VHProcessor p;
    const std::pair<const char*, float> values[] = {
        { "gate_on", 1 }, { "eq_on", 1 }, { "fet_on", 1 }, { "amp_on", 1 }, { "dbl_on", 0 }, { "dly_on", 1 }, { "verb_on", 1 },
        { "dly_mode", 1 }, { "dly_mix", 15 }, { "verb_algo", 2 }, { "verb_mix", 14 }, { "dbl_mix", 40 }, { "dbl_style", 0 },
        // "Default", applied by the constructor.
        { "eq_b4_use", 1 }, { "eq_b4_type", 4 }, { "eq_b4_freq", 6500 }, { "eq_b4_q", 0.7f }, { "fet_output", 5 },
    };
    // The tolerance is a thousandth of the value but at least 0.001: 6500 Hz may be off by 6.5,
    // while 0.7 and the switches may be off by 0.001. A fixed tolerance would be too strict for a
    // frequency converted to and from the 0 to 1 range, or too loose for a Q.
    for (const auto& [id, value] : values)
        EXPECT_NEAR (getParam (p, id), value, 1.0e-3f * std::max (1.0f, std::abs (value))) << id;
    // 64 is the longest text getName may return, ample for these names, so the full name is
    // compared and not a shortened one.
    EXPECT_EQ (p.parameters.getParameter ("verb_on")->getName (64), "Room On");
    EXPECT_EQ (p.parameters.getParameter ("dbl_on")->getName (64), "Doubler On");
    EXPECT_EQ (p.parameters.getParameter ("fet_on")->getName (64), "Comp On");
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
    EXPECT_EQ (p.parameters.getParameter ("fet_mix") != nullptr, true) << "the guitar strip's FET has its own mix";
}

//==============================================================================
const char* const programNames[] = {
    "Default", "Clean Strum", "Crunch Rhythm (doubled)", "High-Gain Rhythm (tight)", "Lead Solo",
    "Reggaeton Guitar (clean, wide)", "No Amp (mic'd guitar)", "Ambient Swells", "Pop Guitar - Clean Chorus",
    "R&B Guitar - Neo-Soul Warm", "Trap Guitar - Dark Loop", "Rock Rhythm - Crunch Stack",
};

TEST (Brandok, TwelveProgramsInOrderEachIdOnce)
{
    const auto presets = vh::makeFactoryPresets();
    // Must stop the test on a mismatch: the loop below indexes programNames by preset number and
    // would read past its end if there were more presets than names.
    ASSERT_EQ (presets.size(), std::size (programNames));
    vh::VHProcessor p;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, programNames[i]);
        EXPECT_EQ (p.getProgramName ((int) i), programNames[i]);
        // Fresh for each program, so an id may recur in different programs but not within one.
        // With a repeated id the later value would silently win wherever the pairs are laid into a
        // map, as the next test does.
        std::set<juce::String> seen;
        for (const auto& v : presets[i].values)
        {
            EXPECT_TRUE (seen.insert (v.paramId).second) << presets[i].name << " names " << v.paramId << " twice";
            EXPECT_NE (p.parameters.getParameter (v.paramId), nullptr) << presets[i].name << ": " << v.paramId;
        }
    }
    EXPECT_EQ (p.getNumPrograms(), 12);
}

// Every parameter after loading a program: the program's pair, else the "Default" pair, else the
// parameter's default; loaded after a program that moved other parameters, so nothing stays behind.
TEST (Brandok, EachProgramIsDefaultPlusItsOwnPairs)
{
    const auto presets = vh::makeFactoryPresets();
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    std::map<juce::String, float> base;
    for (const auto& v : presets[0].values)
        base[v.paramId] = v.value;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        // Adding 7 modulo 12 never gives i itself, so a different program is loaded first in each
        // round: 0 is preceded by 7, 5 by 0 and 11 by 6.
        p.loadFactoryPreset ((i + 7) % (int) presets.size());   // something else first
        p.loadFactoryPreset (i);
        EXPECT_EQ (p.getCurrentPresetName(), presets[(size_t) i].name);
        // A copy of the "Default" pairs, over which the program's own pairs are written. An id in
        // both ends with the program's value, an id in "Default" alone keeps that one, and an id
        // in neither is absent from the map.
        auto want = base;
        for (const auto& v : presets[(size_t) i].values)
            want[v.paramId] = v.value;
        expectParametersAt (p, want, presets[(size_t) i].name);
    }
}

TEST (Brandok, ProgramsNamedInTheEdgeCases)
{
    vh::VHProcessor p;
    p.loadFactoryPreset (6);
    EXPECT_EQ (p.getCurrentPresetName(), "No Amp (mic'd guitar)");
    // Band 4 is switched off here, yet its type, frequency and Q are still expected at the
    // "Default" values: a program that turns the band off does not clear its settings.
    const std::pair<const char*, float> noAmp[] = { { "amp_on", 0 }, { "eq_b4_use", 0 }, { "fet_output", 2 }, { "dly_mix", 10 },
                                                    { "eq_b4_type", 4 }, { "eq_b4_freq", 6500 }, { "eq_b4_q", 0.7f },
                                                    { "dbl_on", 0 }, { "verb_mix", 14 } };
    for (const auto& [id, value] : noAmp)
        EXPECT_NEAR (getParam (p, id), value, 1.0e-3f * std::max (1.0f, value)) << id;

    p.loadFactoryPreset (1);
    // Loaded straight after "No Amp", so two of these values have to come back from "Default":
    // eq_b4_use from 0 to 1 and fet_output from 2 to 5.
    const std::pair<const char*, float> cleanStrum[] = { { "eq_b4_use", 1 }, { "eq_b4_type", 4 }, { "eq_b4_freq", 6500 },
                                                         { "eq_b4_q", 0.7f }, { "fet_output", 5 }, { "fet_input", 4 },
                                                         { "dbl_on", 1 }, { "dly_on", 0 }, { "verb_algo", 1 } };
    for (const auto& [id, value] : cleanStrum)
        EXPECT_NEAR (getParam (p, id), value, 1.0e-3f * std::max (1.0f, value)) << id;

    p.loadFactoryPreset (4);   // "Lead Solo": a dotted eighth on both sides (sync and link on)
    EXPECT_EQ (getParam (p, "dly_divl"), 9.0f);
    EXPECT_EQ (getParam (p, "dly_sync"), 1.0f);
    EXPECT_EQ (getParam (p, "dly_link"), 1.0f);
}

//==============================================================================
// Each instance registers its one EQ with the process's list, with its own serial number, and
// takes it off the list when it goes.
TEST (Brandok, TwoInstancesListTwoEqsAndDeletingOneRemovesItsEq)
{
    // Looks an EQ up by its address and counts the matches, so an EQ registered twice would show
    // as 2 and not pass as found. It takes the registry lock itself, for just as long as the list
    // is read.
    auto countOf = [] (const vh::DynEQ* eq)
    {
        const juce::ScopedLock lock (vh::DynEQRegistry::lock());
        const auto& list = vh::DynEQRegistry::instances();
        return std::count (list.begin(), list.end(), eq);
    };
    // Other EQs may be alive in the process already, so the sizes below are compared with this
    // starting count and not with 0, 1 and 2.
    size_t before = 0;
    {
        const juce::ScopedLock lock (vh::DynEQRegistry::lock());
        before = vh::DynEQRegistry::instances().size();
    }
    auto a = std::make_unique<vh::VHProcessor>();
    auto b = std::make_unique<vh::VHProcessor>();
    auto* eqA = findModule<vh::DynEQ> (*a, "eq");
    auto* eqB = findModule<vh::DynEQ> (*b, "eq");
    ASSERT_NE (eqA, nullptr);
    ASSERT_NE (eqB, nullptr);
    EXPECT_NE (eqA->serialNumber, eqB->serialNumber);
    EXPECT_EQ (countOf (eqA), 1);
    EXPECT_EQ (countOf (eqB), 1);
    {
        const juce::ScopedLock lock (vh::DynEQRegistry::lock());
        EXPECT_EQ (vh::DynEQRegistry::instances().size(), before + 2);
    }
    // Destroys the first processor together with its EQ. From here eqA points at a deleted object,
    // so the checks use the list's size and eqB, which is still alive.
    a.reset();
    {
        const juce::ScopedLock lock (vh::DynEQRegistry::lock());
        const auto& list = vh::DynEQRegistry::instances();
        EXPECT_EQ (list.size(), before + 1);
        EXPECT_EQ (std::count (list.begin(), list.end(), eqB), 1);
    }
    b.reset();
    // Taken after b is gone, so its EQ has already left the list, and held to the end of the test.
    const juce::ScopedLock lock (vh::DynEQRegistry::lock());
    EXPECT_EQ (vh::DynEQRegistry::instances().size(), before);
}

// The suite layout: the chain view holds the seven modules, and each tab opens the panel its
// module makes (not a stand-in).
TEST (Brandok, TheEditorShowsTheSevenModulesEachWithItsOwnPanel)
{
    vh::VHProcessor p;
    // The size repeats editorWidth and editorHeight from the descriptor test, and 7 is the length
    // of the chain.
    vh::producttest::expectSuiteEditor (p, 1120, 700, 7);
}

} // namespace
