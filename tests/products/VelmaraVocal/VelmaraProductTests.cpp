/*
 * Checks the vocal suite at several levels that lean on one another: the values given to the
 * modules at construction, the parameters they declare, the "Default" program laid over those, and
 * each further program laid over "Default". The chain's order also fixes the order of the
 * parameter blocks, and the modules that stay in the chain decide the latency reported to the
 * host. Program data is first checked as a list and then by loading programs one after another on
 * the same processor, so that leftovers from an earlier load are caught. The last test passes a
 * processor to the shared editor check.
 */
#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "tests/products/SuiteEditorCheck.h"
#include "core/VHProcessor.h"
#include "dsp/NoteDivisions.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/OptoComp.h"
#include "modules/vocal/PitchCorrect.h"
#include "modules/vocal/ResonanceSuppressor.h"
#include "modules/vocal_extra/AirBand.h"
#include "modules/vocal_extra/Exciter.h"
#include "modules/vocal_extra/Riser.h"
#include "ui/ChainView.h"
#include "ui/VHEditor.h"
#include "tests/unit/ProcessorTestUtil.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>
#include <typeinfo>

// VELMARA Vocal: its descriptor and three buses, the thirteen-module chain with the values it
// passes to its modules, its parameters, its latency, its eleven programs and its editor.
namespace
{
using namespace vh::producttest;


// The tolerance follows the expected value, which must be the second argument: 375 allows a
// difference of 0.375, while 0 and anything up to 1 in size allow 0.001. The floor of 1 keeps an
// expected zero from demanding an exact match.
bool near (float a, float b) { return std::abs (a - b) <= 1.0e-3f * std::max (1.0f, std::abs (b)); }

TEST (Velmara, DescriptorAndThreeBuses)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "VELMARA");
    EXPECT_EQ (p.product.category, "Vocal Suite");
    EXPECT_EQ (p.product.modelCode, "VH-13");
    EXPECT_EQ (p.product.tag, "SUITE");
    EXPECT_EQ (p.product.layout, 2);
    EXPECT_EQ (p.product.accent, 0xff5b6cffu);
    EXPECT_EQ (p.product.editorWidth, 1160);
    EXPECT_EQ (p.product.editorHeight, 720);
    EXPECT_EQ (p.product.scanSeconds, 12.0f);
    EXPECT_EQ (p.product.scanHint, "Play the vocal. With the beat on VELMARA's sidechain, SCAN takes the exact key and tempo "
                                   "from it, then builds the chain: tuning, tone, control, air and space.");
    EXPECT_EQ (p.product.tagline, "A complete lead-vocal chain that listens first.");
    EXPECT_EQ (p.product.sourceHint, 1);
    EXPECT_TRUE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, 1);
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, true);
}

