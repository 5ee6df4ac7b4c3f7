/*
 * Runs WendalGlue::suggest on hand-made scan records and compares the proposals and notes with
 * exact expected lists. recordOf turns a BeatRecord into a ScanAnalysis, suggestionFor passes it
 * to a fresh module, and listOf reduces the result to id and value pairs that can be compared as a
 * whole. A table of beats probes both sides of the thresholds and the ends of the clamped ranges.
 * The remaining tests cover a record without a beat, a suggestion that already holds entries, an
 * invalid record, a renamed module and NaN measurements.
 */
#include "modules/glue/WendalGlue.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

// The vocal glue's SCAN rules on synthetic records: what it proposes for the vocal side of a link,
// with a beat on the sidechain and without one.
namespace
{

// The table below fills this by position, so the field order matters: { -9.3f, 3.0f, 0.2f } sets
// loudness, onsets and width and leaves the rest at these defaults.
struct BeatRecord
{
    float lufs = -9.3f, onsets = 3.5f, width = 0.5f;
    // The excess is the mean of the two low bands less the 1 kHz band: (6 + 4) / 2 - (-1) = 6.
    float band63 = 6.0f, band125 = 4.0f, band1k = -1.0f;   // low-end excess 6 dB
    float ambience = 0.34f, crest = 19.0f;
};

vh::ScanAnalysis recordOf (const BeatRecord& b, bool hasBeat = true)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.hasBeat = hasBeat;
    a.beatLufs = b.lufs;
    a.beatOnsetRate = b.onsets;
    a.beatWidth = b.width;
    a.beatBandLevelsDb[1] = b.band63;
    a.beatBandLevelsDb[2] = b.band125;
    a.beatBandLevelsDb[5] = b.band1k;
    a.beatBandLevelsDb[0] = 30.0f;    // the rules read only 63 Hz, 125 Hz and 1 kHz
    a.beatBandLevelsDb[4] = -30.0f;
    a.beatSteadiness = b.ambience;
    a.crestDb = b.crest;
    // Differs from the beat loudnesses used here, so a note quoting the wrong loudness would not
    // match.
    a.integratedLufs = -16.0f;
    return a;
}

// The start value is taken by copy, so a caller can still compare the result with what it passed
// in.
vh::Suggestion suggestionFor (const vh::ScanAnalysis& a, vh::Suggestion start = {})
{
    vh::WendalGlue glue;
    glue.suggest (a, start);
    return start;
}

std::vector<std::pair<juce::String, float>> listOf (const vh::Suggestion& s)
{
    std::vector<std::pair<juce::String, float>> out;
    for (const auto& p : s.proposals)
        out.emplace_back (p.paramId, p.value);
    return out;
}

const char* const lowEndNote = "Heavy low end in the beat: carving vocal low-mids to make room for the 808";

struct BeatCase
{
    const char* what;
    BeatRecord beat;
    // The expected sit is 1.0, plus 1.0 above 3 onsets, plus 0.5 above a width of 0.4; the default
    // beat gets all three, 2.5. The expected room is 40 + 3 * excess held within 20 to 90: 6.5
    // gives 59.5, while 20 would give 100 and stops at 90. Space is 20 + 50 * ambience, so 0.34
    // gives 37. Glue is 60 above a crest of 18, otherwise 40.
    float sit, room, space, glue;
    // In order: the loudness note, the low-end note if the excess is above 6 dB, then the space
    // note. An excess of exactly 6 gives no low-end note.
    std::vector<juce::String> notes;
};

