/*
 * Checks the FET compressor product from the outside. The descriptor and program tests build a
 * VHProcessor, read its product fields, parameters and latency, then load programs by index and
 * read the raw parameter values back. The scan tests fill an analysis with record, hand it to
 * finishScan and compare the summary and proposals left in the scan session. Expected results sit
 * in tables, and in the program table a row's position is also the index that gets loaded.
 */
#include "core/ProductHooks.h"
#include "tests/products/ScanStepFixture.h"
#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "modules/dynamics_eq/FetComp.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

// GROSK FET Comp: its descriptor and one fully wet FET, its 17 programs, and its SCAN summary.
namespace
{

// The SCAN finish on a synthetic record, with VH_VERBOSE unset so that nothing is printed.
using vh::producttest::finishScan;

// The RMS level is derived so that peak, crest and RMS agree: a peak of -3 with a crest of 14
// gives -17. Fields not set here keep the defaults of ScanAnalysis.
vh::ScanAnalysis record (int sourceClass, float peakDb, float crestDb, double tempo)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 10.0f;
    // The cast lets a number through that is no listed class, which the summary cases use with 9.
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.peakDb = peakDb;
    a.crestDb = crestDb;
    a.rmsDb = peakDb - crestDb;
    a.tempo = tempo;
    return a;
}

TEST (Grosk, DescriptorBusesAndOneFullyWetFet)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "GROSK");
    EXPECT_EQ (p.product.category, "FET Compressor");
    EXPECT_EQ (p.product.modelCode, "VH-03");
    EXPECT_EQ (p.product.tag, "9000K");
    EXPECT_EQ (p.product.layout, 0);
    EXPECT_EQ (p.product.accent, 0xff6a5cffu);
    EXPECT_EQ (p.product.editorWidth, 920);
    EXPECT_EQ (p.product.editorHeight, 520);
    EXPECT_EQ (p.product.scanSeconds, 10.0f);
    EXPECT_EQ (p.product.scanHint, "Play the loudest section. GROSK sets Input, Output, attack and release for the source and the tempo.");
    EXPECT_EQ (p.product.tagline, "Field-effect speed and bite: from invisible peak control to all-buttons-in aggression.");
    EXPECT_EQ (p.product.sourceHint, 0);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, 0);
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, true);

    // ASSERT rather than EXPECT: front() on an empty chain is undefined, so the test has to stop
    // here. The null check after the cast does the same for a module of another type.
    ASSERT_EQ (p.chain.size(), 1u);
    auto* fet = dynamic_cast<vh::FetComp*> (p.chain.front().module.get());
    ASSERT_NE (fet, nullptr);
    EXPECT_EQ (fet->id, "fet");
    EXPECT_EQ (fet->displayName, "FET");
    EXPECT_EQ (fet->colourTemperature, "9000K");
    EXPECT_TRUE (fet->defaultOn);
    EXPECT_FALSE (fet->skipWhenOff);
    EXPECT_FALSE (fet->mixEnabled);

    // Five globals, the switch and ten of the module's: no fet_mix.
    juce::StringArray ids;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->paramID);
    // The comparison covers order as well as content, so inserting, renaming or moving any of
    // these 16 ids fails here.
    EXPECT_EQ (ids, juce::StringArray ({ "in_gain", "out_gain", "mix", "bypass", "scan_cmd", "fet_on", "fet_input",
                                         "fet_output", "fet_attack", "fet_release", "fet_ratio", "fet_rev", "fet_schpf",
                                         "fet_extsc", "fet_link", "fet_meter" }));
    EXPECT_EQ (p.parameters.getParameter ("fet_on")->getName (64), "FET On");

    // The latency is read only after prepareToPlay. At 48 kHz, 32 samples are about 0.67 ms.
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getActiveLatency(), 32);
}

// Each program's eight columns after loading it over the one before: what it lists, else the
// default (input 0, output 2, attack 0.2, release 250, 4:1, Black, SC HPF off, mix 100).
struct ProgramRow
{
    const char* name;
    // ratio, rev and schpf hold choice indices, not units: the default 4:1, Black and SC HPF off
    // are 0, 1 and 0. mix is the global parameter, since the module has none of its own.
    float input, output, attack, release, ratio, rev, schpf, mix;
};

