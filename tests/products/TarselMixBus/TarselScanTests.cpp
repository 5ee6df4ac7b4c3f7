#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "tests/products/ScanStepFixture.h"
#include "modules/bass/TransientShaper.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/mastering/TapeColor.h"
#include "modules/mixbus/BusComp.h"
#include "modules/mixbus/SoftClipper.h"
#include "modules/synth/StereoImager.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

// TARSEL's own SCAN step on synthetic records, through the whole finish (every module proposes
// first): the "Source - L LUFS - crest C dB" summary, eq_linear 0 on every valid SCAN (in the EQ's
// place when it proposed linear phase, else last), no note of its own and no stage switched.
namespace
{
using namespace vh::producttest;

// A mix as the analysis would describe one; the spectrum tilts gently so that the EQ has
// something to say, and a beat runs at 120 BPM.
vh::ScanAnalysis mixRecord (int sourceClass, float lufs, float crestDb)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sampleRate = 48000.0;
    a.secondsAnalysed = 15.0f;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.sourceConfidence = 0.8f;
    a.integratedLufs = lufs;
    a.crestDb = crestDb;
    a.peakDb = -1.5f;
    a.truePeakDb = -1.2f;
    a.rmsDb = a.peakDb - crestDb;
    a.loudnessRange = 5.0f;
    a.levelRangeDb = 9.0f;
    a.noiseFloorDb = -60.0f;
    for (int j = 0; j < 64; ++j)
    {
        a.spectrumHz[j] = 20.0f * std::pow (1000.0f, j / 63.0f);
        a.spectrumDb[j] = j < 12 ? 4.0f : (j > 52 ? -5.0f : 0.0f);
    }
    for (int b = 0; b < 10; ++b)
        a.bandLevelsDb[b] = b < 2 ? 5.0f : (b > 8 ? -6.0f : 0.0f);
    a.tiltDb = -1.5f;
    a.lowRatio = -6.0f;
    a.subRatio = -12.0f;
    a.lowMidRatio = 3.0f;
    a.harshRatio = 2.0f;
    a.onsetRate = 4.0f;
    a.onsetStrength = 0.6f;
    a.stereoWidth = 0.2f;
    a.stereoCorrelation = 0.7f;
    a.isStereo = true;
    a.key = 7;
    a.keyConfidence = 0.9f;
    a.tempo = 120.0;
    a.hostTempo = 120.0;
    a.tempoKind = 1;
    return a;
}

// What the six modules propose and note, each alone and in chain order, as the product builds them.
vh::Suggestion modulesAlone (const vh::ScanAnalysis& a)
{
    std::vector<std::unique_ptr<vh::Module>> chain;
    chain.push_back (std::make_unique<vh::DynEQ> (4, "Tone"));
    chain.push_back (std::make_unique<vh::BusComp> ("Glue", true));
    chain.push_back (std::make_unique<vh::TapeColor> ("tape", "Tape"));
    chain.push_back (std::make_unique<vh::TransientShaper> ("punch", "Punch"));
    chain.push_back (std::make_unique<vh::StereoImager> ("img", "Width"));
    chain.push_back (std::make_unique<vh::SoftClipper> ("clip", "Clipper"));
    vh::Suggestion s;
    for (auto& m : chain)
        m->suggest (a, s);
    return s;
}

int indexOf (const vh::Suggestion& s, const juce::String& id)
{
    for (size_t i = 0; i < s.proposals.size(); ++i)
        if (s.proposals[i].paramId == id)
            return (int) i;
    return -1;
}

