/*
 * Feeds hand-made analysis records into the scan session and checks the summary, the ordered
 * proposals and the notes that come out, without analysing audio. The first test fills the
 * session's fields and calls runProductStep() alone, so its table decides exactly what the step
 * finds. The others go through finishScan(), where the modules propose before the step runs. mix()
 * is the common baseline, from which each test overrides the fields it needs.
 */
#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <vector>

// SARVEN's own SCAN step: the "Master - <loudness> LUFS in - <true peak> dBTP" summary and the
// resonance rule, which switches the resonance stage on for a harsh or ringing mix.
namespace
{
using namespace vh::producttest;

// A loud, wide full mix in a key, so that a summary naming class or key would show.
vh::ScanAnalysis mix()
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sampleRate = 48000.0;
    a.secondsAnalysed = 20.0f;
    a.sourceClass = vh::SourceClass::fullMix;
    a.sourceConfidence = 0.9f;
    a.key = 7;
    a.keyMinor = true;
    a.keyConfidence = 0.8f;
    a.tempo = 120.0;
    // The level fields all differ: -11 integrated against -9 maximum loudness, and a true peak of
    // -0.3 against a peak of -0.5. A summary built from the wrong field would therefore print
    // another number.
    a.integratedLufs = -11.0f;
    a.maxLoudnessLufs = -9.0f;
    a.loudnessRange = 5.0f;
    a.truePeakDb = -0.3f;
    a.peakDb = -0.5f;
    a.rmsDb = -12.0f;
    a.crestDb = 11.5f;
    a.levelRangeDb = 8.0f;
    a.noiseFloorDb = -60.0f;
    a.isStereo = true;
    a.stereoWidth = 0.25f;
    a.stereoCorrelation = 0.7f;
    // Below the rule's limit of -2, and no resonances are added here, so the plain baseline does
    // not trigger the resonance rule.
    a.harshRatio = -4.0f;
    a.onsetRate = 3.0f;
    a.onsetStrength = 0.5f;
    return a;
}

using Pairs = std::vector<std::pair<const char*, float>>;
// Compared letter for letter in both the step and the finish tests, so new wording in the product
// has to be repeated here.
const char* const resonanceNote = "Resonance stage on: the mix has harsh or ringing peaks";