// Rows must stay in program order, because the test uses one index for both lists. Row 7, for
// example, expects input 14, output 4, attack 0.8, release 60, ratio index 4 and mix 40.
constexpr ProgramRow programs[] = {
    { "Default", 0, 2, 0.2f, 250, 0, 1, 0, 100 },
    { "Lead Vocal - Classic", 8, -0.5f, 0.45f, 160, 0, 1, 2, 100 },
    { "Rap Vocal - In Your Face", 12, -1, 0.25f, 90, 1, 0, 2, 100 },
    { "Vocal - Peak Catcher", 4, -1.5f, 0.05f, 300, 3, 1, 0, 100 },
    { "Bass - Tight", 7, 2.5f, 0.3f, 300, 0, 0, 0, 100 },
    { "Kick - Punch", 6, 0.5f, 0.8f, 80, 1, 0, 0, 100 },
    { "Snare - Crack", 10, -0.5f, 0.6f, 70, 2, 0, 0, 100 },
    { "Room Mics - All In", 14, 4, 0.8f, 60, 4, 0, 0, 40 },
    { "Drum Bus - Parallel Smash", 16, 4, 0.7f, 70, 4, 0, 1, 30 },
    { "Electric Guitar - Sustain", 9, -1, 0.35f, 400, 1, 1, 0, 100 },
    { "Acoustic - Even", 6, 0.5f, 0.5f, 250, 0, 1, 2, 100 },
    { "Mix Bus - Gentle Clamp", 2, 5, 0.8f, 500, 0, 1, 2, 100 },
    { "Reggaeton Vocal - Upfront", 6, 0.5f, 0.4f, 150, 0, 1, 2, 100 },
    { "Trap Vocal - Aggressive", 10, 0, 0.3f, 120, 1, 0, 2, 100 },
    { "Pop Vocal - Polished", 4, 0.5f, 0.5f, 200, 0, 1, 2, 100 },
    { "R&B Vocal - Smooth", 3, 1, 0.7f, 300, 0, 1, 2, 100 },
    { "Rock Drums - Room Crush", 14, 5.5f, 0.2f, 80, 4, 0, 0, 40 },
};

TEST (Grosk, SeventeenProgramsLoadTheirColumnsOverWhateverCameBefore)
{
    const auto presets = vh::makeFactoryPresets();
    // Has to stop the test on a mismatch: the load loop takes its indices from presets, and a
    // longer list would read past the end of programs.
    ASSERT_EQ (presets.size(), std::size (programs));
    EXPECT_TRUE (presets[0].values.empty());
    // No program may write these ids. The fixed link, external sidechain, on and input gain values
    // checked after each load therefore hold whichever program ran before.
    for (const auto& preset : presets)
        for (const auto& v : preset.values)
            for (const char* never : { "fet_extsc", "fet_link", "fet_meter", "fet_on", "in_gain", "out_gain", "fet_mix" })
                EXPECT_NE (v.paramId, never) << preset.name;

    vh::VHProcessor p;
    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    // Forwards, then backwards, so every program is loaded after a different one.
    std::vector<int> order;
    // With the backward run this gives 34 loads. Program 16 closes one run and opens the other, so
    // it is also loaded once over itself.
    for (int i = 0; i < (int) presets.size(); ++i)
        order.push_back (i);
    for (int i = (int) presets.size() - 1; i >= 0; --i)
        order.push_back (i);
    // The backward run ends on program 0. Going from 7 to 1 must then bring mix from 40 back to
    // 100 and the ratio index from 4 to 0; a load that kept old values would fail.
    order.insert (order.end(), { 7, 1 });   // "Lead Vocal - Classic" right after "Room Mics - All In"
    for (int index : order)
    {
        const auto& row = programs[index];
        EXPECT_EQ (presets[(size_t) index].name, row.name);
        p.loadFactoryPreset (index);
        EXPECT_EQ (p.getCurrentPresetName(), row.name);
        // Continuous values get a small tolerance, while the choice indices further down must
        // match exactly.
        EXPECT_NEAR (value ("fet_input"), row.input, 1.0e-4f) << row.name;
        EXPECT_NEAR (value ("fet_output"), row.output, 1.0e-4f) << row.name;
        EXPECT_NEAR (value ("fet_attack"), row.attack, 1.0e-5f) << row.name;
        EXPECT_NEAR (value ("fet_release"), row.release, 1.0e-3f) << row.name;
        EXPECT_EQ (value ("fet_ratio"), row.ratio) << row.name;
        EXPECT_EQ (value ("fet_rev"), row.rev) << row.name;
        EXPECT_EQ (value ("fet_schpf"), row.schpf) << row.name;
        EXPECT_NEAR (value ("mix"), row.mix, 1.0e-4f) << row.name;
        EXPECT_EQ (value ("fet_link"), 1.0f) << row.name;
        EXPECT_EQ (value ("fet_extsc"), 0.0f) << row.name;
        EXPECT_EQ (value ("fet_on"), 1.0f) << row.name;
        EXPECT_EQ (value ("in_gain"), 0.0f) << row.name;
    }
}

