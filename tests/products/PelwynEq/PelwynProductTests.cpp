/*
 * Fills a scan session's last analysis by hand, runs the product step and reads back the summary,
 * proposals and notes; the remaining tests compare a new processor's descriptor, buses, chain,
 * parameters and programs with fixed values. Each row of the two parameterised suites builds its
 * own processor, so no notes or proposals carry over between rows. The analysis and any earlier
 * notes or proposals must be in place before runProductStep(), because the step adds to or
 * replaces what the suggestion already holds. One test goes through finishScan instead, to see the
 * same summary and proposal come out of a whole scan.
 */
#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

// What PELWYN adds to the shared processor: its descriptor, its one 24-band EQ, its programs, the
// SCAN summary line and the linear-phase rule.
namespace
{

// A default resonance is enough here, since the expected lines show how many there are and nothing
// about them.
vh::Resonance someResonance()
{
    return {};
}

struct SummaryCase
{
    int sourceClass;
    // Shown with one decimal: -4.27 reads -4.3, -0.04 keeps its sign as -0.0, and 0.25, exactly
    // halfway, is expected as 0.2.
    float tilt;
    // Goes into hasBeat. When true, the reference wording takes the place of the resonance count,
    // as in the row with five resonances that doesn't mention them.
    bool reference;
    int resonances;
    const char* expected;
};

class PelwynSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P (PelwynSummary, ReadsSourceTiltAndReferenceOrResonances)
{
    const auto& c = GetParam();
    vh::VHProcessor p;
    scanSessionOf (p).lastAnalysis.valid = true;
    scanSessionOf (p).lastAnalysis.sourceClass = vh::SourceClass::Value (c.sourceClass);
    scanSessionOf (p).lastAnalysis.tiltDb = c.tilt;
    scanSessionOf (p).lastAnalysis.hasBeat = c.reference;
    // Well below the level at which the linear-phase rule steps in, so the check for no proposals
    // at the end holds for every row.
    scanSessionOf (p).lastAnalysis.truePeakDb = -20.0f;
    for (int i = 0; i < c.resonances; ++i)
        scanSessionOf (p).lastAnalysis.resonances.push_back (someResonance());
    scanSessionOf (p).runProductStep();
    EXPECT_EQ (scanSessionOf (p).summary, juce::String (c.expected));
    EXPECT_TRUE (scanSessionOf (p).suggestion.proposals.empty());
}

// With no resonances the last part of the line is dropped, and with one the word stays plural.
INSTANTIATE_TEST_SUITE_P (Pelwyn, PelwynSummary, ::testing::Values (
    SummaryCase { 1, -4.27f, false, 3, "Vocal - tilt -4.3 dB/oct - 3 resonances" },
    SummaryCase { 2, -2.0f, true, 5, "Drums - tilt -2.0 dB/oct - matched to reference" },
    SummaryCase { 7, 0.0f, false, 1, "Full mix - tilt 0.0 dB/oct - 1 resonances" },
    SummaryCase { 0, -0.04f, false, 0, "Audio - tilt -0.0 dB/oct" },
    SummaryCase { 4, 0.25f, false, 0, "Guitar - tilt 0.2 dB/oct" }));

struct PeakCase
{
    float truePeak;
    int sourceClass;
    // Fills the suggestion with this many notes first. With 12 already there the proposal is still
    // made but its note is not added.
    int notesBefore;
    bool proposed;
    const char* note;   // null: the product adds no note
};

class PelwynLinearRule : public ::testing::TestWithParam<PeakCase> {};

TEST_P (PelwynLinearRule, ProposesLinearPhaseForATakeThatAlreadyPeaksHigh)
{
    const auto& c = GetParam();
    vh::VHProcessor p;
    scanSessionOf (p).lastAnalysis.valid = true;
    scanSessionOf (p).lastAnalysis.sourceClass = vh::SourceClass::Value (c.sourceClass);
    scanSessionOf (p).lastAnalysis.truePeakDb = c.truePeak;
    for (int i = 0; i < c.notesBefore; ++i)
        scanSessionOf (p).suggestion.note ("earlier " + juce::String (i));
    scanSessionOf (p).runProductStep();

    EXPECT_EQ (scanSessionOf (p).suggestion.proposals.size(), c.proposed ? 1u : 0u);
    if (c.proposed)
    {
        EXPECT_EQ (scanSessionOf (p).suggestion.proposals[0].paramId, "eq_linear");
        EXPECT_EQ (scanSessionOf (p).suggestion.proposals[0].value, 1.0f);
    }
    // Counts only what the step added, so the same check works with 0 or 12 earlier notes.
    const int added = scanSessionOf (p).suggestion.notes.size() - c.notesBefore;
    if (c.note == nullptr)
        EXPECT_EQ (added, 0);
    else
    {
        // Stops the test here if no note was added, because the next line reads the entry just
        // after the earlier ones.
        ASSERT_EQ (added, 1);
        EXPECT_EQ (scanSessionOf (p).suggestion.notes[c.notesBefore], juce::String (c.note));
    }
}

// The limit itself is excluded: -3.0 proposes nothing and -2.9 does. The unrounded peak decides,
// so -2.96 is proposed although its note prints -3.0. The NaN row must propose nothing; NaN makes
// every ordered comparison false, so turning the rule's condition round could change that result.
INSTANTIATE_TEST_SUITE_P (Pelwyn, PelwynLinearRule, ::testing::Values (
    PeakCase { -3.0f, 1, 0, false, nullptr },
    PeakCase { -2.9f, 1, 0, true, "Linear phase: the take already peaks at -2.9 dBTP - the cuts will not push it over" },
    PeakCase { -2.96f, 2, 0, true, "Linear phase: the take already peaks at -3.0 dBTP - the cuts will not push it over" },
    PeakCase { -1.24f, 2, 0, true, "Linear phase: the take already peaks at -1.2 dBTP - the cuts will not push it over" },
    PeakCase { 0.0f, 7, 0, false, nullptr },
    PeakCase { std::numeric_limits<float>::quiet_NaN(), 1, 0, false, nullptr },
    PeakCase { -1.0f, 1, 12, true, nullptr }));

// The product's proposal replaces the EQ's own for the same id rather than adding a second one.
TEST (Pelwyn, LinearPhaseProposalReplacesAnEarlierOne)
{
    vh::VHProcessor p;
    scanSessionOf (p).lastAnalysis.valid = true;
    scanSessionOf (p).lastAnalysis.sourceClass = vh::SourceClass::vocal;
    scanSessionOf (p).lastAnalysis.truePeakDb = -1.0f;
    // Starts at 0 so that the 1 read back below can only come from the product step.
    scanSessionOf (p).suggestion.set ("eq_linear", 0.0f);
    scanSessionOf (p).runProductStep();
    ASSERT_EQ (scanSessionOf (p).suggestion.proposals.size(), 1u);
    EXPECT_EQ (scanSessionOf (p).suggestion.proposals[0].value, 1.0f);
}

TEST (Pelwyn, ScanFinishedGivesTheProductSummaryNeverTheFallback)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 12.0f;
    a.sourceClass = vh::SourceClass::vocal;
    a.tiltDb = -4.27f;
    a.truePeakDb = -1.0f;
    // A peak of -1.0 is above the limit, so eq_linear ends at 1, and without resonances the
    // summary stops after the tilt.
    auto p = vh::producttest::finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Vocal - tilt -4.3 dB/oct");
    EXPECT_FLOAT_EQ (vh::producttest::proposal (*p, "eq_linear"), 1.0f);
    EXPECT_TRUE (scanSessionOf (*p).suggestion.notes.size() <= 12);
}

