/*
 * Checks the limiter product from its descriptor to its audio output. Program tests validate the
 * preset table against the real parameter ranges, then load each program in several orders and
 * compare the raw values with a table of expected rows. Scan tests build an analysis, finish a
 * scan with it and compare the text and proposals, once against the module's own answer. The last
 * test sends two sine waves through processBlock in blocks and measures the peaks that come out.
 */
#include "core/ProductHooks.h"
#include "tests/products/ScanStepFixture.h"
#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "modules/bass/Maximizer.h"
#include "modules/bass/MaximizerPanel.h"
#include "scan/ScanSession.h"
#include "ui/ModuleUIContext.h"

#include <gtest/gtest.h>

// OBRELLE Limiter: its descriptor and one maximizer, its 14 programs, and its SCAN summary.
namespace
{

using vh::producttest::finishScan;

// The sample peak is set 0.3 dB under the true peak, and RMS follows from a fixed crest of 10. A
// true peak of -3 thus gives a peak of -3.3 and an RMS of -13.3.
vh::ScanAnalysis record (int sourceClass, float lufs, float truePeakDb, float range)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 15.0f;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.integratedLufs = lufs;
    a.truePeakDb = truePeakDb;
    a.peakDb = truePeakDb - 0.3f;
    a.loudnessRange = range;
    a.crestDb = 10.0f;
    a.rmsDb = a.peakDb - a.crestDb;
    return a;
}

TEST (Obrelle, DescriptorBusesAndOneMaximizer)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "OBRELLE");
    EXPECT_EQ (p.product.category, "Maximizer");
    EXPECT_EQ (p.product.modelCode, "VH-06");
    EXPECT_EQ (p.product.tag, "10000K");
    EXPECT_EQ (p.product.layout, vh::EditorLayout::modern);
    EXPECT_EQ (p.product.accent, 0xff5a8cffu);
    EXPECT_EQ (p.product.editorWidth, 980);
    EXPECT_EQ (p.product.editorHeight, 600);
    EXPECT_EQ (p.product.scanSeconds, 15.0f);
    EXPECT_EQ (p.product.scanHint, "Play the loudest section of the master. OBRELLE sets the gain for your loudness target with a -1 dBTP ceiling.");
    EXPECT_EQ (p.product.tagline, "Loud, clean and true-peak safe - measured to the standard.");
    EXPECT_EQ (p.product.sourceHint, vh::SourceClass::audio);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_EQ (p.product.style, vh::EditorStyle::standard);
    EXPECT_FALSE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);

    vh::test::expectBuses (p, false);

    // Stops the test before front() can be called on an empty chain.
    ASSERT_EQ (p.chain.size(), 1u);
    auto* max = dynamic_cast<vh::Maximizer*> (p.chain.front().module.get());
    ASSERT_NE (max, nullptr);
    EXPECT_EQ (max->id, "max");
    EXPECT_EQ (max->displayName, "Maximizer");
    EXPECT_EQ (max->colourTemperature, "10000K");
    EXPECT_TRUE (max->defaultOn);
    EXPECT_FALSE (max->skipWhenOff);

    juce::StringArray ids;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->paramID);
    // Order counts too: five globals, the switch, then the module's other 14 ids, 20 in all.
    EXPECT_EQ (ids, juce::StringArray ({ "in_gain", "out_gain", "mix", "bypass", "scan_cmd", "max_on", "max_gain",
                                         "max_ceiling", "max_look", "max_release", "max_auto", "max_style", "max_link",
                                         "max_tp", "max_dither", "max_target", "max_unity", "max_autotgt", "max_lock",
                                         "max_preview" }));
    EXPECT_EQ (p.parameters.getParameter ("max_on")->getName (64), "Maximizer On");

    // One processor is prepared again for each rate, so the latency must be worked out anew every
    // time. The three values fit 96 samples plus 5 ms: 96 + 240 = 336 at 48 kHz, 96 + 480 = 576 at
    // 96 kHz, and 96 + 220.5 rounded up to 317 at 44.1 kHz.
    for (const auto& [rate, latency] : { std::pair { 44100.0, 317 }, { 48000.0, 336 }, { 96000.0, 576 } })
    {
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getActiveLatency(), latency) << rate;
    }
}

