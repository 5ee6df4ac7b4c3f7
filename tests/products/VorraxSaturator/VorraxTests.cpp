/*
 * Pins down one saturator product: its descriptor and parameter list, its factory programs, the
 * summary and output proposal made from a scan, and the latency of its dry path. Most scan tests
 * build an analysis with record(), pass it to finishScan() and read summary and suggestion from
 * the session of the processor they get back; one calls the product step directly to control the
 * notes. Expected values are literals, so a deliberate change to the product needs the same change
 * here.
 */
#include "core/ProductHooks.h"
#include "tests/products/ScanStepFixture.h"
#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "modules/synth/Saturator.h"
#include "scan/ScanSession.h"
#include "scan/ScanStep.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

// VORRAX Saturator: its descriptor and one four-band saturator, its 16 programs, and its SCAN
// summary with the output rule.
namespace
{

using vh::producttest::finishScan;
using vh::producttest::proposalIds;

// The cast is to a reference, so a front module of another type throws std::bad_cast. The chain
// must not be empty, as front() would then be undefined.
vh::Saturator& saturatorOf (vh::VHProcessor& p)
{
    return dynamic_cast<vh::Saturator&> (*p.chain.front().module);
}

TEST (Vorrax, DescriptorBusesAndOneFourBandSaturator)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "VORRAX");
    EXPECT_EQ (p.product.category, "Saturation");
    EXPECT_EQ (p.product.modelCode, "VH-07");
    EXPECT_EQ (p.product.tag, "6500K");
    EXPECT_EQ (p.product.layout, vh::EditorLayout::hardware);
    EXPECT_EQ (p.product.accent, 0xffe040fbu);
    EXPECT_EQ (p.product.editorWidth, 1000);
    EXPECT_EQ (p.product.editorHeight, 620);
    EXPECT_EQ (p.product.scanSeconds, 10.0f);
    EXPECT_EQ (p.product.scanHint, "Play the loudest section. VORRAX picks the circuit for your source and sets the drive so the loud moments sit just into the curve.");
    EXPECT_EQ (p.product.tagline, "Eight circuits, four bands, one temperature: yours.");
    EXPECT_EQ (p.product.sourceHint, vh::SourceClass::audio);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, vh::EditorStyle::standard);
    EXPECT_FALSE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, false);

    // Stops the test before front() is read on an empty chain; the null check after the pointer
    // cast protects the lines below in the same way.
    ASSERT_EQ (p.chain.size(), 1u);
    auto* sat = dynamic_cast<vh::Saturator*> (p.chain.front().module.get());
    ASSERT_NE (sat, nullptr);
    EXPECT_EQ (sat->id, "sat");
    EXPECT_EQ (sat->displayName, "Saturation");
    EXPECT_EQ (sat->colourTemperature, "6500K");
    EXPECT_EQ (sat->maxBands, 4);
    EXPECT_TRUE (sat->defaultOn);
    EXPECT_FALSE (sat->skipWhenOff);

    // Five globals, the switch, the band count, three crossovers, four bands of seven, six more.
    juce::StringArray ids;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->paramID);
    juce::StringArray expected { "in_gain", "out_gain", "mix", "bypass", "scan_cmd", "sat_on", "sat_bands",
                                 "sat_x1", "sat_x2", "sat_x3" };
    for (int k = 1; k <= 4; ++k)
        for (const char* key : { "style", "drive", "tone", "dyn", "mix", "level", "byp" })
            expected.add ("sat_b" + juce::String (k) + "_" + key);
    expected.addArray ({ "sat_autogain", "sat_hq", "sat_delta", "sat_stereo", "sat_bump", "sat_wow" });
    // Ten ids up to the crossovers, 4 x 7 = 28 for the bands and 6 at the end make 44. The next
    // line compares order too, so a parameter inserted in the middle fails.
    EXPECT_EQ (ids.size(), 44);
    EXPECT_EQ (ids, expected);
    EXPECT_EQ (p.parameters.getParameter ("sat_on")->getName (64), "Saturation On");
    EXPECT_EQ (p.parameters.getParameter ("sat_bands")->getNumSteps(), 4);

    // The four bands' styles: Tape, Tube, Console, Warm Clip; the crossovers 180, 1600, 6500 Hz.
    const float styles[] = { 0, 1, 4, 7 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (vh::test::getParam (p, "sat_b" + juce::String (k + 1) + "_style"), styles[k]) << k;
    EXPECT_NEAR (vh::test::getParam (p, "sat_x1"), 180.0f, 1.0e-3f);
    EXPECT_NEAR (vh::test::getParam (p, "sat_x2"), 1600.0f, 1.0e-2f);
    EXPECT_NEAR (vh::test::getParam (p, "sat_x3"), 6500.0f, 1.0e-2f);

    // Latency is in samples and changes with the rate, so it is read after each prepareToPlay. The
    // 84 at 48 kHz is also what the dry-path test at the end counts on.
    const struct { double rate; int latency; } rates[] = { { 44100.0, 82 }, { 48000.0, 84 }, { 96000.0, 101 } };
    for (const auto& r : rates)
    {
        p.prepareToPlay (r.rate, 512);
        EXPECT_EQ (p.getActiveLatency(), r.latency) << r.rate;
    }
}

