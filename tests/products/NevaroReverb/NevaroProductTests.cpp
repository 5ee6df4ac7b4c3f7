/*
 * Checks the reverb product's descriptor, bus layout, default tail, programs and scan result.
 * Programs are first examined as a table and then loaded one over another into a single processor,
 * so values left by an earlier one would show. The scan test feeds records through finishScan and
 * reads the summary and one proposal from the session.
 */
#include "core/ProductHooks.h"
#include "tests/products/ScanStepFixture.h"
#include "core/VHProcessor.h"
#include "modules/amp_space/Reverb.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

// NEVARO Reverb: its descriptor and chain, its programs, its tail and its SCAN step (the summary only).
namespace
{

using vh::producttest::finishScan;

// Sets just what the summary prints, plus the valid flag and a length of 10 seconds; other fields
// keep their defaults.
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

TEST (Nevaro, DescriptorBusesAndTheOneReverb)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "NEVARO");
    EXPECT_EQ (p.product.category, "Reverb");
    EXPECT_EQ (p.product.modelCode, "VH-08");
    EXPECT_EQ (p.product.tag, "10000K");
    EXPECT_EQ (p.product.layout, 1);
    EXPECT_EQ (p.product.accent, 0xff7fe3ffu);
    EXPECT_EQ (p.product.editorWidth, 980);
    EXPECT_EQ (p.product.editorHeight, 620);
    EXPECT_EQ (p.product.scanHint, "Play the part that needs space. NEVARO picks the room, the decay for your tempo and the mix for the density.");
    EXPECT_EQ (p.product.tagline, "Dense, smooth space - from a tight room to a frozen horizon.");
    EXPECT_FALSE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);
    // With no sidechain there is a single input bus, the main one.
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);

    ASSERT_EQ (p.chain.size(), 1u);
    auto* reverb = dynamic_cast<vh::Reverb*> (p.chain.front().module.get());
    ASSERT_NE (reverb, nullptr);
    EXPECT_EQ (reverb->id, "verb");
    EXPECT_EQ (reverb->displayName, "Reverb");
    EXPECT_EQ (reverb->colourTemperature, "10000K");
    EXPECT_TRUE (reverb->defaultOn);
    EXPECT_FALSE (reverb->skipWhenOff);

    EXPECT_EQ (p.getParameters().size(), 28);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("verb_mix")->load(), 30.0f, 1e-4f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("verb_algo")->load(), 0.0f);
    // Read on a processor that was never prepared, so the tail must already follow from the
    // default parameters.
    EXPECT_NEAR (p.getTailLengthSeconds(), 4.16, 1e-3);
}

TEST (Nevaro, TwentyTwoProgramsHolding162Pairs)
{
    const auto presets = vh::makeFactoryPresets();
    // Must stop the test on a wrong count, since entries up to index 21 are read next.
    ASSERT_EQ (presets.size(), 22u);
    EXPECT_EQ (presets[0].name, "Default");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[12].name, "Freeze Pad");
    EXPECT_EQ (presets[21].name, "Vintage Hall 1980s");
    size_t pairs = 0;
    for (const auto& preset : presets)
    {
        pairs += preset.values.size();
        juce::StringArray ids;
        for (const auto& v : preset.values)
        {
            EXPECT_FALSE (ids.contains (v.paramId)) << preset.name << " lists " << v.paramId << " twice";
            ids.add (v.paramId);
            // None of these may appear in a program, so "Freeze Pad" loads with freeze still at 0.
            for (const char* never : { "verb_diffusion", "verb_bassx", "verb_modrate", "verb_width", "verb_freeze" })
                EXPECT_NE (v.paramId, never) << preset.name;
        }
    }
    EXPECT_EQ (pairs, 162u);

    vh::VHProcessor p;
    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    p.loadFactoryPreset (13);
    // Sync is on with division index 4, yet the plain pre-delay value still reads 20 beside it.
    EXPECT_NEAR (value ("verb_presync"), 1.0f, 1e-4f);
    EXPECT_NEAR (value ("verb_prediv"), 4.0f, 1e-4f);
    EXPECT_NEAR (value ("verb_predelay"), 20.0f, 1e-4f);
    p.loadFactoryPreset (7);
    EXPECT_NEAR (value ("verb_bassmult"), 1.3f, 1e-4f);
    // Program 7 left the bass multiplier at 1.3, so reading 1.0 after this load shows that the old
    // value was replaced.
    p.loadFactoryPreset (10);
    EXPECT_NEAR (value ("verb_bassmult"), 1.0f, 1e-4f);
    EXPECT_NEAR (value ("verb_moddepth"), 35.0f, 1e-4f);
    EXPECT_NEAR (value ("verb_shimint"), 1.0f, 1e-4f);
    p.loadFactoryPreset (12);
    EXPECT_NEAR (value ("verb_freeze"), 0.0f, 1e-4f);
}

TEST (Nevaro, ScanSummaryIsTheDelayProducts)
{
    const auto p = finishScan (record (1, 92.0, 3.14f));
    EXPECT_EQ (scanSessionOf (*p).summary, "Vocal - 92 BPM - 3.1 onsets/s");
    // Exactly 30 BPM is left out of the text, while an onset rate of zero is still printed.
    EXPECT_EQ (scanSessionOf (*finishScan (record (4, 30.0, 0.0f))).summary, "Guitar - 0.0 onsets/s");
    // Without this flag a missing proposal would skip the check in the loop and pass.
    bool found = false;
    for (const auto& v : scanSessionOf (*p).suggestion.proposals)
        if (v.paramId == "verb_algo")
        {
            found = true;
            // The default algorithm index is 0, so a vocal has to move it to 1.
            EXPECT_EQ (v.value, 1.0f);
        }
    EXPECT_TRUE (found);
}

} // namespace
