/*
 * Drives a complete VHProcessor and compares what it exposes with literal expected values. Each
 * test builds its own processor, so no state passes from one test to the next. The scan tests
 * enter at two depths: the parameterised one writes the session's last analysis and runs the
 * product step alone, while the other plants a result in the engine and lets finish() carry it
 * through to the proposals and summary. The remaining tests read the descriptor, chain and
 * parameters, then switch programs and watch parameter values and reported latency follow.
 */
#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "modules/vocal/DeEsser.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

// What SIBELO adds to the shared processor: its descriptor, its one module, its presets and the
// SCAN summary line.
namespace
{

struct SummaryCase
{
    // Cast unchecked to SourceClass::Value in the test body, so a row can hold a plain number.
    int sourceClass;
    float hz, db;
    const char* expected;
};

class SibeloSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P (SibeloSummary, ReadsSourceSibilanceAndJump)
{
    const auto& c = GetParam();
    vh::VHProcessor p;
    scanSessionOf (p).lastAnalysis.valid = true;
    scanSessionOf (p).lastAnalysis.sourceClass = vh::SourceClass::Value (c.sourceClass);
    scanSessionOf (p).lastAnalysis.sibilanceHz = c.hz;
    scanSessionOf (p).lastAnalysis.sibilanceDb = c.db;
    // Calls the product step directly, so the four fields set above are the test's whole input and
    // the engine's result is not filled in.
    scanSessionOf (p).runProductStep();
    EXPECT_EQ (scanSessionOf (p).summary, juce::String (c.expected));
}

// Stands for a sibilance level that could not be measured; its row expects the text to fall back
// to +0 dB instead of printing a non-number.
const float nan = std::numeric_limits<float>::quiet_NaN();

// Worked roundings: 6550 / 1000 in single precision lies just above 6.55 and prints 6.6, 6450 /
// 1000 lies just below 6.45 and prints 6.4, and 2250 / 1000 is exactly 2.25, a true half, which
// goes to the even 2.2. A level below zero is held at +0, as the -4 dB row shows.
INSTANTIATE_TEST_SUITE_P (Sibelo, SibeloSummary, ::testing::Values (
    SummaryCase { 1, 7240.0f, 11.6f, "Vocal - sibilance 7.2 kHz, +12 dB over the body" },
    // One decimal of the single-precision quotient, an exact half to the even digit.
    SummaryCase { 1, 6550.0f, 5.0f, "Vocal - sibilance 6.6 kHz, +5 dB over the body" },
    SummaryCase { 1, 6450.0f, 5.0f, "Vocal - sibilance 6.4 kHz, +5 dB over the body" },
    SummaryCase { 1, 2250.0f, 5.0f, "Vocal - sibilance 2.2 kHz, +5 dB over the body" },
    SummaryCase { 2, 16000.0f, 0.0f, "Drums - sibilance 16.0 kHz, +0 dB over the body" },
    SummaryCase { 7, 6500.0f, -4.0f, "Full mix - sibilance 6.5 kHz, +0 dB over the body" },
    SummaryCase { 0, 6500.0f, nan, "Audio - sibilance 6.5 kHz, +0 dB over the body" },
    // Whole decibels with halves to the even neighbour.
    SummaryCase { 1, 6500.0f, 2.5f, "Vocal - sibilance 6.5 kHz, +2 dB over the body" },
    SummaryCase { 1, 6500.0f, 3.5f, "Vocal - sibilance 6.5 kHz, +4 dB over the body" }));

// A finished SCAN: the de-esser's proposals, then the product's summary, never the fallback.
TEST (Sibelo, ScanFinishedGivesTheModulesProposalsAndTheSummary)
{
    vh::VHProcessor p;
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 10.0f;
    a.sourceClass = vh::SourceClass::vocal;
    a.sibilanceHz = 6500.0f;
    a.sibilanceDb = 15.0f;
    {
        // The engine's result is written under its own lock, and the inner scope releases that
        // lock before finish() is called.
        const juce::ScopedLock lock (scanSessionOf (p).engine.resultLock);
        scanSessionOf (p).engine.result = a;
    }
    scanSessionOf (p).finish();
    EXPECT_EQ (scanSessionOf (p).summary, "Vocal - sibilance 6.5 kHz, +15 dB over the body");
    const std::vector<std::pair<const char*, float>> expected {
        { "ds_mode", 0.0f }, { "ds_band", 0.0f }, { "ds_freq", 6800.0f }, { "ds_thresh", -6.0f }, { "ds_range", 9.0f },
        { "ds_look", 1.5f }, { "ds_link", 1.0f }, { "ds_delta", 0.0f }, { "ds_listen", 0.0f }, { "ds_extsc", 0.0f },
        { "ds_stereo", 0.0f } };
    // Fatal on purpose: the loop indexes proposals by the expected list's length, so a shorter
    // list would be read past its end. Matching by index also pins the order of the proposals.
    ASSERT_EQ (scanSessionOf (p).suggestion.proposals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (scanSessionOf (p).suggestion.proposals[i].paramId, expected[i].first);
        EXPECT_FLOAT_EQ (scanSessionOf (p).suggestion.proposals[i].value, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ (scanSessionOf (p).suggestion.notes.size(), 3);
}

TEST (Sibelo, DescriptorChainAndParameters)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "SIBELO");
    EXPECT_EQ (p.product.category, "De-Esser");
    EXPECT_EQ (p.product.modelCode, "VH-11");
    EXPECT_EQ (p.product.tag, "11000K");
    EXPECT_EQ (p.product.layout, 1);
    EXPECT_EQ (p.product.accent, 0xff5fb8ffu);
    EXPECT_EQ (p.product.editorWidth, 900);
    EXPECT_EQ (p.product.editorHeight, 560);
    EXPECT_EQ (p.product.sourceHint, 0);
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    ASSERT_EQ (p.chain.size(), 1u);
    // The cast yields null for any other module type, and the assertion after it ends the test
    // before ds is dereferenced.
    auto* ds = dynamic_cast<vh::DeEsser*> (p.chain[0].module.get());
    ASSERT_NE (ds, nullptr);
    EXPECT_EQ (ds->colourTemperature, "11000K");
    EXPECT_FLOAT_EQ (ds->maxLookaheadMs, 15.0f);
    EXPECT_TRUE (ds->latencyFollowsLookahead);

    EXPECT_EQ (p.getParameters().size(), 17);
    auto* look = p.parameters.getParameter ("ds_look");
    ASSERT_NE (look, nullptr);
    EXPECT_FLOAT_EQ (look->getNormalisableRange().start, 0.0f);
    // The upper end equals the module's maxLookaheadMs checked above, so the two have to change
    // together.
    EXPECT_FLOAT_EQ (look->getNormalisableRange().end, 15.0f);
    // getDefaultValue() is normalised to 0..1, so it is converted back to milliseconds before the
    // comparison.
    EXPECT_FLOAT_EQ (look->convertFrom0to1 (look->getDefaultValue()), 1.5f);
}

TEST (Sibelo, NineteenProgramsHolding71Pairs)
{
    vh::VHProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 19);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (18), "Rap Vocal - Deep Look-Ahead");
    size_t pairs = 0;
    for (const auto& preset : p.factoryPresets)
        pairs += preset.values.size();
    EXPECT_EQ (pairs, 71u);

    // A parameter a preset does not list returns to its default.
    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    // Goes first because it moves ds_stereo to 1. On a new processor the parameter already reads
    // 0, and the check after the next program would pass even if nothing were reset.
    p.setCurrentProgram (16);   // "Mix Bus - Vocal S (Mid Only)"
    EXPECT_FLOAT_EQ (value ("ds_stereo"), 1.0f);
    p.setCurrentProgram (8);    // "Cymbal Tamer"
    EXPECT_FLOAT_EQ (value ("ds_stereo"), 0.0f);
    EXPECT_FLOAT_EQ (value ("ds_mode"), 1.0f);
    EXPECT_FLOAT_EQ (value ("out_gain"), 1.5f);
}

// The plug-in's latency follows "Lookahead" from the next block on.
TEST (Sibelo, LatencyFollowsTheLookaheadOfEachProgram)
{
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (p.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    auto play = [&] {
        for (int b = 0; b < 4; ++b)
        {
            block.clear();
            p.processBlock (block, midi);
        }
        // Dispatches by hand whatever the blocks left pending, so that the latency read next is up
        // to date.
        p.dispatchPendingUpdates();
        return p.getLatencySamples();
    };
    // At 48 kHz a millisecond is 48 samples: the default 1.5 ms gives 72, and the 384 expected
    // from program 18 is 8 ms. Going back to 72 with program 1 shows that the latency also
    // shrinks.
    EXPECT_EQ (play(), 72);
    p.setCurrentProgram (18);
    EXPECT_EQ (play(), 384);
    p.setCurrentProgram (1);
    EXPECT_EQ (play(), 72);
}

} // namespace
