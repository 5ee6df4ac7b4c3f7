#include "core/ProductHooks.h"
#include "tests/products/SuiteAudio.h"
#include "core/VHProcessor.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>

// ORINDEL's own SCAN step: the summary "Source[ - key][ - N BPM]" from the class the synth hint
// leaves, and the EQ's linear-phase mode proposed off after every module has proposed.
namespace
{
using namespace vh::producttest;

vh::ScanAnalysis synthTake()
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sampleRate = 48000.0;
    a.secondsAnalysed = 10.5f;
    a.sourceClass = vh::SourceClass::synth;
    a.sourceConfidence = 0.9f;
    a.key = 9;
    a.keyMinor = true;
    a.keyConfidence = 0.8f;
    a.tempo = 120.0;
    return a;
}

TEST (OrindelScanStep, SummaryFromTheHintedSourceTheKeyAndTheTempo)
{
    struct Case
    {
        int source;
        float confidence;
        int key;
        float keyConfidence;
        double tempo;
        const char* summary;
    };
    const Case cases[] = {
        { 1, 0.5f, 9, 0.8f, 120.0, "Synth - A minor - 120 BPM" },   // an unsure vocal is the synth
        { 1, 0.8f, 9, 0.8f, 120.0, "Vocal - A minor - 120 BPM" },
        { 7, 0.2f, 9, 0.8f, 120.0, "Full mix - A minor - 120 BPM" },
        { 5, 0.9f, 9, 0.3f, 120.0, "Synth - 120 BPM" },
        { 5, 0.9f, 9, 0.31f, 0.0, "Synth - A minor" },
        { 5, 0.9f, 12, 0.9f, 0.0, "Synth" },                         // 12: no key
        { 5, 0.9f, -1, 0.9f, 127.5, "Synth - 128 BPM" },
        { 5, 0.9f, 0, 0.9f, 128.5, "Synth - C minor - 128 BPM" },
    };
    for (const auto& c : cases)
    {
        auto a = synthTake();
        a.sourceClass = vh::SourceClass::Value (c.source);
        a.sourceConfidence = c.confidence;
        a.key = c.key;
        a.keyConfidence = c.keyConfidence;
        a.tempo = c.tempo;
        auto p = finishScan (a);
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.source << " at " << c.confidence;
        // Every valid SCAN proposes the EQ in minimum phase, exactly once.
        const auto ids = proposalIds (*p);
        EXPECT_EQ (std::count (ids.begin(), ids.end(), juce::String ("eq_linear")), 1);
        EXPECT_EQ (proposal (*p, "eq_linear"), 0.0f);
    }
}

// A module that proposed the linear phase keeps its place in the list: the step turns it off there.
TEST (OrindelScanStep, EqLinearIsReplacedInPlace)
{
    QuietScan quiet;
    vh::VHProcessor p;
    auto& session = scanSessionOf (p);
    session.lastAnalysis = synthTake();
    session.suggestion.clear();
    session.suggestion.set ("eq_b1_use", 1.0f);
    session.suggestion.set ("eq_linear", 1.0f);
    session.suggestion.set ("dbl_mix", 35.0f);
    session.runProductStep();
    const auto ids = proposalIds (p);
    EXPECT_EQ (ids, juce::StringArray ({ "eq_b1_use", "eq_linear", "dbl_mix" }));
    EXPECT_EQ (proposal (p, "eq_linear"), 0.0f);
    EXPECT_EQ (session.summary, "Synth - A minor - 120 BPM");
}

// The whole finish: each module of the chain proposes, the riser syncs over 4 bars at 120 BPM;
// a take that is not valid gets the framework's answer and no proposal.
TEST (OrindelScanFinish, ModulesProposeThenTheStepAndAnInvalidTakeProposesNothing)
{
    auto p = finishScan (synthTake());
    std::set<juce::String> modules;
    for (const auto& id : proposalIds (*p))
        modules.insert (id.upToFirstOccurrenceOf ("_", false, false));
    for (const char* module : { "eq", "sat", "dbl", "img", "dly", "verb", "rise" })
        EXPECT_EQ (modules.count (module), 1u) << module << ": " << proposalIds (*p).joinIntoString (", ");
    EXPECT_EQ (proposal (*p, "rise_sync"), 3.0f);

    auto invalid = finishScan (vh::ScanAnalysis {});
    EXPECT_EQ (scanSessionOf (*invalid).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*invalid).suggestion.proposals.empty());
    EXPECT_EQ (scanSessionOf (*invalid).suggestion.notes.size(), 1);
}

} // namespace
