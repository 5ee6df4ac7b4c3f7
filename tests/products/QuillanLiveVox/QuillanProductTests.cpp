/*
 * Holds one product to tables written out by hand: its descriptor, module chain, parameter blocks,
 * starting values, programs and editor size. Each test builds its own processor, so only the loads
 * inside a test affect each other. programs() is the shared reference for the program tests: one
 * compares its pairs with the factory presets, one loads every program and checks the resulting
 * parameters, and one picks out particular values and uses the table for names. Where programs are
 * loaded in turn the order matters, because a value left behind by the previous one is what those
 * tests look for.
 */
#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "tests/products/SuiteEditorCheck.h"
#include "core/VHProcessor.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/PitchCorrect.h"
#include "ui/ChainView.h"
#include "ui/VHEditor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>
#include <typeinfo>
#include <vector>

// QUILLAN Live Vox: its descriptor, its seven-module chain and their parameters, a new instance
// (pitch off, in Live mode), its eleven programs and its editor.
namespace
{
using namespace vh::producttest;


float tolerance (float value) { return 1.0e-3f * std::max (1.0f, std::abs (value)); }

TEST (Quillan, DescriptorAndTwoBusesWithoutSidechain)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "QUILLAN");
    EXPECT_EQ (p.product.category, "Live Vocal Chain");
    EXPECT_EQ (p.product.modelCode, "VH-19");
    EXPECT_EQ (p.product.tag, "SUITE");
    EXPECT_EQ (p.product.layout, 2);
    EXPECT_EQ (p.product.accent, 0xff00e5ffu);
    EXPECT_EQ (p.product.editorWidth, 1120);
    EXPECT_EQ (p.product.editorHeight, 700);
    EXPECT_EQ (p.product.scanSeconds, 8.0f);
    EXPECT_EQ (p.product.scanHint, "Sing a verse into the mic. QUILLAN sets a stage-ready chain with minimal latency.");
    EXPECT_EQ (p.product.tagline, "Stage-ready vocals, minimal latency.");
    EXPECT_EQ (p.product.sourceHint, 1);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, 0);
    EXPECT_FALSE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    // The false goes with kHasSidechain above; the two have to change together.
    vh::test::expectBuses (p, false);
}

TEST (Quillan, SevenModulesInOrderWithTheirColoursAndConstructionValues)
{
    // Row order is chain order. Tune is the only row with its two flags the other way round, and
    // its first flag agrees with tune_on starting at 0 in the new-instance test.
    const ChainRow rows[] = {
        { "gate", "Gate", "6500K", true, false, typeid (vh::GateExpander) },
        { "eq", "EQ", "10000K", true, false, typeid (vh::DynEQ) },
        { "fet", "Comp", "9000K", true, false, typeid (vh::FetComp) },
        { "ds", "De-Esser", "11000K", true, false, typeid (vh::DeEsser) },
        { "tune", "Tune", "7000K", false, true, typeid (vh::PitchCorrect) },
        { "dly", "Delay", "8000K", true, false, typeid (vh::Delay) },
        { "verb", "Reverb", "10000K", true, false, typeid (vh::Reverb) },
    };
    vh::VHProcessor p;
    expectChain (p, rows);
    // The values from here on are set when the modules are constructed, and several come back as
    // parameter values in a new instance: four EQ bands, fet_mix, tune_retune at 30, dly_mix at
    // 12, verb_mix at 14 and verb_algo at 1.
    EXPECT_EQ (findModule<vh::DynEQ> (p, "eq")->bandCount, 4);
    EXPECT_TRUE (findModule<vh::FetComp> (p, "fet")->mixEnabled);
    // Zero look-ahead goes with the missing ds_look parameter checked in the next test, as the
    // disabled MIDI below goes with the missing tune_midi.
    EXPECT_EQ (findModule<vh::DeEsser> (p, "ds")->maxLookaheadMs, 0.0f);
    EXPECT_EQ (findModule<vh::PitchCorrect> (p, "tune")->defaultRetuneMs, 30.0f);
    EXPECT_FALSE (findModule<vh::PitchCorrect> (p, "tune")->midiEnabled);
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMix, 12.0f);
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMode, 0);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultMix, 14.0f);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultAlgorithm, 1);
}

