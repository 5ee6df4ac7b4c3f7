/*
 * Feeds hand-made scan records to the tape module and compares its proposals and notes with a
 * table. Each row holds the measured values first and the expected parameter values and note texts
 * after them. The module is neither prepared nor hosted, since suggest needs only the record and
 * the suggestion it fills. A last check covers a record that is not valid.
 */
#include "modules/mastering/TapeColor.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>

// The tape colour's SCAN proposals: drive from loudness and crest, compression from the level
// spread of a mix, head bump from the sub share, speed from the source class.
namespace
{

struct TapeScanCase
{
    vh::SourceClass::Value source;
    float lufs, crest, spread, sub;
    float drive, comp, bump, speed;
    juce::StringArray notes;
};

TEST (TapeColorScan, ProposalsAndNotesBySource)
{
    // The first two rows put the level spread on either side of a step: 14.0 dB proposes 20 %
    // compression for a mix, 14.5 dB proposes 35 %. Bump grows as the sub share falls, 20 at -10
    // dB, 40 at -18 dB and 60 at -26 dB for the bass, yet the vocal keeps 20 at -30 dB.
    const TapeScanCase cases[] = {
        { vh::SourceClass::fullMix, -8.0f, 12.0f, 14.0f, -10.0f, 1.5f, 20.0f, 20.0f, 1.0f,
          { "Tape 30 ips, drive 1.5 dB, compression 20%" } },
        { vh::SourceClass::fullMix, -8.0f, 12.0f, 14.5f, -18.0f, 1.5f, 35.0f, 40.0f, 1.0f,
          { "Tape 30 ips, drive 1.5 dB, compression 35%" } },
        { vh::SourceClass::vocal, -30.0f, 18.0f, 6.0f, -30.0f, 10.5f, 30.0f, 20.0f, 0.0f,
          { "Tape 15 ips, drive 10.5 dB, compression 30%" } },
        { vh::SourceClass::bass, -14.0f, 12.0f, 6.0f, -26.0f, 5.0f, 30.0f, 60.0f, 0.0f,
          { "Tape 15 ips, drive 5.0 dB, compression 30%", "More head bump: the low end is light (-26.0 dB below 60 Hz)" } },
        // Drive: 5 - 1.5 + 0.75 = 4.25, proposed at the nearest half; clamped to 1 for a loud mix.
        { vh::SourceClass::drums, -17.0f, 9.0f, 6.0f, -14.0f, 4.5f, 30.0f, 40.0f, 0.0f,
          { "Tape 15 ips, drive 4.3 dB, compression 30%" } },
        { vh::SourceClass::fullMix, -2.0f, 8.0f, 3.0f, -20.0f, 1.0f, 20.0f, 40.0f, 1.0f,
          { "Tape 30 ips, drive 1.0 dB, compression 20%" } },
    };
    for (const auto& c : cases)
    {
        vh::ScanAnalysis a;
        a.valid = true;
        a.sourceClass = c.source;
        a.integratedLufs = c.lufs;
        a.crestDb = c.crest;
        a.levelRangeDb = c.spread;
        a.subRatio = c.sub;
        vh::TapeColor tape ("tape", "Tape");
        vh::Suggestion s;
        tape.suggest (a, s);
        SCOPED_TRACE (vh::sourceClassName (c.source) + " " + juce::String (c.lufs));
        // The count is asserted first because the loop below indexes four proposals, whose order
        // is part of the expectation.
        ASSERT_EQ (s.proposals.size(), 4u);
        const char* ids[] = { "tape_drive", "tape_comp", "tape_bump", "tape_speed" };
        const float values[] = { c.drive, c.comp, c.bump, c.speed };
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (s.proposals[(size_t) k].paramId, ids[k]);
            EXPECT_EQ (s.proposals[(size_t) k].value, values[k]) << ids[k];
        }
        // Notes may print a finer value than the one proposed: the drums row proposes 4.5 dB but
        // its text says 4.3, from 4.25.
        EXPECT_EQ (s.notes, c.notes);
    }

    // Nothing from an invalid analysis.
    vh::TapeColor tape ("tape", "Tape");
    vh::Suggestion s;
    tape.suggest (vh::ScanAnalysis {}, s);
    EXPECT_TRUE (s.proposals.empty() && s.notes.isEmpty());
}

} // namespace
