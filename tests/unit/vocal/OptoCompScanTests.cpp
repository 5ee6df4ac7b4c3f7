/*
 * Feeds hand-made scan records to OptoComp::suggest and checks the proposals and notes it puts
 * into a Suggestion. Each row of cases() becomes one test with its own module, so rows cannot
 * affect each other. A row names just the keys and notes it cares about, while the five proposals
 * and their order are checked for every row. A separate test covers a record marked invalid.
 */
#include "modules/vocal/OptoComp.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include <gtest/gtest.h>
#include <map>

namespace
{
struct ScanCase
{
    // Ends up in the test's name, so googletest needs it unique and made of letters, digits and
    // underscores.
    const char* name;
    vh::ScanAnalysis analysis;
    std::map<juce::String, float> expected;   // key -> proposal
    std::vector<juce::String> notes;          // exact notes that must appear
    std::vector<juce::String> absentPrefixes; // notes that must not appear
};

// The defaults are unremarkable on purpose: with crest 12, presence -8 and sibilance 4 the "vocal"
// row must get neither a Limit note nor an Emphasis note.
vh::ScanAnalysis record (int cls, float lufs, float range, float truePeak, float crest = 12.0f, float presence = -8.0f,
                         float sibilance = 4.0f)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (cls);
    a.integratedLufs = lufs;
    a.loudnessRange = range;
    a.truePeakDb = truePeak;
    a.crestDb = crest;
    a.harshRatio = presence;
    a.sibilanceDb = sibilance;
    return a;
}

std::vector<ScanCase> cases()
{
    std::vector<ScanCase> c;
    c.push_back ({ "vocal", record (1, -14.0f, 6.0f, -6.0f),
                   { { "peak", 46.0f }, { "gain", 3.0f }, { "mode", 0.0f }, { "memory", 45.0f } },
                   { "Peak Reduction 46: about 3.0 dB of average levelling, matched with 3.0 dB of gain" },
                   { "Limit mode", "Emphasis" } });
    // Differs from "vocal" in loudness range alone: 10 instead of 6 must raise the peak proposal
    // from 46 to 52.
    c.push_back ({ "vocalWideRange", record (1, -14.0f, 10.0f, -6.0f), { { "peak", 52.0f } }, {}, {} });
    // Crest 30 exceeds the 25 that puts "spikyDrums" into Limit, so here the source class must
    // decide.
    c.push_back ({ "vocalIsNeverSpiky", record (1, -14.0f, 6.0f, -6.0f, 30.0f), { { "mode", 0.0f } }, {}, { "Limit mode" } });
    c.push_back ({ "fullMix", record (7, -8.0f, 5.0f, -0.3f, 10.0f), { { "peak", 17.0f }, { "gain", 0.0f }, { "memory", 50.0f } },
                   { "Peak Reduction 17: about 1.0 dB of average levelling, matched with 0.0 dB of gain" }, {} });
    c.push_back ({ "spikyDrums", record (2, -14.0f, 6.0f, -6.0f, 25.0f), { { "mode", 1.0f } },
                   { "Limit mode: very spiky material (crest 25 dB) needs a firmer hand" }, {} });
    c.push_back ({ "bass", record (3, -14.0f, 6.0f, -6.0f), { { "memory", 65.0f } }, {}, {} });
    c.push_back ({ "quiet", record (1, -40.0f, 6.0f, -20.0f), { { "peak", 95.0f } }, {}, {} });
    c.push_back ({ "loud", record (1, 10.0f, 6.0f, -6.0f), { { "peak", 5.0f } }, {}, {} });
    c.push_back ({ "presence5", record (1, -14.0f, 6.0f, -6.0f, 12.0f, 5.0f), { { "emph", 60.0f } },
                   { "Emphasis 60%: the cell reacts more to harsh top end" }, {} });
    c.push_back ({ "dullAndSoft", record (1, -14.0f, 6.0f, -6.0f, 12.0f, -6.0f, 7.0f), { { "emph", 0.0f } }, {}, { "Emphasis" } });
    return c;
}

class OptoScan : public ::testing::TestWithParam<ScanCase>
{
};
} // namespace

TEST_P (OptoScan, Proposals)
{
    const auto& c = GetParam();
    vh::OptoComp opto (0, "Leveler");
    vh::Suggestion s;
    opto.suggest (c.analysis, s);
    const juce::StringArray order { "opto_peak", "opto_gain", "opto_mode", "opto_emph", "opto_memory" };
    // ASSERT, because the loop below indexes the proposals by position and would read past the end
    // of a shorter list.
    ASSERT_EQ ((int) s.proposals.size(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (s.proposals[(size_t) i].paramId, order[i]);
    for (const auto& [key, value] : c.expected)
    {
        // Without this flag a key that was never proposed would pass unnoticed.
        bool found = false;
        for (const auto& p : s.proposals)
            if (p.paramId == "opto_" + key)
            {
                found = true;
                EXPECT_FLOAT_EQ (p.value, value) << key;
            }
        EXPECT_TRUE (found) << key;
    }
    for (const auto& note : c.notes)
        EXPECT_TRUE (s.notes.contains (note)) << note << "\n" << s.notes.joinIntoString ("\n");
    for (const auto& prefix : c.absentPrefixes)
        for (const auto& note : s.notes)
            EXPECT_FALSE (note.startsWith (prefix)) << note;
}

INSTANTIATE_TEST_SUITE_P (Records, OptoScan, ::testing::ValuesIn (cases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (OptoScan, InvalidAnalysisProposesNothing)
{
    vh::OptoComp opto (1, "Level");
    vh::Suggestion s;
    // The numbers of the "vocal" row, which does get proposals, so the empty result must come from
    // the valid flag.
    auto a = record (1, -14.0f, 6.0f, -6.0f);
    a.valid = false;
    opto.suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());
}