struct SummaryCase
{
    int sourceClass;
    float peakDb, crestDb;
    double tempo;
    const char* summary;
};

TEST (Grosk, ScanSummaryNamesSourcePeakCrestAndTempo)
{
    // The numbers pin the rounding: -3.24 prints as -3.2, the tie -6.25 goes to -6.2, and tempos
    // 120.5 and 121.5 become 120 and 122. A small negative peak keeps its sign as -0.0. Classes 0
    // and 9 both read Audio.
    const SummaryCase cases[] = {
        { 2, -3.24f, 14.2f, 128.0, "Drums - peaks -3.2 dBFS - crest 14 dB - 128 BPM" },
        { 1, -12.0f, 12.5f, 0.0, "Vocal - peaks -12.0 dBFS - crest 12 dB" },        // halves to even
        { 1, -12.0f, 13.5f, 0.0, "Vocal - peaks -12.0 dBFS - crest 14 dB" },
        { 3, -0.04f, 9.0f, 40.0, "Bass - peaks -0.0 dBFS - crest 9 dB" },            // exactly 40: no tempo
        { 3, -0.04f, 9.0f, 40.3, "Bass - peaks -0.0 dBFS - crest 9 dB - 40 BPM" },
        { 4, -6.25f, 11.0f, 120.5, "Guitar - peaks -6.2 dBFS - crest 11 dB - 120 BPM" },
        { 5, 0.0f, 0.4f, 121.5, "Synth - peaks 0.0 dBFS - crest 0 dB - 122 BPM" },
        { 6, -20.96f, 15.0f, 0.0, "Keys - peaks -21.0 dBFS - crest 15 dB" },
        { 7, -1.0f, 10.0f, 95.0, "Full mix - peaks -1.0 dBFS - crest 10 dB - 95 BPM" },
        { 0, -8.0f, 10.0f, 0.0, "Audio - peaks -8.0 dBFS - crest 10 dB" },
        { 9, -8.0f, 10.0f, 0.0, "Audio - peaks -8.0 dBFS - crest 10 dB" },
    };
    for (const auto& c : cases)
    {
        const auto p = finishScan (record (c.sourceClass, c.peakDb, c.crestDb, c.tempo));
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.sourceClass << " " << c.peakDb << " " << c.crestDb << " " << c.tempo;
    }
}

// The product adds nothing to the FET's own result: the same proposals, in order, and the same notes.
TEST (Grosk, ScanResultIsTheModulesProposalsAndNotesOnly)
{
    const auto a = record (2, -3.0f, 14.0f, 128.0);
    const auto p = finishScan (a);
    // A module outside any processor gives the reference result from the same analysis. Comparing
    // with its live output, not with literals, keeps this test valid when the module's tuning
    // changes.
    vh::FetComp alone ("FET", false);
    vh::Suggestion own;
    alone.suggest (a, own);
    // The loop below indexes both lists by the length of own, so unequal sizes must end the test
    // first.
    ASSERT_EQ (scanSessionOf (*p).suggestion.proposals.size(), own.proposals.size());
    for (size_t i = 0; i < own.proposals.size(); ++i)
    {
        EXPECT_EQ (scanSessionOf (*p).suggestion.proposals[i].paramId, own.proposals[i].paramId);
        EXPECT_EQ (scanSessionOf (*p).suggestion.proposals[i].value, own.proposals[i].value);
    }
    EXPECT_EQ (scanSessionOf (*p).suggestion.notes, own.notes);
    EXPECT_EQ (scanSessionOf (*p).summary, "Drums - peaks -3.0 dBFS - crest 14 dB - 128 BPM");
}

TEST (Grosk, AnInvalidScanTakesTheNotEnoughAudioPath)
{
    auto a = record (2, -3.0f, 14.0f, 128.0);
    // Only the flag changes. The same levels and tempo give a full Drums summary in the test
    // above, so the outcome here hangs on valid alone.
    a.valid = false;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
}

} // namespace
