/*
 * Drives a whole VHProcessor that holds one WendalGlue module and compares what it exposes with
 * literal values. Each test builds its own processors, so they share no state beyond the read-only
 * programs table, whose row numbers double as program numbers. The scan tests take another path: a
 * ScanAnalysis filled in by hand goes to finishScan, and the expectations are read from the
 * session of the processor that comes back.
 */
#include "core/ProductHooks.h"
#include "tests/products/ScanStepFixture.h"
#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "modules/glue/WendalGlue.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>

// WENDAL Vox Glue: its descriptor and the vocal glue alone, its 12 programs, and its SCAN summary.
namespace
{

using vh::producttest::finishScan;

TEST (Wendal, DescriptorBusesAndTheVocalGlueAlone)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "WENDAL");
    EXPECT_EQ (p.product.category, "Vocal-to-Beat Glue");
    EXPECT_EQ (p.product.modelCode, "VH-14");
    EXPECT_EQ (p.product.tag, "LINK");
    EXPECT_EQ (p.product.layout, vh::EditorLayout::modern);
    EXPECT_EQ (p.product.accent, 0xff2fd3b5u);
    EXPECT_EQ (p.product.editorWidth, 980);
    EXPECT_EQ (p.product.editorHeight, 560);
    EXPECT_EQ (p.product.scanSeconds, 12.0f);
    EXPECT_EQ (p.product.scanHint, "Play the song with your vocal. WENDAL listens to the beat and your voice and ties them together.");
    EXPECT_TRUE (p.product.tagline.isNotEmpty());
    EXPECT_EQ (p.product.sourceHint, vh::SourceClass::audio);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, vh::EditorStyle::standard);
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, true);

    // Both asserts end the test early: front() needs a non-empty chain, and the lines below
    // dereference the cast pointer.
    ASSERT_EQ (p.chain.size(), 1u);
    auto* glue = dynamic_cast<vh::WendalGlue*> (p.chain.front().module.get());
    ASSERT_NE (glue, nullptr);
    EXPECT_EQ (glue->id, "wend");
    EXPECT_EQ (glue->displayName, "Wendal");
    EXPECT_EQ (glue->colourTemperature, "LINK");
    EXPECT_TRUE (glue->defaultOn);

    juce::StringArray ids;
    // A parameter without an ID fails the cast and stays out of the list.
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->paramID);
    // The arrays are compared in order, so a parameter that is added, removed, renamed or merely
    // moved fails here.
    EXPECT_EQ (ids, juce::StringArray ({ "in_gain", "out_gain", "mix", "bypass", "scan_cmd", "wend_on", "wend_role",
                                         "wend_link", "wend_wend", "wend_sit", "wend_range", "wend_tone", "wend_room",
                                         "wend_glue", "wend_space", "wend_autospace", "wend_pocket", "wend_look" }));
    EXPECT_EQ (p.parameters.getParameter ("wend_on")->getName (64), "Wendal On");
    EXPECT_EQ (p.parameters.getRawParameterValue ("wend_on")->load(), 1.0f);

    // The single card of the rack: the full panel.
    EXPECT_EQ (glue->getPanelSize (false), juce::Point<int> (900, 420));
}

// Each program's columns after loading it over the one before: what it lists, else the default
// (Vocal, link A, wend 60, sit 1.5, range 9, tone 60, room 50, glue 45, space 35, auto space on,
// pocket 50, look-ahead off, output 0 dB).
struct ProgramRow
{
    const char* name;
    // Plain parameter values as getRawParameterValue returns them, not the 0 to 1 form. The rows
    // below fill them by position, so this order must not change without them.
    float role, link, wend, sit, range, tone, room, glue, space, autospace, pocket, look, out;
};