// One table of synthetic records: what the modules "proposed" and noted going in, what the step
// leaves. The summary comes from the loudness and true peak alone.
TEST (SarvenScanStep, SummaryAndTheResonanceRule)
{
    struct Case
    {
        const char* what;
        bool valid;
        float lufs, truePeak, harsh;
        int resonances;
        // Notes already in the suggestion before the step runs. The limit is twelve: with 11 held
        // the step's note still fits, with 12 it is dropped while res_on is proposed all the same.
        int notesHeld;
        Pairs proposed;
        const char* summary;   // for an invalid record the summary stays empty
        Pairs expected;        // the proposals afterwards, in order
        bool note;             // the resonance note is the last note
    };
    // The rule fires when harsh is above -2 or when there is at least one resonance: -2.0 with
    // none does nothing, -1.9 fires, and -5 with one resonance fires too. The rounding rows use
    // -14.25, -0.25 and 1.25, which a float holds exactly, so they are true halves and become
    // -14.3, -0.3 and 1.3.
    const Case cases[] = {
        { "the summary's numbers, rounded", true, -9.96f, 0.04f, -4.0f, 0, 0, {}, "Master - -10.0 LUFS in - 0.0 dBTP", {}, false },
        { "halves away from zero", true, -14.25f, -0.25f, -4.0f, 0, 0, {}, "Master - -14.3 LUFS in - -0.3 dBTP", {}, false },
        { "above zero", true, -6.04f, 1.25f, -4.0f, 0, 0, {}, "Master - -6.0 LUFS in - 1.3 dBTP", {}, false },
        { "presence exactly -2, no resonance", true, -11.0f, -0.3f, -2.0f, 0, 0, { { "max_gain", 3 } },
          "Master - -11.0 LUFS in - -0.3 dBTP", { { "max_gain", 3 } }, false },
        { "presence -1.9", true, -11.0f, -0.3f, -1.9f, 0, 0, { { "eq_linear", 1 }, { "max_gain", 3 } },
          "Master - -11.0 LUFS in - -0.3 dBTP", { { "eq_linear", 1 }, { "max_gain", 3 }, { "res_on", 1 } }, true },
        { "presence -5 with one resonance", true, -11.0f, -0.3f, -5.0f, 1, 3, { { "res_depth", 30 }, { "max_gain", 3 } },
          "Master - -11.0 LUFS in - -0.3 dBTP", { { "res_depth", 30 }, { "max_gain", 3 }, { "res_on", 1 } }, true },
        { "twelve notes held: proposed without the note", true, -11.0f, -0.3f, 3.0f, 2, 12, {},
          "Master - -11.0 LUFS in - -0.3 dBTP", { { "res_on", 1 } }, false },
        { "eleven notes held: the note is the twelfth", true, -11.0f, -0.3f, 3.0f, 0, 11, {},
          "Master - -11.0 LUFS in - -0.3 dBTP", { { "res_on", 1 } }, true },
        { "an existing res_on is replaced in place", true, -11.0f, -0.3f, 0.0f, 0, 0,
          { { "eq_b2_gain", -2 }, { "res_on", 0 }, { "mb_x1", 120 }, { "max_gain", 3 } }, "Master - -11.0 LUFS in - -0.3 dBTP",
          { { "eq_b2_gain", -2 }, { "res_on", 1 }, { "mb_x1", 120 }, { "max_gain", 3 } }, true },
        { "no rule: a module's res_on stands", true, -11.0f, -0.3f, -3.0f, 0, 0, { { "res_on", 0 }, { "max_gain", 3 } },
          "Master - -11.0 LUFS in - -0.3 dBTP", { { "res_on", 0 }, { "max_gain", 3 } }, false },
        { "tape is never switched, the EQ's eq_linear stands", true, -11.0f, -0.3f, 1.0f, 3, 0,
          { { "eq_linear", 1 }, { "tape_drive", 4 }, { "img_whi", 110 } }, "Master - -11.0 LUFS in - -0.3 dBTP",
          { { "eq_linear", 1 }, { "tape_drive", 4 }, { "img_whi", 110 }, { "res_on", 1 } }, true },
        { "an invalid record gets nothing", false, -11.0f, -0.3f, 5.0f, 2, 0, { { "max_gain", 3 } }, "", { { "max_gain", 3 } }, false },
    };

    QuietScan quiet;
    vh::VHProcessor p;
    for (const auto& c : cases)
    {
        auto& session = scanSessionOf (p);
        // One processor serves all the cases, so everything the step reads or writes is reset for
        // each. Assigning the whole record also drops the resonances pushed by the case before.
        session.lastAnalysis = mix();
        session.lastAnalysis.valid = c.valid;
        session.lastAnalysis.integratedLufs = c.lufs;
        session.lastAnalysis.truePeakDb = c.truePeak;
        session.lastAnalysis.harshRatio = c.harsh;
        for (int r = 0; r < c.resonances; ++r)
            session.lastAnalysis.resonances.push_back ({ 2500.0f + 800.0f * (float) r, 6.0f, 8.0f });
        // Cleared so that an empty summary after an invalid record shows that the step wrote none,
        // and not that an old one was left.
        session.summary = {};
        session.suggestion.clear();
        for (const auto& [id, value] : c.proposed)
            session.suggestion.set (id, value);
        for (int n = 0; n < c.notesHeld; ++n)
            session.suggestion.note ("module note " + juce::String (n));

        // Runs the product's step without the modules, so the proposals and notes found afterwards
        // are the ones set above plus whatever the step changed.
        session.runProductStep();

        EXPECT_EQ (session.summary, c.summary) << c.what;
        // The baseline record is a full mix with a confident key; neither may find its way into
        // the summary, which holds the two levels and fixed words.
        EXPECT_FALSE (session.summary.contains ("mix") || session.summary.contains ("Mix") || session.summary.contains ("G"))
            << c.what << ": " << session.summary;
        // Stops here on a wrong count, since the loop below indexes the proposals by the expected
        // size. Comparing by position also shows whether res_on was replaced in place or appended.
        ASSERT_EQ (session.suggestion.proposals.size(), c.expected.size()) << c.what << ": " << proposalIds (p).joinIntoString (", ");
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (session.suggestion.proposals[i].paramId, c.expected[i].first) << c.what << " #" << i;
            EXPECT_FLOAT_EQ (session.suggestion.proposals[i].value, c.expected[i].second) << c.what << " #" << i;
        }
        // With 11 held and the note expected this is 12, and the note is read at index 11. With 12
        // held and no note it stays 12, which shows that nothing was added or pushed out.
        const int notesAfter = c.notesHeld + (c.note ? 1 : 0);
        ASSERT_EQ (session.suggestion.notes.size(), notesAfter) << c.what;
        if (c.note)
        {
            EXPECT_EQ (session.suggestion.notes[notesAfter - 1], resonanceNote) << c.what;
        }
        EXPECT_FALSE (proposalIds (p).contains ("tape_on")) << c.what;
    }
}