// The module's own panel, full size, with the product's accent on its Reset button.
TEST (Obrelle, TheMaximizerShowsItsOwnPanel)
{
    vh::VHProcessor p;
    auto& max = *p.chain.front().module;
    vh::ModuleUIContext context;
    // The context holds plain pointers into p, which is declared before the panel and so is
    // destroyed after it.
    context.processor = &p;
    context.state = &p.parameters;
    context.accent = juce::Colour (p.product.accent);
    auto panel = max.createPanel (context);
    auto* maxPanel = dynamic_cast<vh::MaximizerPanel*> (panel.get());
    ASSERT_NE (maxPanel, nullptr);
    EXPECT_EQ (max.getPanelSize (false), juce::Point<int> (940, 440));
    // The button keeps its accent as hex text, alpha first, so the string has to match the
    // descriptor's 0xff5a8cff.
    EXPECT_EQ (maxPanel->resetButton.getProperties()["vh_accent"].toString(), "ff5a8cff");
}

// Each program's eight columns after loading it over the one before: what it lists, else the
// default (gain 0, ceiling -1, look 1.5, release 80, Transparent, target 0, Auto Target off,
// dither off).
struct ProgramRow
{
    const char* name;
    // Style comes before look and release here, unlike in the list of defaults above. style,
    // target and dither are choice indices, and autotgt is 0 or 1.
    float gain, ceiling, style, look, release, target, autotgt, dither;
};

// Gain is 0 in every row. Row 10 is the only one with dither, at index 4, which makes it a good
// program to load before one that expects none.
constexpr ProgramRow programs[] = {
    { "Default", 0, -1, 0, 1.5f, 80, 0, 0, 0 },
    { "Streaming - Transparent", 0, -1, 0, 1.5f, 80, 0, 1, 0 },
    { "Apple Music - Safe", 0, -1, 5, 1.5f, 80, 1, 1, 0 },
    { "Pop Master - Punchy", 0, -1, 1, 1, 80, 2, 1, 0 },
    { "Hip-Hop / Trap - Warm Low End", 0, -1, 3, 3, 80, 2, 1, 0 },
    { "Club Master", 0, -0.5f, 2, 1.5f, 40, 2, 1, 0 },
    { "Loud & Dense", 0, -0.5f, 4, 1.5f, 30, 3, 1, 0 },
    { "Drum Bus - Peak Shaver", 0, -3, 1, 0.8f, 30, 0, 0, 0 },
    { "Stem Limiter", 0, -0.5f, 0, 1.5f, 120, 0, 0, 0 },
    { "Broadcast Safe -2 dBTP", 0, -2, 5, 1.5f, 150, 1, 1, 0 },
    { "CD Master 16-bit", 0, -0.3f, 0, 1.5f, 80, 2, 1, 4 },
    { "Reggaeton Master - Loud & Clean", 0, -1, 1, 1.5f, 80, 2, 1, 0 },
    { "R&B Master - Smooth", 0, -1, 0, 1.5f, 80, 0, 1, 0 },
    { "Rock Master - Dense", 0, -1, 2, 1.5f, 80, 2, 1, 0 },
};

