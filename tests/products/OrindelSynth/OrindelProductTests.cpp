/*
 * Pins the synth product's fixed facts, so a changed name, number or order shows up as a failed
 * check. The tests build their own vh::VHProcessor and read it through shared helpers such as
 * findModule, getParam and defaultOf; only the latency test runs audio blocks itself. Declared
 * default and current value are kept apart, because a new instance already has the "Default"
 * program applied on top of its declared defaults. The program tests check the presets from
 * makeFactoryPresets against names and counts written out here, then check the processor against
 * those presets.
 */
#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "tests/products/SuiteEditorCheck.h"
#include "core/VHProcessor.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/synth/FilterMotion.h"
#include "modules/synth/Saturator.h"
#include "modules/synth/StereoImager.h"
#include "modules/vocal_extra/Riser.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>
#include <typeinfo>

// ORINDEL Synth: its descriptor and two buses, the eight-module chain with the values it passes
// and the loudness link it sets, its parameters, its latency, its sixteen programs and its editor.
namespace
{
using namespace vh::producttest;

// b is the expected value and sets the tolerance: a thousandth of its size, but never less than
// 0.001. Against -1.5 a may be off by 0.0015, against 0 by 0.001. A NaN in a compares false, so it
// never counts as near.
bool near (float a, float b) { return std::abs (a - b) <= 1.0e-3f * std::max (1.0f, std::abs (b)); }

TEST (Orindel, DescriptorAndTwoBusesWithoutSidechain)
{
    // Each field is compared exactly, wording included, so an edit to the product's descriptor has
    // to be made here as well.
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "ORINDEL");
    EXPECT_EQ (p.product.category, "Synth Suite");
    EXPECT_EQ (p.product.modelCode, "VH-20");
    EXPECT_EQ (p.product.tag, "ORINDEL");
    EXPECT_EQ (p.product.layout, 2);
    EXPECT_EQ (p.product.accent, 0xffc266ffu);
    EXPECT_EQ (p.product.editorWidth, 1120);
    EXPECT_EQ (p.product.editorHeight, 700);
    EXPECT_EQ (p.product.scanSeconds, 10.0f);
    EXPECT_EQ (p.product.scanHint,
               "Play your synth part. ORINDEL shapes its tone, width and space so it shines without crowding the mix.");
    EXPECT_EQ (p.product.tagline, "Color, motion and space for synths.");
    EXPECT_EQ (p.product.sourceHint, 5);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, 0);
    EXPECT_FALSE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, false);
}

// The filter alone starts off; nothing leaves the chain while off. The EQ stages into the
// saturator's loudness curve, which the riser's level match reads.
TEST (Orindel, EightModulesInOrderWithTheirColoursConstructionValuesAndTheLoudnessLink)
{
    const ChainRow rows[] = {
        { "eq", "EQ", "10000K", true, false, typeid (vh::DynEQ) },
        { "flt", "Filter", "6500K", false, false, typeid (vh::FilterMotion) },
        { "sat", "Drive", "6500K", true, false, typeid (vh::Saturator) },
        { "dbl", "Ensemble", "6000K", true, false, typeid (vh::Doubler) },
        { "img", "Width", "9000K", true, false, typeid (vh::StereoImager) },
        { "dly", "Delay", "8000K", true, false, typeid (vh::Delay) },
        { "verb", "Space", "10000K", true, false, typeid (vh::Reverb) },
        { "rise", "Riser", "12000K", true, false, typeid (vh::Riser) },
    };
    vh::VHProcessor p;
    expectChain (p, rows);
    for (const auto& row : rows)
    {
        // The switch's id and its display name both derive from the row: "flt" with "Filter" gives
        // "flt_on" and "Filter On".
        const auto switchId = juce::String (row.id) + "_on";
        EXPECT_EQ (getParam (p, switchId), row.on ? 1.0f : 0.0f) << switchId;
        EXPECT_EQ (p.parameters.getParameter (switchId)->getName (64), juce::String (row.name) + " On");
    }
    auto* eq = findModule<vh::DynEQ> (p, "eq");
    auto* sat = findModule<vh::Saturator> (p, "sat");
    auto* rise = findModule<vh::Riser> (p, "rise");
    EXPECT_EQ (eq->bandCount, 6);
    EXPECT_EQ (sat->maxBands, 2);
    // Addresses are compared, not contents: the EQ's feed and the riser's reference must be the
    // very same meter object, the one inside this saturator. A copy with equal readings would
    // fail.
    EXPECT_EQ (eq->loudnessFeed, &sat->autoGainMeter);
    EXPECT_EQ (rise->loudnessReference, &sat->autoGainMeter);
    EXPECT_EQ (findModule<vh::Doubler> (p, "dbl")->defaultMix, 30.0f);
    EXPECT_EQ (findModule<vh::Doubler> (p, "dbl")->defaultStyle, 1);
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMix, 18.0f);
    EXPECT_EQ (findModule<vh::Delay> (p, "dly")->defaultMode, 0);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultMix, 22.0f);
    EXPECT_EQ (findModule<vh::Reverb> (p, "verb")->defaultAlgorithm, 4);

    // Two instances link each their own modules.
    vh::VHProcessor q;
    // The first check keeps q's link inside q. The second reads p's link again after q was built,
    // so a link held in state shared by both instances would show up as one address.
    EXPECT_EQ (findModule<vh::DynEQ> (q, "eq")->loudnessFeed, &findModule<vh::Saturator> (q, "sat")->autoGainMeter);
    EXPECT_NE (findModule<vh::DynEQ> (q, "eq")->loudnessFeed, eq->loudnessFeed);
}