// The summary's numbers: one decimal with halves away from zero, the crest to the even whole
// number; the source by its name ("Audio" for class 0 and anything unknown); never key or tempo.
TEST (TarselScan, SummaryNamesSourceLoudnessAndCrestOnly)
{
    struct Case
    {
        int sourceClass;
        float lufs, crest;
        const char* summary;
    };
    const Case cases[] = {
        { 7, -11.2f, 9.0f, "Full mix - -11.2 LUFS - crest 9 dB" },
        { 7, -14.0f, 8.5f, "Full mix - -14.0 LUFS - crest 8 dB" },    // halves to even
        { 7, -14.0f, 9.5f, "Full mix - -14.0 LUFS - crest 10 dB" },
        { 7, -14.0f, 9.49f, "Full mix - -14.0 LUFS - crest 9 dB" },
        { 2, -9.25f, 12.0f, "Drums - -9.3 LUFS - crest 12 dB" },      // halves away from zero
        { 3, -0.25f, 6.0f, "Bass - -0.3 LUFS - crest 6 dB" },
        { 1, -18.75f, 14.5f, "Vocal - -18.8 LUFS - crest 14 dB" },
        { 0, -20.0f, 10.0f, "Audio - -20.0 LUFS - crest 10 dB" },
        { 9, -12.04f, 10.5f, "Audio - -12.0 LUFS - crest 10 dB" },
        { 4, -16.5f, 11.5f, "Guitar - -16.5 LUFS - crest 12 dB" },
    };
    for (const auto& c : cases)
    {
        const auto p = finishScan (mixRecord (c.sourceClass, c.lufs, c.crest));
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.sourceClass << " " << c.lufs << " " << c.crest;
    }
}

// The whole result: the modules' proposals and notes in chain order, with eq_linear 0 in the EQ's
// own place when it proposed linear phase (a full mix), else appended; the product adds no note
// and switches no stage.
TEST (TarselScan, ModulesProposeInChainOrderAndTheEqStaysMinimumPhase)
{
    struct Case
    {
        const char* what;
        int sourceClass;
        bool eqProposesLinear;
    };
    const Case cases[] = {
        { "full mix: the EQ's linear phase becomes 0 in place", 7, true },
        { "drums: eq_linear is appended", 2, false },
        { "unknown class: eq_linear is appended", 0, false },
        { "vocal: eq_linear is appended", 1, false },
    };
    for (const auto& c : cases)
    {
        const auto a = mixRecord (c.sourceClass, -11.0f, 9.0f);
        const auto own = modulesAlone (a);
        const int eqPlace = indexOf (own, "eq_linear");
        ASSERT_EQ (eqPlace >= 0, c.eqProposesLinear) << c.what;
        if (c.eqProposesLinear)
        {
            ASSERT_EQ (own.proposals[(size_t) eqPlace].value, 1.0f) << c.what;
        }

        const auto p = finishScan (a);
        const auto& result = scanSessionOf (*p).suggestion;
        const size_t expectedSize = own.proposals.size() + (c.eqProposesLinear ? 0u : 1u);
        ASSERT_EQ (result.proposals.size(), expectedSize) << c.what << ": " << proposalIds (*p).joinIntoString (", ");
        const int place = c.eqProposesLinear ? eqPlace : (int) expectedSize - 1;
        EXPECT_EQ (indexOf (result, "eq_linear"), place) << c.what;
        EXPECT_EQ (result.proposals[(size_t) place].value, 0.0f) << c.what;
        for (size_t i = 0; i < own.proposals.size(); ++i)
        {
            if ((int) i == place)
                continue;
            EXPECT_EQ (result.proposals[i].paramId, own.proposals[i].paramId) << c.what << " " << i;
            EXPECT_EQ (result.proposals[i].value, own.proposals[i].value) << c.what << " " << own.proposals[i].paramId;
        }
        EXPECT_EQ (result.notes, own.notes) << c.what;
        for (const char* stage : { "eq_on", "bus_on", "tape_on", "punch_on", "img_on", "clip_on" })
            EXPECT_EQ (indexOf (result, stage), -1) << c.what << " proposes " << stage;
        // Every module had its say: each one proposes something on this mix.
        for (const char* prefix : { "eq_", "bus_", "tape_", "punch_", "img_", "clip_" })
        {
            bool found = false;
            for (const auto& v : result.proposals)
                found = found || v.paramId.startsWith (prefix);
            EXPECT_TRUE (found) << c.what << ": nothing from " << prefix;
        }
    }
}

TEST (TarselScan, AnInvalidScanProposesNothing)
{
    auto a = mixRecord (7, -11.0f, 9.0f);
    a.valid = false;
    const auto p = finishScan (a);
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
    EXPECT_EQ (scanSessionOf (*p).suggestion.notes,
               juce::StringArray ({ "SCAN needs at least 2 seconds of playing audio. Press play and try again." }));
}

} // namespace
