/*
 * Feeds made-up scan records to FetComp::suggest and checks the proposed settings and the notes
 * that explain them; no audio is processed. suggestFor turns a table row into a valid record and
 * returns the filled Suggestion, and FetScan compares the order of the ids, the listed values and
 * the full text of the notes. The edge tests cover an invalid record and a note list that is
 * already full.
 */
#include "modules/dynamics_eq/FetComp.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>
#include <map>

using vh::FetComp;

namespace
{
struct Proposal { const char* key; float value; };

struct FetScanCase
{
    const char* name;
    int sourceClass;
    float peakDb, crestDb;
    double tempo;
    float levelRangeDb;
    std::vector<Proposal> expected;            // a subset of the proposals
    std::vector<const char*> notes;            // the notes, in full and in order
};

vh::Suggestion suggestFor (const FetScanCase& c)
{
    FetComp fet ("FET", false);
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.sourceClass);
    a.peakDb = c.peakDb;
    a.crestDb = c.crestDb;
    a.tempo = c.tempo;
    a.levelRangeDb = c.levelRangeDb;
    a.lowRatio = -12.0f;
    vh::Suggestion s;
    fet.suggest (a, s);
    return s;
}
} // namespace

class FetScan : public ::testing::TestWithParam<FetScanCase> {};

TEST_P (FetScan, ProposesFromClassLevelsAndTempo)
{
    const auto& c = GetParam();
    const auto s = suggestFor (c);

    juce::StringArray order;
    std::map<juce::String, float> values;
    for (const auto& p : s.proposals)
    {
        order.add (p.paramId);
        values[p.paramId] = p.value;
    }
    // The seven ids must come in this order for each row, so a row's expected list can stay short.
    // This also guards the lookup below: the map's [] gives 0 for a missing id, which would pass
    // where 0 is expected, as for ratio 0.
    EXPECT_EQ (order, juce::StringArray ({ "fet_input", "fet_output", "fet_ratio", "fet_rev", "fet_attack",
                                           "fet_release", "fet_schpf" })) << c.name << ": " << order.joinIntoString (", ");
    for (const auto& e : c.expected)
        EXPECT_FLOAT_EQ (values[vh::paramId ("fet", e.key)], e.value) << c.name << " " << e.key;

    juce::StringArray expectedNotes;
    // The micro sign in the notes is spelled as its two UTF-8 bytes, so the text has to be decoded
    // as UTF-8 to match.
    for (auto n : c.notes)
        expectedNotes.add (juce::String::fromUTF8 (n));
    EXPECT_EQ (s.notes.joinIntoString ("\n").toStdString(), expectedNotes.joinIntoString ("\n").toStdString()) << c.name;
}

// At 128 BPM a beat is 60000 / 128 = 468.75 ms and a quarter of it 117 ms, as the note says, while
// the proposed value is 115. At 200 BPM the full mix gets 150 ms, half of a 300 ms beat. At 30 BPM
// the beat lasts 2000 ms, the release is 450 and the note claims no timing, as with tempo 0. The
// two vocal records differ only in range: 20 dB keeps 4:1, while 23 dB moves to 8:1 with 1 dB more
// input for the same 6 dB.
INSTANTIATE_TEST_SUITE_P (Table, FetScan, ::testing::Values (
    FetScanCase { "drums at 128 BPM", 2, -3.0f, 14.0f, 128.0, 10.0f,
                  { { "input", 0.5f }, { "release", 115.0f }, { "ratio", 1.0f }, { "rev", 0.0f }, { "attack", 0.7f }, { "schpf", 1.0f } },
                  { "Input 0.5 dB into 8:1 - about 6 dB on the loud hits",
                    "Attack 700 \xc2\xb5s, release 117 ms - recovers in time with 128 BPM",
                    "SC HPF 60 Hz - low end won't pump the drums",
                    "For a smashed room sound, try ALL with the Mix around 30 %" } },
    FetScanCase { "drums at 120 BPM", 2, -3.0f, 14.0f, 120.0, 10.0f, { { "release", 125.0f } },
                  { "Input 0.5 dB into 8:1 - about 6 dB on the loud hits",
                    "Attack 700 \xc2\xb5s, release 125 ms - recovers in time with 120 BPM",
                    "SC HPF 60 Hz - low end won't pump the drums",
                    "For a smashed room sound, try ALL with the Mix around 30 %" } },
    FetScanCase { "very loud bass", 3, 0.0f, 8.0f, 0.0, 10.0f,
                  { { "input", -6.5f }, { "output", 8.0f }, { "ratio", 0.0f }, { "release", 300.0f }, { "schpf", 0.0f } },
                  { "Input -6.5 dB into 4:1 - about 5 dB on the loud notes",
                    "Attack 300 \xc2\xb5s, release 300 ms" } },
    FetScanCase { "vocal with 20 dB of range", 1, -6.0f, 16.0f, 0.0, 20.0f, { { "ratio", 0.0f }, { "rev", 1.0f } },
                  { "Input 4.0 dB into 4:1 - about 6 dB on the loud phrases",
                    "Attack 450 \xc2\xb5s, release 160 ms",
                    "SC HPF 90 Hz - low end won't pump the vocal" } },
    FetScanCase { "vocal with 23 dB of range", 1, -6.0f, 16.0f, 0.0, 23.0f, { { "ratio", 1.0f } },
                  { "Input 5.0 dB into 8:1 - about 6 dB on the loud phrases",
                    "Attack 450 \xc2\xb5s, release 160 ms",
                    "SC HPF 90 Hz - low end won't pump the vocal" } },
    FetScanCase { "full mix at 30 BPM", 7, -1.0f, 10.0f, 30.0, 8.0f, { { "release", 450.0f } },
                  { "Input -7.0 dB into 4:1 - about 2 dB on the loud sections",
                    "Attack 800 \xc2\xb5s, release 450 ms",
                    "SC HPF 90 Hz - low end won't pump the mix" } },
    FetScanCase { "full mix at 200 BPM", 7, -1.0f, 10.0f, 200.0, 8.0f, { { "release", 150.0f } },
                  { "Input -7.0 dB into 4:1 - about 2 dB on the loud sections",
                    "Attack 800 \xc2\xb5s, release 150 ms - recovers in time with 200 BPM",
                    "SC HPF 90 Hz - low end won't pump the mix" } }));

TEST (FetScanEdges, InvalidAnalysisProposesNothing)
{
    FetComp fet ("FET", false);
    vh::ScanAnalysis a;
    // valid keeps its default here; class and tempo are filled in to show that they do not count
    // without it.
    a.sourceClass = vh::SourceClass::drums;
    a.tempo = 128.0;
    vh::Suggestion s;
    fet.suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());
}

TEST (FetScanEdges, FullNotesStillGetTheProposals)
{
    FetComp fet ("FET", false);
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::drums;
    vh::Suggestion s;
    // Twelve notes fill the list. The advice for drums must then be dropped without pushing out an
    // earlier note, and the seven proposals must not depend on it.
    for (int i = 0; i < 12; ++i)
        s.note ("earlier " + juce::String (i));
    fet.suggest (a, s);
    EXPECT_EQ (s.notes.size(), 12);
    EXPECT_EQ (s.notes[11], "earlier 11");
    EXPECT_EQ (s.proposals.size(), 7u);
}
