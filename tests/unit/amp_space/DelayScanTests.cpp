/*
 * Feeds hand-written scan results to the delay's suggest() and checks the settings and notes it
 * returns. Each row sets the source class, tempo, onset rate and spectral measures, then names the
 * proposals to look for and the full list of notes. The test body also checks that proposals use
 * the module's own parameter ids without repeats. A separate test covers a scan marked invalid,
 * which must leave the suggestion as it was.
 */
#include "tests/unit/amp_space/DelayRig.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

namespace vh::test
{
namespace
{

// The proposals may be a selection, since extra ones do not fail a row, but the notes must match
// in number, order and wording.
struct ScanCase
{
    const char* label;
    int sourceClass;
    // In BPM. 0 stands for no host tempo, and the row at exactly 30 expects the same fallback.
    double tempo;
    float onsets;
    float lowRatio, sibilanceDb, harshRatio;
    std::vector<std::pair<const char*, float>> proposals;   // key, value
    std::vector<const char*> notes;                         // expected notes, in order (all of them)
};

// Takes the key without its module prefix. A missing proposal gives NaN, which equals nothing, so
// the caller's comparison fails instead of passing on some default.
float proposal (const Suggestion& s, const juce::String& key)
{
    for (const auto& p : s.proposals)
        if (p.paramId == "dly_" + key)
            return p.value;
    return std::numeric_limits<float>::quiet_NaN();
}

class DelayScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P (DelayScan, ProposesTheRowsSetting)
{
    const auto& c = GetParam();
    DelayRig rig;
    ScanAnalysis a;
    // Without this flag suggest() adds nothing, as the last test shows.
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.sourceClass);
    a.tempo = c.tempo;
    a.onsetRate = c.onsets;
    a.lowRatio = c.lowRatio;
    a.sibilanceDb = c.sibilanceDb;
    a.harshRatio = c.harshRatio;
    Suggestion s;
    rig.module->suggest (a, s);
    for (const auto& [key, value] : c.proposals)
        EXPECT_FLOAT_EQ (proposal (s, key), value) << c.label << " " << key;
    // Stops the test on a wrong count, so the loop below never indexes past the notes. The message
    // prints the notes that did arrive.
    ASSERT_EQ (s.notes.size(), (int) c.notes.size()) << c.label << "\n" << s.notes.joinIntoString ("\n");
    for (size_t i = 0; i < c.notes.size(); ++i)
        EXPECT_EQ (s.notes[(int) i], c.notes[i]) << c.label;

    // Every proposal names one of the module's parameters, at most once.
    juce::StringArray seen;
    // A repeated id would make the outcome depend on the order in which proposals are applied, and
    // proposal() would see only the first.
    for (const auto& p : s.proposals)
    {
        EXPECT_TRUE (rig.module->paramIds.contains (p.paramId)) << p.paramId;
        EXPECT_FALSE (seen.contains (p.paramId)) << p.paramId;
        seen.add (p.paramId);
    }
}

INSTANTIATE_TEST_SUITE_P (Delay, DelayScan, ::testing::Values (
    ScanCase { "vocal at 120 BPM", 1, 120.0, 2.5f, -20.0f, 0.0f, 0.0f,
               { { "divl", 9 }, { "sync", 1 }, { "mode", 1 }, { "feedback", 30 }, { "duck", 45 }, { "mix", 18 },
                 { "highcut", 6000 }, { "lowcut", 280 }, { "link", 1 }, { "styleamt", 100 }, { "style", 0 } },
               { "1/8D (375 ms at 120 BPM) - dotted eighth: the classic vocal bounce",
                 "Feedback 30 %, repeats band-limited 280 Hz - 6.0 kHz so they sit behind the source",
                 "Ducking 45 % - echoes rise in the gaps (2.5 onsets/s)" } },
    ScanCase { "sibilant vocal", 1, 120.0, 2.5f, -20.0f, 7.0f, 0.0f, { { "highcut", 5200 } },
               { "1/8D (375 ms at 120 BPM) - dotted eighth: the classic vocal bounce",
                 "Feedback 30 %, repeats band-limited 280 Hz - 5.2 kHz so they sit behind the source",
                 "Ducking 45 % - echoes rise in the gaps (2.5 onsets/s)" } },
    ScanCase { "vocal without tempo", 1, 0.0, 2.5f, -20.0f, 0.0f, 0.0f, { { "sync", 0 }, { "timel", 450 } },
               { "450 ms (no host tempo, 1/8D at 100 BPM) - dotted eighth: the classic vocal bounce",
                 "Feedback 30 %, repeats band-limited 280 Hz - 6.0 kHz so they sit behind the source",
                 "Ducking 45 % - echoes rise in the gaps (2.5 onsets/s)" } },
    ScanCase { "tempo of exactly 30", 1, 30.0, 3.2f, -20.0f, 0.0f, 3.0f, { { "sync", 0 }, { "timel", 450 }, { "highcut", 5200 } },
               { "450 ms (no host tempo, 1/8D at 100 BPM) - dotted eighth: the classic vocal bounce",
                 "Feedback 30 %, repeats band-limited 280 Hz - 5.2 kHz so they sit behind the source",
                 "Ducking 45 % - echoes rise in the gaps (3.2 onsets/s)" } },
    ScanCase { "bass with a big low end", 3, 90.0, 8.0f, 0.0f, 0.0f, 0.0f,
               { { "lowcut", 560 }, { "mix", 6 }, { "mode", 2 }, { "divl", 7 } },
               { "1/8 (333 ms at 90 BPM) - bass: a dark, filtered echo above the low end",
                 "Feedback 15 %, repeats band-limited 562 Hz - 3.5 kHz so they sit behind the source" } },
    ScanCase { "busy drums", 2, 120.0, 4.0f, -30.0f, 0.0f, 0.0f, { { "divl", 4 }, { "drive", 10 }, { "duck", 0 } },
               { "1/16 (125 ms at 120 BPM) - drums: short, low-feedback repeats that add swing, not wash",
                 "Feedback 18 %, repeats band-limited 400 Hz - 7.0 kHz so they sit behind the source" } },
    ScanCase { "busy synth", 5, 128.0, 3.5f, -30.0f, 0.0f, 0.0f, { { "duck", 25 }, { "pingpong", 1 }, { "mode", 0 } },
               { "1/8D (352 ms at 128 BPM) - synth: ping-pong dotted eighth",
                 "Feedback 32 %, repeats band-limited 180 Hz - 9.0 kHz so they sit behind the source",
                 "Ducking 25 % - echoes rise in the gaps (3.5 onsets/s)" } },
    ScanCase { "unknown source, still", 0, 0.0, 0.0f, -30.0f, 0.0f, 0.0f, { { "mix", 21 }, { "lowcut", 250 } },
               { "450 ms (no host tempo, 1/8D at 100 BPM) - a musical dotted-eighth starting point",
                 "Feedback 30 %, repeats band-limited 250 Hz - 6.5 kHz so they sit behind the source" } }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (DelayScanInvalid, LeavesTheSuggestionUntouched)
{
    DelayRig rig;
    ScanAnalysis a;
    a.valid = false;
    Suggestion s;
    // Added beforehand so that the test would notice notes being cleared as well as notes being
    // added.
    s.note ("kept");
    rig.module->suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_EQ (s.notes.size(), 1);
}

} // namespace
} // namespace vh::test
