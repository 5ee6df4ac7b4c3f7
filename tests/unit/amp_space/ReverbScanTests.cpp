/*
 * Feeds made-up scan results to the reverb module and checks the settings and explanatory notes it
 * suggests in return. A table of source classes, tempos and onset rates drives one parameterised
 * test: each row fills a ScanAnalysis, calls suggest on a fresh rig and looks the outcome up by
 * parameter key. A second test goes to the edges: strong tone readings, the ceiling on the number
 * of notes and an analysis not marked valid.
 */
#include "tests/unit/amp_space/ReverbRig.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

namespace vh::test
{
namespace
{

// One row: what the scan measured and what the module should answer. Keys named in neither list go
// unchecked, so a row can pin down just the settings that matter to it.
struct ScanCase
{
    const char* label;
    int sourceClass;
    double tempo;
    float onsets;
    std::vector<std::pair<const char*, float>> proposals;   // key, value
    std::vector<const char*> absent;                        // keys not proposed
    std::vector<const char*> notes;                         // expected notes, in order (none: not checked)
};

// Takes the key without its verb_ prefix. A missing proposal gives NaN, which fails EXPECT_NEAR
// for an expected key and is what the check on absent keys looks for; 0 would not do, since freeze
// and era are proposed as 0.
float proposal (const Suggestion& s, const juce::String& key)
{
    for (const auto& p : s.proposals)
        if (p.paramId == "verb_" + key)
            return p.value;
    return std::numeric_limits<float>::quiet_NaN();
}

class ReverbScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P (ReverbScan, ProposesTheRowsSpace)
{
    const auto& c = GetParam();
    ReverbRig rig;
    ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.sourceClass);
    a.tempo = c.tempo;
    a.onsetRate = c.onsets;
    // The same spectrum and width for each row, so differences between rows come from class, tempo
    // and onset rate.
    a.lowRatio = -20.0f;
    a.airRatio = -30.0f;
    a.stereoWidth = 0.2f;
    Suggestion s;
    rig.module->suggest (a, s);
    for (const auto& [key, value] : c.proposals)
        EXPECT_NEAR (proposal (s, key), value, 1e-4f) << c.label << " " << key;
    for (const char* key : c.absent)
        EXPECT_TRUE (std::isnan (proposal (s, key))) << c.label << " " << key;
    // Holds for rows without listed notes too: the synth and neutral rows check the count alone.
    EXPECT_EQ (s.notes.size(), 3) << c.label;
    if (c.notes.empty())
        return;
    ASSERT_EQ (s.notes.size(), (int) c.notes.size()) << c.label;
    for (size_t i = 0; i < c.notes.size(); ++i)
        EXPECT_EQ (s.notes[(int) i], juce::String (c.notes[i])) << c.label;
}

// Tempo-bound numbers follow from the beat. At 120 BPM a beat is 0.5 s, so 2 beats give the 1.0 s
// decay, and a 1/32 note is 500 / 8 = 62.5 ms, shown as 62. At 80 BPM a beat is 750 ms: 4 beats
// make 3.0 s and 1/32 is 93.75 ms, shown as 94. Without a tempo the vocal row expects a plain
// predelay in ms, presync 0 and no prediv.
INSTANTIATE_TEST_SUITE_P (
    Rows, ReverbScan,
    ::testing::Values (
        ScanCase { "vocal 120", 1, 120.0, 3.0f,
                   { { "algo", 1 }, { "decay", 1.0f }, { "size", 55 }, { "presync", 1 }, { "prediv", 1 }, { "mix", 21 },
                     { "duck", 25 }, { "freeze", 0 }, { "era", 0 }, { "lowcut", 160 }, { "highcut", 13000 }, { "width", 100 } },
                   { "predelay" },
                   { "Plate - dense phrasing, the tail must not blur the words: 1.0 s decay (2.0 beats)",
                     "Predelay 1/32 (62 ms at 120 BPM) - the voice speaks before the room answers",
                     "Low cut 160 Hz, mix 21 %, ducking 25 %" } },
        ScanCase { "vocal 80", 1, 80.0, 1.0f,
                   { { "algo", 0 }, { "decay", 3.0f }, { "size", 61 }, { "presync", 1 }, { "prediv", 1 }, { "duck", 0 } },
                   { "predelay" },
                   { "Hall - open, slow phrasing: 3.0 s decay (4.0 beats)",
                     "Predelay 1/32 (94 ms at 80 BPM) - the voice speaks before the room answers",
                     "Low cut 160 Hz, mix 31 %" } },
        ScanCase { "vocal no tempo", 1, 0.0, 3.0f,
                   { { "algo", 1 }, { "decay", 1.2f }, { "presync", 0 }, { "predelay", 75 } },
                   { "prediv" },
                   { "Plate - dense phrasing, the tail must not blur the words: 1.2 s decay",
                     "Predelay 75 ms - the voice speaks before the room answers",
                     "Low cut 160 Hz, mix 21 %, ducking 25 %" } },
        ScanCase { "drums 120", 2, 120.0, 5.0f,
                   { { "algo", 2 }, { "presync", 0 }, { "predelay", 6 }, { "size", 38 } },
                   { "prediv" },
                   { "Room - a short, solid space for the kit: 0.5 s decay (1.0 beats)", "Predelay 6 ms",
                     "Low cut 220 Hz, mix 11 %" } },
        ScanCase { "synth 60", 5, 60.0, 1.0f,
                   { { "algo", 4 }, { "decay", 8.0f }, { "size", 90 } }, {}, {} },
        ScanCase { "neutral", 8, 0.0, 1.0f,
                   { { "algo", 0 }, { "decay", 2.2f }, { "predelay", 30 } }, {}, {} }));

TEST (ReverbScanRules, ToneAndNoteLimits)
{
    ReverbRig rig;
    ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::vocal;
    a.tempo = 120.0;
    a.onsetRate = 3.0f;
    a.sibilanceDb = 8.0f;
    a.airRatio = 0.0f;
    Suggestion s;
    rig.module->suggest (a, s);
    EXPECT_EQ (proposal (s, "highcut"), 7500.0f);
    EXPECT_EQ (proposal (s, "damping"), 75.0f);   // (0 + 3.5) * 7 + 38 + 12 = 74.5, rounded away

    // The analysis is reused, so the air ratio, sibilance, tempo and onset rate from above still
    // apply; the strongly negative tilt now brings the damping down to 15.
    a.sourceClass = vh::SourceClass::guitar;
    a.tiltDb = -20.0f;
    a.stereoWidth = 0.01f;
    // Eleven notes are already held. Where the table rows gain three, only one more fits here and
    // the total stops at 12, while damping and width are still proposed.
    Suggestion t;
    for (int i = 0; i < 11; ++i)
        t.note ("n" + juce::String (i));
    rig.module->suggest (a, t);
    EXPECT_EQ (proposal (t, "damping"), 15.0f);
    EXPECT_EQ (proposal (t, "width"), 120.0f);
    EXPECT_EQ (t.notes.size(), 12);

    ScanAnalysis invalid;
    Suggestion u;
    rig.module->suggest (invalid, u);
    EXPECT_TRUE (u.proposals.empty());
}

} // namespace
} // namespace vh::test
