/*
 * Checks the advice that the transient shaper and the sub generator give for a scanned track. Each
 * test walks a table: a row fills a ScanAnalysis, suggest writes into a Suggestion, and
 * expectSuggestion compares the proposals and notes with the row, order included. The modules are
 * built bare, without a parameter tree or a call to prepare, so suggest has to work from the
 * analysis alone. Several rows sit on or near a threshold and fix which side it belongs to.
 */
#include "modules/bass/SubGenerator.h"
#include "modules/bass/TransientShaper.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Proposals = std::vector<std::pair<const char*, float>>;

// Compares full parameter ids, values and notes position by position. The size checks are ASSERTs
// because the loops index both lists; a failure there leaves this helper only, and the calling
// test goes on with its next row.
void expectSuggestion (const vh::Suggestion& s, const Proposals& proposals, const std::vector<const char*>& notes)
{
    ASSERT_EQ (s.proposals.size(), proposals.size());
    for (size_t i = 0; i < proposals.size(); ++i)
    {
        EXPECT_EQ (s.proposals[i].paramId, proposals[i].first);
        EXPECT_FLOAT_EQ (s.proposals[i].value, proposals[i].second) << proposals[i].first;
    }
    ASSERT_EQ (s.notes.size(), (int) notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (s.notes[(int) i], notes[i]);
}

// Lists the proposals in the order the shaper must make them; the ids carry the punch prefix
// because the test builds the module with that id.
Proposals punch (float attack, float sustain, float focus)
{
    return { { "punch_attack", attack }, { "punch_sustain", sustain }, { "punch_focus", focus } };
}
} // namespace