// "Default" is empty, so a new instance runs what the module declares: one Tape band at 6 dB, 8x.
TEST (Vorrax, ANewInstanceRunsOneTapeBandAtSixDecibelsAtEightTimes)
{
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
    EXPECT_EQ (vh::test::getParam (p, "sat_bands"), 0.0f);
    EXPECT_EQ (vh::test::getParam (p, "sat_b1_drive"), 6.0f);
    EXPECT_EQ (vh::test::getParam (p, "sat_hq"), 0.0f);
    // The active fields are read after audio has run through, to see what the saturator used and
    // not just what the parameters say.
    vh::test::run (p, vh::test::noise (2, 2048), 512);
    const auto& sat = saturatorOf (p);
    EXPECT_EQ (sat.activeBands, 1);
    EXPECT_EQ (sat.activeStyles[0], 0);
    // The oversampling factor is held as a power of two: 2^3 = 8 times.
    EXPECT_EQ (sat.activeLog2Factor, 3);
}

// Each program's columns after loading it over the one before: what it lists, else the default.
struct ProgramRow
{
    const char* name;
    float b1Style, b1Drive, b1Tone, b1Dyn, b1Mix, bump, wow;
    // bands counts from 0 like sat_bands, so 0 is one band and 2 is three. The b2 and b3 columns
    // are filled for one-band programs too, because those parameters hold a value even when their
    // band is not in use.
    float bands, x1, x2, b2Style, b2Drive, b3Style, b3Drive, b3Tone;
};

