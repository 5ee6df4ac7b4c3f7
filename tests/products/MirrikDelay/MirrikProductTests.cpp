/*
 * Checks the delay product's descriptor, programs and scan result. The program test first walks
 * the preset table for size, repeated ids and forbidden ids, then loads a few programs into one
 * processor, one over the other, and reads parameters back. The scan tests turn a small analysis
 * from record into a finished scan and look at its summary, proposals and first note. Numbers that
 * stand for choices, such as note divisions, are compared as indices.
 */
#include "core/ProductHooks.h"
#include "tests/products/ScanStepFixture.h"
#include "core/VHProcessor.h"
#include "modules/amp_space/Delay.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

// MIRRIK Delay: its descriptor and chain, its programs, and its SCAN step (the summary only).
namespace
{

// The SCAN finish on a synthetic record, with VH_VERBOSE unset so that nothing is printed.
using vh::producttest::finishScan;

// Only source, tempo and onset rate vary here, as those are what the summary prints. Level fields
// stay at their ScanAnalysis defaults.
vh::ScanAnalysis record (int sourceClass, double tempo, float onsets)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 10.0f;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.tempo = tempo;
    a.onsetRate = onsets;
    return a;
}

TEST (Mirrik, DescriptorBusesAndTheOneDelay)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "MIRRIK");
    EXPECT_EQ (p.product.category, "Delay");
    EXPECT_EQ (p.product.modelCode, "VH-09");
    EXPECT_EQ (p.product.tag, "8000K");
    EXPECT_EQ (p.product.layout, 1);
    EXPECT_EQ (p.product.accent, 0xff8c7bffu);
    EXPECT_EQ (p.product.editorWidth, 980);
    EXPECT_EQ (p.product.editorHeight, 660);
    EXPECT_EQ (p.product.scanHint, "Play the part with the beat running. MIRRIK picks the note value for your tempo and keeps the echoes out of the way.");
    EXPECT_EQ (p.product.tagline, "Echoes that follow the groove - from clean digital to worn tape.");
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);
    // The count includes the main input, so index 1 is the sidechain. It exists from the start but
    // is disabled until something enables it.
    EXPECT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());

    ASSERT_EQ (p.chain.size(), 1u);
    auto* delay = dynamic_cast<vh::Delay*> (p.chain.front().module.get());
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->id, "dly");
    EXPECT_EQ (delay->displayName, "Delay");
    EXPECT_EQ (delay->colourTemperature, "8000K");
    EXPECT_TRUE (delay->defaultOn);
    EXPECT_FALSE (delay->skipWhenOff);

    // Only the total is pinned, so a parameter added or removed shows up here, but a renamed one
    // does not.
    EXPECT_EQ (p.getParameters().size(), 58);
    // Raw values are in the parameter's own range and not 0 to 1, so the mix reads 25 rather than
    // 0.25.
    EXPECT_EQ (p.parameters.getRawParameterValue ("dly_mix")->load(), 25.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("dly_mode")->load(), 1.0f);
    EXPECT_EQ (p.parameters.getParameter ("dly_on")->getName (64), "Delay On");
}

