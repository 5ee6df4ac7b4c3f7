/*
 * Pins the iron-flavoured opto product to its expected figures, from the descriptor down to the
 * single module, its parameters and its latency, and then checks the factory programs both as data
 * and as loaded. The scan part hands finishScan a hand-made analysis record for each table row and
 * compares the proposals, notes and summary it leaves in the session. Those rows cover product
 * rules that change the memory proposal, append a colour proposal or add a third note, with values
 * placed on and just past the thresholds. A last test gives an invalid record and expects none of
 * those rules to act.
 */
#include "core/ProductHooks.h"
#include "modules/vocal/OptoComp.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

// TL-3A Opto Comp: its descriptor and chain, its programs, and its SCAN step.
using namespace vh::producttest;

namespace
{
// Reads the live value in real units. A misspelt ID would give a null pointer here, not a failed
// expectation.
float raw (vh::VHProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// One null result stands for two faults, a chain of the wrong length and a module of the wrong
// type. The result is borrowed from p's chain.
vh::OptoComp* optoOf (vh::VHProcessor& p)
{
    return p.chain.size() == 1 ? dynamic_cast<vh::OptoComp*> (p.chain.front().module.get()) : nullptr;
}
} // namespace

TEST (Tl3a, DescriptorAndTheOneIronModule)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "TL-3A");
    EXPECT_EQ (p.product.category, "Opto Amplifier");
    EXPECT_EQ (p.product.modelCode, "VH-02");
    EXPECT_EQ (p.product.tag, "7500K");
    EXPECT_EQ (p.product.layout, 0);
    EXPECT_EQ (p.product.accent, 0xff18c8ffu);
    EXPECT_EQ (p.product.editorWidth, 860);
    EXPECT_EQ (p.product.editorHeight, 520);
    EXPECT_EQ (p.product.scanHint, "Play the busiest part of the track. TL-3A sets Peak Reduction and Gain for fast, bright, even control.");
    EXPECT_EQ (p.product.tagline, "A faster, brighter optical amplifier with solid-state bite.");
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    auto* opto = optoOf (p);
    // Stops the test before the reads below when the module was not found.
    ASSERT_NE (opto, nullptr);
    EXPECT_EQ (opto->ironFlavour, 1);
    EXPECT_EQ (opto->displayName, "Amplifier");
    EXPECT_EQ (opto->colourTemperature, "9000K");
    EXPECT_TRUE (opto->defaultOn);
    EXPECT_FALSE (opto->skipWhenOff);

    EXPECT_EQ (p.getParameters().size(), 15);
    EXPECT_EQ (p.parameters.getParameter ("opto_on")->getName (64), "Amplifier On");
    EXPECT_EQ (p.parameters.getParameter ("opto_color")->getName (64), "Iron");
    // This default is 20 here and 0 in the TL-2A tests, so a preset that omits opto_emph lands on
    // a different value in each product.
    EXPECT_FLOAT_EQ (raw (p, "opto_emph"), 20.0f);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 32);
}

TEST (Tl3a, SixteenProgramsWithSixtyTwoPairs)
{
    const auto presets = vh::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 16u);
    EXPECT_EQ (presets[0].name, "Default");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[14].name, "R&B Vocal - Soft Hold");
    size_t pairs = 0;
    juce::StringArray limited;
    for (const auto& preset : presets)
    {
        pairs += preset.values.size();
        for (const auto& v : preset.values)
        {
            if (v.paramId == "opto_mode" && v.value == 1.0f)
                limited.add (preset.name);
            for (const char* never : { "opto_on", "opto_link", "opto_extsc", "opto_meter", "in_gain", "out_gain", "mix" })
                EXPECT_NE (v.paramId, never) << preset.name;
        }
    }
    // "Default" is empty, so the other fifteen programs hold all 62 pairs.
    EXPECT_EQ (pairs, 62u);
    EXPECT_EQ (limited, juce::StringArray ("Snare - Snap"));
    // Three presets list the memory before the colour.
    for (int i : { 3, 4, 5 })
    {
        const auto& v = presets[(size_t) i].values;
        // Counted from the end, because the check is about the last two pairs, however many come
        // before them. It needs at least two pairs in the program, as size() is unsigned and would
        // wrap below that.
        EXPECT_EQ (v[v.size() - 2].paramId, "opto_memory") << presets[(size_t) i].name;
        EXPECT_EQ (v.back().paramId, "opto_color") << presets[(size_t) i].name;
    }
}