// The table drives two checks. expectChain compares it with the chain, then the loop derives each
// switch from the same row, so the row "ds" with "De-Esser" leads to a parameter ds_on named
// "De-Esser On" whose starting value follows the row's fourth column.
TEST (Velmara, ThirteenModulesInOrderWithTheirColoursSwitchesAndConstructionValues)
{
    // Only the tuner leaves the chain while off.
    const ChainRow rows[] = {
        { "gate", "Expander", "6500K", false, false, typeid (vh::GateExpander) },
        { "tune", "Tune", "7000K", false, true, typeid (vh::PitchCorrect) },
        { "eq", "EQ", "10000K", true, false, typeid (vh::DynEQ) },
        { "res", "Resonance", "5000K", true, false, typeid (vh::ResonanceSuppressor) },
        { "ds", "De-Esser", "11000K", true, false, typeid (vh::DeEsser) },
        { "opto", "Opto", "12000K", true, false, typeid (vh::OptoComp) },
        { "fet", "FET", "9000K", true, false, typeid (vh::FetComp) },
        { "exc", "Harmonics", "8000K", true, false, typeid (vh::Exciter) },
        { "air", "Air", "12000K", true, false, typeid (vh::AirBand) },
        { "dbl", "Doubler", "6000K", false, false, typeid (vh::Doubler) },
        { "dly", "Delay", "8000K", true, false, typeid (vh::Delay) },
        { "verb", "Reverb", "10000K", true, false, typeid (vh::Reverb) },
        { "rise", "Riser", "12000K", false, false, typeid (vh::Riser) },
    };
    vh::VHProcessor p;
    expectChain (p, rows);
    for (const auto& row : rows)
    {
        const auto switchId = juce::String (row.id) + "_on";
        EXPECT_EQ (getParam (p, switchId), row.on ? 1.0f : 0.0f) << switchId;
        EXPECT_EQ (p.parameters.getParameter (switchId)->getName (64), juce::String (row.name) + " On");
    }
    auto* tune = findModule<vh::PitchCorrect> (p, "tune");
    EXPECT_EQ (tune->defaultRetuneMs, 40.0f);
    EXPECT_FALSE (tune->midiEnabled);
    // Eight bands is why the parameter test below finds eq_b8_use but no eq_b9_use.
    EXPECT_EQ (findModule<vh::DynEQ> (p, "eq")->bandCount, 8);
    EXPECT_EQ (findModule<vh::ResonanceSuppressor> (p, "res")->depthDefault, 35.0f);
    // This maximum, not the current setting, fixes the module's delay: 3 ms at 48 kHz is 144
    // samples, the figure in the latency test. It is also the top of the ds_look range.
    EXPECT_EQ (findModule<vh::DeEsser> (p, "ds")->maxLookaheadMs, 3.0f);
    EXPECT_FALSE (findModule<vh::DeEsser> (p, "ds")->latencyFollowsLookahead);
    EXPECT_EQ (findModule<vh::OptoComp> (p, "opto")->ironFlavour, 0);
    // With the mix enabled the module declares fet_mix, which the parameter test looks for.
    EXPECT_TRUE (findModule<vh::FetComp> (p, "fet")->mixEnabled);
    EXPECT_EQ (findModule<vh::Doubler> (p, "dbl")->defaultMix, 30.0f);
    EXPECT_EQ (findModule<vh::Doubler> (p, "dbl")->defaultStyle, 0);
    // The declared default, which is not what a new instance plays: the "Default" program then
    // sets dly_mix to 11.
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMix, 14.0f);
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMode, 1);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultMix, 16.0f);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultAlgorithm, 1);
    EXPECT_EQ (findModule<vh::Riser> (p, "rise")->loudnessReference, nullptr);
}

