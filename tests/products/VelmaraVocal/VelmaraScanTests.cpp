/*
 * Checks how a finished vocal analysis becomes a summary, notes and parameter proposals. The table
 * test writes a hand-made record into the session, seeds proposals and notes, and runs the product
 * step alone; one processor serves the whole table, so each row resets that session first. The
 * next test goes through the whole finish, with modules and source override. The last applies the
 * suggestion to real parameters for each factory program, undoes it, and compares values and
 * rendered audio with an unscanned processor.
 */
#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// VELMARA's own SCAN step on synthetic records: the summary, the tempo note ahead of the modules'
// notes, the switches the analysis decides, the lead-vocal limits and a very sibilant take.
namespace
{
using namespace vh::producttest;

// A lead vocal that asks for nothing: no key, no tempo, in tune, far above its floor, present.
vh::ScanAnalysis plainVocal()
{
    // Rows change just the fields they are about, so the rest must stay clear of the limits the
    // table probes: 10 cents is under the 22 that leaves tuning off, the floor lies 60 dB under
    // the voice, and sibilance 10 is far from 25. harshRatio is the exception, as 5 lies above the
    // 3 dB limit.
    vh::ScanAnalysis a;
    a.valid = true;
    a.sampleRate = 48000.0;
    a.secondsAnalysed = 12.0f;
    a.sourceClass = vh::SourceClass::vocal;
    a.sourceConfidence = 0.9f;
    a.key = -1;
    a.tempoKind = 0;
    a.hostTempo = 0.0;
    a.pitchDeviation = 10.0f;
    a.rmsDb = -20.0f;
    a.noiseFloorDb = -80.0f;
    a.harshRatio = 5.0f;
    a.sibilanceDb = 10.0f;
    return a;
}

// The expected summaries hold a middle dot as raw UTF-8 bytes. A juce::String built straight from
// a char pointer expects plain ASCII, so the text goes through CharPointer_UTF8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::StringArray moduleNotes (int count)
{
    juce::StringArray notes;
    for (int i = 1; i <= count; ++i)
        notes.add ("module note " + juce::String (i));
    return notes;
}

using Values = std::vector<std::pair<const char*, float>>;

struct Case
{
    const char* what;
    std::function<void (vh::ScanAnalysis&)> record;
    Values proposed;                          // what the modules proposed before the step
    juce::StringArray notes;                  // what the modules noted
    const char* summary;                      // null: not checked
    Values want;                              // proposals after the step
    std::vector<const char*> absent;          // ids the step must not propose
    // nullopt skips the check, while an empty StringArray demands that no notes remain at all.
    std::optional<juce::StringArray> wantNotes;
};

const std::vector<Case>& cases()
{
    // Several rows sit on either side of a limit: key confidence 0.11 hides the key and 0.12 shows
    // it, presence 3.0 leaves res_on at 0 and 3.1 sets it, sibilance 25 changes nothing and 26
    // switches the exciter off. In the range row eq_b2_gain -7 is held to -3, dly_duck 20 is
    // raised to 35 and eq_b5_gain 2 passes through. ds_range 14 ends at 10 there, but at 12 for a
    // very sibilant take.
    static const std::vector<Case> table {
        { "key, second key and a tempo that differs from the project",
          [] (auto& a) { a.key = 9; a.keyMinor = true; a.keyConfidence = 0.12f; a.keyAmbiguous = true; a.keyAlternative = 0;
                         // Key 9 minor prints as A minor and alternative 0 major as C major, so
                         // keys count in semitones from C.
                         a.keyAlternativeMinor = false; a.tempoKind = 2; a.detectedBpm = 96.0f; a.hostTempo = 95.0;
                         a.tempoDiffers = true; },
          {}, { "module note 1" },
          "Lead vocal - A minor or C major - 96 BPM detected \xc2\xb7 project 95",
          { { "fet_on", 1 } }, {},
          juce::StringArray { "The audio plays at 96 BPM, the project is at 95 - synced echoes follow the project", "module note 1" } },
        { "key confidence 0.11 hides the key",
          [] (auto& a) { a.key = 9; a.keyMinor = true; a.keyConfidence = 0.11f; },
          {}, {}, "Lead vocal", {}, {}, juce::StringArray {} },
        { "an ambiguous key without a second candidate",
          [] (auto& a) { a.key = 9; a.keyMinor = true; a.keyConfidence = 0.5f; a.keyAmbiguous = true; a.keyAlternative = -1; },
          {}, {}, "Lead vocal - A minor", {}, {}, std::nullopt },
        { "a detected tempo of exactly 30 BPM",
          [] (auto& a) { a.tempoKind = 2; a.detectedBpm = 30.0f; a.hostTempo = 120.0; a.tempoDiffers = true; },
          {}, {}, "Lead vocal", {}, {}, std::nullopt },
        { "a tempo the project confirms, no note",
          [] (auto& a) { a.tempoKind = 1; a.detectedBpm = 95.5f; a.hostTempo = 96.0; },
          {}, {}, "Lead vocal - 96 BPM", {}, {}, juce::StringArray {} },
        { "no steady beat: the tempo note, then the first eleven module notes",
          [] (auto& a) { a.tempoKind = 0; a.detectedBpm = 96.0f; a.hostTempo = 120.0; },
          {}, moduleNotes (12), "Lead vocal", {}, {},
          [] { auto n = moduleNotes (11);
               // Twelve module notes went in and the tempo note takes first place, so 1 + 11 fills
               // the limit of twelve and "module note 12" drops out.
               n.insert (0, "Tempo: the vocal alone does not mark a steady beat - delay and reverb follow the project's 120 BPM");
               return n; }() },
        { "a deviation of 22 cents leaves tuning off",
          [] (auto& a) { a.pitchDeviation = 22.0f; },
          {}, {}, nullptr, { { "tune_on", 0 } }, {}, juce::StringArray {} },
        { "a deviation of 23.5 cents switches tuning on",
          [] (auto& a) { a.pitchDeviation = 23.5f; },
          { { "tune_on", 0 } }, {}, nullptr, { { "tune_on", 1 } }, {},
          juce::StringArray { "Tuning on: the performance drifts about 24 cents from the notes" } },
        { "a floor of -70 dB: expander off and its notes gone",
          [] (auto& a) { a.noiseFloorDb = -70.0f; a.rmsDb = -50.0f; },
          {}, { "Expander: range 10 dB", "keep this", "the EXPANDER opens at -50 dB" }, nullptr, { { "gate_on", 0 } }, {},
          juce::StringArray { "keep this" } },
        { "a floor of -60 dB, 25 dB under the voice: expander on",
          [] (auto& a) { a.noiseFloorDb = -60.0f; a.rmsDb = -35.0f; },
          {}, { "Expander: range 10 dB" }, nullptr, { { "gate_on", 1 } }, {},
          juce::StringArray { "Expander: range 10 dB", "Expander on: the floor between phrases is only 25 dB under the voice" } },
        { "a floor close under a voice that is not a vocal: expander off",
          [] (auto& a) { a.sourceClass = vh::SourceClass::fullMix; a.noiseFloorDb = -60.0f; a.rmsDb = -35.0f; },
          {}, {}, "Full mix", { { "gate_on", 0 } }, {}, std::nullopt },
        { "presence of exactly 3 dB",
          [] (auto& a) { a.harshRatio = 3.0f; },
          {}, {}, nullptr, { { "res_on", 0 } }, {}, std::nullopt },
        { "presence above 3 dB",
          [] (auto& a) { a.harshRatio = 3.1f; },
          {}, {}, nullptr, { { "res_on", 1 } }, {}, std::nullopt },
        { "module proposals held to a lead vocal's ranges",
          [] (auto&) {},
          { { "eq_b2_gain", -7 }, { "eq_b3_gain", 5 }, { "eq_b2_freq", 200 }, { "eq_b5_gain", 2 }, { "dly_duck", 20 },
            { "verb_mix", 25 }, { "dly_mix", 20 }, { "exc_amount", 30 }, { "res_depth", 50 }, { "ds_range", 14 } },
          {}, nullptr,
          { { "eq_b2_gain", -3 }, { "eq_b3_gain", 3 }, { "eq_b2_freq", 200 }, { "eq_b5_gain", 2 }, { "dly_duck", 35 },
            { "verb_mix", 18 }, { "dly_mix", 13 }, { "exc_amount", 20 }, { "res_depth", 35 }, { "ds_range", 10 } },
          { "exc_on", "ds_thresh" }, std::nullopt },
        { "a very sibilant take",
          [] (auto& a) { a.sibilanceDb = 26.0f; },
          { { "ds_range", 14 }, { "fet_input", 3 }, { "fet_output", 2 } }, {}, nullptr,
          { { "ds_range", 12 }, { "fet_input", 1 }, { "fet_output", 3 }, { "ds_thresh", -8 }, { "exc_on", 0 } }, {},
          juce::StringArray { "Very sibilant take: exciter off, de-esser 12 dB - the compressors after it would bring the s's back" } },
        { "a very sibilant take without compressor proposals adds none",
          [] (auto& a) { a.sibilanceDb = 26.0f; },
          {}, {}, nullptr, { { "ds_range", 12 }, { "ds_thresh", -8 }, { "exc_on", 0 } }, { "fet_input", "fet_output" }, std::nullopt },
        { "sibilance of exactly 25 dB changes nothing",
          [] (auto& a) { a.sibilanceDb = 25.0f; },
          { { "ds_range", 14 }, { "fet_input", 3 }, { "fet_output", 2 } }, {}, nullptr,
          { { "ds_range", 10 }, { "fet_input", 3 }, { "fet_output", 2 } }, { "exc_on", "ds_thresh" }, juce::StringArray {} },
        { "a sibilant take that is not a vocal",
          [] (auto& a) { a.sourceClass = vh::SourceClass::drums; a.sibilanceDb = 30.0f; },
          { { "fet_input", 3 } }, {}, "Drums", { { "fet_input", 3 } }, { "exc_on", "ds_thresh" }, std::nullopt },
    };
    return table;
}

TEST (VelmaraScanStep, SyntheticRecords)
{
    QuietScan quiet;
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    for (const auto& c : cases())
    {
        // Replaced before the row edits it; otherwise a drums class or a high sibilance would
        // carry over into the next row.
        scanSessionOf (p).lastAnalysis = plainVocal();
        c.record (scanSessionOf (p).lastAnalysis);
        // Ids left from the row before would upset the split into seeded and added ids below.
        scanSessionOf (p).suggestion.clear();
        scanSessionOf (p).summary = {};
        for (const auto& [id, value] : c.proposed)
            scanSessionOf (p).suggestion.set (id, value);
        scanSessionOf (p).suggestion.notes = c.notes;

        scanSessionOf (p).runProductStep();

        if (c.summary != nullptr)
        {
            EXPECT_EQ (scanSessionOf (p).summary, utf8 (c.summary)) << c.what;
        }
        for (const auto& [id, value] : c.want)
            EXPECT_FLOAT_EQ (proposal (p, id), value) << c.what << ": " << id;
        const auto ids = proposalIds (p);
        for (const char* id : c.absent)
            EXPECT_FALSE (ids.contains (id)) << c.what << " proposes " << id;
        if (c.wantNotes)
        {
            EXPECT_EQ (scanSessionOf (p).suggestion.notes, *c.wantNotes) << c.what << ":\n" << scanSessionOf (p).suggestion.notes.joinIntoString ("\n");
        }
        EXPECT_LE (scanSessionOf (p).suggestion.notes.size(), 12) << c.what;

        // What the step adds comes after the modules' proposals, in the step's own order.
        juce::StringArray seeded, added, order;
        for (const auto& v : c.proposed)
            seeded.add (v.first);
        // A seeded id that the step changes must keep its place; only new ids are appended. In the
        // sibilant row ds_range, fet_input and fet_output hold places 0 to 2, so the step's own
        // ids start at place 3.
        for (int i = seeded.size(); i < ids.size(); ++i)
            added.add (ids[i]);
        // Lists the ids the step may add, in the order it must add them. Another id would turn up
        // in added but not in order, so a new rule in the step needs an entry here.
        for (const char* id : { "fet_on", "tune_on", "gate_on", "res_on", "exc_on", "ds_range", "ds_thresh" })
            if (ids.contains (id) && ! seeded.contains (id))
                order.add (id);
        EXPECT_EQ (added, order) << c.what;
    }
}

// The whole finish: the core's source override runs before the step, every module proposes, and
// a take too short to analyse gets none of the strip's rules.
TEST (VelmaraScanFinish, TheSourceOverrideFeedsTheStep)
{
    auto drums = plainVocal();
    drums.sourceClass = vh::SourceClass::drums;
    // At 0.5 the drums verdict is overridden and the take counts as a lead vocal; at 0.8, with the
    // same levels, it holds.
    drums.sourceConfidence = 0.5f;
    drums.noiseFloorDb = -60.0f;
    drums.rmsDb = -35.0f;
    drums.sibilanceDb = 30.0f;
    auto p = finishScan (drums);
    EXPECT_EQ (scanSessionOf (*p).summary, "Lead vocal");
    EXPECT_EQ (proposal (*p, "gate_on"), 1.0f);
    EXPECT_EQ (proposal (*p, "exc_on"), 0.0f);
    EXPECT_EQ (proposal (*p, "fet_on"), 1.0f);
    EXPECT_LE (proposal (*p, "ds_range"), 12.0f);
    // Ids with these prefixes can come only from modules, as the step's own list has none.
    int modules = 0;
    for (const auto& id : proposalIds (*p))
        modules += id.startsWith ("eq_") || id.startsWith ("dly_") || id.startsWith ("verb_") ? 1 : 0;
    EXPECT_GT (modules, 0) << proposalIds (*p).joinIntoString (", ");

    drums.sourceConfidence = 0.8f;
    p = finishScan (drums);
    EXPECT_EQ (scanSessionOf (*p).summary, "Drums");
    EXPECT_EQ (proposal (*p, "gate_on"), 0.0f);
    EXPECT_FALSE (proposalIds (*p).contains ("exc_on"));

    // A default record must end before the rules run and leave no proposals.
    p = finishScan (vh::ScanAnalysis {});
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
}

} // namespace

