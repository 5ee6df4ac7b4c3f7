/*
 * Feeds hand-made analyses to the compressor's suggest() and compares the proposed parameter
 * values and the notes. The table starts each row from the same base mix, changes only the fields
 * that should trigger one rule, and runs a new module into an empty Suggestion. A second test
 * covers what the table cannot: a Suggestion that already holds a note, and an analysis marked
 * invalid.
 */
#include "modules/mastering/MultibandComp.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

// The three-band compressor's SCAN proposals and notes.
namespace vh
{
namespace
{

const char* const balanced = "Balanced spectrum - gentle 1.5-2:1 on each band, about 2 dB of control";

// A full mix whose low band (the 63 Hz octave) holds -4 dB of the energy, the mid band (1 kHz)
// -3 dB and the high band (4 kHz) -10 dB; rms -20 dB, crest 12 dB, the loudest moment 6 dB over
// the integrated loudness.
ScanAnalysis baseAnalysis()
{
    ScanAnalysis a;
    a.valid = true;
    a.sourceClass = SourceClass::fullMix;
    a.rmsDb = -20.0f;
    a.crestDb = 12.0f;
    a.integratedLufs = -14.0f;
    a.maxLoudnessLufs = -8.0f;
    a.lowRatio = -10.0f;
    a.lowMidRatio = 0.0f;
    a.harshRatio = 0.0f;
    for (auto& level : a.bandLevelsDb)
        level = -100.0f;
    // The three levels are shares of one whole: 10^-0.4 = 0.398 for the low band, 0.9 - 0.398 =
    // 0.502 for the mid and 0.1 for the high add up to 1. The other octaves, at -100 dB, add next
    // to nothing.
    a.bandLevelsDb[1] = (float) (10.0 * std::log10 (std::pow (10.0, -0.4)));
    a.bandLevelsDb[5] = (float) (10.0 * std::log10 (0.9 - std::pow (10.0, -0.4)));
    a.bandLevelsDb[7] = -10.0f;
    return a;
}

std::map<juce::String, float> proposalsOf (const Suggestion& s)
{
    // The map loses the order and keeps only the last value for a repeated id, so the count and
    // the positions are checked on the vector itself.
    std::map<juce::String, float> m;
    for (auto& p : s.proposals)
        m[p.paramId] = p.value;
    return m;
}

TEST (MultibandCompScan, Table)
{
    struct Row
    {
        const char* name;
        std::function<void (ScanAnalysis&)> edit;
        std::map<juce::String, float> expected;   // a subset of the proposals
        juce::StringArray notes;                   // exactly
    };

    // In the worked example an aim of 2 dB at 2:1 needs the level 2 / (1 - 1/2) = 4 dB over the
    // threshold, hence -13.5 - 4 = -17.5. Wherever a row names its aim, the expected gain is half
    // a dB less: 2 gives 1.5, 2.5 gives 2 and 3 gives 2.5.
    const Row rows[] = {
        { "the worked example: -20 - 4 + 4.5 + 6 = -13.5, aim 2 at 2:1 gives -17.5",
          [] (ScanAnalysis&) {},
          { { "mb_x1", 150 }, { "mb_x2", 3500 }, { "mb_lo_thresh", -17.5f }, { "mb_lo_ratio", 2 }, { "mb_lo_attack", 25 },
            { "mb_lo_release", 220 }, { "mb_lo_gain", 1.5f }, { "mb_mid_ratio", 1.5f }, { "mb_mid_attack", 12 },
            { "mb_mid_release", 160 }, { "mb_mid_gain", 1.0f }, { "mb_hi_ratio", 1.5f }, { "mb_hi_attack", 6 },
            { "mb_hi_release", 110 }, { "mb_hi_gain", 1.0f } },
          { balanced } },

        { "heavy low end: x1 120, low band 2.5:1 aiming at 3 dB",
          [] (ScanAnalysis& a) { a.lowRatio = -3.0f; },
          { { "mb_x1", 120 }, { "mb_x2", 3500 }, { "mb_lo_ratio", 2.5f }, { "mb_lo_gain", 2.5f } },
          { "Heavy low end - the band under 120 Hz gets 2.5:1" } },

        { "thick low mids: mid band 2:1 aiming at 2.5 dB",
          [] (ScanAnalysis& a) { a.lowMidRatio = 4.0f; },
          { { "mb_mid_ratio", 2 }, { "mb_mid_gain", 2.0f }, { "mb_lo_gain", 1.5f } },
          { "Thick low mids - mid band 2:1 cleans the build-up" } },

        { "presence 3: x2 2500, high band 2:1",
          [] (ScanAnalysis& a) { a.harshRatio = 3.0f; },
          { { "mb_x2", 2500 }, { "mb_hi_ratio", 2 }, { "mb_hi_gain", 2.0f } },
          { "Harsh 2.5-5 kHz - top band 2:1 above 2.5 kHz" } },

        { "a bass source: x1 100, x2 at its lowest setting 1000, ratios 3, 2.5, 2; no other rule",
          [] (ScanAnalysis& a) {
              // The three ratios below go past the values that set off the rules in the rows above
              // (-2 against -3, 5 against 4, 4 against 3), so the single expected note shows that
              // those rules stay out for a bass.
              a.sourceClass = SourceClass::bass;
              a.lowRatio = -2.0f;
              a.lowMidRatio = 5.0f;
              a.harshRatio = 4.0f;
              a.bandLevelsDb[3] = -6.0f;   // 250 Hz: the mid band keeps some energy
          },
          { { "mb_x1", 100 }, { "mb_x2", 1000 }, { "mb_lo_ratio", 3 }, { "mb_mid_ratio", 2.5f }, { "mb_hi_ratio", 2 },
            { "mb_lo_gain", 3.0f }, { "mb_mid_gain", 2.5f }, { "mb_hi_gain", 1.5f } },
          { "Sub band under 100 Hz held steady (3:1)" } },

        { "a band under -30 dB of the energy: threshold 0 and gain 0",
          [] (ScanAnalysis& a) { a.bandLevelsDb[7] = -60.0f; },
          { { "mb_hi_thresh", 0 }, { "mb_hi_gain", 0 }, { "mb_hi_ratio", 1.5f }, { "mb_lo_gain", 1.5f }, { "mb_mid_gain", 1.0f } },
          { balanced } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto a = baseAnalysis();
        row.edit (a);
        MultibandComp module ("mb", "Multiband");
        Suggestion s;
        module.suggest (a, s);

        // Two crossovers and three bands of five make 17; the rows list only the values that
        // matter to them.
        ASSERT_EQ (s.proposals.size(), 17u);
        EXPECT_EQ (s.proposals[0].paramId, "mb_x1");
        EXPECT_EQ (s.proposals[1].paramId, "mb_x2");
        EXPECT_EQ (s.proposals[2].paramId, "mb_lo_thresh");
        EXPECT_EQ (s.proposals[16].paramId, "mb_hi_gain");
        const auto got = proposalsOf (s);
        for (auto& [id, value] : row.expected)
        {
            ASSERT_EQ (got.count (id), 1u) << id;
            EXPECT_FLOAT_EQ (got.at (id), value) << id;
        }
        // The whole list is compared, so the balanced note must also be absent where a specific
        // rule has spoken.
        EXPECT_EQ (s.notes, row.notes);
    }
}

// The balanced note speaks only when nothing before it in the chain (nor this module) wrote one;
// an invalid analysis proposes nothing.
TEST (MultibandCompScan, BalancedNoteOnlyIntoSilenceAndNothingWithoutAnalysis)
{
    MultibandComp module ("mb", "Multiband");
    Suggestion s;
    s.note ("Earlier module's note");
    module.suggest (baseAnalysis(), s);
    EXPECT_EQ (s.notes, juce::StringArray ({ "Earlier module's note" }));

    Suggestion none;
    auto invalid = baseAnalysis();
    // All other fields keep the base mix that yields proposals in the table, so the flag alone has
    // to stop them.
    invalid.valid = false;
    module.suggest (invalid, none);
    EXPECT_TRUE (none.proposals.empty());
    EXPECT_TRUE (none.notes.isEmpty());
}

} // namespace
} // namespace vh
