/*
 * Runs Doubler::suggest on hand-made scan results and checks what it proposes. Each table row
 * becomes one test: its measurements fill a ScanAnalysis, its held notes pre-fill a Suggestion,
 * and after the call the proposals are compared by order and value and the notes by position. A
 * last test gives an invalid analysis, which must leave the suggestion as it was. No audio runs
 * here, so the module is not prepared.
 */
#include "modules/amp_space/Doubler.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <gtest/gtest.h>
#include <map>

using vh::Doubler;

namespace
{
// The key lacks the module prefix; vh::paramId adds it at the lookup, so "tone" finds the
// "dbl_tone" proposal.
struct Proposal { const char* key; float value; };

struct DoublerScanCase
{
    const char* name;
    int sourceClass;
    float onsetRate, sideToMid, tiltDb, sibilanceDb;
    int heldNotes;                        // notes already in the suggestion
    // A row may list a subset: values are checked for the listed keys only, while the order check
    // covers the full set of ids.
    std::vector<Proposal> expected;       // every proposal
    std::vector<const char*> notes;       // the notes this module adds, in order
};

// The comparison with this list is exact, so an added, missing, repeated or moved proposal fails
// the row whatever its value.
const juce::StringArray proposalOrder { "dbl_tone", "dbl_monosafe", "dbl_monocheck", "dbl_style", "dbl_detune",
                                        "dbl_delay", "dbl_width", "dbl_lowcut", "dbl_humanize", "dbl_mix", "dbl_voices" };
} // namespace

class DoublerScan : public ::testing::TestWithParam<DoublerScanCase> {};

TEST_P (DoublerScan, ProposesTheProfileOfTheSource)
{
    const auto& c = GetParam();
    // The neutral row expects mix 30, not this default of 40, so the proposed mix has to come from
    // the profile.
    Doubler doubler ("Doubler", 40.0f, 0);
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.sourceClass);
    a.onsetRate = c.onsetRate;
    a.stereoWidth = c.sideToMid;
    a.tiltDb = c.tiltDb;
    a.sibilanceDb = c.sibilanceDb;
    vh::Suggestion s;
    // These take up room before the module adds its own notes; with twelve held it must add none
    // but still make its proposals.
    for (int i = 0; i < c.heldNotes; ++i)
        s.note ("held " + juce::String (i));
    doubler.suggest (a, s);

    juce::StringArray order;
    std::map<juce::String, float> values;
    for (const auto& p : s.proposals)
    {
        order.add (p.paramId);
        values[p.paramId] = p.value;
    }
    EXPECT_EQ (order, proposalOrder) << c.name;
    // operator[] gives 0 for an id that was not proposed, so an expected 0 proves something only
    // together with the order check above.
    for (const auto& e : c.expected)
        EXPECT_EQ (values[vh::paramId ("dbl", e.key)], e.value) << c.name << " " << e.key;

    // Stops on a wrong count, since the index offset below makes sense only if the held notes and
    // the row's notes fill the list.
    ASSERT_EQ (s.notes.size(), c.heldNotes + (int) c.notes.size()) << c.name << ": " << s.notes.joinIntoString (" | ");
    for (size_t i = 0; i < c.notes.size(); ++i)
        EXPECT_EQ (s.notes[c.heldNotes + (int) i], juce::String (c.notes[i])) << c.name;
}