// 254 parameters: the five globals first, then each module's block in chain order; six EQ bands
// and one crossover.
TEST (Orindel, ParametersDefaultsAndWhatIsNotDeclared)
{
    vh::VHProcessor p;
    // The block sizes below add up to 249, and the five globals make 254. A parameter added to a
    // module changes both this total and that module's entry.
    EXPECT_EQ (p.getParameters().size(), 254);
    const auto layout = parameterBlocks (p);
    EXPECT_EQ (layout.globals, 5);
    const std::vector<std::pair<juce::String, int>> expected {
        { "eq", 89 }, { "flt", 13 }, { "sat", 23 }, { "dbl", 28 }, { "img", 9 }, { "dly", 53 }, { "verb", 23 }, { "rise", 11 },
    };
    // Vectors compare element by element in order, so two modules that swap places fail even
    // though the total stays the same.
    EXPECT_EQ (layout.blocks, expected);

    // The first id past each limit: EQ band 7 of 6, the second crossover and the third saturator
    // band of 2. The next list holds the last ids that must exist.
    for (const char* absent : { "eq_b7_use", "eq_b7_freq", "sat_x2", "sat_b3_drive" })
        EXPECT_EQ (p.parameters.getParameter (absent), nullptr) << absent;
    for (const char* present : { "eq_b6_use", "eq_b6_rel", "sat_x1", "sat_b2_drive" })
        EXPECT_NE (p.parameters.getParameter (present), nullptr) << present;

    const std::pair<const char*, float> defaults[] = {
        { "dbl_mix", 30 }, { "dbl_style", 1 }, { "dly_mix", 18 }, { "dly_mode", 0 }, { "verb_mix", 22 }, { "verb_algo", 4 },
        { "flt_on", 0 }, { "sat_hq", 0 },
    };
    // Checks the declared default, not the current value; for sat_hq these differ, 0 here and 1 at
    // the end of this test. The tolerance grows with the value: 0.03 for 30, 0.001 for 0.
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (defaultOf (p, id), value, 1.0e-3f * std::max (1.0f, value)) << id;
    // Reads the choice selected now. On this fresh instance that is the declared default, since
    // "Default" moves only sat_hq. The id must name a choice parameter, because the cast's result
    // is used unchecked.
    auto choiceName = [&p] (const char* id)
    { return dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter (id))->getCurrentChoiceName(); };
    EXPECT_EQ (choiceName ("dbl_style"), "Chorus");
    EXPECT_EQ (choiceName ("dly_mode"), "Digital");
    EXPECT_EQ (choiceName ("verb_algo"), "Ambient");
    auto* bands = p.parameters.getParameter ("sat_bands");
    ASSERT_NE (bands, nullptr);
    EXPECT_EQ (bands->getNumSteps(), 2) << "one or two bands";

    // A new instance carries "Default": 16x on, the rest as declared.
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
    EXPECT_EQ (getParam (p, "sat_hq"), 1.0f);
}