// The order of loads is the point: each program is loaded on top of one that moved the same
// parameters. Emphasis has to go from 30 back to 20 and memory from 40 back to 50.
TEST (Tl3a, IronDriveAfterVocalUpfrontLeavesEmphasisAndMemoryAtTheirDefaults)
{
    vh::VHProcessor p;
    p.loadFactoryPreset (1);
    EXPECT_FLOAT_EQ (raw (p, "opto_emph"), 30.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_memory"), 40.0f);
    p.loadFactoryPreset (10);
    EXPECT_EQ (p.currentPresetName.get(), "Iron Drive");
    EXPECT_FLOAT_EQ (raw (p, "opto_peak"), 50.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_gain"), 2.5f);
    EXPECT_FLOAT_EQ (raw (p, "opto_color"), 95.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_emph"), 20.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_memory"), 50.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_mode"), 0.0f);
    // Program 3 sets the mode to 1 so that the load of the empty "Default" after it has something
    // to undo. Having no pairs, "Default" must bring back the declared values, such as colour 35.
    p.loadFactoryPreset (3);
    EXPECT_FLOAT_EQ (raw (p, "opto_mode"), 1.0f);
    p.loadFactoryPreset (0);
    EXPECT_FLOAT_EQ (raw (p, "opto_mode"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_color"), 35.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_emph"), 20.0f);
}

//==============================================================================
// The SCAN step on synthetic records. Every record has a crest of 10 dB and presence of 0 dB or
// more, so the module itself adds exactly two notes (levelling, emphasis) before the product's.
struct StepCase
{
    // Used as the test name's suffix, which GoogleTest requires to be unique and free of spaces
    // and punctuation.
    const char* label;
    // The number is cast to SourceClass::Value. In this table 7 is reported as a full mix, 2 as
    // drums and 0 as plain "Audio".
    int source;
    float onsets, lufs, range, harsh;
    float memory;            // the memory proposal after the step
    bool colour;             // opto_color 45 appended last
    const char* note;        // the product's note, or nullptr
    const char* summary;
};

// Must share a namespace with StepCase for GoogleTest to find it; failures then show the label
// instead of the struct's bytes.
void PrintTo (const StepCase& c, std::ostream* os) { *os << c.label; }

class Tl3aScanStep : public ::testing::TestWithParam<StepCase> {};

TEST_P (Tl3aScanStep, RulesAndSummary)
{
    const auto& c = GetParam();
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 10.0f;
    a.sourceClass = vh::SourceClass::Value (c.source);
    a.sourceConfidence = 0.9f;
    a.onsetRate = c.onsets;
    a.integratedLufs = c.lufs;
    a.loudnessRange = c.range;
    a.harshRatio = c.harsh;
    a.crestDb = 10.0f;
    a.truePeakDb = -3.0f;
    const auto p = finishScan (a);

    juce::StringArray expectedIds ("opto_peak", "opto_gain", "opto_mode", "opto_emph", "opto_memory");
    if (c.colour)
        expectedIds.add ("opto_color");
    // Order counts in this comparison, so the colour proposal has to come after the module's five.
    EXPECT_EQ (proposalIds (*p), expectedIds);
    EXPECT_FLOAT_EQ (proposal (*p, "opto_memory"), c.memory);
    if (c.colour)
    {
        EXPECT_FLOAT_EQ (proposal (*p, "opto_color"), 45.0f);
    }

    // A reference into the session that p owns, so p has to stay alive until the last use of it.
    const auto& notes = scanSessionOf (*p).suggestion.notes;
    // An ASSERT, because notes[0] and notes[2] are read next and the index 2 exists only when the
    // product added its note.
    ASSERT_EQ (notes.size(), c.note != nullptr ? 3 : 2) << notes.joinIntoString ("\n");
    EXPECT_TRUE (notes[0].startsWith ("Peak Reduction "));
    if (c.note != nullptr)
    {
        EXPECT_EQ (notes[2], c.note);
    }
    EXPECT_EQ (scanSessionOf (*p).summary, c.summary);
}

// Both texts are compared whole with the third note, so the percentage in them has to change
// together with the memory column, 35 and 30.
constexpr const char* mixNote = "Memory 35 % - recovers with the groove instead of holding the whole mix down";
constexpr const char* drumNote = "Memory 30 % - the cell lets go between hits";

// The limits are strict. A full mix at 3.0 onsets keeps memory 50 and at 3.1 gets 35; a harsh
// ratio of 3.0 adds nothing to the summary and 3.01 adds "bright". Drums get 30 at 0.5 onsets as
// well as at 4.0, so their rule does not wait for a busy part. Synth and the unclassified source
// have high onset rates and still get no product note. Range halves go to the even number, 2.5 to
// 2 and 3.5 to 4.
INSTANTIATE_TEST_SUITE_P (Records, Tl3aScanStep, ::testing::Values (
    StepCase { "FullMixAtThreeOnsets", 7, 3.0f, -10.0f, 4.0f, 1.0f, 50.0f, false, nullptr, "Full mix - -10.0 LUFS - 4 LU of movement" },
    StepCase { "FullMixAbove", 7, 3.1f, -10.0f, 4.0f, 1.0f, 35.0f, false, mixNote, "Full mix - -10.0 LUFS - 4 LU of movement" },
    StepCase { "DrumLoop", 2, 4.0f, -14.23f, 5.6f, 4.1f, 30.0f, false, drumNote, "Drums - -14.2 LUFS - 6 LU of movement - bright" },
    StepCase { "SparseDrums", 2, 0.5f, -20.0f, 2.5f, 3.0f, 30.0f, false, drumNote, "Drums - -20.0 LUFS - 2 LU of movement" },
    StepCase { "Guitar", 4, 5.0f, -9.96f, 4.5f, 3.01f, 50.0f, true, nullptr, "Guitar - -10.0 LUFS - 4 LU of movement - bright" },
    StepCase { "Keys", 6, 9.0f, -18.0f, 5.5f, 2.0f, 50.0f, true, nullptr, "Keys - -18.0 LUFS - 6 LU of movement" },
    StepCase { "Vocal", 1, 5.0f, -16.0f, 3.5f, 5.0f, 45.0f, false, nullptr, "Vocal - -16.0 LUFS - 4 LU of movement - bright" },
    StepCase { "Bass", 3, 5.0f, -12.0f, 6.0f, 0.0f, 65.0f, false, nullptr, "Bass - -12.0 LUFS - 6 LU of movement" },
    StepCase { "Synth", 5, 6.0f, -12.0f, 6.0f, 0.0f, 50.0f, false, nullptr, "Synth - -12.0 LUFS - 6 LU of movement" },
    StepCase { "Unclassified", 0, 8.0f, -25.0f, 7.0f, 0.0f, 50.0f, false, nullptr, "Audio - -25.0 LUFS - 7 LU of movement" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Tl3aScanStepInvalid, TooLittleAudioRunsNoRule)
{
    vh::ScanAnalysis a;
    a.valid = false;
    // Drums would bring memory 30 and a note in a valid record, so the empty proposal list and the
    // single note below show that the rule did not run.
    a.sourceClass = vh::SourceClass::drums;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
    EXPECT_EQ (scanSessionOf (*p).suggestion.notes.size(), 1);
}