// Row order must follow makeFactoryPresets, since one index picks both the program and its
// expected row.
constexpr ProgramRow programs[] = {
    { "Default", 0, 0, 60, 1.5f, 9, 60, 50, 45, 35, 1, 50, 0, 0 },
    { "Reggaeton - Up Front", 0, 0, 75, 2.5f, 9, 60, 70, 55, 25, 1, 50, 0, 1 },
    { "Trap - Tight & Dry", 0, 0, 70, 2, 9, 60, 80, 65, 12, 1, 50, 0, 1 },
    { "R&B - Silky", 0, 0, 60, 1, 9, 75, 50, 40, 50, 1, 50, 0, 0 },
    { "Pop - Polished", 0, 0, 65, 1.5f, 9, 60, 50, 50, 35, 1, 50, 0, 1 },
    { "Lo-fi - Inside the Beat", 0, 0, 80, -1, 9, 90, 50, 45, 60, 1, 50, 0, 0 },
    { "Beat Track (Role: Beat)", 1, 0, 60, 1.5f, 9, 60, 50, 45, 35, 1, 50, 0, 0 },
    { "Beat Track - Deep Pocket", 1, 0, 60, 1.5f, 9, 60, 50, 45, 35, 1, 85, 0, 0 },
    { "Rock - Vocal on Top", 0, 0, 55, 3, 9, 50, 30, 50, 25, 1, 50, 0, 1 },
    { "Drill / Rap - Dry & Loud", 0, 0, 75, 2.5f, 9, 60, 85, 70, 8, 1, 50, 0, 1 },
    { "Pop Hook - Airy", 0, 0, 60, 2, 9, 70, 50, 40, 45, 1, 50, 0, 1 },
    { "Mixing - Look-Ahead Rider", 0, 0, 70, 1.5f, 9, 60, 50, 45, 35, 1, 50, 1, 0 },
};

TEST (Wendal, TwelveProgramsHolding51PairsLoadOverWhateverCameBefore)
{
    const auto presets = vh::makeFactoryPresets();
    // An assert, because the loop below indexes both lists with the same number.
    ASSERT_EQ (presets.size(), std::size (programs));
    EXPECT_TRUE (presets[0].values.empty());
    size_t pairs = 0;
    for (const auto& preset : presets)
        pairs += preset.values.size();
    // The rows depart from the defaults in 46 places. The total is checked apart because a pair
    // that only restates a default cannot be seen in the loaded values.
    EXPECT_EQ (pairs, 51u);

    vh::VHProcessor p;
    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    // A program that moves the link channel and other parameters comes before each program.
    p.parameters.getParameter ("wend_link")->setValueNotifyingHost (1.0f);
    // 0.2 is a position in the 0 to 1 range, not a value in the parameter's own unit. Every row
    // expects link 0 and range 9, so without these two moves a loader that left both parameters
    // alone would still pass.
    p.parameters.getParameter ("wend_range")->setValueNotifyingHost (0.2f);
    std::vector<int> order;
    for (int i = 0; i < (int) presets.size(); ++i)
        order.push_back (i);
    // After 0 to 11 in turn, program 11 loads over itself, then 6 must clear its look-ahead, 9
    // must clear the Beat role set by 6, and 0 must clear both the role and the pocket of 85 left
    // by 7.
    order.insert (order.end(), { 11, 6, 9, 7, 0 });
    for (int index : order)
    {
        const auto& row = programs[index];
        EXPECT_EQ (presets[(size_t) index].name, row.name);
        p.loadFactoryPreset (index);
        EXPECT_EQ (p.getCurrentPresetName(), row.name);
        // The last three entries are the same for every program: no row changes the input gain,
        // the mix or the module's switch.
        const std::pair<const char*, float> columns[] = {
            { "wend_role", row.role }, { "wend_link", row.link }, { "wend_wend", row.wend }, { "wend_sit", row.sit },
            { "wend_range", row.range }, { "wend_tone", row.tone }, { "wend_room", row.room }, { "wend_glue", row.glue },
            { "wend_space", row.space }, { "wend_autospace", row.autospace }, { "wend_pocket", row.pocket },
            { "wend_look", row.look }, { "out_gain", row.out }, { "in_gain", 0.0f }, { "mix", 100.0f }, { "wend_on", 1.0f },
        };
        for (const auto& [id, want] : columns)
            EXPECT_NEAR (value (id), want, 1.0e-4f) << row.name << ": " << id;
    }
}

// "Mixing - Look-Ahead Rider" keeps the Vocal role and reports the 250 ms look-ahead; a new
// instance reports none.
TEST (Wendal, TheLookAheadRiderReportsAQuarterSecondOfLatency)
{
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getActiveLatency(), 0);
    p.loadFactoryPreset (11);
    // Prepared again at the same rate and block size, so the latency read below belongs to the
    // loaded program: 0.25 s at 48000 Hz is 12000 samples.
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.parameters.getRawParameterValue ("wend_role")->load(), 0.0f);
    EXPECT_EQ (p.getActiveLatency(), 12000);
}

