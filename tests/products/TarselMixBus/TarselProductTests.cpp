/*
 * Compares a new processor with literal tables of modules, parameters and programs, so a change in
 * the product has to be repeated here deliberately. Each test builds its own processor; what they
 * share is the programs() table and the helpers from the suite headers. The chain and parameter
 * tests fix the structure, and the program tests then check the preset data itself, followed by
 * the parameter values left after loading one program over another. Loading order matters in those
 * last tests, because a leftover value only shows when an earlier program has moved it.
 */
#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "tests/products/SuiteEditorCheck.h"
#include "core/VHProcessor.h"
#include "modules/bass/TransientShaper.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/mastering/TapeColor.h"
#include "modules/mixbus/BusComp.h"
#include "modules/mixbus/SoftClipper.h"
#include "modules/synth/StereoImager.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <typeinfo>
#include <vector>

// TARSEL Mix Bus: its descriptor and buses, its six-module chain and their parameters, a new
// instance ("Default" applied on top of the declared defaults), its twelve programs and its editor.
namespace
{
using namespace vh::producttest;

// Allows 1/1000 of the value but never less than 0.001: -14 may be off by 0.014, while 0 still
// gets 0.001. A purely relative tolerance would demand exact equality at 0.
float tolerance (float value) { return 1.0e-3f * std::max (1.0f, std::abs (value)); }

TEST (Tarsel, DescriptorAndThreeBusesWithTheSidechainOff)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "TARSEL");
    EXPECT_EQ (p.product.category, "Mix Bus");
    EXPECT_EQ (p.product.modelCode, "VH-15");
    EXPECT_EQ (p.product.tag, "SUITE");
    EXPECT_EQ (p.product.layout, vh::EditorLayout::suite);
    EXPECT_EQ (p.product.accent, 0xff00b7c7u);
    EXPECT_EQ (p.product.editorWidth, 1120);
    EXPECT_EQ (p.product.editorHeight, 700);
    EXPECT_EQ (p.product.scanSeconds, 15.0f);
    EXPECT_EQ (p.product.scanHint,
               "Play the busiest part of the song. TARSEL balances the tone, glues the mix and opens the stereo field.");
    // The tagline's wording is left free; it only has to exist and stay on one line.
    EXPECT_TRUE (p.product.tagline.isNotEmpty());
    EXPECT_FALSE (p.product.tagline.containsChar ('\n'));
    EXPECT_EQ (p.product.sourceHint, vh::SourceClass::audio);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, vh::EditorStyle::standard);
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);
    vh::test::expectBuses (p, true);
}

TEST (Tarsel, SixModulesInOrderWithTheirColoursAndConstructionValues)
{
    // The columns follow ChainRow: id, display name, colour, on by default, skipped when off, and
    // the exact class. The helper takes the expected chain length from the number of rows, so a
    // module added to the product needs a row here.
    const ChainRow rows[] = {
        { "eq", "Tone", "10000K", true, false, typeid (vh::DynEQ) },
        { "bus", "Glue", "8000K", true, false, typeid (vh::BusComp) },
        { "tape", "Tape", "5600K", true, false, typeid (vh::TapeColor) },
        { "punch", "Punch", "9500K", true, false, typeid (vh::TransientShaper) },
        { "img", "Width", "9000K", false, false, typeid (vh::StereoImager) },
        { "clip", "Clipper", "12000K", false, false, typeid (vh::SoftClipper) },
    };
    vh::VHProcessor p;
    // A failed assertion inside the helper leaves only the helper, so the two checks below still
    // run.
    expectChain (p, rows);
    // Both values come from constructor arguments and go with parameters tested further down: four
    // bands with eq_b4_freq being present and eq_b5_freq absent, hasMix with bus_mix.
    EXPECT_EQ (findModule<vh::DynEQ> (p, "eq")->bandCount, 4);
    EXPECT_TRUE (findModule<vh::BusComp> (p, "bus")->hasMix);
}

