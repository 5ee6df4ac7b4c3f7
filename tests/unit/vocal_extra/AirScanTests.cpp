/*
 * Runs the air band's suggest on hand-filled scan analyses and compares its two proposals, a
 * frequency choice and a gain, and its one-line note with a table. Each row gets a new module and
 * an empty suggestion, so no row sees another's result. The note prints the gain before it is
 * rounded to the half decibel, so its figure can differ from the proposed one. A default-built
 * analysis must propose nothing.
 */
#include "modules/vocal_extra/AirBand.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>

TEST (AirScan, ProposalsAndNotes)
{
    struct Case
    {
        int sourceClass;
        float airDb, presenceDb;
        // Expected air_freq and air_gain. A choice of 2 goes with 10 kHz in the notes and 3 with
        // 20 kHz; the gain is the rounded one, so 2.8 dB is listed as 3.0.
        float choice, gain;
        const char* note;
    };
    const Case cases[] = {
        // deficit 6: 0.45 x 6 + 1 = 3.7, proposed to the half decibel
        { 1, -35.0f, 0.0f, 2.0f, 3.5f, "Air 10 kHz +3.7 dB - opens the top without adding edge" },
        // deficit 13: 6.85, at most 6
        { 7, -40.0f, 0.0f, 3.0f, 6.0f, "Air 20 kHz +6.0 dB - opens the top without adding edge" },
        { 3, -50.0f, 0.0f, 1.0f, 0.0f, "Air left flat - this source has no top octave to open" },
        { 3, -40.0f, 0.0f, 1.0f, 0.0f, "Air left flat - this source has no top octave to open" },
        // deficit 15
        { 4, -48.0f, 0.0f, 2.0f, 0.0f, "Air left flat - this source has no top octave to open" },
        { 2, -30.0f, 2.6f, 3.0f, 0.0f, "Air left flat - the top end is already present" },
        // presence exactly 2.5 still lifts (deficit 4: 2.8)
        { 5, -35.0f, 2.5f, 2.0f, 3.0f, "Air 10 kHz +2.8 dB - opens the top without adding edge" },
        // brighter than usual: 0.45 x -1.5 + 1 = 0.325 proposes 0.5 but reads as flat
        { 0, -28.5f, 0.0f, 2.0f, 0.5f, "Air left flat - the top end is already present" },
    };
    for (const auto& c : cases)
    {
        vh::AirBand air ("air", "Air");
        vh::ScanAnalysis a;
        a.valid = true;
        a.sourceClass = vh::SourceClass::Value (c.sourceClass);
        a.airRatio = c.airDb;
        a.harshRatio = c.presenceDb;
        vh::Suggestion s;
        air.suggest (a, s);
        // A flat verdict still proposes both parameters, with a gain of 0 or, in the last row,
        // 0.5.
        ASSERT_EQ (s.proposals.size(), 2u);
        EXPECT_EQ (s.proposals[0].paramId, "air_freq");
        EXPECT_EQ (s.proposals[0].value, c.choice) << c.sourceClass << " " << c.airDb;
        EXPECT_EQ (s.proposals[1].paramId, "air_gain");
        EXPECT_FLOAT_EQ (s.proposals[1].value, c.gain) << c.sourceClass << " " << c.airDb;
        ASSERT_EQ (s.notes.size(), 1);
        EXPECT_EQ (s.notes[0], c.note);
    }

    vh::AirBand air ("air", "Air");
    vh::Suggestion s;
    air.suggest (vh::ScanAnalysis {}, s);
    EXPECT_TRUE (s.proposals.empty());
}