// 332 parameters: the five globals first, then each module's block in chain order.
TEST (Velmara, ParametersDefaultsAndWhatIsNotDeclared)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.getParameters().size(), 332);
    const auto layout = parameterBlocks (p);
    EXPECT_EQ (layout.globals, 5);
    std::vector<juce::String> prefixes;
    for (const auto& block : layout.blocks)
        prefixes.push_back (block.first);
    const std::vector<juce::String> order { "gate", "tune", "eq", "res", "ds", "opto", "fet", "exc", "air", "dbl", "dly", "verb", "rise" };
    // Compares length and order together, so a module moved in the chain shows up here as well as
    // in the chain test. Hosts can address parameters by index, and a move would shift those.
    EXPECT_EQ (prefixes, order);

    for (const char* absent : { "tune_midi", "eq_b9_use", "eq_b9_freq" })
        EXPECT_EQ (p.parameters.getParameter (absent), nullptr) << absent;
    for (const char* present : { "fet_mix", "eq_b8_use", "eq_b8_freq", "ds_look" })
        EXPECT_NE (p.parameters.getParameter (present), nullptr) << present;

    // Declared defaults (what loading a program starts from).
    const std::pair<const char*, float> defaults[] = {
        { "verb_mix", 16 }, { "verb_algo", 1 }, { "dly_mix", 14 }, { "dly_mode", 1 }, { "dbl_mix", 30 }, { "dbl_style", 0 },
        { "res_depth", 35 }, { "tune_retune", 40 }, { "opto_emph", 0 }, { "ds_look", 1.5f }, { "fet_mix", 100 },
        { "eq_b8_freq", 8500 },
    };
    // Declared defaults are read apart from current values, because construction has already
    // applied a program. The margin grows with the value: 8500 allows 8.5 and 0 allows 0.001.
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (defaultOf (p, id), value, 1.0e-3f * std::max (1.0f, value)) << id;
    auto* look = p.parameters.getParameter ("ds_look");
    // The ends of the normalised range are converted back to milliseconds, 0 and 3. The declared
    // default of 1.5 therefore sits in the middle of the range.
    EXPECT_NEAR (look->convertFrom0to1 (0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (look->convertFrom0to1 (1.0f), 3.0f, 1.0e-6f);
    // Ties the bare index 1 in the table above to a choice name, so reordering the list of
    // algorithms fails even though the number stays the same. The next line does so for the delay
    // mode.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("verb_algo"))->getCurrentChoiceName(), "Plate");
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("dly_mode"))->getCurrentChoiceName(), "Tape");
    // The opto's colour control carries the tube flavour's name.
    bool tubeNamed = false;
    // Looks through the opto block by ID prefix and name, so it does not depend on which of its
    // parameters carries the name.
    for (auto* param : p.getParameters())
        if (dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID.startsWith ("opto_"))
            tubeNamed = tubeNamed || param->getName (64) == "Tube";
    EXPECT_TRUE (tubeNamed);

    // A new instance carries "Default", on top of those declared defaults.
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
    // Three of these differ from the declared defaults above: verb_mix 14 against 16, dly_mix 11
    // against 14 and res_depth 25 against 35. They can only be right if the program was applied
    // after the parameters were declared.
    const std::pair<const char*, float> fresh[] = { { "verb_mix", 14 }, { "dly_mix", 11 }, { "res_depth", 25 }, { "res_latency", 1 },
                                                    { "eq_b1_type", 3 }, { "eq_b1_freq", 90 }, { "gate_on", 0 } };
    for (const auto& [id, value] : fresh)
        EXPECT_NEAR (getParam (p, id), value, 1.0e-3f * std::max (1.0f, std::abs (value))) << id;
}

// What each module adds at 48 kHz and the sums at the other rates. The riser counts while off (it
// stays in the chain), the tuner only while on, the de-esser's whatever its look-ahead.
TEST (Velmara, LatencyIsTheSumOfTheModulesThatStayInTheChain)
{
    auto p = std::make_unique<vh::VHProcessor>();
    p->prepareToPlay (48000.0, 512);
    // These add up to the 793 expected below: 512 + 144 + 32 + 32 + 6 + 67. A module missing from
    // the map is expected to add 0.
    const std::map<juce::String, int> perModule { { "res", 512 }, { "ds", 144 }, { "opto", 32 }, { "fet", 32 }, { "exc", 6 }, { "rise", 67 } };
    for (auto& slot : p->chain)
    {
        const auto it = perModule.find (slot.module->id);
        // The tuner is off here and has left the chain, so its own figure is not part of the sum;
        // it is measured further down by switching it on.
        if (slot.module->id != "tune")
        {
            EXPECT_EQ (slot.module->getLatencySamples(), it == perModule.end() ? 0 : it->second) << slot.module->id;
        }
    }
    EXPECT_EQ (p->getLatencySamples(), 793);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Lets a parameter change reach the audio side and the new latency come back. The buffer is
    // cleared before each block because processBlock writes its output into it, and the previous
    // output would otherwise become the next input.
    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }
        p->dispatchPendingUpdates();   // the latency the audio thread handed over, reported now
    };
    setParam (*p, "ds_look", 0.0f);
    run (4);
    EXPECT_EQ (p->getLatencySamples(), 793) << "the look-ahead control moves no latency";
    setParam (*p, "tune_on", 1.0f);
    run (4);
    // The tuner's share is 936 samples, 1729 in all. Switching it off again must return the total
    // to 793, which shows that the change works both ways while playing.
    EXPECT_EQ (p->getLatencySamples(), 793 + 936);
    setParam (*p, "tune_on", 0.0f);
    run (4);
    EXPECT_EQ (p->getLatencySamples(), 793);

    // A fresh processor for each rate, so nothing carries over from 48 kHz. The sum does not
    // simply scale with the rate: 96 kHz gives 1449, less than twice 793.
    for (const auto& [rate, want] : { std::pair { 44100.0, 782 }, std::pair { 96000.0, 1449 } })
    {
        vh::VHProcessor q;
        q.prepareToPlay (rate, 512);
        EXPECT_EQ (q.getLatencySamples(), want) << rate;
    }
}