// Rows must follow the order of makeFactoryPresets(), since the test uses one index for both.
// Columns go by position: the bass row reads style 3 and drive 4 for band 1, two bands, a first
// crossover at 120 in place of 180, and drive 14 for band 2.
constexpr ProgramRow programs[] = {
    { "Default", 0, 6, 0, 0, 100, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Tape - Gentle Glue", 0, 6, 0, 0, 100, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Tape - Hot 15 ips", 0, 14, -10, 0, 100, 55, 15, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Vocal - Tube Warmth", 1, 8, 10, -25, 80, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Bass - Clean Sub, Driven Top", 3, 4, 0, 0, 100, 40, 0, 1, 120, 1600, 1, 14, 4, 6, 0 },
    { "Drum Bus - Console Crush", 4, 12, 0, -30, 70, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Guitar - Push-Pull Crunch", 2, 18, 15, 0, 100, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Synth Lead - Diode Fuzz", 5, 22, -15, 0, 85, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Rectifier - Octave Grit", 6, 16, 0, 0, 50, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Master - Warm Clip", 7, 3, 0, 0, 100, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Mix - Multiband Sheen", 3, 3, 0, 0, 100, 40, 0, 2, 150, 4000, 0, 4, 1, 6, 10 },
    { "Reggaeton Vocal - Shine", 1, 6, 20, 0, 60, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Trap 808 - Grit", 3, 10, -10, 0, 100, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Pop Vocal - Silk", 0, 4, 10, 0, 70, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "R&B Keys - Warm Tape", 0, 8, -25, 0, 100, 40, 15, 0, 180, 1600, 1, 6, 4, 6, 0 },
    { "Rock Drums - Crunch", 2, 14, 0, 20, 50, 40, 0, 0, 180, 1600, 1, 6, 4, 6, 0 },
};

TEST (Vorrax, SixteenProgramsHolding65PairsLoadOverWhateverCameBefore)
{
    const auto presets = vh::makeFactoryPresets();
    // Also keeps the index into the table below within its bounds.
    ASSERT_EQ (presets.size(), std::size (programs));
    EXPECT_TRUE (presets[0].values.empty());
    size_t pairs = 0;
    for (const auto& preset : presets)
    {
        pairs += preset.values.size();
        for (const auto& v : preset.values)
        {
            EXPECT_TRUE (v.paramId.startsWith ("sat_")) << preset.name << " sets " << v.paramId;
            for (const char* never : { "sat_on", "sat_x3", "sat_autogain", "sat_hq", "sat_delta", "sat_stereo" })
                EXPECT_NE (v.paramId, never) << preset.name;
            EXPECT_FALSE (v.paramId.startsWith ("sat_b4_") || v.paramId.endsWith ("_level") || v.paramId.endsWith ("_byp"))
                << preset.name << " sets " << v.paramId;
        }
    }
    EXPECT_EQ (pairs, 65u);

    vh::VHProcessor p;
    auto value = [&p] (const juce::String& id) { return vh::test::getParam (p, id); };
    // Goes up through the 16 programs, down again and through six chosen jumps, 38 loads in all,
    // so that a value left over from the program before shows up. From 10 to 1, for example, bands
    // must fall from 2 to 0, x1 return from 150 to 180 and x2 from 4000 to 1600.
    std::vector<int> order;
    for (int i = 0; i < (int) presets.size(); ++i)
        order.push_back (i);
    for (int i = (int) presets.size() - 1; i >= 0; --i)
        order.push_back (i);
    order.insert (order.end(), { 10, 1, 4, 0, 10, 4 });   // multiband over multiband and back
    for (int index : order)
    {
        const auto& row = programs[index];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (presets[(size_t) index].name, row.name);
        p.loadFactoryPreset (index);
        EXPECT_EQ (p.getCurrentPresetName(), row.name);
        // Choices are compared exactly; continuous values get a small tolerance for rounding,
        // wider for the crossovers in Hz.
        EXPECT_EQ (value ("sat_b1_style"), row.b1Style);
        EXPECT_NEAR (value ("sat_b1_drive"), row.b1Drive, 1.0e-4f);
        EXPECT_NEAR (value ("sat_b1_tone"), row.b1Tone, 1.0e-4f);
        EXPECT_NEAR (value ("sat_b1_dyn"), row.b1Dyn, 1.0e-4f);
        EXPECT_NEAR (value ("sat_b1_mix"), row.b1Mix, 1.0e-4f);
        EXPECT_NEAR (value ("sat_bump"), row.bump, 1.0e-4f);
        EXPECT_NEAR (value ("sat_wow"), row.wow, 1.0e-4f);
        EXPECT_EQ (value ("sat_bands"), row.bands);
        EXPECT_NEAR (value ("sat_x1"), row.x1, 1.0e-2f);
        EXPECT_NEAR (value ("sat_x2"), row.x2, 1.0e-2f);
        EXPECT_NEAR (value ("sat_x3"), 6500.0f, 1.0e-2f);
        EXPECT_EQ (value ("sat_b2_style"), row.b2Style);
        EXPECT_NEAR (value ("sat_b2_drive"), row.b2Drive, 1.0e-4f);
        EXPECT_NEAR (value ("sat_b2_tone"), 0.0f, 1.0e-4f);   // no program sets band 2's other values
        EXPECT_NEAR (value ("sat_b2_mix"), 100.0f, 1.0e-4f);
        EXPECT_EQ (value ("sat_b3_style"), row.b3Style);
        EXPECT_NEAR (value ("sat_b3_drive"), row.b3Drive, 1.0e-4f);
        EXPECT_NEAR (value ("sat_b3_tone"), row.b3Tone, 1.0e-4f);
        // From here on the values are ones that no program lists, so they must stay at their
        // defaults whatever was loaded.
        EXPECT_EQ (value ("sat_b4_style"), 7.0f);
        EXPECT_EQ (value ("sat_on"), 1.0f);
        EXPECT_EQ (value ("sat_autogain"), 1.0f);
        EXPECT_EQ (value ("sat_hq"), 0.0f);
        EXPECT_EQ (value ("out_gain"), 0.0f);
        EXPECT_EQ (value ("mix"), 100.0f);
    }
}

vh::ScanAnalysis record (int sourceClass, float crestDb, float peakDb, float truePeakDb)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 10.0f;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.crestDb = crestDb;
    a.peakDb = peakDb;
    a.truePeakDb = truePeakDb;
    a.rmsDb = peakDb - crestDb;
    a.integratedLufs = a.rmsDb - 3.0f;
    return a;
}