// The whole finish: every module proposes in chain order, then the product's rule. A harsh mix
// gets res_on after the maximizer's proposals; a calm one none. The tape stage is never switched.
TEST (SarvenScanFinish, ModulesProposeInChainOrderThenTheResonanceRule)
{
    // One value on each side of the limit of -2. The record has no resonances, so harshness alone
    // decides whether the rule fires.
    for (const float harsh : { 1.0f, -6.0f })
    {
        auto record = mix();
        record.harshRatio = harsh;
        auto p = finishScan (record);
        auto& session = scanSessionOf (*p);
        EXPECT_EQ (session.summary, "Master - -11.0 LUFS in - -0.3 dBTP");

        const auto ids = proposalIds (*p);
        const juce::StringArray order ({ "eq", "res", "mb", "tape", "img", "max" });
        int lastModule = -1;
        juce::StringArray seen;
        for (int i = 0; i < ids.size(); ++i)
        {
            // Left out of the order check, because its prefix would count as module 1 after the
            // maximizer's 5 and look out of order. It also must not pass for a proposal of the
            // resonance module itself in seen.
            if (ids[i] == "res_on")
            {
                EXPECT_EQ (i, ids.size() - 1) << "res_on comes after every module's proposal";
                continue;
            }
            // The part before the first underscore names the module: eq_b2_gain gives "eq", index
            // 0. An unknown prefix gives -1 and stops the test.
            const int module = order.indexOf (ids[i].upToFirstOccurrenceOf ("_", false, false));
            ASSERT_GE (module, 0) << ids[i];
            // Equal is allowed, since a module may propose several parameters in a row; going back
            // to an earlier module is not.
            EXPECT_GE (module, lastModule) << ids[i] << " out of chain order: " << ids.joinIntoString (", ");
            lastModule = module;
            seen.addIfNotAlreadyThere (order[module]);
        }
        // seen holds each module once, in order of first appearance, so this equality fails both
        // for a module that proposed nothing and for a swapped pair.
        EXPECT_EQ (seen, order) << "every module proposes: " << ids.joinIntoString (", ");
        EXPECT_FALSE (ids.contains ("tape_on"));
        EXPECT_EQ (ids.contains ("res_on"), harsh > -2.0f);
        // The note when fewer than twelve were held; the modules may have filled all twelve.
        const bool noted = session.suggestion.notes.contains (resonanceNote);
        if (harsh > -2.0f)
        {
            EXPECT_TRUE (noted || session.suggestion.notes.size() == 12) << session.suggestion.notes.joinIntoString ("\n");
        }
        else
        {
            EXPECT_FALSE (noted);
        }
        EXPECT_LE (session.suggestion.notes.size(), 12);
        // Asked for only when expected, because proposal() records a test failure if the id is
        // absent.
        if (harsh > -2.0f)
        {
            EXPECT_EQ (proposal (*p, "res_on"), 1.0f);
        }
    }

    // A default-constructed record goes through the whole finish and ends with a message of its
    // own, whereas the product's step alone left the summary empty for an invalid record.
    auto invalid = finishScan (vh::ScanAnalysis {});
    EXPECT_EQ (scanSessionOf (*invalid).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*invalid).suggestion.proposals.empty());
}

// Applied, the resonance stage goes on and the preset is named after the summary.
TEST (SarvenScanFinish, ApplySwitchesTheResonanceStageAndNamesThePreset)
{
    auto record = mix();
    // The baseline's harshness of -4 would not trigger the rule, so this one resonance is what
    // brings the proposal about.
    record.resonances.push_back ({ 3150.0f, 7.0f, 9.0f });
    auto p = finishScan (record);
    // Finishing a scan only proposes: the parameter is still off here, so the 1 read below has to
    // come from apply().
    ASSERT_EQ (p->parameters.getRawParameterValue ("res_on")->load(), 0.0f);
    scanSessionOf (*p).apply();
    EXPECT_EQ (p->getCurrentPresetName(), "SCAN: Master - -11.0 LUFS in - -0.3 dBTP");
    EXPECT_EQ (p->parameters.getRawParameterValue ("res_on")->load(), 1.0f);
    EXPECT_EQ (p->parameters.getRawParameterValue ("tape_on")->load(), 0.0f);
}

} // namespace
