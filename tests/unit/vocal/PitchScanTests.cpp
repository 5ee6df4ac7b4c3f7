/*
 * Feeds hand-built scan records to the pitch corrector's suggest() and checks the parameter values
 * and the note texts it puts into a Suggestion. A table holds the cases: each row edits a copy of
 * one base record, and a loop builds a new rig, sets the mode, calls suggest() and compares the
 * result with the row. Rows state just what they care about, while a fixed set of checks runs for
 * each of them. A last step shows that a record marked invalid yields nothing.
 */
#include "tests/unit/vocal/PitchTestRig.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vh;

namespace
{
// Stands for "no such proposal", so a row can expect a missing parameter with the same comparison
// it uses for a value. It has to stay outside the range of real parameter values, or a missing
// proposal could pass as a real one.
constexpr float absent = -999.0f;

// Walks the proposals in order and returns the first whose id matches, so a second proposal for
// the same parameter would go unnoticed here.
float proposal (const Suggestion& s, const juce::String& id)
{
    for (const auto& p : s.proposals)
        if (p.paramId == id)
            return p.value;
    return absent;
}

// A pop take in A minor, clear key, no beat, no pitch range.
ScanAnalysis baseRecord()
{
    ScanAnalysis a;
    a.valid = true;
    // Keys count semitones up from C = 0, so 9 is A and the 4 used by some rows is E. Valid keys
    // run from 0 to 11.
    a.key = 9;
    a.keyMinor = true;
    // High enough for the plain wording of the key note. Rows lower it to 0.2 for "probable" and
    // to 0.11 for "unclear".
    a.keyConfidence = 0.5f;
    // Tempo, onset rate and level range together stay clear of the ballad and urban styles. Rows
    // move them to reach those, for example 140 BPM with 3.1 onsets for urban.
    a.tempo = 120.0;
    a.onsetRate = 4.0f;
    a.levelRangeDb = 10.0f;
    return a;
}

struct Row
{
    const char* label;
    // Changes the base record in place. An empty lambda tests the base record itself.
    std::function<void (ScanAnalysis&)> edit;
    int mode;                                   // the module's own "mode" while it suggests
    // A partial list: a parameter that is not named here is not compared, apart from the fixed
    // checks at the end of the loop.
    std::map<std::string, float> expected;      // keys without the "tune_" prefix; absent = not proposed
    // An empty list means that the notes are not checked, not that there should be none.
    std::vector<const char*> notes;             // every note, in order
};

// Compared character by character, so rewording the module's text means changing it here too. The
// 35 is the same retune value the base row expects as a proposal.
const char* const popNote = "Retune 35 ms: pop phrasing - in tune, vibrato kept, no robot";
const char* const baseKeyNote = "A minor - from the melody (confidence 0.50)";
} // namespace