TEST (Obrelle, FourteenProgramsHolding68PairsLoadOverWhateverCameBefore)
{
    const auto presets = vh::makeFactoryPresets();
    // The load loop indexes programs by preset number, so a difference in length must end the test
    // here.
    ASSERT_EQ (presets.size(), std::size (programs));
    EXPECT_TRUE (presets[0].values.empty());
    size_t pairs = 0;
    // Created before the table is walked because the range check needs the live parameters.
    vh::VHProcessor p;
    for (const auto& preset : presets)
    {
        pairs += preset.values.size();
        juce::StringArray seen;
        for (const auto& v : preset.values)
        {
            EXPECT_FALSE (seen.contains (v.paramId)) << preset.name << " sets " << v.paramId << " twice";
            seen.add (v.paramId);
            // Since no program sets these, the auto, true-peak, link and on values checked after
            // each load must stay the same throughout.
            for (const char* never : { "max_auto", "max_link", "max_tp", "max_unity", "max_lock", "max_preview", "max_on",
                                       "in_gain", "out_gain", "mix" })
                EXPECT_NE (v.paramId, never) << preset.name;
            // Inside the parameter's range: nothing is clamped.
            auto* param = p.parameters.getParameter (v.paramId);
            // An unknown id gives a null parameter, and the range lookup below would dereference
            // it.
            ASSERT_NE (param, nullptr) << v.paramId;
            const auto range = param->getNormalisableRange();
            EXPECT_TRUE (v.value >= range.start && v.value <= range.end) << preset.name << " " << v.paramId;
        }
    }
    EXPECT_EQ (pairs, 68u);

    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    std::vector<int> order;
    for (int i = 0; i < (int) presets.size(); ++i)
        order.push_back (i);
    for (int i = (int) presets.size() - 1; i >= 0; --i)
        order.push_back (i);
    // Program 10 leaves dither at 4 and target at 2. Program 8 must bring both to 0 and move
    // release from 80 to 120, then 7 and 0 follow to show the same for ceiling, style and look.
    order.insert (order.end(), { 10, 8, 7, 0 });   // "CD Master 16-bit" then "Stem Limiter"
    for (int index : order)
    {
        const auto& row = programs[index];
        EXPECT_EQ (presets[(size_t) index].name, row.name);
        p.loadFactoryPreset (index);
        EXPECT_EQ (p.getCurrentPresetName(), row.name);
        EXPECT_EQ (value ("max_gain"), row.gain) << row.name;
        EXPECT_NEAR (value ("max_ceiling"), row.ceiling, 1.0e-4f) << row.name;
        EXPECT_EQ (value ("max_style"), row.style) << row.name;
        EXPECT_NEAR (value ("max_look"), row.look, 1.0e-4f) << row.name;
        EXPECT_NEAR (value ("max_release"), row.release, 1.0e-3f) << row.name;
        EXPECT_EQ (value ("max_target"), row.target) << row.name;
        EXPECT_EQ (value ("max_autotgt"), row.autotgt) << row.name;
        EXPECT_EQ (value ("max_dither"), row.dither) << row.name;
        EXPECT_EQ (value ("max_auto"), 1.0f) << row.name;
        EXPECT_EQ (value ("max_tp"), 1.0f) << row.name;
        EXPECT_EQ (value ("max_link"), 100.0f) << row.name;
        EXPECT_EQ (value ("max_on"), 1.0f) << row.name;
    }
}

struct SummaryCase
{
    int sourceClass;
    float lufs, truePeak, range;
    const char* summary;
};

TEST (Obrelle, ScanSummaryNamesSourceLoudnessTruePeakAndRange)
{
    // The field separator is followed directly by the number's own minus sign, hence "- -9.3".
    // Positive true peaks get no plus sign. The ties 4.25 and 4.75 print as 4.2 and 4.8, and -0.04
    // keeps its sign as -0.0.
    const SummaryCase cases[] = {
        { 7, -9.3f, -0.8f, 4.5f, "Full mix - -9.3 LUFS - -0.8 dBTP - LRA 4.5 LU" },
        { 7, -14.0f, -0.04f, 0.0f, "Full mix - -14.0 LUFS - -0.0 dBTP - LRA 0.0 LU" },
        { 2, -11.0f, 0.5f, 4.25f, "Drums - -11.0 LUFS - 0.5 dBTP - LRA 4.2 LU" },   // halves as printf: to even
        { 3, -11.0f, 1.0f, 4.75f, "Bass - -11.0 LUFS - 1.0 dBTP - LRA 4.8 LU" },
        { 0, -20.0f, -3.0f, 7.0f, "Audio - -20.0 LUFS - -3.0 dBTP - LRA 7.0 LU" },
        { 9, -20.0f, -3.0f, 7.0f, "Audio - -20.0 LUFS - -3.0 dBTP - LRA 7.0 LU" },
    };
    for (const auto& c : cases)
    {
        const auto p = finishScan (record (c.sourceClass, c.lufs, c.truePeak, c.range));
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.sourceClass << " " << c.lufs;
    }
}

