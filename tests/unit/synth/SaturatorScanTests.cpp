/*
 * Feeds hand-made scan analyses to the saturator's suggest and compares the proposed parameter
 * values and notes with fixed numbers. suggestFor builds a new module for each call, without
 * prepare or a parameter tree, and returns the filled Suggestion; valueOf then looks up one
 * proposal by id. The expected numbers pin the rules for drive, tone, bass splitting and the limit
 * on notes, so a change to a rule has to be matched here.
 */
#include "modules/synth/Saturator.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

namespace
{
using Proposals = std::vector<std::pair<juce::String, float>>;

// The defaults describe a plain vocal that triggers no correction. Cases fill the fields by
// position and leave out the last ones, so the order of the members matters.
struct Take
{
    vh::SourceClass::Value sourceClass = vh::SourceClass::vocal;
    float crest = 12.0f, peak = -6.0f, tilt = -2.0f, presence = 0.0f;
    bool valid = true;
};

// Fields of the analysis not set here keep their own defaults. notesBefore fills the suggestion
// first, as if other modules had already written to it.
vh::Suggestion suggestFor (const Take& t, int maxBands, int notesBefore = 0)
{
    vh::Saturator sat (maxBands);
    vh::ScanAnalysis a;
    a.valid = t.valid;
    a.sourceClass = t.sourceClass;
    a.crestDb = t.crest;
    a.peakDb = t.peak;
    a.tiltDb = t.tilt;
    a.harshRatio = t.presence;
    vh::Suggestion s;
    for (int i = 0; i < notesBefore; ++i)
        s.note ("earlier note " + juce::String (i));
    sat.suggest (a, s);
    return s;
}

// Returns the first match. A missing id is reported as a failure, and -999 lies outside the
// expected values, so the caller's comparison fails as well.
float valueOf (const vh::Suggestion& s, const juce::String& id)
{
    for (const auto& p : s.proposals)
        if (p.paramId == id)
            return p.value;
    ADD_FAILURE() << "no proposal " << id;
    return -999.0f;
}
} // namespace