TEST (Mirrik, ThirtyNineProgramsHolding307Pairs)
{
    const auto presets = vh::makeFactoryPresets();
    // Guards the fixed indices below, the highest of which is 38.
    ASSERT_EQ (presets.size(), 39u);
    EXPECT_EQ (presets[0].name, "Default");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[20].name, "Laid-Back Echo (Feel +8 ms)");
    EXPECT_EQ (presets[38].name, "Indie Vocal - Studio Tape Slap");
    // The sum over all programs catches a single entry added or dropped anywhere. One added in one
    // program and one dropped in another would cancel out.
    size_t pairs = 0;
    for (const auto& preset : presets)
    {
        pairs += preset.values.size();
        juce::StringArray ids;
        for (const auto& v : preset.values)
        {
            EXPECT_FALSE (ids.contains (v.paramId)) << preset.name << " lists " << v.paramId << " twice";
            ids.add (v.paramId);
            // Ids that programs must leave alone. This is why loading program 12 below can still
            // expect freeze at 0.
            for (const char* never : { "dly_on", "dly_timer", "dly_ducksrc", "dly_duckrel", "dly_freeze", "dly_styleamt", "dly_tap4lvl" })
                EXPECT_NE (v.paramId, never) << preset.name;
        }
    }
    EXPECT_EQ (pairs, 307u);

    // Loading: "Freeze Loop" leaves freeze off; preset 29 silences tap 3 through its level alone.
    vh::VHProcessor p;
    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    p.loadFactoryPreset (12);
    EXPECT_EQ (value ("dly_freeze"), 0.0f);
    EXPECT_EQ (value ("dly_divl"), 13.0f);
    // The level is 0 while position and pan still hold 75 and -30, so the tap is muted without
    // losing its place.
    p.loadFactoryPreset (29);
    EXPECT_EQ (value ("dly_tap3lvl"), 0.0f);
    EXPECT_FLOAT_EQ (value ("dly_tap3pos"), 75.0f);
    EXPECT_EQ (value ("dly_tap3pan"), -30.0f);
    EXPECT_NEAR (value ("dly_tap1pos"), 33.3f, 1e-4f);
    // Loaded straight over program 29, so tap 1 has to leave its position of 33.3 and read 25.
    p.loadFactoryPreset (10);
    EXPECT_EQ (value ("dly_link"), 0.0f);
    EXPECT_EQ (value ("dly_pattern"), 0.0f);
    EXPECT_EQ (value ("dly_tap1pos"), 25.0f);
    EXPECT_EQ (value ("dly_width"), 130.0f);
}

struct SummaryCase
{
    int sourceClass;
    double tempo;
    float onsets;
    const char* summary;
};

TEST (Mirrik, ScanSummaryNamesSourceTempoAndOnsets)
{
    // A tempo is printed only above 30, while the onset rate is printed even at 0.0. Rounding is
    // pinned by 6.46 giving 6.5, 120.5 giving 120 and 0.25 giving 0.2. Class 7 is still Full mix,
    // but 8 falls back to Audio.
    const SummaryCase cases[] = {
        { 2, 120.0, 6.46f, "Drums - 120 BPM - 6.5 onsets/s" },
        { 1, 0.0, 2.0f, "Vocal - 2.0 onsets/s" },
        { 4, 30.0, 3.0f, "Guitar - 3.0 onsets/s" },        // exactly 30: no tempo
        { 4, 30.4, 3.0f, "Guitar - 30 BPM - 3.0 onsets/s" },
        { 5, 120.5, 0.0f, "Synth - 120 BPM - 0.0 onsets/s" },   // halves to even
        { 5, 121.5, 0.25f, "Synth - 122 BPM - 0.2 onsets/s" },  // tenths as printf
        { 0, 90.0, 1.0f, "Audio - 90 BPM - 1.0 onsets/s" },
        { 8, 90.0, 1.0f, "Audio - 90 BPM - 1.0 onsets/s" },
        { 7, 100.0, 4.0f, "Full mix - 100 BPM - 4.0 onsets/s" },
    };
    for (const auto& c : cases)
    {
        const auto p = finishScan (record (c.sourceClass, c.tempo, c.onsets));
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.sourceClass << " " << c.tempo;
    }

    // The delay's proposals are the whole result: a vocal at 120 BPM gets its dotted eighth.
    const auto p = finishScan (record (1, 120.0, 2.5f));
    // The value check sits inside the loop and would never run if the proposal were absent. The
    // flag turns that case into a failure.
    bool found = false;
    for (const auto& v : scanSessionOf (*p).suggestion.proposals)
        if (v.paramId == "dly_divl")
        {
            found = true;
            // The proposal carries the index of the division, not a time.
            EXPECT_EQ (v.value, 9.0f);
        }
    EXPECT_TRUE (found);
    // A quarter note at 120 BPM lasts 500 ms and an eighth 250 ms; the dot adds half again, which
    // makes 375 ms.
    EXPECT_EQ (scanSessionOf (*p).suggestion.notes[0], "1/8D (375 ms at 120 BPM) - dotted eighth: the classic vocal bounce");
}

TEST (Mirrik, AnInvalidScanTakesTheNotEnoughAudioPath)
{
    auto a = record (1, 120.0, 2.5f);
    // The same record yields the dotted eighth in the test above, so clearing this flag alone must
    // drop the proposals and replace the summary.
    a.valid = false;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
}

} // namespace