// 104 parameters: the five globals, then each module's block (its switch first) in chain order;
// four EQ bands and no fifth; the compressor's own mix.
TEST (Tarsel, ParameterBlocksInChainOrder)
{
    vh::VHProcessor p;
    const auto layout = parameterBlocks (p);
    EXPECT_EQ (layout.globals, 5);
    // The sizes add up to 99, and the five globals make the 104 checked below. parameterBlocks()
    // opens a new block whenever the prefix changes, so a parameter declared among another
    // module's would split a block and fail the comparison, even with the total unchanged.
    const std::vector<std::pair<juce::String, int>> expected {
        { "eq", 61 }, { "bus", 14 }, { "tape", 5 }, { "punch", 5 }, { "img", 9 }, { "clip", 5 },
    };
    EXPECT_EQ (layout.blocks, expected);
    for (const auto& id : layout.firstIds)
        EXPECT_TRUE (id.endsWith ("_on")) << id;
    EXPECT_EQ (p.getParameters().size(), 104);
    // getParameter() returns null for an id that was never declared, which is how presence and
    // absence are told apart here.
    for (const char* present : { "eq_b4_freq", "eq_b4_use", "bus_mix", "eq_linear" })
        EXPECT_NE (p.parameters.getParameter (present), nullptr) << present;
    for (const char* absent : { "eq_b5_freq", "eq_b5_use" })
        EXPECT_EQ (p.parameters.getParameter (absent), nullptr) << absent;

    const std::pair<const char*, const char*> switches[] = {
        { "eq_on", "Tone On" }, { "bus_on", "Glue On" }, { "tape_on", "Tape On" },
        { "punch_on", "Punch On" }, { "img_on", "Width On" }, { "clip_on", "Clipper On" },
    };
    for (const auto& [id, name] : switches)
        EXPECT_EQ (p.parameters.getParameter (id)->getName (64), name) << id;

    // A host tells parameters apart by name.
    std::map<juce::String, juce::String> byName;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        // emplace() refuses a name that is already taken, and its second member is then false. The
        // message is built only on that failure, when byName still holds the id that claimed the
        // name first.
        EXPECT_TRUE (byName.emplace (param->getName (128), id).second)
            << id << " and " << byName[param->getName (128)] << " are both named " << param->getName (128);
    }
}

// A new instance: width and clipper off, the other four on, and "Default"'s three values on top
// of the declared defaults (the compressor's -12 dB and 2 dB, the tape's 4 dB).
TEST (Tarsel, ANewInstanceStandsAtDefault)
{
    vh::VHProcessor p;
    const std::pair<const char*, float> values[] = {
        { "eq_on", 1 }, { "bus_on", 1 }, { "tape_on", 1 }, { "punch_on", 1 }, { "img_on", 0 }, { "clip_on", 0 },
        { "bus_thresh", -8 }, { "tape_drive", 3 }, { "bus_makeup", 0 }, { "bus_mix", 100 }, { "eq_linear", 0 },
    };
    for (const auto& [id, value] : values)
        EXPECT_NEAR (getParam (p, id), value, tolerance (value)) << id;
    // The declared defaults differ from the values "Default" sets for these three (-12 against -8,
    // 2 against 0, 4 against 3), so the loop above can pass only if the program was applied during
    // construction.
    EXPECT_NEAR (defaultOf (p, "bus_thresh"), -12.0f, 1.0e-4f);
    EXPECT_NEAR (defaultOf (p, "bus_makeup"), 2.0f, 1.0e-4f);
    EXPECT_NEAR (defaultOf (p, "tape_drive"), 4.0f, 1.0e-4f);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getCurrentPresetName(), "Default");

    // Choosing "Default" then changes nothing.
    std::map<juce::String, float> before;
    // Keeps the normalised values and later compares them exactly, with no tolerance: loading the
    // same program again must not shift a parameter even by a rounding step.
    for (auto* param : p.getParameters())
        before[dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID] = param->getValue();
    p.loadFactoryPreset (0);
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        EXPECT_EQ (param->getValue(), before[id]) << id;
    }
}

