/*
 * Builds the one-module processor and holds it to fixed figures, going from the outside in:
 * descriptor, module settings, parameters and reported latency first, then the factory programs,
 * then the result of a scan. The program tests read the preset list itself and also load programs
 * in sequence, since a value left behind by an earlier load shows up no other way. The scan tests
 * skip audio: they fill in an analysis record by hand, pass it to finishScan and read the
 * proposals, notes and summary from the session of the processor it returns.
 */
#include "core/ProductHooks.h"
#include "modules/vocal/OptoComp.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

// TL-2A Opto Comp: its descriptor and chain, its programs, and its SCAN step (a summary only).
using namespace vh::producttest;

namespace
{
// The value comes back in the parameter's own units (50 for 50 %), not in the host's 0 to 1 range.
// The ID must exist, because JUCE returns a null pointer for an unknown one and it is dereferenced
// here.
float raw (vh::VHProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Gives null when the chain does not hold exactly one module or when that module is another type,
// so a single null check in the caller covers both. The chain keeps ownership; the pointer must
// not outlive p.
vh::OptoComp* optoOf (vh::VHProcessor& p)
{
    return p.chain.size() == 1 ? dynamic_cast<vh::OptoComp*> (p.chain.front().module.get()) : nullptr;
}
} // namespace

TEST (Tl2a, DescriptorAndTheOneTubeModule)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "TL-2A");
    EXPECT_EQ (p.product.category, "Opto Leveler");
    EXPECT_EQ (p.product.modelCode, "VH-01");
    EXPECT_EQ (p.product.tag, "12000K");
    EXPECT_EQ (p.product.layout, 0);
    EXPECT_EQ (p.product.accent, 0xff3d6bffu);
    EXPECT_EQ (p.product.editorWidth, 860);
    EXPECT_EQ (p.product.editorHeight, 520);
    EXPECT_EQ (p.product.scanHint, "Play the loudest part of the performance. TL-2A sets Peak Reduction and Gain for smooth, even levelling.");
    EXPECT_EQ (p.product.tagline, "The slow, singing glow of a tube optical leveler.");
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    auto* opto = optoOf (p);
    // ASSERT rather than EXPECT, so that the test ends here instead of reading through a null
    // pointer below.
    ASSERT_NE (opto, nullptr);
    EXPECT_EQ (opto->ironFlavour, 0);
    EXPECT_EQ (opto->displayName, "Leveler");
    EXPECT_EQ (opto->colourTemperature, "12000K");
    EXPECT_TRUE (opto->defaultOn);
    EXPECT_FALSE (opto->skipWhenOff);

    EXPECT_EQ (p.getParameters().size(), 15);
    EXPECT_EQ (p.parameters.getParameter ("opto_on")->getName (64), "Leveler On");
    // The name goes with ironFlavour 0; the TL-3A tests expect "Iron" for flavour 1.
    EXPECT_EQ (p.parameters.getParameter ("opto_color")->getName (64), "Tube");
    EXPECT_FLOAT_EQ (raw (p, "opto_emph"), 0.0f);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 32);
}

TEST (Tl2a, ThirteenProgramsWithFiftyTwoPairs)
{
    const auto presets = vh::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 13u);
    EXPECT_EQ (presets[0].name, "Default");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[11].name, "R&B Vocal - Warm & Close");
    size_t pairs = 0;
    juce::StringArray limited;
    for (const auto& preset : presets)
    {
        pairs += preset.values.size();
        for (const auto& v : preset.values)
        {
            if (v.paramId == "opto_mode" && v.value == 1.0f)
                limited.add (preset.name);
            // Checked for each pair of each program, so that loading a program leaves the switch,
            // the link, the routing ID, the meter ID, both gains and the mix without a value of
            // its own.
            for (const char* never : { "opto_on", "opto_link", "opto_extsc", "opto_meter", "in_gain", "out_gain", "mix" })
                EXPECT_NE (v.paramId, never) << preset.name;
        }
    }
    EXPECT_EQ (pairs, 52u);
    // StringArray equality covers order as well as content, so the two names must come in program
    // order.
    EXPECT_EQ (limited, juce::StringArray ("Rap Vocal - Tight", "Rock Vocal - Grab"));
    const auto& bass = presets[4].values;   // "Bass - Even" lists the memory before the colour
    ASSERT_EQ (bass.size(), 4u);
    EXPECT_EQ (bass[2].paramId, "opto_memory");
    EXPECT_EQ (bass[3].paramId, "opto_color");
}

