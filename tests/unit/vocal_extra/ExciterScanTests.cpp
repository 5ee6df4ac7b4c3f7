/*
 * Checks the exciter's scan suggestions against a table of source classes, brightness and
 * upper-mid levels. The helper turns a row into an analysis, suggest fills five proposals and a
 * note, and the loop compares them in order. Rows cover the dull and bright limits, the cut for
 * forward upper mids and a half-way rounding case. A second test clears the valid flag and expects
 * neither proposals nor notes.
 */
#include "modules/vocal_extra/Exciter.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>

namespace
{
struct ScanCase
{
    int sourceClass;
    float airDb, presenceDb;
    // Expected proposals in the order they are made; mix is left out because it is 100 for each
    // row.
    float freq, amount, character, body;
    // The wording follows the proposed character: in these rows 20 and 35 read as even, -10 to 10
    // as balanced and -30 as odd.
    const char* note;
};

vh::ScanAnalysis analysis (int sourceClass, float airDb, float presenceDb)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.airRatio = airDb;
    a.harshRatio = presenceDb;
    return a;
}
} // namespace

TEST (ExciterScan, ProposalsAndNotes)
{
    const ScanCase cases[] = {
        { 3, -30.0f, 0.0f, 1500.0f, 18.0f, 20.0f, 35.0f, "Exciter above 1.50 kHz, 18% - even harmonics: sweet, not edgy" },
        // max (5, 0.5 x 22) x 0.7 = 7.7: proposed 8
        { 1, -22.0f, 3.0f, 3500.0f, 8.0f, 35.0f, 0.0f, "Exciter above 3.50 kHz, 8% - even harmonics: sweet, not edgy" },
        // 1.5 x 15 = 22.5: the proposal rounds away from zero, the note to even
        { 2, -40.0f, 0.0f, 5000.0f, 23.0f, -10.0f, 0.0f, "Exciter above 5.00 kHz, 22% - balanced harmonics" },
        // forward upper mids: 22 x 0.7, and the odd character leans to 20
        { 4, -30.0f, 3.0f, 2500.0f, 15.0f, 20.0f, 0.0f, "Exciter above 2.50 kHz, 15% - even harmonics: sweet, not edgy" },
        { 4, -30.0f, 0.0f, 2500.0f, 22.0f, -30.0f, 0.0f, "Exciter above 2.50 kHz, 22% - odd harmonics: bite and presence" },
        // very bright: half, then at least 5 (full mix 10 x 0.5 = 5)
        { 7, -10.0f, 0.0f, 6000.0f, 5.0f, 10.0f, 0.0f, "Exciter above 6.00 kHz, 5% - balanced harmonics" },
        // very dull: at most 1.5 times (unknown class 20 -> 30)
        { 0, -60.0f, 0.0f, 4000.0f, 30.0f, 0.0f, 0.0f, "Exciter above 4.00 kHz, 30% - balanced harmonics" },
    };
    for (const auto& c : cases)
    {
        vh::Exciter exciter ("exc", "Harmonics");
        vh::Suggestion s;
        exciter.suggest (analysis (c.sourceClass, c.airDb, c.presenceDb), s);
        // An assertion that stops the test, since the loop below indexes up to 4 and would read
        // past the end of a shorter list.
        ASSERT_EQ (s.proposals.size(), 5u) << c.sourceClass;
        const char* ids[] = { "exc_freq", "exc_amount", "exc_char", "exc_body", "exc_mix" };
        const float values[] = { c.freq, c.amount, c.character, c.body, 100.0f };
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (s.proposals[(size_t) i].paramId, ids[i]);
            EXPECT_FLOAT_EQ (s.proposals[(size_t) i].value, values[i]) << ids[i] << " class " << c.sourceClass;
        }
        ASSERT_EQ (s.notes.size(), 1);
        EXPECT_EQ (s.notes[0], c.note);
    }
}

TEST (ExciterScan, NothingForAnInvalidAnalysis)
{
    vh::Exciter exciter ("exc", "Harmonics");
    vh::Suggestion s;
    auto a = analysis (1, -30.0f, 0.0f);
    // The figures stay those of a filled-in scan, so the flag alone has to stop the suggestion.
    a.valid = false;
    exciter.suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());
}