//==============================================================================
const char* const programNames[] = {
    "Default", "Reggaeton Lead", "Trap - Tuned & Dry", "R&B - Lush", "Podcast / Spoken", "Dry & Upfront",
    "Ballad - Natural", "Rap - Punchy", "Pop - Bright & Polished", "Rock - Gritty & Present", "Reggaeton - Hook Doubled",
};

TEST (Velmara, ElevenProgramsHoldingOneHundredAndSixtyPairs)
{
    const auto presets = vh::makeFactoryPresets();
    // Ends the test on a mismatch, because the loop below uses the preset index in programNames
    // and counts too.
    ASSERT_EQ (presets.size(), std::size (programNames));
    const size_t counts[] = { 20, 17, 17, 18, 12, 7, 14, 15, 13, 13, 14 };
    vh::VHProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 11);
    size_t pairs = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, programNames[i]);
        EXPECT_EQ (p.getProgramName ((int) i), programNames[i]);
        EXPECT_EQ (presets[i].values.size(), counts[i]) << presets[i].name;
        pairs += presets[i].values.size();
        // Made anew for each program, as an ID may appear in several programs but just once in
        // each. insert() reports false in .second for a repeated ID.
        std::set<juce::String> seen;
        for (const auto& v : presets[i].values)
        {
            EXPECT_TRUE (seen.insert (v.paramId).second) << presets[i].name << " names " << v.paramId << " twice";
            // Checks the ID against a real processor, which catches a misspelt pair in the preset
            // data.
            EXPECT_NE (p.parameters.getParameter (v.paramId), nullptr) << presets[i].name << ": " << v.paramId;
            EXPECT_NE (v.paramId, "rise_on") << "no program switches the riser on";
        }
    }
    // The sum of the counts table, 20 for "Default" and 140 for the other ten.
    EXPECT_EQ (pairs, 160u);

    // The note divisions by name.
    std::map<juce::String, float> divisions;
    for (const auto& preset : presets)
        for (const auto& v : preset.values)
            if (v.paramId == "dly_divl")
                divisions[preset.name] = v.value;
    // A program without a dly_divl pair has no entry in the map. The index operator then creates
    // one holding 0, so a missing pair fails the comparison just as a wrong value does.
    EXPECT_EQ (divisions["Reggaeton Lead"], 9.0f);
    EXPECT_EQ (divisions["Trap - Tuned & Dry"], 10.0f);
    EXPECT_EQ (divisions["R&B - Lush"], 12.0f);
    EXPECT_EQ (divisions["Rap - Punchy"], 7.0f);
}