// The product adds nothing to the maximizer's own result: the same proposals, in order, and the
// same notes.
TEST (Obrelle, ScanResultIsTheModulesProposalsAndNotesOnly)
{
    auto a = record (7, -18.0f, -3.0f, 6.0f);
    // record leaves these two at their defaults. They are filled in before the scan is finished,
    // so that both sides of the comparison work from the same analysis.
    a.lowRatio = -8.0f;
    a.stereoWidth = 0.4f;
    const auto p = finishScan (a);
    // The reference comes from a second processor still at its defaults, because p has already
    // been through the scan finish.
    vh::VHProcessor fresh;
    vh::Suggestion own;
    fresh.chain.front().module->suggest (a, own);
    const auto& result = scanSessionOf (*p).suggestion;
    ASSERT_EQ (result.proposals.size(), own.proposals.size());
    // Comparing the two lists alone would also pass if both were empty; the fixed count rules that
    // out.
    EXPECT_EQ (result.proposals.size(), 9u);
    for (size_t i = 0; i < own.proposals.size(); ++i)
    {
        EXPECT_EQ (result.proposals[i].paramId, own.proposals[i].paramId);
        EXPECT_EQ (result.proposals[i].value, own.proposals[i].value);
    }
    EXPECT_EQ (result.notes, own.notes);
    EXPECT_EQ (scanSessionOf (*p).summary, "Full mix - -18.0 LUFS - -3.0 dBTP - LRA 6.0 LU");
}

TEST (Obrelle, AnInvalidScanTakesTheNotEnoughAudioPath)
{
    auto a = record (7, -10.0f, -1.0f, 5.0f);
    // Loudness and peaks stay plausible, so the flag by itself must lead to the short summary and
    // the empty proposal list.
    a.valid = false;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
}

// At the defaults the limiter holds loud, different channels under the -1 dB ceiling, delayed by
// its latency.
TEST (Obrelle, HoldsBothChannelsUnderTheCeiling)
{
    vh::VHProcessor p;
    // setValueNotifyingHost takes a value from 0 to 1, so the 12 dB must be converted first. That
    // gain is a factor of about 3.98, which would lift the sine peaks of 0.7 and 0.4 to about 2.8
    // and 1.6, well over the ceiling.
    p.parameters.getParameter ("max_gain")->setValueNotifyingHost (p.parameters.getParameter ("max_gain")->convertTo0to1 (12.0f));
    p.prepareToPlay (48000.0, 512);
    const int n = 48000;
    juce::AudioBuffer<float> audio (2, n);
    for (int i = 0; i < n; ++i)
    {
        // The channels differ in level and frequency, so a result copied from one to the other or
        // checked on one side only would not stand for both.
        audio.setSample (0, i, 0.7f * (float) std::sin (0.031 * i));
        audio.setSample (1, i, 0.4f * (float) std::sin (0.047 * i + 1.0));
    }
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += 512)
    {
        // The view points into audio without copying, so the output replaces the input in place.
        // 48000 is not a multiple of 512: after 93 full blocks, the last one has 384 samples.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, std::min (512, n - start));
        p.processBlock (view, midi);
    }
    // -1 dB as a linear level, about 0.891.
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);
    for (int c = 0; c < 2; ++c)
    {
        float peak = 0.0f;
        // Measuring starts half a second in, which leaves out the start-up and the 336 samples of
        // latency.
        for (int i = 24000; i < n; ++i)
            peak = std::max (peak, std::abs (audio.getSample (c, i)));
        EXPECT_LE (peak, ceiling + 1.0e-4f) << c;
        // The lower bound, about 0.446, rejects silence or far too much reduction. The right
        // channel could not reach it without gain, since its input peaks at 0.4.
        EXPECT_GT (peak, 0.5f * ceiling) << c;
    }
}

} // namespace