// Program 12 moves three parameters away from their defaults, and program 7 must bring them back:
// mode 1 to 0, emphasis 20 to 0, memory 35 to 50.
TEST (Tl2a, HotTubeAfterRockVocalGrabLeavesModeEmphasisAndMemoryAtTheirDefaults)
{
    vh::VHProcessor p;
    p.loadFactoryPreset (12);
    EXPECT_FLOAT_EQ (raw (p, "opto_mode"), 1.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_emph"), 20.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_memory"), 35.0f);
    p.loadFactoryPreset (7);
    EXPECT_EQ (p.currentPresetName.get(), "Hot Tube");
    EXPECT_FLOAT_EQ (raw (p, "opto_peak"), 50.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_gain"), 2.5f);
    EXPECT_FLOAT_EQ (raw (p, "opto_color"), 90.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_mode"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_emph"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "opto_memory"), 50.0f);
}

//==============================================================================
// The SCAN step on synthetic records: the module's five proposals and notes stand untouched
// (every record gives the module exactly two notes), and the summary never says bright.
struct StepCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* label;
    int source;
    float onsets, lufs, range, harsh;
    float memory;
    const char* summary;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StepCase. Without it a failure would print the struct as raw bytes.
void PrintTo (const StepCase& c, std::ostream* os) { *os << c.label; }

class Tl2aScanStep : public ::testing::TestWithParam<StepCase> {};

TEST_P (Tl2aScanStep, NoRulesAndTheSummary)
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

    // The list must match in order and length, so a sixth proposal such as opto_color fails here,
    // for guitar and keys too.
    EXPECT_EQ (proposalIds (*p), juce::StringArray ("opto_peak", "opto_gain", "opto_mode", "opto_emph", "opto_memory"));
    EXPECT_FLOAT_EQ (proposal (*p, "opto_memory"), c.memory);
    EXPECT_EQ (scanSessionOf (*p).suggestion.notes.size(), 2) << scanSessionOf (*p).suggestion.notes.joinIntoString ("\n");
    // Loudness shows one decimal and range none: -14.23 and 5.6 read "-14.2 LUFS - 6 LU".
    EXPECT_EQ (scanSessionOf (*p).summary, c.summary);
}

INSTANTIATE_TEST_SUITE_P (Records, Tl2aScanStep, ::testing::Values (
    StepCase { "BusyFullMix", 7, 9.0f, -10.0f, 4.0f, 1.0f, 50.0f, "Full mix - -10.0 LUFS - 4 LU of movement" },
    StepCase { "BrightDrums", 2, 4.0f, -14.23f, 5.6f, 4.1f, 50.0f, "Drums - -14.2 LUFS - 6 LU of movement" },
    StepCase { "Guitar", 4, 5.0f, -9.96f, 2.5f, 3.01f, 50.0f, "Guitar - -10.0 LUFS - 2 LU of movement" },
    StepCase { "Keys", 6, 5.0f, -18.0f, 3.5f, 12.0f, 50.0f, "Keys - -18.0 LUFS - 4 LU of movement" },
    StepCase { "Vocal", 1, 3.0f, -16.0f, 4.5f, 0.0f, 45.0f, "Vocal - -16.0 LUFS - 4 LU of movement" },
    StepCase { "Bass", 3, 3.0f, -12.0f, 5.5f, 0.0f, 65.0f, "Bass - -12.0 LUFS - 6 LU of movement" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Tl2aScanStepInvalid, TooLittleAudioGetsNoSummaryOfItsOwn)
{
    vh::ScanAnalysis a;
    a.valid = false;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
}
