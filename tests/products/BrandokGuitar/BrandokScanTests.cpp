#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "core/VHProcessor.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>

// BRANDOK's own SCAN step: band 4 becomes a 6.5 kHz high cut unless the EQ already uses it, the
// summary is "Guitar[ - key][ - N BPM]", and the EQ is proposed in minimum phase.
namespace
{
using namespace vh::producttest;

vh::ScanAnalysis guitarTake()
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sampleRate = 48000.0;
    a.secondsAnalysed = 12.5f;
    a.sourceClass = vh::SourceClass::guitar;
    a.sourceConfidence = 0.8f;
    a.key = 9;
    a.keyMinor = true;
    a.keyConfidence = 0.8f;
    return a;
}

void publish (vh::VHProcessor& p, const vh::ScanAnalysis& a)
{
    const juce::ScopedLock lock (scanSessionOf (p).engine.resultLock);
    scanSessionOf (p).engine.result = a;
}

struct BrandokScanStep : public ::testing::Test
{
    void SetUp() override
    {
        p = std::make_unique<vh::VHProcessor>();
        p->prepareToPlay (48000.0, 512);
    }
    QuietScan quiet;
    std::unique_ptr<vh::VHProcessor> p;
};

TEST_F (BrandokScanStep, HighCutSummaryAndMinimumPhase)
{
    struct Case
    {
        const char* what;
        float eqUse;            // < 0: the EQ proposes nothing for band 4
        float keyConfidence;
        double tempo;
        const char* summary;
        float freq;
    };
    const Case cases[] = {
        { "no EQ proposal", -1.0f, 0.8f, 120.0, "Guitar - A minor - 120 BPM", 6500.0f },
        { "EQ keeps band 4 off", 0.0f, 0.3f, 119.5, "Guitar - 120 BPM", 6500.0f },
        { "EQ uses band 4", 1.0f, 0.31f, 120.5, "Guitar - A minor - 120 BPM", 3000.0f },
        { "no tempo", -1.0f, 0.1f, 0.0, "Guitar", 6500.0f },
        { "tempo 121.5", -1.0f, 0.1f, 121.5, "Guitar - 122 BPM", 6500.0f },
    };
    for (const auto& c : cases)
    {
        scanSessionOf (*p).lastAnalysis = guitarTake();
        scanSessionOf (*p).lastAnalysis.keyConfidence = c.keyConfidence;
        scanSessionOf (*p).lastAnalysis.tempo = c.tempo;
        scanSessionOf (*p).suggestion.clear();
        if (c.eqUse >= 0.0f)
        {
            scanSessionOf (*p).suggestion.set ("eq_b4_use", c.eqUse);
            scanSessionOf (*p).suggestion.set ("eq_b4_freq", 3000.0f);
        }
        scanSessionOf (*p).runProductStep();
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.what;

        const auto& pr = scanSessionOf (*p).suggestion.proposals;
        auto valueOf = [&pr] (const char* id)
        {
            for (const auto& v : pr)
                if (v.paramId == id)
                    return v.value;
            return -999.0f;
        };
        EXPECT_EQ (valueOf ("eq_b4_use"), 1.0f) << c.what;
        EXPECT_EQ (valueOf ("eq_b4_freq"), c.freq) << c.what;
        EXPECT_EQ (valueOf ("eq_b4_type"), c.freq == 6500.0f ? 4.0f : -999.0f) << c.what;
        EXPECT_EQ (valueOf ("eq_b4_q"), c.freq == 6500.0f ? 0.7f : -999.0f) << c.what;
        ASSERT_FALSE (pr.empty());
        EXPECT_EQ (pr.back().paramId, "eq_linear");
        EXPECT_EQ (pr.back().value, 0.0f);
        EXPECT_EQ (pr.front().paramId, "eq_b4_use"); // a replaced value keeps its place
    }

    // A key outside the twelve pitch classes is no key: the summary names none.
    scanSessionOf (*p).lastAnalysis = guitarTake();
    scanSessionOf (*p).lastAnalysis.key = 12;
    scanSessionOf (*p).lastAnalysis.keyConfidence = 0.9f;
    scanSessionOf (*p).suggestion.clear();
    scanSessionOf (*p).runProductStep();
    EXPECT_EQ (scanSessionOf (*p).summary, "Guitar");

    // Through the finish (the step runs there) and applied, the high cut lands on the EQ's band 4.
    publish (*p, guitarTake());
    scanSessionOf (*p).finish();
    scanSessionOf (*p).apply();
    EXPECT_EQ (getParam (*p, "eq_b4_use"), 1.0f);
    EXPECT_EQ (getParam (*p, "eq_b4_type"), 4.0f);
    EXPECT_NEAR (getParam (*p, "eq_b4_freq"), 6500.0f, 1.0f);
    EXPECT_NEAR (getParam (*p, "eq_b4_q"), 0.7f, 0.01f);
}

// The whole finish: every module proposes first, the product's step comes last and its summary
// stands; a take that is not valid gets no guitar rule at all.
TEST (BrandokScanFinish, ModulesProposeFirstThenTheGuitarRule)
{
    auto a = guitarTake();
    a.tempo = 96.0;
    a.sourceClass = vh::SourceClass::synth;            // heard as a synth, unsure: the guitar hint wins
    a.sourceConfidence = 0.5f;
    auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Guitar - A minor - 96 BPM");
    EXPECT_EQ (scanSessionOf (*p).lastAnalysis.sourceClass, 4);
    ASSERT_FALSE (scanSessionOf (*p).suggestion.proposals.empty());
    EXPECT_EQ (scanSessionOf (*p).suggestion.proposals.back().paramId, "eq_linear");
    EXPECT_EQ (proposal (*p, "eq_linear"), 0.0f);
    EXPECT_EQ (proposal (*p, "eq_b4_use"), 1.0f);
    if (proposal (*p, "eq_b4_freq") == 6500.0f)
    {
        EXPECT_EQ (proposal (*p, "eq_b4_type"), 4.0f);
    }
    // Some module beyond the EQ proposed as well: the step did not replace their work.
    int others = 0;
    for (const auto& id : proposalIds (*p))
        others += id.startsWith ("eq_") ? 0 : 1;
    EXPECT_GT (others, 0) << proposalIds (*p).joinIntoString (", ");

    auto p2 = finishScan (vh::ScanAnalysis {});
    EXPECT_EQ (scanSessionOf (*p2).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p2).suggestion.proposals.empty());
}

} // namespace