// The whole proposal list and its notes for a vocal on the two-band module, in order.
TEST (SaturatorScan, VocalProposalsInOrder)
{
    // Bypass and level are proposed for both bands the module has, although only one band is used:
    // 2 * 2 entries, then 9 for the sound itself, 13 in all.
    const auto s = suggestFor (Take {}, 2);
    const Proposals expected = {
        { "sat_b1_byp", 0 },   { "sat_b1_level", 0 }, { "sat_b2_byp", 0 },   { "sat_b2_level", 0 },
        { "sat_bands", 0 },    { "sat_b1_style", 1 }, { "sat_b1_drive", 10 }, { "sat_b1_tone", 0 },
        { "sat_b1_dyn", -25 }, { "sat_b1_mix", 80 },  { "sat_autogain", 1 }, { "sat_bump", 20 },
        { "sat_wow", 0 },
    };
    // The size has to match before the loop may index both lists.
    ASSERT_EQ (s.proposals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (s.proposals[i].paramId, expected[i].first);
        EXPECT_EQ (s.proposals[i].value, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ (s.notes, (juce::StringArray { "Tube: even harmonics thicken a voice without fuzz",
                                             "Drive 10.0 dB - loud moments sit about 4 dB into the curve (crest 12.0 dB)",
                                             "Dynamics -25% - peaks stay cleaner than the body" }));
}

// Drive, tone, bump and the drive note across classes and levels: the drive places the analysed
// peak `sit` dB past full scale, limited to 1 (full mix 2) .. 30 dB, on the nearest half dB.
TEST (SaturatorScan, DriveToneAndBump)
{
    struct Case
    {
        const char* name;
        Take take;
        // Tone is 0 at the default tilt of -2 dB and becomes +15 for the guitar at -4. A tilt of 0
        // or a presence of 3 gives -20 instead.
        float drive, tone, bump;
        const char* driveNote;
    };
    // The drive is the sit minus the peak. A vocal sits at 4 dB, so a peak of -6.25 gives 10.25,
    // which rounds to 10.5, and a peak of -60 gives 64, held at 30. Drums sit at 6: at crest 17
    // the drive is 6 + 6 = 12, while at 17.5 the sit rises to 7.5 and the drive to 13.5. The note
    // shows the sit in whole dB, so 7.5 reads as 8.
    const Case cases[] = {
        { "peak -6.25 rounds half away from zero", { vh::SourceClass::vocal, 12, -6.25f }, 10.5f, 0, 20,
          "Drive 10.5 dB - loud moments sit about 4 dB into the curve (crest 12.0 dB)" },
        { "synth, squashed", { vh::SourceClass::synth, 9, 0 }, 1.5f, 0, 20,
          "Drive 1.5 dB - loud moments sit about 2 dB into the curve (crest 9.0 dB)" },
        { "full mix held at its minimum", { vh::SourceClass::fullMix, 8, 0 }, 2.0f, 0, 35,
          "Drive 2.0 dB - loud moments sit about 0 dB into the curve (crest 8.0 dB)" },
        { "quiet take held at 30", { vh::SourceClass::vocal, 12, -60 }, 30.0f, 0, 20,
          "Drive 30.0 dB - loud moments sit about 4 dB into the curve (crest 12.0 dB)" },
        { "crest exactly 10 keeps the base", { vh::SourceClass::keys, 10, -6 }, 10.0f, 0, 20,
          "Drive 10.0 dB - loud moments sit about 4 dB into the curve (crest 10.0 dB)" },
        { "crest exactly 17 keeps the base", { vh::SourceClass::drums, 17, -6 }, 12.0f, 0, 35,
          "Drive 12.0 dB - loud moments sit about 6 dB into the curve (crest 17.0 dB)" },
        { "very dynamic drums", { vh::SourceClass::drums, 17.5f, -6 }, 13.5f, 0, 35,
          "Drive 13.5 dB - loud moments sit about 8 dB into the curve (crest 17.5 dB)" },
        { "dark take brightened", { vh::SourceClass::guitar, 12, -6, -4 }, 14.0f, 15, 20,
          "Drive 14.0 dB - loud moments sit about 8 dB into the curve (crest 12.0 dB)" },
        { "harsh take darkened", { vh::SourceClass::audio, 12, -6, -2, 3 }, 10.0f, -20, 20,
          "Drive 10.0 dB - loud moments sit about 4 dB into the curve (crest 12.0 dB)" },
        { "flat take darkened", { vh::SourceClass::audio, 12, -6, 0 }, 10.0f, -20, 20,
          "Drive 10.0 dB - loud moments sit about 4 dB into the curve (crest 12.0 dB)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // None of these classes is split, so the band count of the module must make no difference
        // to band 1.
        for (int maxBands : { 2, 4 })
        {
            const auto s = suggestFor (c.take, maxBands);
            EXPECT_EQ (valueOf (s, "sat_b1_drive"), c.drive);
            EXPECT_EQ (valueOf (s, "sat_b1_tone"), c.tone);
            EXPECT_EQ (valueOf (s, "sat_bump"), c.bump);
            // Guards the index below; the drive note comes second, after the note on the style.
            ASSERT_GE (s.notes.size(), 2);
            EXPECT_EQ (s.notes[1], c.driveNote);
        }
    }
}

// A bass on a module with two or more bands is split at 120 Hz: transformer below, the class's
// tube above. Its tilt never brightens it.
TEST (SaturatorScan, BassSplits)
{
    // A tilt of -4 gave the guitar a tone of +15 above; here both bands must stay at 0.
    Take bass { vh::SourceClass::bass, 12, -6, -4 };
    for (int maxBands : { 2, 4 })
    {
        SCOPED_TRACE (maxBands);
        const auto s = suggestFor (bass, maxBands);
        // Two entries per available band plus the 15 listed below: 4 + 15 = 19, or 8 + 15 = 23.
        EXPECT_EQ (s.proposals.size(), maxBands == 2 ? 19u : 23u);
        // The upper band gets 7 + 6 = 13 dB and the lower one 6 dB less, 7. This check is by id,
        // so it does not depend on the order of the proposals.
        const std::map<juce::String, float> expected = {
            { "sat_bands", 1 },    { "sat_x1", 120 },      { "sat_b1_style", 3 }, { "sat_b1_drive", 7 },
            { "sat_b1_tone", 0 },  { "sat_b1_dyn", 0 },    { "sat_b1_mix", 100 }, { "sat_b2_style", 1 },
            { "sat_b2_drive", 13 }, { "sat_b2_tone", 0 },  { "sat_b2_dyn", 0 },   { "sat_b2_mix", 100 },
            { "sat_autogain", 1 }, { "sat_bump", 20 },     { "sat_wow", 0 },
        };
        for (const auto& [id, value] : expected)
            EXPECT_EQ (valueOf (s, id), value) << id;
        // The drive note reports the upper band's 13 dB, not the 7 dB of the band below the split.
        EXPECT_EQ (s.notes, (juce::StringArray {
                                "2 bands at 120 Hz: transformer below keeps the sub solid",
                                "Tube on the upper band: harmonics make the bass audible on small speakers",
                                "Drive 13.0 dB - loud moments sit about 7 dB into the curve (crest 12.0 dB)" }));
    }

    // A quiet bass: band 1 never goes below 0 dB.
    const auto low = suggestFor ({ vh::SourceClass::bass, 8, 12 }, 2);
    // With a peak of +12 dB the upper drive is held at its minimum of 1. Taking 6 dB off would
    // give -5 for the lower band, which is held at 0.
    EXPECT_EQ (valueOf (low, "sat_b2_drive"), 1.0f);
    EXPECT_EQ (valueOf (low, "sat_b1_drive"), 0.0f);

    // One band: no split, no band count.
    const auto single = suggestFor (bass, 1);
    // Two entries for the only band and 8 for the sound. Band 1 then takes the style and drive
    // that the upper band has in the split case.
    EXPECT_EQ (single.proposals.size(), 10u);
    EXPECT_EQ (valueOf (single, "sat_b1_style"), 1.0f);
    EXPECT_EQ (valueOf (single, "sat_b1_drive"), 13.0f);
    for (const auto& p : single.proposals)
        EXPECT_NE (p.paramId, "sat_bands");
}

// Twelve notes already held: every proposal, no note. An invalid analysis: nothing.
TEST (SaturatorScan, FullNotesAndInvalid)
{
    // A full note list must not stop the proposals: 2 * 4 + 9 = 17 still arrive.
    const auto full = suggestFor (Take {}, 4, 12);
    EXPECT_EQ (full.proposals.size(), 17u);
    EXPECT_EQ (full.notes.size(), 12);
    EXPECT_EQ (full.notes[11], "earlier note 11");

    // One place is left, and it goes to the first of the three notes; the other two are dropped.
    const auto eleven = suggestFor (Take {}, 2, 11);
    EXPECT_EQ (eleven.notes.size(), 12);
    EXPECT_EQ (eleven.notes[11], "Tube: even harmonics thicken a voice without fuzz");

    // Neither the bypass and level entries nor any note may be left behind by an invalid analysis.
    Take invalid;
    invalid.valid = false;
    const auto none = suggestFor (invalid, 4);
    EXPECT_TRUE (none.proposals.empty());
    EXPECT_TRUE (none.notes.isEmpty());
}
