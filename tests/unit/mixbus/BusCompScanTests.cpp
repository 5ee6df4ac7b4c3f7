#include "modules/mixbus/BusComp.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>
#include <vector>

// The bus compressor's SCAN proposals: by source class, peak, crest, low-end share and tempo.
namespace
{

vh::ScanAnalysis record (vh::SourceClass::Value source, float peakDb, float crestDb, float lowRatio, double tempo)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.secondsAnalysed = 12.0f;
    a.sourceClass = source;
    a.peakDb = peakDb;
    a.crestDb = crestDb;
    a.lowRatio = lowRatio;
    a.tempo = tempo;
    return a;
}

vh::Suggestion suggestionFor (const vh::ScanAnalysis& a)
{
    vh::BusComp bus ("Bus Comp", false);
    vh::Suggestion s;
    bus.suggest (a, s);
    return s;
}

const char* const autoNote = "Auto release - recovers fast after hits, slow on sustained passages";

struct ScanCase
{
    vh::SourceClass::Value source;
    float peak, crest, lowRatio;
    double tempo;
    // Proposals: threshold, ratio, attack, release, makeup, SC HPF (indices), console.
    float thresh, ratio, attack, release, makeup, schpf, console;
    std::vector<const char*> notes;   // the whole list, in order
};

const ScanCase cases[] = {
    { vh::SourceClass::vocal, -1.0f, 12.0f, -8.0f, 0.0, -10.5f, 1, 3, 4, 1.5f, 2, 25,
      { "Threshold -10.7 dB at 2:1 - about 3.0 dB of glue on the loud parts",
        "Attack 3 ms - holds the peaks without dulling them", autoNote,
        "SC HPF 90 Hz - the low end won't drive the pumping" } },
    { vh::SourceClass::drums, -2.0f, 16.0f, -8.0f, 120.0, -10.5f, 2, 5, 2, 1.5f, 1, 40,
      { "Threshold -10.4 dB at 4:1 - about 2.0 dB of glue on the loud parts",
        "Attack 30 ms - lets the transients punch through", "Release 0.6 s - breathes with the 120 BPM beat",
        "SC HPF 60 Hz - the low end won't drive the pumping" } },
    // The makeup, 0.25 dB, rounds away from zero to 0.5.
    { vh::SourceClass::fullMix, -0.5f, 8.0f, -5.0f, 95.0, -6.5f, 1, 4, 2, 0.5f, 2, 30,
      { "Threshold -6.7 dB at 2:1 - about 1.5 dB of glue on the loud parts",
        "Attack 10 ms - holds the peaks without dulling them", "Release 0.6 s - breathes with the 95 BPM beat",
        "SC HPF 90 Hz - the low end won't drive the pumping" } },
    // No SC HPF note while it stays off.
    { vh::SourceClass::bass, -6.0f, 10.0f, -3.0f, 0.0, -13.5f, 2, 4, 4, 3.0f, 0, 35,
      { "Threshold -13.6 dB at 4:1 - about 3.0 dB of glue on the loud parts",
        "Attack 10 ms - holds the peaks without dulling them", autoNote } },
    // Drums peaking lower aim for 4 dB (the makeup capped at the goal); a full mix with a high crest for 2.5 dB with the slow
    // attack, and 60 Hz with little low end; anything else 2.5 dB and no filter without low end.
    { vh::SourceClass::drums, -6.0f, 12.0f, -8.0f, 0.0, -15.0f, 2, 4, 4, 4.0f, 1, 40,
      { "Threshold -15.2 dB at 4:1 - about 4.0 dB of glue on the loud parts",
        "Attack 10 ms - holds the peaks without dulling them", autoNote,
        "SC HPF 60 Hz - the low end won't drive the pumping" } },
    { vh::SourceClass::fullMix, -1.0f, 15.0f, -9.0f, 0.0, -11.0f, 1, 5, 4, 1.5f, 1, 30,
      { "Threshold -10.8 dB at 2:1 - about 2.5 dB of glue on the loud parts",
        "Attack 30 ms - lets the transients punch through", autoNote,
        "SC HPF 60 Hz - the low end won't drive the pumping" } },
    { vh::SourceClass::guitar, -3.0f, 4.0f, -7.5f, 0.0, -10.0f, 1, 4, 4, 2.5f, 0, 30,
      { "Threshold -9.8 dB at 2:1 - about 2.5 dB of glue on the loud parts",
        "Attack 10 ms - holds the peaks without dulling them", autoNote } },
};

TEST (BusCompScan, ProposalsAndNotesByClassLevelAndTempo)
{
    for (const auto& c : cases)
    {
        const auto s = suggestionFor (record (c.source, c.peak, c.crest, c.lowRatio, c.tempo));
        const auto label = vh::sourceClassName (c.source) + " peak " + juce::String (c.peak);
        ASSERT_EQ (s.proposals.size(), 7u) << label;
        const char* ids[] = { "bus_thresh", "bus_ratio", "bus_attack", "bus_release", "bus_makeup", "bus_schpf", "bus_console" };
        const float values[] = { c.thresh, c.ratio, c.attack, c.release, c.makeup, c.schpf, c.console };
        for (size_t i = 0; i < 7; ++i)
        {
            EXPECT_EQ (s.proposals[i].paramId, ids[i]) << label;
            EXPECT_FLOAT_EQ (s.proposals[i].value, values[i]) << label << " " << ids[i];
        }
        juce::StringArray expected;
        for (auto* n : c.notes)
            expected.add (n);
        EXPECT_EQ (s.notes, expected) << label;
    }
}

// The release follows the beat only above 40 BPM, and only when a fixed time lies close to it.
TEST (BusCompScan, ReleaseFollowsTheTempoOnlyAboveFortyAndCloseToABeat)
{
    struct TempoCase { double tempo; float release; const char* note; };
    const TempoCase tempos[] = {
        { 40.0, 4, autoNote },
        { 40.3, 3, "Release 1.2 s - breathes with the 40 BPM beat" },   // a beat of 1489 ms
        { 0.0, 4, autoNote },
        { 200.0, 1, "Release 0.3 s - breathes with the 200 BPM beat" },
        { 600.0, 0, "Release 0.1 s - breathes with the 600 BPM beat" },
        { 1000.0, 4, autoNote },   // a beat of 60 ms: 100 ms is too far from it
        { 139.0, 2, "Release 0.6 s - breathes with the 139 BPM beat" },   // 432 ms: 600 ms lies closer than 300 ms
        { 145.0, 1, "Release 0.3 s - breathes with the 145 BPM beat" },   // 414 ms: now 300 ms does
    };
    for (const auto& t : tempos)
    {
        const auto s = suggestionFor (record (vh::SourceClass::vocal, -1.0f, 12.0f, -8.0f, t.tempo));
        ASSERT_EQ (s.proposals.size(), 7u);
        EXPECT_EQ (s.proposals[3].value, t.release) << t.tempo;
        EXPECT_EQ (s.notes[2], juce::String (t.note)) << t.tempo;
    }
}

TEST (BusCompScan, AnInvalidRecordGivesNothing)
{
    auto a = record (vh::SourceClass::drums, -2.0f, 16.0f, -8.0f, 120.0);
    a.valid = false;
    const auto s = suggestionFor (a);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());
}

} // namespace