// 199 parameters: the five globals, then each module's block (its switch first) in chain order.
// The de-esser has no look-ahead and the pitch module no MIDI parameter here.
TEST (Quillan, ParameterBlocksInChainOrder)
{
    vh::VHProcessor p;
    const auto layout = parameterBlocks (p);
    EXPECT_EQ (layout.globals, 5);
    // Compared as an ordered list, so a module moved in the chain fails even with the same counts.
    // The blocks add up to 194, and the five globals bring the total to 199.
    const std::vector<std::pair<juce::String, int>> expected {
        { "gate", 10 }, { "eq", 61 }, { "fet", 12 }, { "ds", 11 }, { "tune", 24 }, { "dly", 53 }, { "verb", 23 },
    };
    EXPECT_EQ (layout.blocks, expected);
    for (const auto& id : layout.firstIds)
        EXPECT_TRUE (id.endsWith ("_on")) << id;
    EXPECT_EQ (p.getParameters().size(), 199);
    // getParameter() returns null for an id that was never registered, which is how an absent
    // parameter is recognised.
    for (const char* absent : { "ds_look", "tune_midi" })
        EXPECT_EQ (p.parameters.getParameter (absent), nullptr) << absent;

    const std::pair<const char*, const char*> switches[] = {
        { "gate_on", "Gate On" }, { "eq_on", "EQ On" }, { "fet_on", "Comp On" }, { "ds_on", "De-Esser On" },
        { "tune_on", "Tune On" }, { "dly_on", "Delay On" }, { "verb_on", "Reverb On" },
    };
    // 64 is the longest name the caller accepts, enough for these names to come back uncut.
    for (const auto& [id, name] : switches)
        EXPECT_EQ (p.parameters.getParameter (id)->getName (64), name) << id;
    // "Mix" is the global blend's name too (and the delay's and the reverb's): a host sees the module's name before it.
    EXPECT_EQ (p.parameters.getParameter ("fet_mix")->getName (64), "Comp Mix");
    // This name carries no module name in front, unlike the blend's above.
    EXPECT_EQ (p.parameters.getParameter ("tune_retune")->getName (64), "Retune Speed");
}

// A new instance stands at the declared defaults with "Default" applied on top: the pitch
// module off and in Live, although "Studio" stays its declared default.
TEST (Quillan, ANewInstanceHasTuneOffInLiveAndTheConstructionDefaults)
{
    vh::VHProcessor p;
    // Values are in each parameter's own units, with switches as 0 or 1 and choices as an index.
    // tune_mode is the one entry here that comes from the "Default" program and not from a
    // declared default.
    const std::pair<const char*, float> values[] = {
        { "gate_on", 1 }, { "eq_on", 1 }, { "fet_on", 1 }, { "ds_on", 1 }, { "tune_on", 0 }, { "dly_on", 1 }, { "verb_on", 1 },
        { "tune_mode", 1 }, { "tune_retune", 30 }, { "fet_mix", 100 },
        { "eq_b1_freq", 99 }, { "eq_b2_freq", 390 }, { "eq_b3_freq", 1500 }, { "eq_b4_freq", 6000 },
        { "dly_mode", 0 }, { "dly_mix", 12 }, { "verb_algo", 1 }, { "verb_mix", 14 },
    };
    for (const auto& [id, value] : values)
        EXPECT_NEAR (getParam (p, id), value, tolerance (value)) << id;
    // Reads the declared default, not the current value: 0 here against the 1 that "Default" has
    // put in place above.
    EXPECT_EQ (defaultOf (p, "tune_mode"), 0.0f) << "the declared default stays Studio";
    EXPECT_EQ (defaultOf (p, "tune_on"), 0.0f);
    EXPECT_NEAR (defaultOf (p, "tune_retune"), 30.0f, 1.0e-3f);
    EXPECT_NEAR (defaultOf (p, "fet_mix"), 100.0f, 1.0e-3f);
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // Prepared, the pitch module takes the mode it is switched to: Live.
    p.prepareToPlay (48000.0, 512);
    // Holds even with Tune off, so the module is already prepared in Live when a singer switches
    // it on.
    EXPECT_EQ (findModule<vh::PitchCorrect> (p, "tune")->preparedMode.load(), 1);
}

//==============================================================================
// The eleven programs, written out here from the product's tables (not from its code), so a
// changed value or a pair moved to the wrong program shows.
struct Program
{
    const char* name;
    // The order of the pairs doesn't matter, because the tests turn them into a map before
    // comparing. A pair missing here or in the product does show.
    std::vector<std::pair<const char*, float>> pairs;
};

