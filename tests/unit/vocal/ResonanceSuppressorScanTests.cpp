/*
 * Checks what the suppressor suggests for a scanned recording: the proposed parameter values and
 * the notes that explain them. Each table row builds an analysis, hands it to a new suppressor and
 * compares the filled Suggestion with the row's expectations. Rules that hold for every row, such
 * as the order of the proposals and the limits of depth, are asserted in the test body, so a row
 * lists only what is special to it. A separate test covers an analysis marked invalid.
 */
#include "modules/vocal/ResonanceSuppressor.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include <gtest/gtest.h>
#include <functional>
#include <utility>
#include <vector>

namespace vh
{
namespace
{

// Fills the fields these tests vary and marks the analysis valid; other fields keep their
// defaults. The first two numbers of a peak are its frequency in Hz and its height in dB, as the
// expected notes show.
ScanAnalysis record (int sourceClass, std::vector<Resonance> peaks, float presenceDb, float tiltDb = 0.0f)
{
    ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.resonances = std::move (peaks);
    a.harshRatio = presenceDb;
    a.tiltDb = tiltDb;
    return a;
}

// Two peaks and a presence of 1.2 dB, shared by several rows so that they differ only in the depth
// default or in the notes already held.
ScanAnalysis workedExample()
{
    return record (1, { { 2500.0f, 6.1f, 2.0f }, { 340.0f, 3.0f, 4.0f } }, 1.2f);
}

struct ScanCase
{
    const char* name;
    std::function<ScanAnalysis()> analysis;
    float depthDefault;
    std::vector<std::pair<const char*, float>> proposals;   // a subset, by key
    std::vector<juce::String> notes;                        // the whole list, in order
    std::vector<const char*> absent;                        // texts no note may contain
    int heldNotes = 0;                                      // notes already present
};

// The range edges can be followed by hand. In the worked example 340 Hz / 1.5 = 226.7, which the
// note shows as 227 Hz while the proposal holds 230; with four peaks 800 / 1.5 gives 533 and 530.
// At the top, 9000 * 1.5 = 13500. For depth, the same recording adds 7 to either default, 35 to 42
// and 60 to 67, while the harsh mix stops at 75 and the dark source with a default of 20 is lifted
// to 40.
const ScanCase scanCases[] = {
    { "worked example", workedExample, 35.0f,
      { { "depth", 42 }, { "sharpness", 52 }, { "selectivity", 55 }, { "lowfreq", 230 }, { "highfreq", 10000 },
        { "tilt", 1 }, { "attack", 3 }, { "release", 70 } },
      { "Ringing peaks at 2.5 kHz (+6.1 dB), 340 Hz (+3.0 dB)",
        "Range 227 Hz - 10.0 kHz, depth 42 % (2.5-5 kHz sits 1.2 dB vs the body)",
        "Attack 3.0 ms / release 70 ms for vocal" }, {} },
    { "worked example in the resonance product", workedExample, 60.0f,
      { { "depth", 67 } },
      { "Ringing peaks at 2.5 kHz (+6.1 dB), 340 Hz (+3.0 dB)",
        "Range 227 Hz - 10.0 kHz, depth 67 % (2.5-5 kHz sits 1.2 dB vs the body)",
        "Attack 3.0 ms / release 70 ms for vocal" }, {} },
    { "vocal without peaks", [] { return record (1, {}, -3.0f, -2.0f); }, 35.0f,
      { { "depth", 40 }, { "sharpness", 56 }, { "selectivity", 50 }, { "tilt", 0 }, { "lowfreq", 250 },
        { "highfreq", 10000 }, { "attack", 3 }, { "release", 70 } },
      { "No single ringing peak - working on broad harshness instead",
        "Range 250 Hz - 10.0 kHz, depth 40 %",
        "Attack 3.0 ms / release 70 ms for vocal" }, {} },
    { "a drum note below the range", [] { return record (2, { { 200.0f, 4.0f, 3.0f } }, -3.0f); }, 35.0f,
      { { "lowfreq", 250 }, { "highfreq", 14000 }, { "attack", 1.5f }, { "release", 45 } },
      { "No single ringing peak - working on broad harshness instead",
        "200 Hz left alone - in a drums that is a note, not a resonance",
        "Range 250 Hz - 14.0 kHz, depth 40 %",
        "Attack 1.5 ms / release 45 ms for drums" }, {} },
    { "peaks outside the band or too small", [] { return record (1, { { 100.0f, 8.0f, 3.0f }, { 17000.0f, 8.0f, 3.0f }, { 1000.0f, 2.4f, 3.0f } }, -3.0f); }, 35.0f,
      { { "lowfreq", 250 }, { "highfreq", 10000 }, { "sharpness", 56 }, { "depth", 40 } },
      { "No single ringing peak - working on broad harshness instead",
        "Range 250 Hz - 10.0 kHz, depth 40 %",
        "Attack 3.0 ms / release 70 ms for vocal" },
      { "100 Hz", "17.0 kHz", "1.0 kHz", "left alone" } },
    { "four ringing peaks", [] { return record (4, { { 3000.0f, 7.0f, 2.0f }, { 5000.0f, 6.0f, 2.0f }, { 1200.0f, 5.5f, 2.0f }, { 800.0f, 4.0f, 2.0f } }, -3.0f); }, 35.0f,
      { { "selectivity", 50 }, { "sharpness", 48 }, { "lowfreq", 530 }, { "highfreq", 8000 }, { "depth", 40 } },
      { "Ringing peaks at 3.0 kHz (+7.0 dB), 5.0 kHz (+6.0 dB), 1.2 kHz (+5.5 dB)",
        "Range 533 Hz - 8.0 kHz, depth 40 %",
        "Attack 5.0 ms / release 90 ms for guitar" },
      { "800 Hz" } },
    { "harsh full mix, depth capped", [] { return record (7, { { 4000.0f, 20.0f, 30.0f } }, 9.0f, -6.0f); }, 60.0f,
      { { "depth", 75 }, { "sharpness", 80 }, { "selectivity", 55 }, { "tilt", 1 }, { "lowfreq", 250 }, { "highfreq", 12000 },
        { "attack", 10 }, { "release", 160 } },
      { "Ringing peaks at 4.0 kHz (+20.0 dB)",
        "Range 250 Hz - 12.0 kHz, depth 75 % (2.5-5 kHz sits 9.0 dB vs the body)",
        "Attack 10.0 ms / release 160 ms for full mix" }, {} },
    { "dark source without a class", [] { return record (0, {}, -1.0f, -6.0f); }, 20.0f,
      { { "depth", 40 }, { "tilt", -0.5f }, { "selectivity", 50 }, { "lowfreq", 800 }, { "highfreq", 12000 } },
      { "No single ringing peak - working on broad harshness instead",
        "Range 800 Hz - 12.0 kHz, depth 40 % (2.5-5 kHz sits -1.0 dB vs the body)",
        "Attack 5.0 ms / release 90 ms for audio" }, {} },
    { "a high peak lifts the range edges", [] { return record (3, { { 9000.0f, 3.0f, 1.0f } }, -3.0f); }, 35.0f,
      { { "lowfreq", 150 }, { "highfreq", 13500 }, { "sharpness", 44 }, { "selectivity", 50 } },
      { "Ringing peaks at 9.0 kHz (+3.0 dB)",
        "Range 150 Hz - 13.5 kHz, depth 40 %",
        "Attack 5.0 ms / release 90 ms for bass" }, {} },
    { "twelve notes already held", workedExample, 35.0f,
      { { "depth", 42 }, { "lowfreq", 230 } }, {}, {}, 12 },
};

// Needs no state of its own; it only carries the table row to the test.
class ResonanceScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P (ResonanceScan, ProposalsAndNotesFollowTheRules)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.name);
    ResonanceSuppressor res (c.depthDefault);
    Suggestion out;
    for (int i = 0; i < c.heldNotes; ++i)
        out.note ("held " + juce::String (i));

