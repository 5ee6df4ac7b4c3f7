/*
 * Checks one product through its processor: descriptor, parameters, factory programs, scan results
 * and audio. The descriptor and program tests compare with values written out here, so a wanted
 * change to the product needs the matching change in this file. The scan tests build an analysis
 * with record, pass it to finishScan and read the session of the processor that comes back. The
 * audio test runs blocks through the chain and compares them with the delayed input.
 */
#include "core/ProductHooks.h"
#include "tests/products/ScanStepFixture.h"
#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "modules/mixbus/BusComp.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>

// BELLARD Bus Comp: its descriptor and one fully wet bus compressor, its 16 programs, and its SCAN
// summary.
namespace
{

using vh::producttest::finishScan;

// Builds a valid analysis whose levels agree with each other: the peak is loudness plus crest
// minus 3, and the RMS is the peak minus the crest. For -12 LUFS and a crest of 16 dB that gives a
// peak of 1 dB and an RMS of -15 dB. Fields not set here keep their defaults.
vh::ScanAnalysis record (int sourceClass, float lufs, float crestDb, double tempo)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 12.0f;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.integratedLufs = lufs;
    a.peakDb = lufs + crestDb - 3.0f;
    a.crestDb = crestDb;
    a.rmsDb = a.peakDb - crestDb;
    a.tempo = tempo;
    return a;
}

TEST (Bellard, DescriptorBusesAndOneFullyWetBusCompressor)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "BELLARD");
    EXPECT_EQ (p.product.category, "Bus Compressor");
    EXPECT_EQ (p.product.modelCode, "VH-04");
    EXPECT_EQ (p.product.tag, "8000K");
    EXPECT_EQ (p.product.layout, vh::EditorLayout::hardware);
    EXPECT_EQ (p.product.accent, 0xff3a8dffu);
    EXPECT_EQ (p.product.editorWidth, 900);
    EXPECT_EQ (p.product.editorHeight, 500);
    EXPECT_EQ (p.product.scanSeconds, 12.0f);
    EXPECT_EQ (p.product.scanHint, "Play the chorus or the densest section. BELLARD sets threshold, timing and makeup for musical glue.");
    EXPECT_EQ (p.product.tagline, "Console VCA glue that holds the mix together without flattening it.");
    EXPECT_EQ (p.product.sourceHint, vh::SourceClass::audio);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, vh::EditorStyle::standard);
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, true);

    ASSERT_EQ (p.chain.size(), 1u);
    auto* bus = dynamic_cast<vh::BusComp*> (p.chain.front().module.get());
    ASSERT_NE (bus, nullptr);
    EXPECT_EQ (bus->id, "bus");
    EXPECT_EQ (bus->displayName, "Bus Comp");
    EXPECT_EQ (bus->colourTemperature, "8000K");
    EXPECT_TRUE (bus->defaultOn);
    EXPECT_FALSE (bus->skipWhenOff);
    EXPECT_FALSE (bus->hasMix);

    // Five globals, the switch and twelve of the module's: no bus_mix.
    juce::StringArray ids;
    // The ids are gathered in the processor's own order and the comparison respects it, so a
    // parameter that moves fails just like one that is added, dropped or renamed.
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->paramID);
    EXPECT_EQ (ids, juce::StringArray ({ "in_gain", "out_gain", "mix", "bypass", "scan_cmd", "bus_on", "bus_thresh",
                                         "bus_ratio", "bus_attack", "bus_release", "bus_makeup", "bus_schpf", "bus_extsc",
                                         "bus_console", "bus_free", "bus_attms", "bus_relms", "bus_detect" }));
    EXPECT_EQ (p.parameters.getParameter ("bus_on")->getName (64), "Bus Comp On");

    // The same processor is prepared three times, so a latency that added up between calls would
    // show. The 48 is a count of samples at each rate: 1 ms at 48 kHz, but 0.5 ms at 96 kHz.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getActiveLatency(), 48) << rate;
    }
}

