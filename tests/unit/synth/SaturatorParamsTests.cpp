/*
 * Checks the saturator's parameters as they are declared: which ones exist for a band count, in
 * what order, and with which names, ranges, defaults and choices. Each test builds a SaturatorRig
 * and only reads from it; no audio is rendered. Order and absence come from the module's paramIds,
 * while names, ranges and values come from the tree's state, looked up by the full id with its
 * "sat_" prefix.
 */
#include "tests/unit/synth/SaturatorRig.h"

#include <gtest/gtest.h>

using vh::test::SaturatorRig;

namespace
{
struct Declared
{
    const char* id;
    const char* name;
};

// Index of an id in the module's declaration order, -1 when missing.
int indexOf (const SaturatorRig& rig, const char* id) { return rig.sat->paramIds.indexOf (id); }
} // namespace

// The products build the module with 2 (synth and bass strips) or 4 bands (the saturation product):
// the band count, the crossovers between the bands and each band's seven controls after the switch.
TEST (SaturatorParams, DeclaredPerBandCount)
{
    struct Case
    {
        int maxBands;
        // Leaves out sat_on. It adds up as the band count, maxBands - 1 crossovers, seven controls
        // per band and six globals: 1 + 3 + 28 + 6 = 38 for four bands, 1 + 1 + 14 + 6 = 22 for
        // two.
        int countAfterOn;
        std::vector<Declared> present;
        std::vector<const char*> absent;
        juce::StringArray bandChoices;
    };
    const Case cases[] = {
        { 4, 38,
          { { "sat_bands", "Bands" }, { "sat_x1", "Crossover 1" }, { "sat_x3", "Crossover 3" },
            { "sat_b4_style", "Band 4 Style" }, { "sat_b2_dyn", "Band 2 Dynamics" }, { "sat_b3_byp", "Band 3 Bypass" } },
          {},
          { "1 Band", "2 Bands", "3 Bands", "4 Bands" } },
        { 2, 22,
          { { "sat_bands", "Bands" }, { "sat_x1", "Crossover 1" }, { "sat_b2_drive", "Band 2 Drive" },
            { "sat_b1_level", "Band 1 Level" } },
          { "sat_x2", "sat_x3", "sat_b3_style", "sat_b3_drive", "sat_b4_byp" },
          { "1 Band", "2 Bands" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxBands);
        SaturatorRig rig (c.maxBands);
        const auto& ids = rig.sat->paramIds;
        ASSERT_EQ (ids[0], "sat_on");
        EXPECT_EQ (ids.size() - 1, c.countAfterOn);
        for (const auto& p : c.present)
        {
            auto* param = rig.tree->state.getParameter (p.id);
            // A missing id must end the test here, because the next line dereferences the pointer.
            ASSERT_NE (param, nullptr) << p.id;
            EXPECT_EQ (param->getName (100), p.name);
        }
        for (auto* id : c.absent)
            EXPECT_EQ (indexOf (rig, id), -1) << id;
        auto* bands = dynamic_cast<juce::AudioParameterChoice*> (rig.tree->state.getParameter ("sat_bands"));
        ASSERT_NE (bands, nullptr);
        EXPECT_EQ (bands->choices, c.bandChoices);
        // The choice holds an index, one less than the number of bands, so 0 means "1 Band".
        EXPECT_EQ (bands->getIndex(), 0);

        // Order: count, crossovers, band 1's seven, ..., then the switches.
        EXPECT_EQ (ids[1], "sat_bands");
        EXPECT_EQ (ids[2], "sat_x1");
        // sat_on takes index 0, sat_bands 1 and the maxBands - 1 crossovers start at 2, so band 1
        // begins at 5 with four bands and at 3 with two.
        const int firstBand = 1 + c.maxBands;
        const char* keys[] = { "style", "drive", "tone", "dyn", "mix", "level", "byp" };
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ (ids[firstBand + k], juce::String ("sat_b1_") + keys[k]);
        const juce::StringArray globals { "sat_autogain", "sat_hq", "sat_delta", "sat_stereo", "sat_bump", "sat_wow" };
        // Counted back from the end, so the globals must be the last six entries whatever the band
        // count.
        for (int k = 0; k < globals.size(); ++k)
            EXPECT_EQ (ids[ids.size() - globals.size() + k], globals[k]);
    }
}

// Ranges, defaults and skews as a user sees them on the knobs.
TEST (SaturatorParams, RangesDefaultsAndSkews)
{
    SaturatorRig rig (4);
    auto& state = rig.tree->state;
    struct Case
    {
        const char* id;
        float min, max, def;
        // Shows the skew: a linear range gives its midpoint, such as -6 for -24 to 12, while the
        // crossovers give 1000 instead of 8015.
        float atMidTravel;   // the value at half the knob's travel
    };
    const Case cases[] = {
        { "sat_x1", 30, 16000, 180, 1000 },     { "sat_x2", 30, 16000, 1600, 1000 },
        { "sat_x3", 30, 16000, 6500, 1000 },    { "sat_b1_drive", 0, 36, 6, 18 },
        { "sat_b3_tone", -100, 100, 0, 0 },     { "sat_b2_dyn", -100, 100, 0, 0 },
        { "sat_b4_mix", 0, 100, 100, 50 },      { "sat_b1_level", -24, 12, 0, -6 },
        { "sat_bump", 0, 100, 40, 50 },         { "sat_wow", 0, 100, 0, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = state.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        const auto range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.min);
        EXPECT_FLOAT_EQ (range.end, c.max);
        // The raw value is in the parameter's own units, not normalised to 0 to 1.
        EXPECT_FLOAT_EQ (state.getRawParameterValue (c.id)->load(), c.def);
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.atMidTravel, 0.01f);
    }

    // Indices into the style list below: Tape, Tube, Console and Warm Clip for bands 1 to 4.
    // Reordering that list would change what these defaults select.
    const int styleDefaults[] = { 0, 1, 4, 7 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (state.getRawParameterValue ("sat_b" + juce::String (k + 1) + "_style")->load(), styleDefaults[k]);
    auto* style = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("sat_b1_style"));
    ASSERT_NE (style, nullptr);
    EXPECT_EQ (style->choices, (juce::StringArray { "Tape", "Tube", "Triode Push", "Transformer", "Console",
                                                   "Diode Fuzz", "Rectifier", "Warm Clip" }));
    auto* stereo = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("sat_stereo"));
    ASSERT_NE (stereo, nullptr);
    EXPECT_EQ (stereo->choices, (juce::StringArray { "Stereo", "Mid/Side" }));
    EXPECT_EQ (state.getParameter ("sat_hq")->getName (100), "HQ 16x");
    EXPECT_EQ (state.getRawParameterValue ("sat_autogain")->load(), 1.0f);
    EXPECT_EQ (state.getRawParameterValue ("sat_hq")->load(), 0.0f);
    EXPECT_EQ (state.getRawParameterValue ("sat_delta")->load(), 0.0f);
    EXPECT_EQ (state.getRawParameterValue ("sat_b2_byp")->load(), 0.0f);

    EXPECT_EQ (rig.sat->getPanelSize (false), (juce::Point<int> { 940, 460 }));
    EXPECT_EQ (rig.sat->getPanelSize (true), (juce::Point<int> { 300, 230 }));
}
