/*
 * Checks how Riser::suggest turns a scan analysis into parameter proposals and a line of text. The
 * parameterised test fills an analysis with a source class and a tempo, then compares nine
 * proposals by position and exact value, and the note by its whole text. A second test covers an
 * analysis not marked valid and a notes list that already holds twelve entries. No prepare call
 * comes before suggest, which works on an unprepared riser.
 */
#include "tests/unit/vocal_extra/RiserRig.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <array>

namespace vh::test
{
namespace
{

struct ScanCase
{
    const char* label;
    int sourceClass;
    double tempo;
    // The expected values, in the order of the keys the test walks. Sync is a choice index and not
    // a bar count: 2 selects "2 bars" and 3 selects "4 bars".
    std::array<float, 9> values;   // rise, sync, filter, space, echo, phaser, drive, width, noise
    const char* note;
};

class RiserScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P (RiserScan, ArmsTheRiserForTheSource)
{
    const auto& c = GetParam();
    RiserRig rig;
    ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.sourceClass);
    a.tempo = c.tempo;
    Suggestion s;
    rig.riser().suggest (a, s);

    const char* keys[] = { "rise", "sync", "filter", "space", "echo", "phaser", "drive", "width", "noise" };
    // A list of another length has to end the test here, because the loop below indexes nine
    // entries.
    ASSERT_EQ (s.proposals.size(), (size_t) 9) << c.label;
    for (size_t k = 0; k < 9; ++k)
    {
        EXPECT_EQ (s.proposals[k].paramId, paramId ("rise", keys[k])) << c.label << ": in this order";
        EXPECT_EQ (s.proposals[k].value, c.values[k]) << c.label << " " << keys[k];
    }
    ASSERT_EQ (s.notes.size(), 1) << c.label;
    EXPECT_EQ (s.notes[0], juce::String (c.note)) << c.label;
}

// Tempo picks the ramp length: 100 BPM gives index 2 and 2 bars, while 115 BPM already gives index
// 3 and 4 bars. At 25 BPM and at 0 the ramp is 2 bars and the note leaves the tempo out. Classes 0
// and 8 share one set of values and the name "Audio".
INSTANTIATE_TEST_SUITE_P (
    Sources, RiserScan,
    ::testing::Values (
        ScanCase { "vocal 120", 1, 120.0, { 0, 3, 100, 90, 70, 20, 15, 60, 20 },
                   "Riser armed for Vocal: raise Rise or let Sync ramp it over 4 bars at 120 BPM" },
        ScanCase { "vocal exactly 115", 1, 115.0, { 0, 3, 100, 90, 70, 20, 15, 60, 20 },
                   "Riser armed for Vocal: raise Rise or let Sync ramp it over 4 bars at 115 BPM" },
        ScanCase { "vocal 100", 1, 100.0, { 0, 2, 100, 90, 70, 20, 15, 60, 20 },
                   "Riser armed for Vocal: raise Rise or let Sync ramp it over 2 bars at 100 BPM" },
        ScanCase { "drums 128.5, half to even", 2, 128.5, { 0, 3, 100, 50, 35, 30, 50, 60, 60 },
                   "Riser armed for Drums: raise Rise or let Sync ramp it over 4 bars at 128 BPM" },
        ScanCase { "bass 90", 3, 90.0, { 0, 2, 100, 30, 25, 40, 45, 20, 15 },
                   "Riser armed for Bass: raise Rise or let Sync ramp it over 2 bars at 90 BPM" },
        ScanCase { "guitar 140", 4, 140.0, { 0, 3, 100, 75, 60, 45, 35, 60, 35 },
                   "Riser armed for Guitar: raise Rise or let Sync ramp it over 4 bars at 140 BPM" },
        ScanCase { "synth 124", 5, 124.0, { 0, 3, 100, 70, 50, 60, 40, 60, 45 },
                   "Riser armed for Synth: raise Rise or let Sync ramp it over 4 bars at 124 BPM" },
        ScanCase { "keys 60", 6, 60.0, { 0, 2, 100, 70, 50, 60, 40, 60, 45 },
                   "Riser armed for Keys: raise Rise or let Sync ramp it over 2 bars at 60 BPM" },
        ScanCase { "full mix 126", 7, 126.0, { 0, 3, 100, 60, 40, 25, 25, 50, 40 },
                   "Riser armed for Full mix: raise Rise or let Sync ramp it over 4 bars at 126 BPM" },
        ScanCase { "unknown class", 0, 120.0, { 0, 3, 100, 70, 50, 40, 30, 60, 35 },
                   "Riser armed for Audio: raise Rise or let Sync ramp it over 4 bars at 120 BPM" },
        ScanCase { "class 8", 8, 120.0, { 0, 3, 100, 70, 50, 40, 30, 60, 35 },
                   "Riser armed for Audio: raise Rise or let Sync ramp it over 4 bars at 120 BPM" },
        ScanCase { "25 BPM: no tempo text", 1, 25.0, { 0, 2, 100, 90, 70, 20, 15, 60, 20 },
                   "Riser armed for Vocal: raise Rise or let Sync ramp it over 2 bars" },
        ScanCase { "no tempo", 1, 0.0, { 0, 2, 100, 90, 70, 20, 15, 60, 20 },
                   "Riser armed for Vocal: raise Rise or let Sync ramp it over 2 bars" }));

TEST (RiserScanEdges, InvalidGivesNothingAndTwelveNotesStayTwelve)
{
    RiserRig rig;
    ScanAnalysis a;
    a.sourceClass = vh::SourceClass::vocal;
    a.tempo = 120.0;
    Suggestion s;
    rig.riser().suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());

    // The same analysis goes in again with only the flag changed, so the flag alone explains the
    // empty result above. With twelve notes present, the riser's own note is dropped and does not
    // displace an earlier one.
    a.valid = true;
    for (int k = 0; k < 12; ++k)
        s.notes.add ("earlier note " + juce::String (k));
    rig.riser().suggest (a, s);
    EXPECT_EQ (s.notes.size(), 12);
    EXPECT_EQ (s.notes[11], "earlier note 11");
    EXPECT_EQ (s.proposals.size(), (size_t) 9) << "the proposals still come";
}

} // namespace
} // namespace vh::test