const std::vector<Program>& programs()
{
    // Built once on the first call and kept until the program ends, so references into it stay
    // valid. Each entry lists only what the program itself sets; everything else comes from
    // "Default" or the parameter's own default.
    static const std::vector<Program> table {
        { "Default", { { "tune_mode", 1 } } },
        { "Stage - Dry", { { "out_gain", 1 }, { "dly_on", 0 }, { "verb_algo", 2 }, { "verb_decay", 0.9f }, { "verb_mix", 10 } } },
        { "Stage - Tuned", { { "tune_on", 1 }, { "tune_retune", 15 }, { "tune_humanize", 15 }, { "out_gain", 1.5f } } },
        { "Stage - Hard Tune", { { "tune_on", 1 }, { "tune_retune", 0 }, { "tune_humanize", 0 }, { "tune_vibrato", 0 }, { "out_gain", 1.5f } } },
        { "Tracking Monitor", { { "fet_input", -4 }, { "fet_output", 4.5f }, { "tune_on", 0 }, { "dly_on", 0 }, { "verb_algo", 1 },
              { "verb_decay", 1.2f }, { "verb_mix", 12 } } },
        { "Loud Room (gate up)", { { "gate_thresh", -35 }, { "gate_range", 20 }, { "eq_b1_use", 1 }, { "eq_b1_on", 1 }, { "eq_b1_type", 3 },
              { "eq_b1_freq", 120 }, { "fet_input", 3 }, { "fet_output", 2 } } },
        { "Rap Live", { { "ds_range", 10 }, { "fet_ratio", 1 }, { "fet_input", 3 }, { "fet_attack", 0.3f }, { "fet_release", 90 },
              { "fet_output", 0.5f }, { "dly_divl", 7 }, { "dly_feedback", 12 }, { "dly_mix", 8 }, { "verb_mix", 6 } } },
        { "Ballad Live", { { "fet_input", -3 }, { "fet_output", 4 }, { "dly_divl", 10 }, { "dly_feedback", 30 }, { "dly_mix", 12 },
              { "verb_algo", 0 }, { "verb_decay", 2.2f }, { "verb_mix", 18 } } },
        { "Reggaeton Live - Tuned & Bright", { { "tune_on", 1 }, { "tune_retune", 30 }, { "tune_humanize", 25 }, { "out_gain", 1.5f },
              { "dly_divl", 9 }, { "dly_feedback", 20 }, { "dly_mix", 12 }, { "verb_algo", 1 }, { "verb_decay", 1.2f }, { "verb_mix", 12 } } },
        { "Pop Live - Polished", { { "tune_on", 1 }, { "tune_retune", 60 }, { "tune_humanize", 40 }, { "out_gain", 1.5f },
              { "dly_divl", 10 }, { "dly_feedback", 25 }, { "dly_mix", 10 }, { "verb_algo", 0 }, { "verb_decay", 1.8f }, { "verb_mix", 14 } } },
        { "Rock Live - Gritty", { { "ds_range", 6 }, { "fet_ratio", 1 }, { "fet_input", 8 }, { "fet_output", 0 }, { "dly_sync", 0 },
              { "dly_timel", 110 }, { "dly_feedback", 10 }, { "dly_mix", 12 }, { "verb_algo", 2 }, { "verb_decay", 0.9f }, { "verb_mix", 10 } } },
    };
    return table;
}

TEST (Quillan, ElevenProgramsInOrderHoldingSeventyNinePairs)
{
    const auto presets = vh::makeFactoryPresets();
    // The loop below indexes the table by preset number, so differing sizes must stop the test
    // first.
    ASSERT_EQ (presets.size(), programs().size());
    vh::VHProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 11);
    size_t pairs = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, programs()[i].name);
        EXPECT_EQ (p.getProgramName ((int) i), programs()[i].name);
        std::map<juce::String, float> have;
        for (const auto& v : presets[i].values)
        {
            // emplace() refuses an id it already holds. Without this check the map would quietly
            // merge a pair named twice, and the comparison below could still pass.
            EXPECT_TRUE (have.emplace (v.paramId, v.value).second) << presets[i].name << " names " << v.paramId << " twice";
            EXPECT_NE (p.parameters.getParameter (v.paramId), nullptr) << presets[i].name << ": " << v.paramId;
        }
        std::map<juce::String, float> want (programs()[i].pairs.begin(), programs()[i].pairs.end());
        // Exact float equality works here because both sides hold the written constants, before
        // any trip through a parameter's range.
        EXPECT_EQ (have, want) << presets[i].name;
        // Adds up the preset's own list and not the map, so a repeated id would count twice. In
        // program order the counts are 1, 5, 4, 5, 7, 8, 10, 8, 10, 10 and 11, which makes 79.
        pairs += presets[i].values.size();
    }
    EXPECT_EQ (pairs, 79u);
}