TEST (Pelwyn, DescriptorChainAndParameters)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "PELWYN");
    EXPECT_EQ (p.product.category, "Dynamic EQ");
    EXPECT_EQ (p.product.modelCode, "VH-05");
    EXPECT_EQ (p.product.tag, "10000K");
    EXPECT_EQ (p.product.layout, 1);
    EXPECT_EQ (p.product.accent, 0xff3fd0ffu);
    EXPECT_EQ (p.product.editorWidth, 1080);
    EXPECT_EQ (p.product.editorHeight, 640);
    EXPECT_FLOAT_EQ (p.product.scanSeconds, 12.0f);
    EXPECT_EQ (p.product.sourceHint, 0);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_TRUE (p.product.tagline.startsWith ("Twenty-four bands"));
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    // The bus at index 1 is dereferenced next, so a missing sidechain has to end the test here.
    ASSERT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());

    ASSERT_EQ (p.chain.size(), 1u);
    auto* eq = dynamic_cast<vh::DynEQ*> (p.chain[0].module.get());
    ASSERT_NE (eq, nullptr);
    EXPECT_EQ (eq->id, "eq");
    EXPECT_EQ (eq->bandCount, 24);
    EXPECT_EQ (eq->colourTemperature, "10000K");
    EXPECT_TRUE (eq->defaultOn);
    EXPECT_FALSE (eq->skipWhenOff);

    EXPECT_EQ (p.getParameters().size(), 346);
    auto* freq = p.parameters.getParameter ("eq_b24_freq");
    ASSERT_NE (freq, nullptr);
    // getDefaultValue() is normalised to 0..1, so it is converted to hertz before comparing.
    EXPECT_NEAR (freq->convertFrom0to1 (freq->getDefaultValue()), 11000.0f, 0.5f);
    // Together with the lookup of band 24 above, this shows that the band ids stop at 24.
    EXPECT_EQ (p.parameters.getParameter ("eq_b25_use"), nullptr);
    EXPECT_EQ (eq->getPanelSize (false), juce::Point<int> (1000, 480));
    EXPECT_EQ (eq->getPanelSize (true), juce::Point<int> (300, 230));
}