struct SummaryCase
{
    bool hasBeat;
    double tempo;
    // Semitones above C: 2 is D, 7 is G and 9 is A. The cases use -1 and 12 as values just outside
    // 0 to 11, which must name no key.
    int key;
    bool minor;
    float keyConfidence, lufs;
    const char* summary;
};

TEST (Wendal, ScanSummaryNamesTheBeatsTempoAndKeyOrTheVocalsLoudness)
{
    // The pairs sit on the edges: confidence 0.3 hides the key and 0.31 shows it. A tempo of 92.5
    // gives 92 and 93.5 gives 94, while a loudness of -14.25 gives -14.3, so the two roundings
    // treat halves differently.
    const SummaryCase cases[] = {
        { true, 92.4, 9, true, 0.3f, -16.0f, "Vocal on a 92 BPM beat" },   // key too uncertain
        { true, 92.4, 9, true, 0.31f, -16.0f, "Vocal on a 92 BPM beat - A minor" },
        { true, 92.5, 2, false, 0.9f, -16.0f, "Vocal on a 92 BPM beat - D major" },   // halves to even
        { true, 93.5, -1, false, 0.9f, -16.0f, "Vocal on a 94 BPM beat" },
        { true, 0.0, 7, false, 0.8f, -16.0f, "Vocal on the beat - G major" },
        { true, 0.0, 12, false, 0.8f, -16.0f, "Vocal on the beat" },
        { false, 92.4, 9, true, 0.9f, -14.2f, "Vocal - -14.2 LUFS" },   // never a key
        { false, 0.0, -1, false, 0.0f, -14.25f, "Vocal - -14.3 LUFS" },
    };
    for (const auto& c : cases)
    {
        vh::ScanAnalysis a;
        a.valid = true;
        a.secondsAnalysed = 12.0f;
        a.hasBeat = c.hasBeat;
        a.tempo = c.tempo;
        a.key = c.key;
        a.keyMinor = c.minor;
        a.keyConfidence = c.keyConfidence;
        a.integratedLufs = c.lufs;
        // Set even in the cases without a beat, and unlike either vocal loudness, so a summary
        // that took the wrong figure would read -9.0.
        a.beatLufs = -9.0f;
        const auto p = finishScan (a);
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.hasBeat << " " << c.tempo << " " << c.key;
    }
}

// The product adds nothing to the module's own result: the same proposals, in order, and the same
// notes; an invalid take takes the framework's short-take path.
TEST (Wendal, ScanResultIsTheModulesProposalsAndNotesOnly)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 12.0f;
    a.hasBeat = true;
    a.beatLufs = -9.3f;
    a.beatOnsetRate = 3.5f;
    a.beatWidth = 0.5f;
    a.beatBandLevelsDb[1] = 8.0f;
    a.beatBandLevelsDb[2] = 6.0f;
    a.beatSteadiness = 0.34f;
    a.crestDb = 19.0f;
    a.tempo = 96.0;
    const auto p = finishScan (a);
    vh::WendalGlue alone;
    vh::Suggestion own;
    // The module is asked directly, with no processor around it, to give the result that the
    // product's session must match.
    alone.suggest (a, own);
    const auto& result = scanSessionOf (*p).suggestion;
    ASSERT_EQ (result.proposals.size(), 6u);
    for (size_t i = 0; i < own.proposals.size(); ++i)
    {
        EXPECT_EQ (result.proposals[i].paramId, own.proposals[i].paramId);
        // Exact equality is intended: both sides come from the same measurements, so no tolerance
        // is needed.
        EXPECT_EQ (result.proposals[i].value, own.proposals[i].value);
    }
    EXPECT_EQ (result.notes, own.notes);
    EXPECT_EQ (result.notes.size(), 3);
    EXPECT_EQ (scanSessionOf (*p).summary, "Vocal on a 96 BPM beat");

    // Only the flag changes. The measurements that gave six proposals are still there, so the flag
    // alone must hold them back.
    a.valid = false;
    const auto invalid = finishScan (a);
    EXPECT_EQ (scanSessionOf (*invalid).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*invalid).suggestion.proposals.empty());
}

} // namespace