struct ScanCase
{
    int sourceClass;
    float crestDb, peakDb, truePeakDb;
    const char* summary;
    const char* outputNote;   // null: no out_gain proposal and no output note
};

// Comparisons such as > are false for NaN, so it cannot count as above the limit; the synth row
// expects no output proposal.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// The summary shows the sample peak, the rule tests the true peak (strictly above -1.5 dBTP, and
// never for a full mix); both round to the nearest tenth.
TEST (Vorrax, ScanSummaryAndTheOutputRule)
{
    // The drums rows at -1.5 and -1.4 dBTP sit on either side of the limit. The bass row shows
    // that the unrounded value is tested: -1.46 triggers the rule although the note prints -1.5.
    // In the keys row a crest of 9.96 becomes 10.0, and a peak of -0.04 keeps its sign as -0.0.
    const ScanCase cases[] = {
        { 2, 14.23f, -0.3f, -0.1f, "Drums - crest 14.2 dB - peak -0.3 dBFS", "Output -1 dB: the track already peaks at -0.1 dBTP" },
        { 1, 11.0f, -6.5f, -6.3f, "Vocal - crest 11.0 dB - peak -6.5 dBFS", nullptr },
        { 2, 12.0f, -1.8f, -1.5f, "Drums - crest 12.0 dB - peak -1.8 dBFS", nullptr },
        { 2, 12.0f, -1.8f, -1.4f, "Drums - crest 12.0 dB - peak -1.8 dBFS", "Output -1 dB: the track already peaks at -1.4 dBTP" },
        { 3, 12.0f, -1.8f, -1.46f, "Bass - crest 12.0 dB - peak -1.8 dBFS", "Output -1 dB: the track already peaks at -1.5 dBTP" },
        { 4, 12.0f, -1.8f, -1.2f, "Guitar - crest 12.0 dB - peak -1.8 dBFS", "Output -1 dB: the track already peaks at -1.2 dBTP" },
        { 5, 12.0f, -1.0f, notANumber, "Synth - crest 12.0 dB - peak -1.0 dBFS", nullptr },
        { 7, 8.0f, -0.2f, 0.0f, "Full mix - crest 8.0 dB - peak -0.2 dBFS", nullptr },
        { 6, 9.96f, -0.04f, -3.0f, "Keys - crest 10.0 dB - peak -0.0 dBFS", nullptr },
        { 0, 9.0f, -20.0f, -19.0f, "Audio - crest 9.0 dB - peak -20.0 dBFS", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.summary);
        const auto p = finishScan (record (c.sourceClass, c.crestDb, c.peakDb, c.truePeakDb));
        const auto& session = scanSessionOf (*p);
        EXPECT_EQ (session.summary, c.summary);
        const auto ids = proposalIds (*p);
        bool outputNote = false;
        for (const auto& note : session.suggestion.notes)
            outputNote = outputNote || note.startsWith ("Output ");
        if (c.outputNote != nullptr)
        {
            EXPECT_EQ (ids[ids.size() - 1], "out_gain");
            EXPECT_EQ (session.suggestion.proposals.back().value, -1.0f);
            // indexOf finds the first match; as that is also the last place, the id occurs once
            // and at the end.
            EXPECT_EQ (ids.indexOf ("out_gain"), ids.size() - 1);
            EXPECT_EQ (session.suggestion.notes[session.suggestion.notes.size() - 1], c.outputNote);
        }
        else
        {
            EXPECT_FALSE (ids.contains ("out_gain"));
            EXPECT_FALSE (outputNote);
        }
    }
}