const BeatCase beatCases[] = {
    { "busy wide beat", {}, 2.5f, 58.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "excess 6.5", { -9.3f, 3.5f, 0.5f, 6.5f, 5.5f, -0.5f }, 2.5f, 59.5f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", lowEndNote, "Space matched to the beat's ambience (34%)" } },
    { "excess 20", { -9.3f, 3.5f, 0.5f, 20.0f, 20.0f, 0.0f }, 2.5f, 90.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", lowEndNote, "Space matched to the beat's ambience (34%)" } },
    { "excess -10", { -9.3f, 3.5f, 0.5f, -10.0f, -10.0f, 0.0f }, 2.5f, 20.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "onsets exactly 3, narrow", { -9.3f, 3.0f, 0.2f }, 1.0f, 58.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 1.0 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "onsets 3.01, narrow", { -9.3f, 3.01f, 0.2f }, 2.0f, 58.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.0 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "width exactly 0.4", { -9.3f, 3.0f, 0.4f }, 1.0f, 58.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 1.0 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "width 0.41, slow", { -9.3f, 1.0f, 0.41f }, 1.5f, 58.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 1.5 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "ambience 0", { -9.3f, 3.5f, 0.5f, 6.0f, 4.0f, -1.0f, 0.0f }, 2.5f, 58.0f, 20.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (0%)" } },
    { "ambience 1", { -9.3f, 3.5f, 0.5f, 6.0f, 4.0f, -1.0f, 1.0f }, 2.5f, 58.0f, 70.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (100%)" } },
    { "ambience 0.5", { -9.3f, 3.5f, 0.5f, 6.0f, 4.0f, -1.0f, 0.5f }, 2.5f, 58.0f, 45.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (50%)" } },
    { "crest exactly 18", { -9.3f, 3.5f, 0.5f, 6.0f, 4.0f, -1.0f, 0.34f, 18.0f }, 2.5f, 58.0f, 37.0f, 40.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "crest 18.1", { -9.3f, 3.5f, 0.5f, 6.0f, 4.0f, -1.0f, 0.34f, 18.1f }, 2.5f, 58.0f, 37.0f, 60.0f,
      { "Beat at -9.3 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (34%)" } },
    { "beat at -14 LUFS", { -14.0f }, 2.5f, 58.0f, 37.0f, 60.0f,
      { "Beat at -14.0 LUFS: vocal will sit 2.5 dB above it", "Space matched to the beat's ambience (34%)" } },
};

TEST (WendalGlueScan, WithABeatSixProposalsInOrderAndTwoOrThreeNotes)
{
    for (const auto& c : beatCases)
    {
        const auto s = suggestionFor (recordOf (c.beat));
        // Role and Wend are the same for all the beats; Wend is 70 here against 60 without a beat.
        const std::vector<std::pair<juce::String, float>> expected {
            { "wend_role", 0.0f }, { "wend_sit", c.sit }, { "wend_wend", 70.0f },
            { "wend_room", c.room }, { "wend_space", c.space }, { "wend_glue", c.glue },
        };
        // Compares order, ids and exact float values, so an extra, missing or moved proposal fails
        // too.
        EXPECT_EQ (listOf (s), expected) << c.what;
        EXPECT_EQ (s.notes, juce::StringArray (c.notes.data(), (int) c.notes.size())) << c.what;
    }
}

TEST (WendalGlueScan, WithoutABeatOnlyRoleWendAndGlueAndTheLinkNote)
{
    for (float crest : { 19.0f, 12.0f })
    {
        BeatRecord b;
        b.crest = crest;
        // The beat measurements stay filled in, so it must be the hasBeat flag, not empty values,
        // that drops Sit, Room and Space.
        const auto s = suggestionFor (recordOf (b, false));
        const std::vector<std::pair<juce::String, float>> expected {
            { "wend_role", 0.0f }, { "wend_wend", 60.0f }, { "wend_glue", crest > 18.0f ? 60.0f : 40.0f },
        };
        EXPECT_EQ (listOf (s), expected);
        EXPECT_EQ (s.notes, juce::StringArray ("No beat heard. Put WENDAL on your beat track, set Role to Beat (same link channel), then SCAN again"));
    }
}

TEST (WendalGlueScan, TwelveNotesHeldStillProposeAndAnInvalidRecordDoesNothing)
{
    // Twelve notes are as many as a suggestion keeps: the new ones are dropped while the proposals
    // still arrive.
    vh::Suggestion full;
    for (int i = 0; i < 12; ++i)
        full.note ("earlier " + juce::String (i));
    full.set ("eq_b1_gain", 2.0f);
    const auto s = suggestionFor (recordOf ({}), full);
    EXPECT_EQ (s.notes.size(), 12);
    EXPECT_EQ (s.notes[11], "earlier 11");
    // One proposal set above plus the module's six; the assert guards the indexing that follows.
    ASSERT_EQ (s.proposals.size(), 7u);
    EXPECT_EQ (s.proposals[0].paramId, "eq_b1_gain");
    EXPECT_EQ (s.proposals[6].paramId, "wend_glue");

    auto invalid = recordOf ({});
    invalid.valid = false;
    const auto untouched = suggestionFor (invalid, full);
    EXPECT_EQ (untouched.notes, full.notes);
    EXPECT_EQ (listOf (untouched), listOf (full));
}

// The ids follow the module id the product gives the module; a measurement that is not a number
// proposes nothing that is not one.
TEST (WendalGlueScan, IdsFollowTheModuleIdAndNoProposalIsNotANumber)
{
    vh::WendalGlue glue;
    glue.id = "vox";
    auto a = recordOf ({});
    // One NaN band is enough to make the mean, and so the excess, NaN.
    a.beatBandLevelsDb[1] = std::numeric_limits<float>::quiet_NaN();
    a.beatSteadiness = std::numeric_limits<float>::quiet_NaN();
    vh::Suggestion s;
    glue.suggest (a, s);
    // The NaN must not cost a proposal either: all six are still expected, with finite values.
    ASSERT_EQ (s.proposals.size(), 6u);
    for (const auto& p : s.proposals)
    {
        EXPECT_TRUE (p.paramId.startsWith ("vox_")) << p.paramId;
        EXPECT_TRUE (std::isfinite (p.value)) << p.paramId;
    }
    // Index 1 also shows that a NaN excess adds no low-end note, which would otherwise stand here.
    // The NaN ambience is reported as 0.
    EXPECT_EQ (s.notes[1], "Space matched to the beat's ambience (0%)");
}

} // namespace