    res.suggest (c.analysis(), out);

    // Eleven proposals, always in the same order; the fixed three always the same.
    const char* order[] = { "depth", "sharpness", "selectivity", "lowfreq", "highfreq", "tilt",
                            "attack", "release", "mode", "delta", "mix" };
    // Stops the test here on a wrong count, because the lines below index the proposals directly.
    ASSERT_EQ (out.proposals.size(), 11u);
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ (out.proposals[i].paramId, juce::String ("res_") + order[i]);
    EXPECT_EQ (out.proposals[8].value, 0.0f);
    EXPECT_EQ (out.proposals[9].value, 0.0f);
    EXPECT_EQ (out.proposals[10].value, 100.0f);
    // Depth never falls below the module's own default, nor below 40 when that default is lower.
    EXPECT_GE (out.proposals[0].value, std::max (c.depthDefault, 40.0f));
    EXPECT_LE (out.proposals[0].value, 75.0f);

    for (const auto& [key, value] : c.proposals)
    {
        // No proposal comes near this value, so a key that is missing altogether fails the
        // comparison instead of passing by chance.
        float found = -1.0e9f;
        for (const auto& p : out.proposals)
            if (p.paramId == juce::String ("res_") + key)
                found = p.value;
        EXPECT_FLOAT_EQ (found, value) << key;
    }

    // With twelve notes held, the list must neither grow nor lose its last entry, while the
    // proposals are still made in full. The row's own notes are not compared in this case.
    if (c.heldNotes > 0)
    {
        EXPECT_EQ (out.notes.size(), c.heldNotes);
        EXPECT_EQ (out.notes[c.heldNotes - 1], "held " + juce::String (c.heldNotes - 1));
    }
    else
    {
        EXPECT_EQ (out.notes, juce::StringArray (c.notes.data(), (int) c.notes.size()));
    }
    // The texts match anywhere inside a note, so "800 Hz" catches a fourth peak that slips into
    // the list of ringing peaks.
    for (const auto* text : c.absent)
        for (const auto& note : out.notes)
            EXPECT_FALSE (note.contains (text)) << note;
}

INSTANTIATE_TEST_SUITE_P (Rules, ResonanceScan, ::testing::ValuesIn (scanCases));

TEST (ResonanceScanInvalid, ProposesNothing)
{
    ResonanceSuppressor res (35.0f);
    auto a = workedExample();
    // Only the flag differs from the worked example, so the flag alone must hold back every
    // proposal and note.
    a.valid = false;
    Suggestion out;
    res.suggest (a, out);
    EXPECT_TRUE (out.proposals.empty());
    EXPECT_TRUE (out.notes.isEmpty());
}

} // namespace
} // namespace vh