// Every parameter after loading a program: the program's pair, else "Default"'s, else the
// parameter's default; loaded after a program that moved other parameters, so nothing stays behind.
// Every program leaves the pitch module in Live.
TEST (Quillan, EachProgramIsDefaultPlusItsOwnPairsAndRunsInLive)
{
    vh::VHProcessor p;
    // Prepared only once, so from here on the pitch module has to stay in Live through program
    // loads and audio blocks alone.
    p.prepareToPlay (48000.0, 512);
    auto* tune = findModule<vh::PitchCorrect> (p, "tune");
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < (int) programs().size(); ++i)
    {
        const auto& program = programs()[(size_t) i];
        // Six places further on, wrapping at 11: program 0 follows 6, and program 5 follows 0.
        // Since 6 is not a multiple of 11, a program is never loaded straight after itself.
        p.loadFactoryPreset ((i + 6) % (int) programs().size());   // something else first
        p.loadFactoryPreset (i);
        EXPECT_EQ (p.getCurrentPresetName(), program.name);
        // Starts from the single pair of "Default"; the program's own pairs are written over it,
        // so they win where both name the same id.
        std::map<juce::String, float> want { { "tune_mode", 1.0f } };
        for (const auto& [id, value] : program.pairs)
            want[id] = value;
        expectParametersAt (p, want, program.name);
        // The same buffer is processed in place for every program, so it is silenced before the
        // next one runs.
        block.clear();
        // Lets the module work through the newly loaded program before its mode is read.
        for (int b = 0; b < 4; ++b)
            p.processBlock (block, midi);
        EXPECT_EQ (tune->preparedMode.load(), 1) << program.name;
    }
}

TEST (Quillan, ProgramsNamedInTheEdgeCases)
{
    vh::VHProcessor p;
    struct Case { int program; std::vector<std::pair<const char*, float>> values; };
    // Runs in this order on one processor. Hard Tune comes right before "Default", which must then
    // bring tune_retune from 0 back to 30, tune_vibrato from 0 to 100 and out_gain from 1.5 to 0.
    // Program 10 sets only dly_timel, so dly_timer is expected at 375, a value its own pairs don't
    // contain.
    const Case cases[] = {
        { 4, { { "tune_on", 0 }, { "tune_mode", 1 }, { "dly_on", 0 }, { "verb_algo", 1 }, { "verb_decay", 1.2f }, { "verb_mix", 12 },
               { "fet_input", -4 }, { "fet_output", 4.5f } } },
        { 10, { { "dly_sync", 0 }, { "dly_timel", 110 }, { "dly_timer", 375 } } },
        { 3, { { "tune_on", 1 }, { "tune_retune", 0 }, { "tune_mode", 1 } } },
        { 0, { { "tune_on", 0 }, { "tune_retune", 30 }, { "tune_mode", 1 }, { "tune_vibrato", 100 }, { "out_gain", 0 } } },   // after Hard Tune
        { 5, { { "eq_b1_use", 1 }, { "eq_b1_on", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 120 }, { "gate_thresh", -35 }, { "gate_range", 20 } } },
    };
    for (const auto& c : cases)
    {
        p.loadFactoryPreset (c.program);
        for (const auto& [id, value] : c.values)
            EXPECT_NEAR (getParam (p, id), value, tolerance (value)) << programs()[(size_t) c.program].name << ": " << id;
    }
    // Relies on the last case having loaded program 5: its eq_b1_type of 3 is still in place and
    // must read as this choice. Reordering the cases would break it.
    EXPECT_EQ (p.parameters.getParameter ("eq_b1_type")->getCurrentValueAsText(), "Low Cut");
}

//==============================================================================
// The suite layout: the chain view holds the seven modules, each tab opening its module's own panel.
TEST (Quillan, TheEditorShowsTheSevenModulesEachWithItsOwnPanel)
{
    vh::VHProcessor p;
    // The size repeats the descriptor's editorWidth and editorHeight, and 7 is the number of
    // modules in the chain, so a change to either has to be made here too.
    vh::producttest::expectSuiteEditor (p, 1120, 700, 7);
}

} // namespace
