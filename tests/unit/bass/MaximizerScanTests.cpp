/*
 * Checks the settings and notes the maximizer proposes for a measured track. A flat record of
 * loudness, peak, crest, low-end and width figures becomes a valid analysis, goes to a newly
 * hosted module whose target parameter is set first, and the filled suggestion is compared with
 * expected values. One test walks a table of typical material, from a track that is already too
 * loud to one that needs heavy limiting. The other sits on thresholds, an out-of-range target, a
 * full note list and unusable input. No audio is run through the module.
 */
#include "modules/bass/Maximizer.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using Hosted = vh::test::HostedModule<vh::Maximizer>;

// Built anew on each call, so nothing set for one case reaches the next.
std::unique_ptr<Hosted> hosted()
{
    return std::make_unique<Hosted> (std::make_unique<vh::Maximizer> ("max", "Maximizer"));
}

// Rows fill this by position, so the member order is part of the test data: swapping two floats
// here would still compile and quietly change what the rows mean.
struct Record
{
    int targetIndex;
    // The true peak against the -1 dB ceiling gives the headroom: -4.0 leaves 3 dB, -0.1 is
    // already 0.9 dB over.
    float lufs, truePeak, range, crest, lowRatio;
    vh::SourceClass::Value sourceClass;
    float width;
};

vh::ScanAnalysis analysisOf (const Record& r)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.integratedLufs = r.lufs;
    a.truePeakDb = r.truePeak;
    a.loudnessRange = r.range;
    a.crestDb = r.crest;
    a.lowRatio = r.lowRatio;
    a.sourceClass = r.sourceClass;
    a.stereoWidth = r.width;
    return a;
}

// The target is set before suggest(), which takes the wanted loudness from the parameter and not
// from the analysis.
vh::Suggestion suggestFor (const Record& r)
{
    auto m = hosted();
    m->set ("target", (float) r.targetIndex);
    vh::Suggestion out;
    m->module->suggest (analysisOf (r), out);
    return out;
}

float proposed (const vh::Suggestion& s, const char* id)
{
    for (const auto& p : s.proposals)
        if (p.paramId == id)
            return p.value;
    // A non-fatal failure, as gtest's fatal macros need a function returning void. The test runs
    // on, and -999 matches no expected value, so the caller's comparison fails too.
    ADD_FAILURE() << "no proposal for " << id;
    return -999.0f;
}

TEST (MaximizerScan, ProposalsAndNotesFollowTheTargetTheCrestAndTheLowEnd)
{
    using C = vh::SourceClass;
    struct Case
    {
        Record record;
        int style;
        float gain, look, release, link;
        std::vector<const char*> notes;   // each must be present
    };
    // Peak reduction is the gain less the headroom. Second row: -14 + 18 is 4 dB of loudness to
    // make up, the expected gain is 5.1 dB, and less 3 dB of headroom that is the 2.1 dB in its
    // note. Last row: 23.7 + 0.9 = 24.6 dB, written as 25.
    const Case cases[] = {
        { { 0, -10.0f, -0.5f, 2.0f, 10.0f, -8.0f, C::fullMix, 0.2f }, 5, 0.0f, 3.0f, 80.0f, 100.0f,
          { "Gain +0.0 dB - about -14 LUFS integrated (Streaming target)",
            "Safe style - the target needs almost no limiting",
            "Already 4.0 LU louder than the target - Auto Target turns it down to the target" } },
        { { 0, -18.0f, -4.0f, 4.0f, 14.0f, -8.0f, C::fullMix, 0.2f }, 0, 5.1f, 1.5f, 80.0f, 100.0f,
          { "Transparent style - 2.1 dB of peak limiting stays invisible" } },
        { { 0, -20.0f, -4.0f, 2.0f, 18.0f, -8.0f, C::drums, 0.2f }, 1, 7.7f, 1.0f, 80.0f, 100.0f,
          { "Punchy style - keeps the drums' attack (crest 18 dB)" } },
        // Warm would need 7.7 dB of peak reduction: Loud does it in 5.3.
        { { 2, -14.0f, -2.0f, 5.0f, 14.0f, -3.0f, C::bass, 0.2f }, 2, 6.3f, 1.5f, 40.0f, 100.0f,
          { "Gain +6.3 dB - about -9 LUFS integrated (Club target)",
            "Loud style - shaves the top of the transients so the limiter can stay smooth" } },
        { { 0, -20.0f, -3.0f, 2.0f, 10.0f, -8.0f, C::fullMix, 0.6f }, 4, 10.3f, 1.5f, 40.0f, 80.0f,
          { "Aggressive style - this target needs 8 dB on the peaks" } },
        { { 3, -18.0f, -0.1f, 2.0f, 9.0f, -8.0f, C::fullMix, 0.2f }, 4, 23.7f, 1.5f, 40.0f, 100.0f,
          { "Gain +23.7 dB - about -8 LUFS integrated (Loud target)",
            "Aggressive style - this target needs 25 dB on the peaks",
            "Heavy: ~25 dB on the peaks. A softer target will sound bigger." } },
    };

    // The order counts as well as the set, so a proposal added or moved in suggest() has to be
    // mirrored here.
    const char* const order[] = { "max_gain", "max_ceiling", "max_style", "max_look", "max_auto",
                                  "max_release", "max_tp", "max_autotgt", "max_link" };
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        // Names the row in a failure message, since the rows share the same lines of checks.
        SCOPED_TRACE ("case " + std::to_string (k));
        const auto s = suggestFor (c.record);

        // Fatal, because the loop below indexes nine proposals and would read past the end of a
        // shorter list.
        ASSERT_EQ (s.proposals.size(), 9u);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ (s.proposals[i].paramId, order[i]);
        EXPECT_EQ (proposed (s, "max_style"), (float) c.style);
        // The gain is computed from the record and gets a tolerance; the other settings are
        // compared exactly.
        EXPECT_NEAR (proposed (s, "max_gain"), c.gain, 1e-5f);
        EXPECT_EQ (proposed (s, "max_look"), c.look);
        EXPECT_EQ (proposed (s, "max_release"), c.release);
        EXPECT_EQ (proposed (s, "max_link"), c.link);
        // Ceiling, Auto Release, True Peak and Auto Target have the same values in all the rows,
        // whatever the material.
        EXPECT_EQ (proposed (s, "max_ceiling"), -1.0f);
        EXPECT_EQ (proposed (s, "max_auto"), 1.0f);
        EXPECT_EQ (proposed (s, "max_tp"), 1.0f);
        EXPECT_EQ (proposed (s, "max_autotgt"), 1.0f);

        ASSERT_GE (s.notes.size(), 4);
        EXPECT_LE (s.notes.size(), 6);
        EXPECT_EQ (s.notes[1], "Ceiling -1.0 dBTP - no inter-sample overs after lossy encoding");
        EXPECT_TRUE (s.notes[2].startsWith ("Auto Target on - Gain is the starting point; the loudest passages are held at "));
        for (const auto* note : c.notes)
            EXPECT_TRUE (s.notes.contains (note)) << note << "\n" << s.notes.joinIntoString ("\n");
    }

    // The first row in full: the four notes always written, then the excess loudness.
    const auto first = suggestFor (cases[0].record);
    ASSERT_EQ (first.notes.size(), 5);
    EXPECT_EQ (first.notes[2], "Auto Target on - Gain is the starting point; the loudest passages are held at -14 LUFS, "
                               "quieter sections keep their distance");
    EXPECT_EQ (first.notes[3], "Safe style - the target needs almost no limiting");
    EXPECT_EQ (first.notes[4], "Already 4.0 LU louder than the target - Auto Target turns it down to the target");
}