namespace
{
// Snapshots each ranged parameter in its own units, not as the 0 to 1 value the host sees; other
// parameter types are left out. Keying by id lets two snapshots be compared directly.
std::map<juce::String, float> valuesOf (vh::VHProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

juce::AudioBuffer<float> render (vh::VHProcessor& p)
{
    // The twin is prepared nowhere else, so this gives both processors the same rate and block
    // size before their first block.
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> out (2, 48000);
    // The fixed seed gives each call the same input, without which two renders could not be
    // compared.
    juce::Random rng (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (c, i, 0.2f * std::sin (0.03f * (float) i) + 0.05f * (rng.nextFloat() - 0.5f));
    juce::MidiBuffer midi;
    // 48000 is not a multiple of 512: 93 full blocks cover 47616 samples and the last one has 384.
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        // The view points into out and owns no samples, so processBlock replaces the input with
        // the output in place.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, juce::jmin (512, out.getNumSamples() - start));
        p.processBlock (view, midi);
    }
    return out;
}

// A sibilant, drifting vocal with its floor close under it: a SCAN that changes a lot.
vh::ScanAnalysis busyVocal()
{
    // Picked to cross limits: 30 cents switches tuning on, sibilance 28 switches the exciter off,
    // and key 9 minor at 0.6 gives the "A minor" the test looks for.
    auto a = plainVocal();
    a.pitchDeviation = 30.0f;
    a.noiseFloorDb = -50.0f;
    a.rmsDb = -30.0f;
    a.sibilanceDb = 28.0f;
    a.key = 9;
    a.keyMinor = true;
    a.keyConfidence = 0.6f;
    return a;
}
} // namespace

// As a user goes: each program, then SCAN, Apply and Undo SCAN. Apply moves parameters and names
// the preset after the summary; Undo brings back every value, and the sound matches a twin that
// only loaded the program.
TEST (VelmaraScanFinish, ApplyAndUndoAfterEachProgramBringStateAndSoundBack)
{
    QuietScan quiet;
    const auto programs = vh::makeFactoryPresets();
    for (int i = 0; i < (int) programs.size(); ++i)
    {
        vh::VHProcessor p, twin;
        p.prepareToPlay (48000.0, 512);
        p.loadFactoryPreset (i);
        twin.loadFactoryPreset (i);
        // Taken after the program has loaded, as Undo must return to the program and not to the
        // defaults.
        const auto before = valuesOf (p);
        {
            // The result is written under the engine's own lock, and the inner scope releases it
            // before finish() runs.
            const juce::ScopedLock lock (scanSessionOf (p).engine.resultLock);
            scanSessionOf (p).engine.result = busyVocal();
        }
        // finish() turns the result into summary and suggestion; apply() then writes that
        // suggestion to the parameters, so the order matters.
        scanSessionOf (p).finish();
        scanSessionOf (p).apply();
        EXPECT_EQ (p.getCurrentPresetName(), "SCAN: " + scanSessionOf (p).summary) << programs[(size_t) i].name;
        EXPECT_TRUE (scanSessionOf (p).summary.startsWith ("Lead vocal - A minor")) << scanSessionOf (p).summary;
        // Without this, a SCAN that moved nothing would pass the Undo check below.
        EXPECT_NE (valuesOf (p), before) << programs[(size_t) i].name << ": the SCAN changed nothing";
        EXPECT_EQ (valuesOf (p)["tune_on"], 1.0f);
        EXPECT_EQ (valuesOf (p)["exc_on"], 0.0f);

        p.undoScan();
        const auto after = valuesOf (p);
        // The tolerance grows with the value, as the trip through 0 to 1 costs large values more:
        // 0 may be off by 0.0001, 5000 by 0.5. at() throws if an id has vanished.
        for (const auto& [id, value] : before)
            EXPECT_NEAR (after.at (id), value, 1.0e-4f * std::max (1.0f, std::abs (value))) << programs[(size_t) i].name << ": " << id;
        // Equal parameters do not prove equal sound, since state inside the modules could still
        // differ.
        const auto a = render (p);
        const auto b = render (twin);
        // Checking each seventh sample saves time, and as 7 does not divide 512 the checks fall on
        // shifting places within the blocks.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < a.getNumSamples(); s += 7)
                ASSERT_NEAR (a.getSample (c, s), b.getSample (c, s), 1.0e-5f) << programs[(size_t) i].name << " ch " << c << " i " << s;
    }
}
