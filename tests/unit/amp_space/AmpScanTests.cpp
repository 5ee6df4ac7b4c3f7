/*
 * Checks the settings the amp proposes from a scan of the player's signal. The guitar helper makes
 * a valid analysis with neutral tone values, suggest turns it into proposals and a note, and the
 * proposal helper looks one up by parameter id. The module is used bare, neither hosted nor
 * prepared, so suggest has to work from the analysis alone.
 */
#include "tests/unit/amp_space/AmpTestRig.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

using namespace vh;
using namespace vh::test;

namespace
{
ScanAnalysis guitar (float rmsDb, float crestDb = 14.0f, float onsetRate = 3.0f)
{
    ScanAnalysis a;
    a.valid = true;
    a.rmsDb = rmsDb;
    a.crestDb = crestDb;
    a.onsetRate = onsetRate;
    a.lowRatio = -20.0f;
    a.lowMidRatio = 0.0f;
    a.tiltDb = 0.0f;
    return a;
}

float proposal (const Suggestion& s, const char* id)
{
    for (auto& p : s.proposals)
        if (p.paramId == id)
            return p.value;
    // Fails the test without stopping it; -1 matches none of the values expected here, so the
    // caller's comparison fails as well.
    ADD_FAILURE() << id;
    return -1.0f;
}
} // namespace

TEST (AmpScan, GainFromThePlayingLevel)
{
    AmpCab amp;
    struct Case { float rmsDb; float gain; const char* ending; };
    // The note gives the gain to a tenth while the proposal lands on the nearest half: 5.7 becomes
    // 5.5 and 3.3 becomes 3.5.
    for (auto c : { Case { -14.0f, 5.0f, "- gain 5.0" }, { -20.0f, 5.5f, "- gain 5.7" }, { -45.0f, 8.0f, "- gain 8.0" },
                    { 0.0f, 3.5f, "- gain 3.3" } })
    {
        Suggestion s;
        amp.suggest (guitar (c.rmsDb), s);
        EXPECT_FLOAT_EQ (proposal (s, "amp_gain"), c.gain) << c.rmsDb;
        ASSERT_EQ (s.notes.size(), 1);
        EXPECT_TRUE (s.notes[0].endsWith (c.ending)) << s.notes[0];
    }
}

TEST (AmpScan, VoiceFromDynamicsAndBusyness)
{
    AmpCab amp;
    Suggestion clean;
    amp.suggest (guitar (-20.0f, 20.0f, 1.5f), clean);
    EXPECT_EQ (proposal (clean, "amp_amp"), 0.0f);
    EXPECT_EQ (proposal (clean, "amp_cab"), 0.0f);   // "1x12 Open"
    EXPECT_TRUE (clean.notes[0].startsWith ("Clean amp, open-back 1x12"));

    // Clean needs both wide dynamics and sparse playing: an onset rate of 2.0 or a crest of 18 dB
    // already gives Crunch, and so does a NaN crest, with which any ordered comparison is false.
    for (auto a : { guitar (-20.0f, 20.0f, 2.0f), guitar (-20.0f, 18.0f, 1.5f),
                    guitar (-20.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f) })
    {
        Suggestion s;
        amp.suggest (a, s);
        EXPECT_EQ (proposal (s, "amp_amp"), 1.0f);
        EXPECT_EQ (proposal (s, "amp_cab"), 1.0f);
        EXPECT_TRUE (s.notes[0].startsWith ("Crunch amp, closed 2x12"));
    }

    auto dark = guitar (-20.0f);
    dark.lowRatio = -5.0f;
    dark.lowMidRatio = 6.0f;
    dark.tiltDb = -4.0f;
    Suggestion s;
    amp.suggest (dark, s);
    EXPECT_EQ (proposal (s, "amp_bass"), 4.0f);
    EXPECT_EQ (proposal (s, "amp_mid"), 4.0f);
    EXPECT_EQ (proposal (s, "amp_treble"), 6.5f);
    juce::StringArray ids;
    for (auto& p : s.proposals)
        ids.add (p.paramId);
    // The order counts as well as the set. Of the module's ten parameters, amp_on and
    // amp_autolevel are left alone.
    EXPECT_EQ (ids, juce::StringArray ({ "amp_amp", "amp_gain", "amp_bass", "amp_mid", "amp_treble", "amp_cab", "amp_mic", "amp_level" }));
}

TEST (AmpScan, FullNotesAndInvalidAnalyses)
{
    AmpCab amp;
    Suggestion s;
    for (int i = 0; i < 12; ++i)
        s.note ("held " + juce::String (i));
    amp.suggest (guitar (-20.0f), s);
    EXPECT_EQ (s.proposals.size(), 8u);
    // With 12 notes already held, the amp's own note is dropped and no earlier one is pushed out,
    // yet the eight proposals still arrive.
    EXPECT_EQ (s.notes.size(), 12);
    EXPECT_EQ (s.notes[11], "held 11");

    Suggestion none;
    auto invalid = guitar (-20.0f);
    invalid.valid = false;
    amp.suggest (invalid, none);
    EXPECT_TRUE (none.proposals.empty());
    EXPECT_TRUE (none.notes.isEmpty());
}