TEST (MaximizerScan, BoundariesTargetIndexFullNotesAndInvalidRecords)
{
    using C = vh::SourceClass;

    // Needed gain exactly the headroom plus 0.5 dB is still Safe: 3.5 dB to go, 3 dB of headroom.
    {
        // -14 + 17.5 gives the 3.5 dB and -1 + 4 the 3 dB. These numbers are exact in binary
        // floats, so rounding can't tip the comparison to the other side.
        const auto s = suggestFor ({ 0, -17.5f, -4.0f, 2.0f, 10.0f, -8.0f, C::fullMix, 0.2f });
        EXPECT_EQ (proposed (s, "max_style"), 5.0f);
        EXPECT_NEAR (proposed (s, "max_gain"), 3.5f, 1e-6f);
    }
    // A side/mid ratio of exactly 0.5 keeps the link at 100 %; just above gives 80.
    EXPECT_EQ (proposed (suggestFor ({ 0, -20.0f, -6.0f, 2.0f, 10.0f, -8.0f, C::fullMix, 0.5f }), "max_link"), 100.0f);
    EXPECT_EQ (proposed (suggestFor ({ 0, -20.0f, -6.0f, 2.0f, 10.0f, -8.0f, C::fullMix, 0.51f }), "max_link"), 80.0f);

    // A raw target of 7 (out of the list) reads as the last target, -8 LUFS.
    {
        auto m = hosted();
        // The raw atomic takes any float with no range applied, so suggest() itself has to bound
        // the index.
        m->tree->state.getRawParameterValue ("max_target")->store (7.0f);
        vh::Suggestion s;
        m->module->suggest (analysisOf ({ 0, -12.0f, -6.0f, 2.0f, 10.0f, -8.0f, C::fullMix, 0.2f }), s);
        ASSERT_FALSE (s.notes.isEmpty());
        EXPECT_EQ (s.notes[0], "Gain +4.0 dB - about -8 LUFS integrated (Loud target)");
        EXPECT_NEAR (proposed (s, "max_gain"), 4.0f, 1e-6f);
    }

    // Twelve notes from earlier modules: the proposals still come, no note is added.
    {
        auto m = hosted();
        vh::Suggestion s;
        // The record below is the drum row of the table, which does write notes when the list has
        // room.
        for (int i = 0; i < 12; ++i)
            s.note ("earlier " + juce::String (i));
        m->module->suggest (analysisOf ({ 0, -20.0f, -4.0f, 2.0f, 18.0f, -8.0f, C::drums, 0.2f }), s);
        EXPECT_EQ (s.proposals.size(), 9u);
        EXPECT_EQ (s.notes.size(), 12);
        EXPECT_EQ (s.notes[11], "earlier 11");
    }

    // An invalid record (and one whose loudness is no number) proposes nothing.
    {
        // The same drum record yields nine proposals when usable, so an empty result comes from
        // the one field broken each time. Both calls fill the same suggestion, so a proposal from
        // either would show.
        auto m = hosted();
        auto a = analysisOf ({ 0, -20.0f, -4.0f, 2.0f, 18.0f, -8.0f, C::drums, 0.2f });
        a.valid = false;
        vh::Suggestion s;
        m->module->suggest (a, s);
        a.valid = true;
        a.integratedLufs = std::numeric_limits<float>::quiet_NaN();
        m->module->suggest (a, s);
        EXPECT_TRUE (s.proposals.empty());
        EXPECT_TRUE (s.notes.isEmpty());
    }
}

} // namespace