TEST (PitchScan, ProposalsAndNotes)
{
    // Many rows differ from the base in one respect, so a failure points at one rule. The retune
    // values show how the adjustments scale: 8 cents of deviation turns 80 ms into 104, which is
    // 1.3 x 80, and 35 ms into 46, which is 45.5 rounded up. Backing voices turn 30 ms into 42,
    // which is 1.4 x 30. Scale 0 goes with the chromatic note, 1 with major, 2 with minor, 3 with
    // harmonic minor and 5 with dorian.
    const std::vector<Row> rows {
        { "clear minor key", [] (ScanAnalysis&) {}, 0,
          { { "key", 9 }, { "scale", 2 }, { "retune", 35 }, { "humanize", 30 }, { "flex", 15 }, { "vibrato", 90 }, { "input", 1 } },
          { baseKeyNote, popNote } },
        { "unclear key", [] (ScanAnalysis& a) { a.keyConfidence = 0.11f; }, 0, { { "key", absent }, { "scale", 0 } },
          { "Key unclear (confidence 0.11) - chromatic, so no wrong notes are forced", popNote } },
        { "a key above 11 is no key", [] (ScanAnalysis& a) { a.key = 12; }, 0, { { "key", absent }, { "scale", 0 } },
          { "Key unclear (confidence 0.50) - chromatic, so no wrong notes are forced", popNote } },
        { "negative key", [] (ScanAnalysis& a) { a.key = -1; a.keyConfidence = 0.9f; }, 0, { { "key", absent }, { "scale", 0 } },
          { "Key unclear (confidence 0.90) - chromatic, so no wrong notes are forced", popNote } },
        { "dorian", [] (ScanAnalysis& a) { a.modeName = "Dorian"; }, 0, { { "key", 9 }, { "scale", 5 } },
          { "A dorian - from the melody (confidence 0.50)", popNote } },
        { "harmonic minor", [] (ScanAnalysis& a) { a.modeName = "Harmonic Minor"; }, 0, { { "scale", 3 } },
          { "A harmonic minor - from the melody (confidence 0.50)", popNote } },
        { "chromatic is no mode: minor", [] (ScanAnalysis& a) { a.modeName = "Chromatic"; }, 0, { { "scale", 2 } }, {} },
        { "chromatic is no mode: major", [] (ScanAnalysis& a) { a.modeName = "Chromatic"; a.keyMinor = false; }, 0,
          { { "scale", 1 } }, {} },
        { "key from the beat", [] (ScanAnalysis& a) { a.hasBeat = true; a.beatKey = 9; }, 0, { { "key", 9 } },
          { "A minor - taken from the beat (confidence 0.50)", popNote } },
        { "beat in another key", [] (ScanAnalysis& a) { a.hasBeat = true; a.beatKey = 4; }, 0, {}, { baseKeyNote, popNote } },
        { "probable key", [] (ScanAnalysis& a) { a.keyConfidence = 0.2f; }, 0, { { "key", 9 }, { "scale", 2 } },
          { "A minor - from the melody (probable - check it against the song)", popNote } },
        { "ambiguous key", [] (ScanAnalysis& a) { a.keyAmbiguous = true; a.keyAlternative = 4; a.keyAlternativeMinor = false; }, 0,
          { { "key", 9 }, { "scale", 2 } },
          { "A minor or E major - from the voice alone, so check it against the song (tap KEY to switch)", popNote } },
        { "ambiguous without a runner-up", [] (ScanAnalysis& a) { a.keyAmbiguous = true; }, 0, {},
          { "A minor - from the voice alone, so check it against the song (tap KEY to switch)", popNote } },
        { "ballad", [] (ScanAnalysis& a) { a.tempo = 0.0; a.onsetRate = 1.2f; a.levelRangeDb = 18.0f; }, 0,
          { { "retune", 80 }, { "humanize", 50 }, { "flex", 30 }, { "vibrato", 100 } },
          { baseKeyNote, "Retune 80 ms: ballad phrasing - natural retune that keeps the vibrato" } },
        { "ballad sung close to pitch", [] (ScanAnalysis& a) { a.tempo = 0.0; a.onsetRate = 1.2f; a.levelRangeDb = 18.0f; a.pitchDeviation = 8.0f; }, 0,
          { { "retune", 104 } }, { baseKeyNote, "Retune 104 ms: ballad phrasing - natural retune that keeps the vibrato" } },
        { "slow tempo ballad", [] (ScanAnalysis& a) { a.tempo = 70.0; a.onsetRate = 2.9f; }, 0, { { "retune", 80 } }, {} },
        { "urban", [] (ScanAnalysis& a) { a.tempo = 140.0; a.onsetRate = 3.1f; }, 0,
          { { "retune", 30 }, { "humanize", 35 }, { "flex", 15 }, { "vibrato", 70 } },
          { baseKeyNote, "Retune 30 ms: urban delivery at 140 BPM - tight but still human" } },
        { "urban from the beat's onsets", [] (ScanAnalysis& a) { a.tempo = 95.0; a.onsetRate = 1.0f; a.hasBeat = true; a.beatKey = 2; a.beatOnsetRate = 3.0f; }, 0,
          { { "retune", 30 } }, { baseKeyNote, "Retune 30 ms: urban delivery at 95 BPM - tight but still human" } },
        { "urban with backing voices", [] (ScanAnalysis& a) { a.tempo = 140.0; a.onsetRate = 3.1f; a.polyphony = 0.25f; }, 0,
          { { "retune", 42 }, { "humanize", 50 }, { "flex", 35 }, { "vibrato", 70 } },
          { baseKeyNote, "Retune 42 ms: urban delivery at 140 BPM - tight but still human",
            "Backing voices or doubles detected - gentler correction so the harmonies do not warble" } },
        { "pop at 120", [] (ScanAnalysis&) {}, 0, { { "retune", 35 }, { "vibrato", 90 } }, { baseKeyNote, popNote } },
        { "range, Studio", [] (ScanAnalysis& a) { a.pitchLowHz = 110.0f; a.pitchHighHz = 440.0f; a.pitchHz = 220.0f; a.pitchDeviation = 8.0f; }, 0,
          { { "input", 1 }, { "retune", 46 } },
          { baseKeyNote, "Retune 46 ms: pop phrasing - in tune, vibrato kept, no robot",
            "Range 110-440 Hz: Alto / Tenor (19.5 ms latency), 8 cents off on average" } },
        { "range, Live", [] (ScanAnalysis& a) { a.pitchLowHz = 110.0f; a.pitchHighHz = 440.0f; a.pitchHz = 220.0f; a.pitchDeviation = 8.0f; }, 1,
          { { "input", 1 } },
          { baseKeyNote, "Retune 46 ms: pop phrasing - in tune, vibrato kept, no robot",
            "Range 110-440 Hz: Alto / Tenor (10.7 ms latency), 8 cents off on average" } },
        { "low male", [] (ScanAnalysis& a) { a.pitchLowHz = 70.0f; a.pitchHighHz = 250.0f; a.pitchHz = 120.0f; }, 0, { { "input", 2 } },
          { baseKeyNote, popNote, "Range 70-250 Hz: Low Male (19.5 ms latency)" } },
        { "soprano", [] (ScanAnalysis& a) { a.pitchLowHz = 170.0f; a.pitchHighHz = 700.0f; a.pitchHz = 330.0f; }, 0, { { "input", 0 } }, {} },
        { "high floor, low middle", [] (ScanAnalysis& a) { a.pitchLowHz = 170.0f; a.pitchHighHz = 300.0f; a.pitchHz = 250.0f; }, 0, { { "input", 1 } }, {} },
        { "no pitch", [] (ScanAnalysis& a) { a.pitchLowHz = 0.0f; a.pitchHz = 0.0f; a.pitchDeviation = 20.0f; }, 0, { { "input", 1 } },
          { baseKeyNote, popNote } },
    };

    for (const auto& row : rows)
    {
        // A new module and parameter tree for each row, so a mode set by one row cannot reach the
        // next.
        test::PitchRig rig;
        // Has to come before suggest(), because the latency in the range note depends on it: the
        // same voice reads 19.5 ms with mode 0 and 10.7 ms with mode 1.
        rig.set ("mode", (float) row.mode);
        auto a = baseRecord();
        row.edit (a);
        Suggestion s;
        rig.tune->suggest (a, s);

        // Adds the prefix, so "retune" is looked up as "tune_retune". The label and key in the
        // message tell which row and which entry failed.
        for (const auto& [key, value] : row.expected)
            EXPECT_FLOAT_EQ (proposal (s, "tune_" + juce::String (key)), value) << row.label << ": " << key;
        // Every valid record clears the note overrides and the shift, and mixes fully wet.
        for (int n = 0; n < 12; ++n)
            EXPECT_EQ (proposal (s, "tune_note" + juce::String (n)), 0.0f) << row.label << ": note " << n;
        EXPECT_EQ (proposal (s, "tune_transpose"), 0.0f) << row.label;
        EXPECT_EQ (proposal (s, "tune_formant"), 0.0f) << row.label;
        EXPECT_EQ (proposal (s, "tune_mix"), 100.0f) << row.label;
        // The mode is left out of the proposals, so a suggestion does not switch the mode the
        // module is already in.
        EXPECT_EQ (proposal (s, "tune_mode"), absent) << row.label;
        if (! row.notes.empty())
        {
            // The counts must match before the loop below compares texts by index. A mismatch ends
            // the whole test, including the rows still to come, and prints the notes that were
            // produced.
            ASSERT_EQ (s.notes.size(), (int) row.notes.size()) << row.label << "\n" << s.notes.joinIntoString ("\n");
            for (size_t i = 0; i < row.notes.size(); ++i)
                EXPECT_EQ (s.notes[(int) i], juce::String (row.notes[i])) << row.label;
        }
    }

    test::PitchRig rig;
    // Everything but the flag is still the good base record, so the empty result can come from the
    // flag alone.
    auto invalid = baseRecord();
    invalid.valid = false;
    Suggestion s;
    rig.tune->suggest (invalid, s);
    // The Suggestion started empty and must stay so: not even the fixed resets of the notes,
    // transpose and mix are proposed.
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());
}
