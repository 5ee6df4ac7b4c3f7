/*
 * Feeds hand-made scan results to the stereo imager's suggest and checks the parameter proposals
 * and notes it returns, order included. Each row of one table gives the stereo flags, source
 * class, side/mid ratio and correlation, followed by the exact output expected. The rows sit on or
 * near the rule limits, so a changed threshold or rule order shows up as a named case.
 */
#include "modules/synth/StereoImager.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{
using Proposals = std::vector<std::pair<const char*, float>>;

const char* const monoNote = "Mono below 120 Hz - the low end stays centred and translates to clubs and phones";
const char* const monoNote150 = "Mono below 150 Hz - the low end stays centred and translates to clubs and phones";

// The proposals for a stereo source in suggest's order. Mono bass on, lows at 100 and balance at 0
// are the same in all such cases; only the mono frequency and the two upper widths vary.
Proposals stereo (float monof, float mid, float high)
{
    return { { "img_mono", 1.0f }, { "img_monof", monof }, { "img_wlo", 100.0f },
             { "img_wmid", mid },  { "img_whi", high },     { "img_bal", 0.0f } };
}
} // namespace

TEST (ImagerScan, ProposalsAndNotes)
{
    struct Case
    {
        const char* name;
        bool valid, isStereo;
        int sourceClass;
        float sideToMid, correlation;
        Proposals proposals;
        std::vector<const char*> notes;
    };
    // In these rows class 7 gets the 120 Hz limit and the other stereo classes 150 Hz. Ratios 0.08
    // and 0.1 count as narrow, while 0.005 and 0.12 do not. Class 1 keeps its widths even at 0.08.
    const Case cases[] = {
        { "mono take", true, false, 7, 0.0f, 1.0f,
          { { "img_mono", 0.0f }, { "img_wlo", 100.0f }, { "img_wmid", 100.0f }, { "img_whi", 100.0f } },
          { "Mono source: width left alone" } },
        { "narrow full mix", true, true, 7, 0.08f, 0.9f, stereo (120.0f, 108.0f, 120.0f),
          { monoNote, "Highs widened to 120% - the image is narrow (side/mid 0.08)" } },
        { "wide synth", true, true, 5, 0.7f, 0.45f, stereo (150.0f, 85.0f, 90.0f),
          { monoNote150, "Width trimmed - correlation 0.45, risk of mono collapse" } },
        { "poorly correlated drums", true, true, 2, 0.3f, 0.15f, stereo (150.0f, 85.0f, 90.0f),
          { monoNote150, "Width trimmed - correlation 0.15, risk of mono collapse" } },
        // Narrow, but the narrow rule comes first even at a low correlation.
        { "narrow keys, low correlation", true, true, 6, 0.1f, 0.1f, stereo (150.0f, 108.0f, 120.0f),
          { monoNote150, "Highs widened to 120% - the image is narrow (side/mid 0.10)" } },
        { "narrow vocal keeps its width", true, true, 1, 0.08f, 0.9f, stereo (150.0f, 100.0f, 100.0f), { monoNote150 } },
        { "0.005 is not narrow", true, true, 7, 0.005f, 0.9f, stereo (120.0f, 100.0f, 100.0f), { monoNote } },
        { "0.12 is not narrow", true, true, 5, 0.12f, 0.9f, stereo (150.0f, 100.0f, 100.0f), { monoNote150 } },
        { "invalid", false, true, 7, 0.08f, 0.9f, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Neither prepared nor bound to parameters: the suggestion has to come from the analysis
        // alone.
        vh::StereoImager imager ("img", "Width");
        vh::ScanAnalysis a;
        a.valid = c.valid;
        a.isStereo = c.isStereo;
        a.sourceClass = vh::SourceClass::Value (c.sourceClass);
        a.stereoWidth = c.sideToMid;
        a.stereoCorrelation = c.correlation;
        // Starts empty for each case, so the invalid row proves that nothing was added.
        vh::Suggestion s;
        imager.suggest (a, s);

        // Asserted because the loop indexes both lists with one counter.
        ASSERT_EQ (s.proposals.size(), c.proposals.size());
        for (size_t i = 0; i < c.proposals.size(); ++i)
        {
            EXPECT_EQ (s.proposals[i].paramId, c.proposals[i].first);
            // Exact comparison works because the expected values are whole numbers, which a float
            // holds without rounding.
            EXPECT_EQ (s.proposals[i].value, c.proposals[i].second) << c.proposals[i].first;
        }
        ASSERT_EQ (s.notes.size(), (int) c.notes.size());
        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ (s.notes[(int) i], c.notes[i]);
    }
}
