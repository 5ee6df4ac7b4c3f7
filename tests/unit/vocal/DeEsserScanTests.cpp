/*
 * Feeds hand-made scan results to the de-esser's suggest() and checks the parameter proposals and
 * notes it adds to a Suggestion. A table covers source classes, frequency limits and sibilance
 * levels, with one test body run per row. A separate test covers an analysis that is not valid and
 * a list of notes that is nearly full. No audio is processed, as suggest() works from the analysis
 * fields alone.
 */
#include "modules/vocal/DeEsser.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using vh::DeEsser;

namespace
{

// Returns the first proposal with this id, or -999 if there is none. The "no lookahead" row
// expects -999 to state that ds_look must not be proposed.
float proposal (const vh::Suggestion& s, const char* id)
{
    for (const auto& p : s.proposals)
        if (p.paramId == id)
            return p.value;
    return -999.0f;
}

// One row of the table. The source class is a plain int that the test casts to SourceClass::Value:
// 1 is a vocal, 2 drums, 7 a full mix and 0 unknown.
struct ScanCase
{
    const char* label;
    float maxLookaheadMs;
    int sourceClass;
    float sibilanceHz, sibilanceDb;
    std::map<std::string, float> expected;   // proposals checked (others may exist)
    std::vector<const char*> notes;           // all notes, in order (empty: not checked)
};

class DeEsserScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P (DeEsserScan, ProposalsAndNotes)
{
    const auto& c = GetParam();
    DeEsser ds (c.maxLookaheadMs, false);
    vh::ScanAnalysis a;
    // Without this flag suggest() adds nothing, as the edge test below shows.
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.sourceClass);
    a.sibilanceHz = c.sibilanceHz;
    a.sibilanceDb = c.sibilanceDb;
    vh::Suggestion s;
    ds.suggest (a, s);
    for (const auto& [id, value] : c.expected)
        EXPECT_FLOAT_EQ (proposal (s, id.c_str()), value) << c.label << ": " << id;
    if (! c.notes.empty())
    {
        // Must be an ASSERT: the loop below indexes the notes by the expected count. On a mismatch
        // the whole list is printed.
        ASSERT_EQ (s.notes.size(), (int) c.notes.size()) << c.label << "\n" << s.notes.joinIntoString ("\n");
        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ (s.notes[(int) i], juce::String (c.notes[i])) << c.label;
    }
}

// Vocals get a detection centre from 3500 to 9500 Hz, which may differ from the measured peak:
// 6500 gives 6800 and 4000 gives 4200. The Allround rows stay within 5 to 10 kHz, so drums at 4000
// get 5000 and a mix at 14000 gets 10000. A vocal level of -3 dB is reported as 0 and gives the
// smallest vocal range here, 4 dB; 30 dB gives 12. The lookahead is 1.5 ms in the 3 and 15 ms
// builds alike.
INSTANTIATE_TEST_SUITE_P (DeEsser, DeEsserScan, ::testing::Values (
    ScanCase { "vocal 6500 Hz, 15 dB", 15.0f, 1, 6500.0f, 15.0f,
               { { "ds_mode", 0 }, { "ds_band", 0 }, { "ds_freq", 6800 }, { "ds_thresh", -6 }, { "ds_range", 9 },
                 { "ds_look", 1.5f }, { "ds_link", 1 }, { "ds_delta", 0 }, { "ds_listen", 0 }, { "ds_extsc", 0 },
                 { "ds_stereo", 0 } },
               { "Sibilance peaks at 6.5 kHz - detection centred at 6.8 kHz",
                 "The s's jump 15 dB over the voice - Range 9 dB, split band",
                 "Relative threshold: follows the singer, so quiet lines get the same treatment as loud ones" } },
    ScanCase { "vocal 4000 Hz: low window", 3.0f, 1, 4000.0f, 15.0f, { { "ds_freq", 4200 }, { "ds_look", 1.5f } }, {} },
    ScanCase { "vocal 2000 Hz: the floor", 15.0f, 1, 2000.0f, 15.0f, { { "ds_freq", 3500 } }, {} },
    ScanCase { "vocal 9500 Hz: the ceiling", 15.0f, 1, 9500.0f, 15.0f, { { "ds_freq", 9500 } }, {} },
    ScanCase { "vocal 30 dB", 15.0f, 1, 6500.0f, 30.0f, { { "ds_thresh", -7 }, { "ds_range", 12 } }, {} },
    ScanCase { "vocal below the body", 15.0f, 1, 6500.0f, -3.0f, { { "ds_thresh", -5 }, { "ds_range", 4 } },
               { "Sibilance peaks at 6.5 kHz - detection centred at 6.8 kHz",
                 "The s's jump 0 dB over the voice - Range 4 dB, split band",
                 "Relative threshold: follows the singer, so quiet lines get the same treatment as loud ones" } },
    ScanCase { "drums 4000 Hz", 15.0f, 2, 4000.0f, 10.0f,
               { { "ds_mode", 1 }, { "ds_freq", 5000 }, { "ds_thresh", -9 }, { "ds_range", 7 }, { "ds_stereo", 0 } },
               { "Drums: Allround mode, high band from 5.0 kHz", "Top-end spikes 10 dB over the average - Range 7 dB" } },
    ScanCase { "full mix 14000 Hz", 15.0f, 7, 14000.0f, 6.0f, { { "ds_mode", 1 }, { "ds_freq", 10000 }, { "ds_stereo", 1 } },
               { "Full mix: Allround mode, high band from 10.0 kHz", "Top-end spikes 6 dB over the average - Range 6 dB",
                 "Mid only: the lead vocal's s's come down, the cymbals keep their width" } },
    ScanCase { "unknown source", 15.0f, 0, 7000.0f, 2.5f, { { "ds_mode", 1 }, { "ds_freq", 7000 }, { "ds_range", 5 } },
               { "Audio: Allround mode, high band from 7.0 kHz", "Top-end spikes 2 dB over the average - Range 5 dB" } },
    ScanCase { "no lookahead", 0.0f, 1, 6500.0f, 15.0f, { { "ds_look", -999.0f } }, {} }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (DeEsserScanEdges, InvalidAnalysisAndTheNoteLimit)
{
    DeEsser ds (15.0f, true);
    vh::ScanAnalysis a;
    a.sourceClass = vh::SourceClass::vocal;
    vh::Suggestion s;
    // This note must survive the call on an analysis that is not valid: nothing added, nothing
    // cleared.
    s.note ("earlier");
    ds.suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_EQ (s.notes.size(), 1);

    a.valid = true;
    // Ten more notes make 11, which leaves room for one before the limit of 12. A vocal brings
    // three, so the last two are dropped.
    for (int i = 1; i < 11; ++i)
        s.note ("earlier " + juce::String (i));
    ds.suggest (a, s);
    ASSERT_EQ (s.notes.size(), 12);
    EXPECT_TRUE (s.notes[11].startsWith ("Sibilance peaks at")) << "only the first de-esser note fits";
    // The note limit does not hold back proposals: 11 arrive, as many as the first table row
    // lists.
    EXPECT_EQ (s.proposals.size(), 11u);
}

} // namespace