// What the saturator proposes stays as it is, in its order, with the output step after it.
TEST (Vorrax, TheSaturatorsProposalsComeFirstUnchanged)
{
    const auto a = record (2, 14.23f, -0.3f, -0.1f);
    const auto p = finishScan (a);
    // Has the same band count, id and name as the product's module, so its suggestions carry the
    // same parameter ids and can serve as the reference.
    vh::Saturator alone (4, "sat", "Saturation");
    vh::Suggestion own;
    alone.suggest (a, own);
    ASSERT_EQ (own.proposals.size(), 17u);
    const auto& result = scanSessionOf (*p).suggestion;
    // 17 from the module plus out_gain make 18. Both sizes are asserted first because the loop
    // indexes the two lists together.
    ASSERT_EQ (result.proposals.size(), 18u);
    for (size_t i = 0; i < own.proposals.size(); ++i)
    {
        EXPECT_EQ (result.proposals[i].paramId, own.proposals[i].paramId);
        EXPECT_EQ (result.proposals[i].value, own.proposals[i].value);
    }
    // Adding the expected note to the reference lets one comparison cover text, count and order.
    own.notes.add ("Output -1 dB: the track already peaks at -0.1 dBTP");
    EXPECT_EQ (result.notes, own.notes);
}

// With twelve notes already there the output note is dropped; the proposal stands.
TEST (Vorrax, TwelveNotesDropTheOutputNoteButNotTheProposal)
{
    const auto a = record (2, 12.0f, -0.5f, -0.2f);
    vh::Suggestion suggestion;
    // Fills the notes from "note 0" to "note 11", so the limit is reached before the step runs.
    for (int i = 0; i < 12; ++i)
        suggestion.note ("note " + juce::String (i));
    juce::String summary;
    vh::ScanStep step { a, suggestion, summary };
    // No module takes part, so the one proposal must be the step's own. The results are read from
    // the locals above, which the step object refers to and which must outlive it.
    vh::runProductScanStep (step);
    ASSERT_EQ (suggestion.proposals.size(), 1u);
    EXPECT_EQ (suggestion.proposals[0].paramId, "out_gain");
    EXPECT_EQ (suggestion.proposals[0].value, -1.0f);
    EXPECT_EQ (suggestion.notes.size(), 12);
    EXPECT_EQ (suggestion.notes[11], "note 11");
    EXPECT_EQ (summary, "Drums - crest 12.0 dB - peak -0.5 dBFS");
}

TEST (Vorrax, AnInvalidScanTakesTheNotEnoughAudioPath)
{
    // These peaks would trigger the output rule in a valid record, so the missing proposals come
    // from valid being false.
    auto a = record (2, 14.0f, -0.3f, -0.1f);
    a.valid = false;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
}

// The global Mix at 0: each channel's own input, delayed by the saturator's 84 samples at 48 kHz.
TEST (Vorrax, GlobalMixAtZeroIsTheDryInputAlignedByTheLatency)
{
    vh::VHProcessor p;
    // A high drive sets the wet signal clearly apart from the input, so a trace of it at Mix 0
    // would break the tight tolerance.
    vh::test::setParam (p, "sat_b1_drive", 30.0f);
    vh::test::setParam (p, "mix", 0.0f);
    p.prepareToPlay (48000.0, 256);
    const int n = 4096;
    juce::AudioBuffer<float> in (2, n);
    for (int i = 0; i < n; ++i)
    {
        // The channels differ in frequency, level and phase, so swapped or summed channels fail.
        in.setSample (0, i, 0.5f * (float) std::sin (0.031 * i));
        in.setSample (1, i, 0.3f * (float) std::sin (0.047 * i + 1.0));
    }
    const auto out = vh::test::run (p, in, 256);
    // Starting at 2048 skips the first eight blocks and keeps i - 84 at 1964 or more, inside the
    // input.
    for (int c = 0; c < 2; ++c)
        for (int i = 2048; i < n; ++i)
            ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - 84), 1.0e-4f) << c << " " << i;
}

} // namespace