//==============================================================================
// The twelve programs, written out here from the product's tables (not from its code), so a
// changed value or a pair moved to the wrong program shows.
struct Program
{
    const char* name;
    // A vector and not a map, because the order of the pairs is compared as well as their content.
    std::vector<std::pair<const char*, float>> pairs;
};

const std::vector<Program>& programs()
{
    // Built once, on the first call, and returned by reference, so references to its entries stay
    // valid for the rest of the run. "Default" has to remain the first entry:
    // EachProgramIsDefaultPlusItsOwnPairs takes its base values from front(), and the other
    // entries stand at the indices passed to loadFactoryPreset().
    static const std::vector<Program> table {
        { "Default", { { "bus_thresh", -8 }, { "tape_drive", 3 }, { "bus_makeup", 0 } } },
        { "Gentle Glue", { { "bus_thresh", -14 }, { "bus_ratio", 0 }, { "bus_attack", 4 }, { "bus_makeup", 1.5f }, { "bus_console", 25 } } },
        { "Punchy Pop Bus", { { "bus_thresh", -16 }, { "bus_ratio", 1 }, { "bus_attack", 3 }, { "bus_makeup", 1 }, { "punch_attack", 25 },
              { "img_on", 1 }, { "img_whi", 120 } } },
        { "Urban - Big Low End", { { "bus_thresh", -15 }, { "bus_ratio", 1 }, { "bus_schpf", 2 }, { "tape_bump", 70 }, { "img_on", 1 },
              { "img_mono", 1 }, { "img_monof", 140 }, { "bus_makeup", 3 } } },
        { "Analog Warmth", { { "tape_drive", 9 }, { "tape_comp", 45 }, { "tape_speed", 0 }, { "bus_console", 55 } } },
        { "Wide & Open", { { "img_on", 1 }, { "img_wmid", 120 }, { "img_whi", 140 }, { "img_mono", 1 } } },
        { "Loud Mix (clip)", { { "clip_on", 1 }, { "clip_drive", 4 }, { "clip_thresh", -1 }, { "bus_makeup", -3.5f } } },
        { "Drum Bus - Smash & Snap", { { "bus_thresh", -20 }, { "bus_ratio", 2 }, { "bus_attack", 4 }, { "bus_release", 1 },
              { "bus_console", 45 }, { "punch_attack", 30 }, { "tape_drive", 6 }, { "bus_makeup", 4 } } },
        { "Reggaeton Mix Bus", { { "bus_thresh", -14 }, { "bus_ratio", 1 }, { "bus_attack", 4 }, { "punch_attack", 15 }, { "img_on", 1 },
              { "img_mono", 1 }, { "img_monof", 120 }, { "tape_drive", 3 }, { "bus_makeup", 1.5f } } },
        { "Trap Mix Bus - 808 Mono", { { "bus_thresh", -14 }, { "bus_ratio", 1 }, { "bus_attack", 5 }, { "bus_schpf", 2 }, { "img_on", 1 },
              { "img_mono", 1 }, { "img_monof", 140 }, { "tape_bump", 30 }, { "bus_makeup", 1 } } },
        { "R&B Mix Bus - Warm & Wide", { { "bus_thresh", -18 }, { "bus_ratio", 0 }, { "tape_drive", 5 }, { "tape_comp", 40 }, { "img_on", 1 },
              { "img_whi", 120 }, { "bus_makeup", 2.5f } } },
        { "Rock Mix Bus - Drive", { { "bus_thresh", -14 }, { "bus_ratio", 2 }, { "bus_attack", 5 }, { "bus_release", 1 }, { "tape_drive", 7 },
              { "punch_attack", 20 }, { "bus_makeup", 2 } } },
    };
    return table;
}