TEST (TransientScan, ProposalsAndNotesByClass)
{
    struct Case
    {
        const char* name;
        bool valid;
        int sourceClass;
        float crestDb, onsetStrength;
        int notesHeld;
        Proposals proposals;
        std::vector<const char*> notes;
    };
    const char* const sustainNote = "Sustain -25 % - tightens the room between hits";
    const char* const softNote = "Soft hits - Attack +35 % brings the stick back";
    const char* const sharpNote = "Hits already sharp - only a touch of Attack";
    const char* const plainNote = "Attack +10 % - a little more front edge";
    // The drum rows frame two limits. Sustain is cut at crest 8 and 11 but not at 12 or 16, and
    // the attack is 35 at strengths 0.1 and 0.3 but 15 at 0.45 and 0.7, so 12 and 0.45 themselves
    // belong to the dry and the sharp side. With 11 notes held, the sustain note becomes the
    // twelfth and the second note is dropped, yet both settings are still proposed.
    const Case cases[] = {
        { "vocal", true, 1, 14.0f, 0.2f, 0, punch (0.0f, -10.0f, 2.0f),
          { "Vocal: Sustain -10 % trims the room tail, consonants untouched" } },
        { "soft roomy drums", true, 2, 11.0f, 0.3f, 0, punch (35.0f, -25.0f, 0.0f), { sustainNote, softNote } },
        { "drums at crest 12 and strength 0.45", true, 2, 12.0f, 0.45f, 0, punch (15.0f, 0.0f, 0.0f), { sharpNote } },
        { "sharp roomy drums", true, 2, 8.0f, 0.7f, 0, punch (15.0f, -25.0f, 0.0f), { sustainNote, sharpNote } },
        { "soft dry drums", true, 2, 16.0f, 0.1f, 0, punch (35.0f, 0.0f, 0.0f), { softNote } },
        { "roomy drums with 11 notes held", true, 2, 11.0f, 0.3f, 11, punch (35.0f, -25.0f, 0.0f), { sustainNote } },
        { "bass", true, 3, 11.0f, 0.3f, 0, punch (20.0f, -10.0f, 1.0f),
          { "Bass: Attack +20 % for definition, Sustain -10 % to keep the low end tidy" } },
        { "guitar", true, 4, 11.0f, 0.3f, 0, punch (20.0f, 0.0f, 0.0f), { "Guitar: Attack +20 % - picking cuts through" } },
        { "full mix", true, 7, 11.0f, 0.3f, 0, punch (15.0f, 0.0f, 1.0f),
          { "Full mix: Attack +15 % restores punch lost to bus compression" } },
        { "no class", true, 0, 11.0f, 0.3f, 0, punch (10.0f, 0.0f, 1.0f), { plainNote } },
        { "synth", true, 5, 11.0f, 0.3f, 0, punch (10.0f, 0.0f, 1.0f), { plainNote } },
        { "keys", true, 6, 11.0f, 0.3f, 0, punch (10.0f, 0.0f, 1.0f), { plainNote } },
        { "invalid", false, 2, 11.0f, 0.3f, 0, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vh::TransientShaper shaper ("punch", "Attack");
        vh::ScanAnalysis a;
        a.valid = c.valid;
        a.sourceClass = vh::SourceClass::Value (c.sourceClass);
        a.crestDb = c.crestDb;
        a.onsetStrength = c.onsetStrength;
        vh::Suggestion s;
        // Fills the suggestion beforehand, as if other modules had already written their notes.
        for (int i = 0; i < c.notesHeld; ++i)
            s.note ("held " + juce::String (i));
        shaper.suggest (a, s);
        // Leaves the shaper's own notes for the comparison; with 11 held and one added, the list
        // would otherwise have 12 entries against the one expected.
        s.notes.removeRange (0, c.notesHeld);
        expectSuggestion (s, c.proposals, c.notes);
    }
}

TEST (SubScan, ProposalsAndNotes)
{
    struct Case
    {
        const char* name;
        bool valid;
        int sourceClass;
        float pitchHz, subShareDb;
        Proposals proposals;   // in the order set: freq, harm, sub, lows, tone
        std::vector<const char*> notes;
    };
    // Argument order is proposal order, so the rows below read as freq, harm, sub, lows, tone.
    const auto sub = [] (float freq, float harm, float subPercent, float lows, float tone) {
        return Proposals { { "sub_freq", freq }, { "sub_harm", harm }, { "sub_sub", subPercent }, { "sub_lows", lows }, { "sub_tone", tone } };
    };
    // For a bass the split is 1.6 times the pitch, kept within 60 to 160 and rounded, and the tone
    // is 0.7 times the split, at most 110. At 45 Hz this gives 72 and 50.4; at 150 Hz, 240 is cut
    // to 160 and 112 to 110. At 45.3125 Hz the split is 72.5, proposed as 73, while the tone 50.75
    // comes from the unrounded 72.5. Other classes, and the bass at 20 Hz, keep 100 and 70.
    const Case cases[] = {
        { "bass at 45 Hz, -25 dB", true, 3, 45.0f, -25.0f, sub (72.0f, 25.0f, 35.0f, 0.0f, 50.4f),
          { "Sub octave 35% - the bass lacks weight below 60 Hz" } },
        { "full mix, -8 dB", true, 7, 45.0f, -8.0f, sub (100.0f, 25.0f, 0.0f, 0.0f, 70.0f),
          { "Harmonics 25% - the sub (-8.0 dB) will read on small speakers" } },
        { "bass at 20 Hz keeps 100", true, 3, 20.0f, -25.0f, sub (100.0f, 25.0f, 35.0f, 0.0f, 70.0f),
          { "Sub octave 35% - the bass lacks weight below 60 Hz" } },
        { "bass with a strong sub band", true, 3, 80.0f, -6.25f, sub (128.0f, 45.0f, 0.0f, -2.0f, 89.6f),
          { "Harmonics 45% - the sub (-6.3 dB) will read on small speakers" } },
        { "high bass: the split stops at 160, the tone at 110", true, 3, 150.0f, -15.0f, sub (160.0f, 25.0f, 0.0f, 0.0f, 110.0f), {} },
        { "low bass: the split rises to 60, the tone to 42", true, 3, 31.0f, -30.0f, sub (60.0f, 25.0f, 35.0f, 0.0f, 42.0f),
          { "Sub octave 35% - the bass lacks weight below 60 Hz" } },
        { "split halfway rounds away from zero", true, 3, 45.3125f, -18.0f, sub (73.0f, 25.0f, 0.0f, 0.0f, 50.75f), {} },
        { "drums with a weak sub band get no sub octave", true, 2, 45.0f, -30.0f, sub (100.0f, 25.0f, 0.0f, 0.0f, 70.0f), {} },
        { "invalid", false, 3, 45.0f, -25.0f, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vh::SubGenerator generator ("sub", "Sub");
        vh::ScanAnalysis a;
        a.valid = c.valid;
        a.sourceClass = vh::SourceClass::Value (c.sourceClass);
        a.pitchHz = c.pitchHz;
        // The row's sub share drives the rest: a bass gets the sub octave at -25 and -30 but not
        // at -18, and -6.25 raises the harmonics to 45 and lowers the original lows by 2.
        a.subRatio = c.subShareDb;
        vh::Suggestion s;
        generator.suggest (a, s);
        expectSuggestion (s, c.proposals, c.notes);
    }
}