// Every parameter after loading a program: its pair, else "Default"'s, else its declared default;
// each loaded after another program that moved other parameters, so nothing stays behind.
TEST (Velmara, EachProgramIsDefaultPlusItsOwnPairs)
{
    const auto presets = vh::makeFactoryPresets();
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Filled from program 0 alone, as the layer that lies under each of the others.
    std::map<juce::String, float> base;
    for (const auto& v : presets[0].values)
        base[v.paramId] = v.value;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        // An offset of 9 among 11 programs never lands on i itself: program 0 follows 9, program 1
        // follows 10 and program 2 follows 0.
        p.loadFactoryPreset ((i + 9) % (int) presets.size());
        p.loadFactoryPreset (i);
        EXPECT_EQ (p.getCurrentPresetName(), presets[(size_t) i].name);
        // A copy, so that one program's pairs do not leak into what is expected of the next. The
        // program's own pairs overwrite those of "Default".
        auto want = base;
        for (const auto& v : presets[(size_t) i].values)
            want[v.paramId] = v.value;
        expectParametersAt (p, want, presets[(size_t) i].name);
    }
}

TEST (Velmara, ProgramsNamedInTheEdgeCases)
{
    vh::VHProcessor p;
    // Puts the program, the ID and the actual value in the message, since one call checks many
    // parameters and the line number alone would not tell them apart.
    auto expectAll = [&p] (const char* what, std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
            EXPECT_TRUE (near (getParam (p, id), value)) << what << ": " << id << " is " << getParam (p, id);
    };
    // This program has seven pairs, fewer than the nine values checked, so some must come from
    // "Default". The filter type 3, the frequency 90 and verb_mix 14 are also what a new instance
    // holds.
    p.loadFactoryPreset (5);
    expectAll ("Dry & Upfront", { { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 90 }, { "eq_b1_slope", 2 },
                                  { "gate_mode", 1 }, { "gate_thresh", -50 }, { "verb_mix", 14 }, { "dly_on", 0 }, { "verb_on", 0 } });
    // Here eq_b1_freq is 100, not the 90 of "Default", so a program's own pair has to win over the
    // shared layer.
    p.loadFactoryPreset (4);
    expectAll ("Podcast / Spoken", { { "gate_on", 1 }, { "gate_thresh", -50 }, { "eq_b1_freq", 100 }, { "exc_on", 0 },
                                     { "dly_on", 0 }, { "verb_on", 0 }, { "tune_on", 0 }, { "air_gain", 0 } });
    p.loadFactoryPreset (9);
    expectAll ("Rock - Gritty & Present", { { "dly_sync", 0 }, { "dly_timel", 110 } });
    // Must come straight after the Rock program, which leaves sync off and the time at 110. Both
    // have to move back, to 1 and 375.
    p.loadFactoryPreset (2);
    expectAll ("Trap - Tuned & Dry after Rock", { { "dly_sync", 1 }, { "dly_timel", 375 } });

    for (int i = 0; i < 11; ++i)
    {
        p.loadFactoryPreset (i);
        // Program 8 raises the output by 1 and program 10 by 2; the rest must return to 0. Since
        // they are loaded in turn, program 9 also shows that the 1 from program 8 is undone.
        const float want = i == 8 ? 1.0f : i == 10 ? 2.0f : 0.0f;
        EXPECT_TRUE (near (getParam (p, "out_gain"), want)) << programNames[i];
        // The doubler is on in programs 3 and 10 alone, so loading program 4 has to switch it off
        // again.
        EXPECT_EQ (getParam (p, "dbl_on"), (i == 3 || i == 10) ? 1.0f : 0.0f) << programNames[i];
        EXPECT_EQ (getParam (p, "rise_on"), 0.0f) << programNames[i];
    }
}

//==============================================================================
// The suite layout in the alternate style: thirteen tabs, each opening the panel its module makes.
TEST (Velmara, TheEditorShowsTheThirteenModulesEachWithItsOwnPanel)
{
    vh::VHProcessor p;
    // Width and height repeat the descriptor's 1160 by 720, and 13 is the length of the chain
    // table, so a change to either has to be made here too.
    vh::producttest::expectSuiteEditor (p, 1160, 720, 13);
}

} // namespace