TEST (Pelwyn, SixteenProgramsBuiltBandByBand)
{
    vh::VHProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 16);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (6), "Bass - Duck the Kick (Sidechain)");
    EXPECT_EQ (p.getProgramName (10), "Resonance Tamer (Auto)");
    EXPECT_EQ (p.getProgramName (15), "Rock Guitars - Cut Through");
    EXPECT_TRUE (p.factoryPresets[0].values.empty());

    // Band by band: use, type, freq, gain, q, then the extra cells in their order.
    const auto& first = p.factoryPresets[1].values;
    // Six cells for band 1, then nine for band 2. Only these first 15 are compared, so the program
    // may hold more after them.
    const char* ids[] = { "eq_b1_use", "eq_b1_type", "eq_b1_freq", "eq_b1_gain", "eq_b1_q", "eq_b1_slope",
                          "eq_b2_use", "eq_b2_type", "eq_b2_freq", "eq_b2_gain", "eq_b2_q", "eq_b2_dyn", "eq_b2_auto",
                          "eq_b2_att", "eq_b2_rel" };
    ASSERT_GE (first.size(), std::size (ids));
    for (size_t i = 0; i < std::size (ids); ++i)
        EXPECT_EQ (first[i].paramId, ids[i]);

    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    p.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (value ("eq_b2_sc"), 1.0f);
    EXPECT_FLOAT_EQ (value ("eq_b2_auto"), 0.0f);
    EXPECT_NEAR (value ("eq_b2_thr"), -30.0f, 1e-3f);
    EXPECT_FLOAT_EQ (value ("eq_b4_use"), 0.0f);

    p.setCurrentProgram (10);
    EXPECT_NEAR (value ("out_gain"), 1.0f, 1e-3f);
    for (int program = 1; program < 16; ++program)
    {
        // Program 10 is the one that sets out_gain to 1, and it is loaded before each of the
        // others so that a program failing to bring the gain back to 0 shows.
        if (program == 10)
            continue;
        p.setCurrentProgram (10);
        p.setCurrentProgram (program);
        EXPECT_NEAR (value ("out_gain"), 0.0f, 1e-4f) << program;
    }

    p.setCurrentProgram (0);
    // The temporary string lives until the end of the full expression, so the raw pointer stays
    // valid while value() uses it.
    for (int band = 1; band <= 24; ++band)
        EXPECT_EQ (value (("eq_b" + juce::String (band) + "_use").toRawUTF8()), 0.0f);
}

} // namespace
