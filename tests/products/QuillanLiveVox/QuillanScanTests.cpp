#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <vector>

// QUILLAN's own SCAN step: the "Live vocal[ - key]" summary, the EQ proposed in minimum phase,
// and the live adjustments of what the FET and the de-esser proposed.
namespace
{
using namespace vh::producttest;

vh::ScanAnalysis vocalTake()
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sampleRate = 48000.0;
    a.secondsAnalysed = 9.0f;
    a.sourceClass = vh::SourceClass::vocal;
    a.sourceConfidence = 0.9f;
    a.key = 5;
    a.keyMinor = false;
    a.keyConfidence = 0.8f;
    a.tempo = 96.0;
    return a;
}

using Pairs = std::vector<std::pair<const char*, float>>;

// One table of synthetic records: what the modules "proposed" going in, what the step leaves.
TEST (QuillanScanStep, SummaryMinimumPhaseAndLiveAdjustments)
{
    struct Case
    {
        const char* what;
        bool valid;
        int key;
        float keyConfidence;
        Pairs proposed;
        const char* summary;   // expected; for an invalid record the summary stays as it was
        Pairs expected;        // the proposals afterwards, in order
    };
    const Case cases[] = {
        { "key above 0.3", true, 5, 0.31f, {}, "Live vocal - F major", { { "eq_linear", 0 } } },
        { "key at exactly 0.3", true, 5, 0.3f, {}, "Live vocal", { { "eq_linear", 0 } } },
        { "no key", true, -1, 0.95f, {}, "Live vocal", { { "eq_linear", 0 } } },
        { "key index out of range", true, 12, 0.9f, {}, "Live vocal - Unknown key", { { "eq_linear", 0 } } },
        { "FET and de-esser adjusted in place, eq_linear last", true, 5, 0.1f,
          { { "fet_input", 4 }, { "ds_thresh", -6 }, { "fet_output", 2 }, { "ds_range", 8 }, { "gate_thresh", -50 } },
          "Live vocal",
          { { "fet_input", 1 }, { "ds_thresh", -8 }, { "fet_output", 3 }, { "ds_range", 10 }, { "gate_thresh", -50 }, { "eq_linear", 0 } } },
        { "values already beyond the limits stay", true, 5, 0.1f, { { "ds_thresh", -12.5f }, { "ds_range", 14 } }, "Live vocal",
          { { "ds_thresh", -12.5f }, { "ds_range", 14 }, { "eq_linear", 0 } } },
        { "the EQ's own eq_linear keeps its place", true, 5, 0.1f, { { "eq_linear", 1 }, { "eq_b2_gain", -3 }, { "fet_output", -1 } },
          "Live vocal", { { "eq_linear", 0 }, { "eq_b2_gain", -3 }, { "fet_output", 0 } } },
        { "nothing the modules did not propose is added", true, 5, 0.1f, { { "verb_mix", 16 } }, "Live vocal",
          { { "verb_mix", 16 }, { "eq_linear", 0 } } },
        { "an invalid record gets nothing", false, 5, 0.9f, { { "fet_input", 4 }, { "ds_thresh", -6 } }, "",
          { { "fet_input", 4 }, { "ds_thresh", -6 } } },
    };

    QuietScan quiet;
    vh::VHProcessor p;
    for (const auto& c : cases)
    {
        scanSessionOf (p).lastAnalysis = vocalTake();
        scanSessionOf (p).lastAnalysis.valid = c.valid;
        scanSessionOf (p).lastAnalysis.key = c.key;
        scanSessionOf (p).lastAnalysis.keyConfidence = c.keyConfidence;
        scanSessionOf (p).summary = {};
        scanSessionOf (p).suggestion.clear();
        for (const auto& [id, value] : c.proposed)
            scanSessionOf (p).suggestion.set (id, value);

        scanSessionOf (p).runProductStep();

        EXPECT_EQ (scanSessionOf (p).summary, c.summary) << c.what;
        ASSERT_EQ (scanSessionOf (p).suggestion.proposals.size(), c.expected.size()) << c.what << ": " << proposalIds (p).joinIntoString (", ");
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (scanSessionOf (p).suggestion.proposals[i].paramId, c.expected[i].first) << c.what << " #" << i;
            EXPECT_FLOAT_EQ (scanSessionOf (p).suggestion.proposals[i].value, c.expected[i].second) << c.what << " #" << i;
        }
        EXPECT_TRUE (scanSessionOf (p).suggestion.notes.isEmpty()) << c.what;
    }
}

// The whole finish on a vocal take: every module proposes first, the product's step comes last.
// eq_linear appears once, the de-esser's proposals respect the live limits, no look-ahead is
// proposed, and a second SCAN adjusts its own fresh proposals, not the first one's values.
TEST (QuillanScanFinish, ModulesProposeThenTheLiveRules)
{
    auto p = finishScan (vocalTake());
    EXPECT_EQ (scanSessionOf (*p).summary, "Live vocal - F major");
    const auto ids = proposalIds (*p);
    int linear = 0;
    for (const auto& id : ids)
        linear += id == "eq_linear" ? 1 : 0;
    EXPECT_EQ (linear, 1);
    EXPECT_EQ (proposal (*p, "eq_linear"), 0.0f);
    EXPECT_FALSE (ids.contains ("ds_look"));
    EXPECT_FALSE (ids.contains ("tune_midi"));
    if (ids.contains ("ds_thresh"))
    {
        EXPECT_LE (proposal (*p, "ds_thresh"), -8.0f);
    }
    if (ids.contains ("ds_range"))
    {
        EXPECT_GE (proposal (*p, "ds_range"), 10.0f);
    }
    int others = 0;
    for (const auto& id : ids)
        others += id.startsWith ("eq_") ? 0 : 1;
    EXPECT_GT (others, 0) << ids.joinIntoString (", ");

    const auto first = scanSessionOf (*p).suggestion.proposals;
    {
        QuietScan quiet;
        {
            const juce::ScopedLock lock (scanSessionOf (*p).engine.resultLock);
            scanSessionOf (*p).engine.result = vocalTake();
        }
        scanSessionOf (*p).finish();
    }
    ASSERT_EQ (scanSessionOf (*p).suggestion.proposals.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (scanSessionOf (*p).suggestion.proposals[i].paramId, first[i].paramId);
        EXPECT_FLOAT_EQ (scanSessionOf (*p).suggestion.proposals[i].value, first[i].value) << first[i].paramId;
    }

    auto invalid = finishScan (vh::ScanAnalysis {});
    EXPECT_EQ (scanSessionOf (*invalid).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*invalid).suggestion.proposals.empty());
}

// Applied, the summary names the preset and the EQ stays in minimum phase.
TEST (QuillanScanFinish, ApplyNamesThePresetAfterTheSummary)
{
    auto p = finishScan (vocalTake());
    scanSessionOf (*p).apply();
    EXPECT_EQ (p->getCurrentPresetName(), "SCAN: Live vocal - F major");
    EXPECT_EQ (p->parameters.getRawParameterValue ("eq_linear")->load(), 0.0f);
}

} // namespace