// Each program's eight columns after loading it over the one before: what it lists, else the
// default (threshold -12, 2:1, 10 ms, Auto, makeup 2, console 30, SC HPF off, mix 100).
struct ProgramRow
{
    // Ratio, attack, release and the SC HPF hold the index of a choice, not its value: in the
    // Default row ratio 1 is 2:1, attack 4 is 10 ms and release 4 is Auto. The other columns are
    // plain values.
    const char* name;
    float thresh, ratio, attack, release, makeup, console, schpf, mix;
};

// The rows must stand in the order of makeFactoryPresets, because one index picks both the preset
// and its row.
constexpr ProgramRow programs[] = {
    { "Default", -12, 1, 4, 4, 2, 30, 0, 100 },
    { "Mix Bus - Classic Glue", -14, 1, 4, 4, 2, 30, 0, 100 },
    { "Mix Bus - Gentle", -12, 0, 5, 4, 1, 20, 0, 100 },
    { "Mix Bus - Punch", -16, 2, 5, 0, 3, 30, 1, 100 },
    { "Master - Transparent", -10, 0, 5, 4, 1, 10, 1, 100 },
    { "Drum Bus - Glue", -18, 2, 4, 1, 6, 40, 0, 100 },
    { "Drum Bus - Smack", -24, 3, 3, 0, 11, 60, 0, 50 },
    { "Vocal Bus - Even", -18, 1, 3, 4, 5.5f, 30, 2, 100 },
    { "Synth Bus - Pump", -20, 3, 1, 1, 9, 30, 0, 100 },
    { "Parallel Crush", -30, 3, 0, 0, 16, 70, 0, 30 },
    { "Console Colour Only", 0, 0, 4, 4, 0, 80, 0, 100 },
    { "Reggaeton Mix Bus - Dembow Glue", -16, 1, 4, 4, 4, 30, 1, 100 },
    { "Trap Mix Bus - 808 Safe", -14, 1, 5, 4, 1.5f, 25, 2, 100 },
    { "Pop Mix Bus - Polish", -18, 0, 4, 4, 3, 35, 0, 100 },
    { "R&B Mix Bus - Soft Glue", -18, 0, 5, 3, 3.5f, 40, 0, 100 },
    { "Rock Mix Bus - Punch", -14, 2, 5, 1, 4, 45, 0, 100 },
};