// The saturator's 84 samples and the riser's 67 at 48 kHz; nothing a switch, HQ, the band count
// or a style does moves it.
TEST (Orindel, LatencyIsTheSaturatorsPlusTheRisersAndStaysPut)
{
    for (const auto& [rate, want] : { std::pair { 48000.0, 151 }, std::pair { 44100.0, 149 }, std::pair { 96000.0, 168 } })
    {
        auto p = std::make_unique<vh::VHProcessor>();
        p->prepareToPlay (rate, 512);
        EXPECT_EQ (p->getLatencySamples(), want) << rate;
        // The split into 84 and 67 and the moves below hold for 48 kHz only; the other rates check
        // just the sum.
        if (rate != 48000.0)
            continue;
        EXPECT_EQ (findModule<vh::Saturator> (*p, "sat")->getLatencySamples(), 84);
        EXPECT_EQ (findModule<vh::Riser> (*p, "rise")->getLatencySamples(), 67);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The moves add up, as none is undone before the next. HQ goes off and the band count and
        // styles change while the saturator is off; HQ comes back after it is on again.
        const std::pair<const char*, float> moves[] = {
            { "sat_on", 0 }, { "rise_on", 0 }, { "flt_on", 1 }, { "eq_on", 0 }, { "dbl_on", 0 }, { "sat_hq", 0 },
            { "sat_bands", 1 }, { "sat_b1_style", 5 }, { "sat_b2_style", 3 }, { "sat_on", 1 }, { "rise_on", 1 }, { "sat_hq", 1 },
        };
        for (const auto& [id, value] : moves)
        {
            setParam (*p, id, value);
            for (int b = 0; b < 3; ++b)
            {
                // processBlock writes its output into the same buffer, so without the clear each
                // block would be fed the one before.
                buffer.clear();
                p->processBlock (buffer, midi);
            }
            // Pending updates go out before the reading, so a latency change waiting on them is
            // caught at the move that caused it.
            p->dispatchPendingUpdates();
            EXPECT_EQ (p->getLatencySamples(), 151) << "after " << id << " = " << value;
        }
    }
}

//==============================================================================
const char* const programNames[] = {
    "Default", "Wide Pad", "Lead Synth", "Pluck Bounce", "Supersaw Anthem", "Lo-fi Keys", "Synth Bass (mono, tight)",
    "Build-Up (Riser 0 -> 100)", "Dry & Mono-safe", "Reggaeton Pluck - Tight & Wide", "Trap Bells - Dark Space",
    "R&B Pad - Warm Chorus", "Filter Sweep - Synced 1 Bar", "Trap Bass Wobble 1/8", "Pad - Auto Filter Stereo",
    "Pluck - Envelope Filter",
};

TEST (Orindel, SixteenProgramsHoldingOneHundredAndThirtyNinePairs)
{
    const auto presets = vh::makeFactoryPresets();
    // Stops the test on a mismatch, since the loop indexes programNames and counts by preset
    // number.
    ASSERT_EQ (presets.size(), std::size (programNames));
    const size_t counts[] = { 1, 15, 14, 13, 11, 15, 7, 1, 4, 10, 8, 8, 7, 10, 9, 6 };
    vh::VHProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 16);
    size_t pairs = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, programNames[i]);
        EXPECT_EQ (p.getProgramName ((int) i), programNames[i]);
        EXPECT_EQ (presets[i].values.size(), counts[i]) << presets[i].name;
        pairs += presets[i].values.size();
        // The size check counts a repeated id like any other pair, so only this set reveals one.
        // The maps built in the next test would silently keep the last value.
        std::set<juce::String> seen;
        for (const auto& v : presets[i].values)
        {
            EXPECT_TRUE (seen.insert (v.paramId).second) << presets[i].name << " names " << v.paramId << " twice";
            EXPECT_NE (p.parameters.getParameter (v.paramId), nullptr) << presets[i].name << ": " << v.paramId;
            EXPECT_TRUE (v.paramId != "out_gain" || i == 15) << presets[i].name << " sets a global";
        }
    }
    EXPECT_EQ (pairs, 139u);

    // The delay divisions by name: "1/8D" is 9, "1/8" 7.
    std::map<juce::String, std::pair<float, float>> divisions;
    // The pair holds left, then right. A side the preset doesn't name stays 0, because the map
    // zero-fills a new entry.
    for (const auto& preset : presets)
        for (const auto& v : preset.values)
            if (v.paramId == "dly_divl")
                divisions[preset.name].first = v.value;
            else if (v.paramId == "dly_divr")
                divisions[preset.name].second = v.value;
    EXPECT_EQ (divisions["Lead Synth"], std::make_pair (9.0f, 0.0f));
    EXPECT_EQ (divisions["Pluck Bounce"], std::make_pair (7.0f, 9.0f));
}