// Some rows pin a choice from both sides. A vocal with sibilance 16 gets tone 9000 and one with 15
// keeps 14000, as does a synth with 30. A tilt of 2.0 darkens the guitar, while 1.5 leaves the
// sung vocal at 14000. Onset rate 4.0 gives the busy vocal's 7 cents and 12 ms, 3.2 the sung
// vocal's 10 and 17.
INSTANTIATE_TEST_SUITE_P (
    Sources, DoublerScan,
    ::testing::Values (
        DoublerScanCase { "wide guitar", 4, 2.0f, 0.4f, 0.0f, 0.0f, 0,
                          { { "tone", 14000 }, { "monosafe", 75 }, { "monocheck", 0 }, { "style", 2 }, { "detune", 8 },
                            { "delay", 20 }, { "width", 67 }, { "lowcut", 160 }, { "humanize", 45 }, { "mix", 40 },
                            { "voices", 0 } },
                          { "Doubler 8 cents / 20 ms - guitar: wide double-tracked spread (source already wide)",
                            "Mono Safe 75 % - the spread folds to mono with far less combing" } },
        DoublerScanCase { "bright wide guitar", 4, 2.0f, 0.4f, 2.0f, 0.0f, 0,
                          { { "tone", 9000 }, { "monosafe", 75 }, { "width", 67 } },
                          { "Doubler 8 cents / 20 ms - guitar: wide double-tracked spread (source already wide)",
                            "Bright source: doubles darkened to 9 kHz so they sit behind the lead",
                            "Mono Safe 75 % - the spread folds to mono with far less combing" } },
        DoublerScanCase { "bright busy vocal", 1, 4.0f, 0.05f, 0.0f, 16.0f, 0,
                          { { "tone", 9000 }, { "monosafe", 50 }, { "style", 0 }, { "detune", 7 }, { "delay", 12 },
                            { "width", 80 }, { "lowcut", 180 }, { "mix", 20 } },
                          { "Doubler 7 cents / 12 ms - busy vocal: a tight, low double that thickens without blurring the words",
                            "Bright source: doubles darkened to 9 kHz so they sit behind the lead" } },
        DoublerScanCase { "sung vocal, sibilance not above 15", 1, 3.2f, 0.05f, 1.5f, 15.0f, 0,
                          { { "tone", 14000 }, { "detune", 10 }, { "delay", 17 }, { "mix", 30 } },
                          { "Doubler 10 cents / 17 ms - sung vocal: a natural double, a few cents and a few milliseconds away" } },
        DoublerScanCase { "sibilant synth is not a vocal", 5, 1.0f, 0.05f, 0.0f, 30.0f, 0,
                          { { "tone", 14000 }, { "style", 1 }, { "monosafe", 50 }, { "width", 90 } },
                          { "Doubler 12 cents / 14 ms - mono synth: ensemble chorus for movement and width" } },
        DoublerScanCase { "stereo keys", 6, 1.0f, 0.2f, 0.0f, 0.0f, 0,
                          { { "style", 2 }, { "monosafe", 75 } },
                          { "Doubler 12 cents / 14 ms - synth: wide micro-pitch spread",
                            "Mono Safe 75 % - the spread folds to mono with far less combing" } },
        DoublerScanCase { "bass", 3, 1.0f, 0.0f, 0.0f, 0.0f, 0,
                          { { "style", 1 }, { "lowcut", 350 }, { "mix", 18 }, { "width", 50 }, { "monosafe", 50 } },
                          { "Doubler 5 cents / 10 ms - bass: chorus above 350 Hz only, the low end stays mono" } },
        DoublerScanCase { "full mix", 7, 1.0f, 0.5f, 0.0f, 0.0f, 0,
                          { { "style", 2 }, { "width", 35 }, { "lowcut", 400 }, { "monosafe", 75 } },
                          { "Doubler 4 cents / 10 ms - subtle widening above 400 Hz (source already wide)",
                            "Mono Safe 75 % - the spread folds to mono with far less combing" } },
        DoublerScanCase { "class 0: the neutral row", 0, 1.0f, 0.0f, 0.0f, 0.0f, 0,
                          { { "tone", 14000 }, { "monosafe", 50 }, { "monocheck", 0 }, { "style", 0 }, { "detune", 9 },
                            { "delay", 15 }, { "width", 80 }, { "lowcut", 150 }, { "humanize", 45 }, { "mix", 30 },
                            { "voices", 0 } },
                          { "Doubler 9 cents / 15 ms - a natural double to start from" } },
        DoublerScanCase { "twelve notes already held", 4, 2.0f, 0.4f, 2.0f, 0.0f, 12,
                          { { "width", 67 }, { "monosafe", 75 }, { "tone", 9000 } }, {} }),
    [] (const auto& info) {
        // GoogleTest wants unique names of letters, digits and underscores, so "class 0: the
        // neutral row" becomes "class0theneutralrow".
        juce::String n (info.param.name);
        return n.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
    });

TEST (DoublerScanInvalid, LeavesTheSuggestionUntouched)
{
    Doubler doubler ("Doubler", 40.0f, 0);
    vh::ScanAnalysis a;
    a.valid = false;
    // A class that gets proposals when the analysis is valid, so only the flag can account for an
    // unchanged suggestion.
    a.sourceClass = vh::SourceClass::guitar;
    vh::Suggestion s;
    s.set ("other", 1.0f);
    s.note ("kept");
    doubler.suggest (a, s);
    ASSERT_EQ (s.proposals.size(), 1u);
    EXPECT_EQ (s.notes, juce::StringArray ({ "kept" }));
}