TEST (Bellard, SixteenProgramsHolding92PairsLoadOverWhateverCameBefore)
{
    const auto presets = vh::makeFactoryPresets();
    // This has to stop the test on a mismatch, since the loop below uses preset indices to read
    // the table.
    ASSERT_EQ (presets.size(), std::size (programs));
    EXPECT_TRUE (presets[0].values.empty());
    size_t pairs = 0;
    for (const auto& preset : presets)
    {
        // The total catches what the value checks can't: a pair that merely repeats a default
        // loads to the same result whether it is listed or not.
        pairs += preset.values.size();
        // No program may touch these parameters. The load checks below then expect the switch on,
        // and input gain, free timing and external sidechain at zero.
        for (const auto& v : preset.values)
            for (const char* never : { "bus_extsc", "bus_free", "bus_attms", "bus_relms", "bus_detect", "bus_on",
                                       "in_gain", "out_gain", "bus_mix" })
                EXPECT_NE (v.paramId, never) << preset.name;
    }
    EXPECT_EQ (pairs, 92u);

    // "Console Colour Only" lists the console before the makeup, and no timing.
    const auto& colour = presets[10];
    ASSERT_EQ (colour.name, "Console Colour Only");
    juce::StringArray order;
    for (const auto& v : colour.values)
        order.add (v.paramId);
    EXPECT_EQ (order, juce::StringArray ({ "bus_thresh", "bus_ratio", "bus_console", "bus_makeup" }));

    vh::VHProcessor p;
    // Reads the plain value, not the normalised 0..1 one, so choices come back as their index and
    // can be compared with the table.
    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    // The run goes up through 0 to 15, back down from 15 to 0, then through four extra loads, 36
    // in all. Most programs are so loaded after both of their neighbours, and a value left behind
    // by the one before shows up as a mismatch.
    std::vector<int> order2;
    for (int i = 0; i < (int) presets.size(); ++i)
        order2.push_back (i);
    for (int i = (int) presets.size() - 1; i >= 0; --i)
        order2.push_back (i);
    // Program 6 sets the mix to 50 and 10 must bring it back to 100; 9 then sets mix 30, attack 0
    // and release 0, and the empty Default must restore 100, 4 and 4.
    order2.insert (order2.end(), { 6, 10, 9, 0 });   // over programs that set mix, attack and release
    for (int index : order2)
    {
        const auto& row = programs[index];
        EXPECT_EQ (presets[(size_t) index].name, row.name);
        p.loadFactoryPreset (index);
        EXPECT_EQ (p.getCurrentPresetName(), row.name);
        // Continuous parameters get a small tolerance for rounding on the way through their range,
        // while choices and switches must match exactly.
        EXPECT_NEAR (value ("bus_thresh"), row.thresh, 1.0e-4f) << row.name;
        EXPECT_EQ (value ("bus_ratio"), row.ratio) << row.name;
        EXPECT_EQ (value ("bus_attack"), row.attack) << row.name;
        EXPECT_EQ (value ("bus_release"), row.release) << row.name;
        EXPECT_NEAR (value ("bus_makeup"), row.makeup, 1.0e-4f) << row.name;
        EXPECT_NEAR (value ("bus_console"), row.console, 1.0e-4f) << row.name;
        EXPECT_EQ (value ("bus_schpf"), row.schpf) << row.name;
        EXPECT_NEAR (value ("mix"), row.mix, 1.0e-4f) << row.name;
        EXPECT_EQ (value ("bus_free"), 0.0f) << row.name;
        EXPECT_EQ (value ("bus_extsc"), 0.0f) << row.name;
        EXPECT_EQ (value ("bus_on"), 1.0f) << row.name;
        EXPECT_EQ (value ("in_gain"), 0.0f) << row.name;
    }
}

struct SummaryCase
{
    // Cast to the source class by record; the cases use 0 for Audio, 1 for Vocal, 2 for Drums and
    // 7 for Full mix.
    int sourceClass;
    float lufs, crestDb;
    double tempo;
    const char* summary;
};

TEST (Bellard, ScanSummaryNamesSourceLoudnessCrestAndTempo)
{
    // The values sit on the edges of the text format. -18.25 is an exact tie and goes to the even
    // -18.2, 95.5 goes to the even 96, and -0.04 rounds to zero but keeps its minus sign. A tempo
    // of 0 leaves out the BPM part.
    const SummaryCase cases[] = {
        { 7, -9.84f, 8.2f, 124.0, "Full mix - -9.8 LUFS - crest 8 dB - 124 BPM" },
        { 7, -14.0f, 8.5f, 0.0, "Full mix - -14.0 LUFS - crest 8 dB" },   // halves to even
        { 7, -14.0f, 9.5f, 0.0, "Full mix - -14.0 LUFS - crest 10 dB" },
        { 2, -0.04f, 12.0f, 40.0, "Drums - -0.0 LUFS - crest 12 dB" },     // exactly 40: no tempo
        { 2, -0.04f, 12.0f, 40.3, "Drums - -0.0 LUFS - crest 12 dB - 40 BPM" },
        { 1, -18.25f, 11.0f, 95.5, "Vocal - -18.2 LUFS - crest 11 dB - 96 BPM" },
        { 0, -20.0f, 10.0f, 0.0, "Audio - -20.0 LUFS - crest 10 dB" },
    };
    for (const auto& c : cases)
    {
        const auto p = finishScan (record (c.sourceClass, c.lufs, c.crestDb, c.tempo));
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.sourceClass << " " << c.lufs << " " << c.crestDb << " " << c.tempo;
    }
}