// Every parameter after loading a program: its pair, else "Default"'s, else its declared default;
// each loaded after another program that moved other parameters, so nothing stays behind.
TEST (Orindel, EachProgramIsDefaultPlusItsOwnPairs)
{
    const auto presets = vh::makeFactoryPresets();
    vh::VHProcessor p;
    std::map<juce::String, float> base;
    for (const auto& v : presets[0].values)
        base[v.paramId] = v.value;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        // Program i follows program i + 5, wrapped at 16: 0 follows 5, and 12 follows 1. An offset
        // of 5 never makes a program its own predecessor.
        p.loadFactoryPreset ((i + 5) % (int) presets.size());
        p.loadFactoryPreset (i);
        EXPECT_EQ (p.getCurrentPresetName(), presets[(size_t) i].name);
        // Starts from a fresh copy of "Default"'s pairs for each program, so one program's
        // overrides can't leak into the next expectation.
        auto want = base;
        for (const auto& v : presets[(size_t) i].values)
            want[v.paramId] = v.value;
        expectParametersAt (p, want, presets[(size_t) i].name);
    }
}

TEST (Orindel, ProgramsNamedInTheEdgeCases)
{
    vh::VHProcessor p;
    // Collects id and current value of every parameter away from its declared default. near keeps
    // rounding in the conversion to and from the normalised range from counting as a move.
    auto differsFromItsDefault = [&p]
    {
        std::map<juce::String, float> moved;
        for (auto* param : p.getParameters())
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
            if (! near (getParam (p, id), defaultOf (p, id)))
                moved[id] = getParam (p, id);
        }
        return moved;
    };
    setParam (p, "verb_mix", 80.0f);
    setParam (p, "flt_on", 1.0f);
    p.loadFactoryPreset (0);
    // Loading program 0 has to undo both settings above, leaving only its own pair. Map equality
    // is exact, so near decides which ids are listed but their values must match fully. The extra
    // parentheses keep the macro from splitting at the map type's comma.
    EXPECT_EQ (differsFromItsDefault(), (std::map<juce::String, float> { { "sat_hq", 1.0f } }));
    p.loadFactoryPreset (7);
    EXPECT_EQ (p.getCurrentPresetName(), "Build-Up (Riser 0 -> 100)");
    // Program 7 holds a single pair, rise_sync; sat_hq comes from "Default" underneath it.
    EXPECT_EQ (differsFromItsDefault(), (std::map<juce::String, float> { { "sat_hq", 1.0f }, { "rise_sync", 3.0f } }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("rise_sync"))->getCurrentChoiceName(),
               "4 bars");

    for (int i = 0; i < 16; ++i)
    {
        p.loadFactoryPreset (i);
        EXPECT_TRUE (near (getParam (p, "out_gain"), i == 15 ? -1.5f : 0.0f)) << programNames[i];
        EXPECT_EQ (getParam (p, "sat_hq"), 1.0f) << programNames[i];
        // The filter is on in the last four programs only, indices 12 to 15.
        EXPECT_EQ (getParam (p, "flt_on"), i >= 12 ? 1.0f : 0.0f) << programNames[i];
    }
}

//==============================================================================
// The suite layout in the standard style: eight tabs, each opening the panel its module makes (the
// filter has none of its own: the generic one), and no beat chip (no sidechain).
TEST (Orindel, TheEditorShowsTheEightModulesEachWithItsOwnPanel)
{
    vh::VHProcessor p;
    vh::producttest::expectSuiteEditor (p, 1120, 700, 8, { "flt" });
    // createEditor hands over ownership. Declared after p, the editor is destroyed before the
    // processor it refers to; e only borrows it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* e = dynamic_cast<vh::ui::VHEditor*> (editor.get());
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->beatChip, nullptr);
    EXPECT_EQ (e->chainView->numModules(), 8);
}

} // namespace