TEST (Tarsel, TwelveProgramsInOrderHoldingSeventyFivePairs)
{
    const auto presets = vh::makeFactoryPresets();
    // Ends the test on a mismatch, since the loop uses one index for both lists. The pair count
    // inside the loop is asserted for the same reason.
    ASSERT_EQ (presets.size(), programs().size());
    vh::VHProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 12);
    size_t pairs = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, programs()[i].name);
        EXPECT_EQ (p.getProgramName ((int) i), programs()[i].name);
        ASSERT_EQ (presets[i].values.size(), programs()[i].pairs.size()) << presets[i].name;
        for (size_t k = 0; k < presets[i].values.size(); ++k)   // in the order applied
        {
            EXPECT_EQ (presets[i].values[k].paramId, programs()[i].pairs[k].first) << presets[i].name << " " << k;
            // Exact equality works here because the preset data is read directly and has not
            // passed through a parameter's range.
            EXPECT_EQ (presets[i].values[k].value, programs()[i].pairs[k].second) << presets[i].name << " " << k;
            // Catches a misspelt id, which could otherwise sit in both tables and still match.
            EXPECT_NE (p.parameters.getParameter (presets[i].values[k].paramId), nullptr) << presets[i].values[k].paramId;
        }
        pairs += presets[i].values.size();
    }
    EXPECT_EQ (pairs, 75u);
}

// Every parameter after loading a program over another one: the program's pair, else "Default"'s,
// else the parameter's declared default. So width and clipper are on only where a program lists them.
TEST (Tarsel, EachProgramIsDefaultPlusItsOwnPairs)
{
    vh::VHProcessor p;
    const int n = (int) programs().size();
    for (int i = 0; i < n; ++i)
    {
        const auto& program = programs()[(size_t) i];
        // With twelve programs, an offset of 5 never lands on i itself. For i = 0 it loads "Wide &
        // Open" first, so "Default" has to switch the width off again; for i = 7 it wraps round to
        // program 0.
        p.loadFactoryPreset ((i + 5) % n);   // something else first
        p.loadFactoryPreset (i);
        EXPECT_EQ (p.getCurrentPresetName(), program.name);
        std::map<juce::String, float> want;
        // "Default" goes in first so that the program's own pairs overwrite it. For "Gentle Glue",
        // bus_thresh becomes -14 in place of -8, while tape_drive keeps the 3 from "Default" and
        // not its declared 4. Ids in neither list are compared with their declared default by
        // expectParametersAt().
        for (const auto& [id, value] : programs().front().pairs)
            want[id] = value;
        for (const auto& [id, value] : program.pairs)
            want[id] = value;
        expectParametersAt (p, want, program.name);
    }
}

TEST (Tarsel, LoudMixSwitchesTheClipperOnAndWideAndOpenRunsAtDefaultsLevels)
{
    vh::VHProcessor p;
    p.loadFactoryPreset (5);   // "Wide & Open" first, so "Loud Mix (clip)" has to switch the width off again
    // "Wide & Open" lists only img_ parameters, so the threshold, drive and makeup expected here
    // are those of "Default", not the declared -12, 4 and 2.
    for (const auto& [id, value] : { std::pair { "img_on", 1.0f }, { "bus_thresh", -8.0f }, { "tape_drive", 3.0f },
                                     { "bus_makeup", 0.0f }, { "clip_on", 0.0f } })
        EXPECT_NEAR (getParam (p, id), value, tolerance (value)) << "Wide & Open: " << id;
    p.loadFactoryPreset (6);
    EXPECT_EQ (p.getCurrentPresetName(), "Loud Mix (clip)");
    // The makeup of -3.5 is the program's own and replaces the 0 from "Default", whereas
    // bus_thresh is not listed and stays at -8.
    for (const auto& [id, value] : { std::pair { "clip_on", 1.0f }, { "clip_drive", 4.0f }, { "clip_thresh", -1.0f },
                                     { "bus_makeup", -3.5f }, { "img_on", 0.0f }, { "bus_thresh", -8.0f } })
        EXPECT_NEAR (getParam (p, id), value, tolerance (value)) << "Loud Mix (clip): " << id;
}

//==============================================================================
TEST (Tarsel, TheEditorShowsTheSixModulesEachWithItsOwnPanel)
{
    vh::VHProcessor p;
    // The size repeats the descriptor's editorWidth and editorHeight, and 6 is the chain length.
    // No generic panel ids are passed, so a module that makes no panel of its own fails the check.
    vh::producttest::expectSuiteEditor (p, 1120, 700, 6);
}

} // namespace