// The product adds nothing to the compressor's own result: the same proposals, in order, and the
// same notes.
TEST (Bellard, ScanResultIsTheModulesProposalsAndNotesOnly)
{
    auto a = record (2, -12.0f, 16.0f, 120.0);
    // Replaces the 1 dB peak that record worked out from -12 + 16 - 3. The RMS stays at -15 dB, as
    // it was derived before this line.
    a.peakDb = -2.0f;
    a.lowRatio = -8.0f;
    const auto p = finishScan (a);
    // A compressor outside any processor gets the same analysis, which gives the expected result
    // without copying its rules into the test.
    vh::BusComp alone ("Bus Comp", false);
    vh::Suggestion own;
    alone.suggest (a, own);
    const auto& result = scanSessionOf (*p).suggestion;
    ASSERT_EQ (result.proposals.size(), own.proposals.size());
    // The fixed count keeps two empty lists from passing as equal, and stopping on a size mismatch
    // keeps the loop below within both lists.
    ASSERT_EQ (result.proposals.size(), 7u);
    for (size_t i = 0; i < own.proposals.size(); ++i)
    {
        // Values are compared exactly, since both sides should come from the same calculation on
        // the same input.
        EXPECT_EQ (result.proposals[i].paramId, own.proposals[i].paramId);
        EXPECT_EQ (result.proposals[i].value, own.proposals[i].value);
    }
    EXPECT_EQ (result.notes, own.notes);
    EXPECT_TRUE (result.notes.contains ("Release 0.6 s - breathes with the 120 BPM beat"));
    EXPECT_EQ (scanSessionOf (*p).summary, "Drums - -12.0 LUFS - crest 16 dB - 120 BPM");
}

TEST (Bellard, AnInvalidScanTakesTheNotEnoughAudioPath)
{
    auto a = record (7, -10.0f, 9.0f, 120.0);
    // Only the flag changes. The other fields still describe a usable full mix at 120 BPM, so the
    // outcome below must come from the flag alone.
    a.valid = false;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
}

// The global Mix is the product's only blend: at 0 the output is the input, delayed by the
// compressor's 48 samples, whatever the compressor does.
TEST (Bellard, GlobalMixAtZeroIsTheDryInputAlignedByTheLatency)
{
    vh::VHProcessor p;
    // setValueNotifyingHost takes a normalised value, so 0 is the bottom of the range. The
    // threshold is set that low so that any compressed signal leaking past the mix would differ
    // clearly from the input.
    p.parameters.getParameter ("bus_thresh")->setValueNotifyingHost (0.0f);   // -40 dB: heavy compression
    auto* mix = p.parameters.getParameter ("mix");
    mix->setValueNotifyingHost (0.0f);
    p.prepareToPlay (48000.0, 256);
    const int n = 4096;
    juce::AudioBuffer<float> in (2, n);
    for (int i = 0; i < n; ++i)
    {
        // The channels differ in level, frequency and phase, so swapped channels or a wrong delay
        // can't pass unnoticed.
        in.setSample (0, i, 0.5f * (float) std::sin (0.031 * i));
        in.setSample (1, i, 0.3f * (float) std::sin (0.047 * i + 1.0));
    }
    // The copy is processed in place, and the original stays untouched as the reference.
    auto out = in;
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += 256)
    {
        // The view points into the output buffer without copying, so each call overwrites its own
        // 256 samples. 4096 divides into exactly 16 such blocks, which leaves no short one at the
        // end.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, 256);
        p.processBlock (view, midi);
    }
    // The first eight blocks are left out as run-in, which also keeps i - 48 from going negative:
    // the first comparison is output sample 2048 with input sample 2000.
    for (int c = 0; c < 2; ++c)
        for (int i = 2048; i < n; ++i)
            ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - 48), 1.0e-4f) << c << " " << i;
}

} // namespace
