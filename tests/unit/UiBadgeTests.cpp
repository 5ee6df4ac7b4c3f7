/*
 * Checks the key badge, the tempo badge and the sidechain chip, from plain functions up to painted
 * components. The key tests set tuner parameters and a suggestion, read them with readKeyBadge,
 * turn the reading into text with describeKeyBadge, and follow a menu from buildKeyMenu through
 * keyMenuChoice to setTunerKey. Component tests write to the processor's scan session or sidechain
 * stamp and then call timerCallback by hand, because a badge takes up changed values on a tick.
 * Where glow timing matters, FilmClockScope supplies the time, so the clock must be set before the
 * tick that should see it.
 */
#include "UiTestUtil.h"
#include "scan/ScanSession.h"

#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "ui/KeyTempoBadges.h"

using namespace vh;
using namespace vh::ui;
using vh::uitest::FilmClockScope;

namespace
{
// The pitch tuner's key parameters, as its module names them.
const KeyParameterIds tunerIds { "tune_key", "tune_scale", "tune_on" };
// The position in this list is the pitch class used as key number throughout, so C is 0 and A is
// 9. The badge spells some notes its own way: key 3 is "D#" here but "Eb" in its texts.
const juce::StringArray keyChoices { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Tests refer to scales by position: 0 Chromatic, 1 Major, 2 Minor, 5 Dorian, 6 Phrygian, 8
// Lydian, 13 Blues. Reordering the list changes what those numbers and the menu ids built on them
// mean.
const juce::StringArray scaleChoices { "Chromatic", "Major", "Minor", "Harmonic Minor", "Melodic Minor", "Dorian",
                                       "Phrygian", "Phrygian Dominant", "Lydian", "Mixolydian", "Locrian",
                                       "Major Pentatonic", "Minor Pentatonic", "Blues" };

// The pitch tuner's three parameters, as a tree of their own.
std::unique_ptr<uitest::TreeHolder> makeTunerTree (bool withOnSwitch = true, bool withScale = true)
{
    // The defaults are C, Major and tuner on. Leaving out a parameter lets a test see how the
    // badge code copes with a tree that lacks it.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (uitest::choiceParam ("tune_key", "Key", keyChoices, 0));
    if (withScale)
        layout.add (uitest::choiceParam ("tune_scale", "Scale", scaleChoices, 1));
    if (withOnSwitch)
        layout.add (uitest::boolParam ("tune_on", "Tuner", true));
    return std::make_unique<uitest::TreeHolder> (std::move (layout));
}

ScanAnalysis analysisWithKey (int key, bool minor)
{
    ScanAnalysis a;
    a.valid = true;
    a.key = key;
    a.keyMinor = minor;
    return a;
}

// A copy of the menu item properties the tests look at. It holds no pointer into the menu, so it
// stays usable after a temporary menu is gone.
struct MenuItemSeen
{
    int id;
    juce::String text;
    bool ticked, header, separator, hasSubMenu;
};

std::vector<MenuItemSeen> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemSeen> items;
    // The iterator stays on the top level by default, so a submenu shows up as one item and its
    // contents have to be listed separately.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.itemID, i.text, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr });
    }
    return items;
}

// Returns a pointer into the menu, which must outlive it, or null when no item has that name or
// the item has no submenu.
const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Counts gesture starts and ends separately, so a gesture that is opened but not closed shows up
// as unequal totals.
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    int begins = 0, ends = 0;
};
} // namespace

TEST (UiBadgeKey, TextsFollowTheTunerAndAPendingScan)
{
    struct Case
    {
        // The first fields, up to analysis, set up the tuner, the suggestion and the scan result;
        // the rest are the four parts of the expected text.
        const char* what;
        int key, scale;
        bool tunerOn, resultShown;
        float proposedKey, proposedScale;   // -1: no proposal
        ScanAnalysis analysis;
        const char* status;
        const char* main;
        float mainHeight;
        const char* sub;
    };

    // An A minor result with C major as runner-up.
    auto melody = analysisWithKey (9, true);
    melody.keyFromMelody = true;
    melody.keyAlternative = 0;
    melody.keyAlternativeMinor = false;
    auto fromBeat = analysisWithKey (9, true);
    fromBeat.hasBeat = true;

    // A proposal replaces the tuner's key only if the result is on show, its scale is not
    // Chromatic and its key lies in 0 to 11; scale 0 or key 14 falls back to C MAJOR. Scales other
    // than Major and Minor are reduced to one of the two in the large text, so Dorian at position
    // 5 gives D MINOR. Without a proposal, notes about the scan appear only while the tuner is set
    // to the heard key: with G minor shown, the A minor result leaves the plain hint.
    const Case cases[] {
        { "tuner on, A minor", 9, 2, true, false, -1, -1, {}, "TUNER ON", "A MINOR", 27, "click to change" },
        { "tuner off", 9, 2, false, false, -1, -1, {}, "TUNER OFF", "A MINOR", 27, "click to change" },
        { "chromatic", 4, 0, true, false, -1, -1, {}, "TUNER ON", "CHROMATIC", 23, "no key: every note" },
        { "other scale", 7, 8, true, false, -1, -1, {}, "TUNER ON", "G MAJOR", 27, "lydian scale" },
        { "phrygian plays minor", 4, 6, true, false, -1, -1, {}, "TUNER ON", "E MINOR", 27, "phrygian scale" },
        { "proposal", 0, 1, true, true, 2, 5, {}, "SCAN HEARD", "D MINOR", 27, "apply to tune" },
        { "proposal with runner-up", 0, 1, true, true, 2, 5, melody, "SCAN HEARD", "D MINOR", 27, "or C major - apply to tune" },
        { "proposal not on show", 0, 1, true, false, 2, 5, {}, "TUNER ON", "C MAJOR", 27, "click to change" },
        { "proposal without scale", 0, 1, true, true, 2, 0, {}, "TUNER ON", "C MAJOR", 27, "click to change" },
        { "proposal off the keyboard", 0, 1, true, true, 14, 2, {}, "TUNER ON", "C MAJOR", 27, "click to change" },
        { "heard key with runner-up", 9, 2, true, false, -1, -1, melody, "TUNER ON", "A MINOR", 27, "or C major - tap to choose" },
        { "heard key from the beat", 9, 2, true, false, -1, -1, fromBeat, "TUNER ON", "A MINOR", 27, "from the beat" },
        { "heard another key", 7, 2, true, false, -1, -1, fromBeat, "TUNER ON", "G MINOR", 27, "click to change" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto holder = makeTunerTree();
        uitest::setRaw (holder->state, "tune_key", (float) c.key);
        uitest::setRaw (holder->state, "tune_scale", (float) c.scale);
        uitest::setRaw (holder->state, "tune_on", c.tunerOn ? 1.0f : 0.0f);
        Suggestion s;
        // Without a proposed key the suggestion stays empty, which is different from one that
        // proposes key 0.
        if (c.proposedKey >= 0)
        {
            s.set ("tune_key", c.proposedKey);
            s.set ("tune_scale", c.proposedScale);
        }

        // Reading gathers numbers from the parameters and the suggestion, and describing turns
        // them into words. The analysis enters only in the second step.
        const auto reading = readKeyBadge (holder->state, tunerIds, c.resultShown, s);
        const auto text = describeKeyBadge (reading, tunerScaleChoices (holder->state, tunerIds), c.analysis);
        EXPECT_EQ (text.status, c.status);
        EXPECT_EQ (text.main, c.main);
        EXPECT_EQ (text.mainHeight, c.mainHeight);
        EXPECT_EQ (text.sub, c.sub);
    }
}

TEST (UiBadgeKey, MissingOrOddParametersReadSafely)
{
    // No "tune_on": the tuner counts as on.
    auto holder = makeTunerTree (false);
    // The expected value is the number 1, not a bool.
    EXPECT_EQ (readKeyBadge (holder->state, tunerIds, false, {}).tunerOn, 1);

    // A scale position outside the choices has no name: " MAJOR" and " scale".
    KeyBadgeReading r;
    r.key = 3;
    r.scale = 40;
    r.tunerOn = 1;
    const auto text = describeKeyBadge (r, scaleChoices, {});
    EXPECT_EQ (text.main, "Eb MAJOR");
    EXPECT_EQ (text.sub, " scale");

    // A key outside 0..11 shows the nearest pitch class.
    r.key = 19;
    r.scale = 1;
    EXPECT_EQ (describeKeyBadge (r, scaleChoices, {}).main, "B MAJOR");

    // The sub text of every state ends in the menu mark when painted.
    EXPECT_EQ (keyBadgeMenuMark, juce::String (juce::CharPointer_UTF8 ("  \xe2\x96\xbe")));
}

TEST (UiBadgeKey, MenuOffersTheHeardKeyItsRelativeAndEveryScale)
{
    auto a = analysisWithKey (9, true);   // A minor, runner-up C major
    a.keyAlternative = 0;
    a.keyAlternativeMinor = false;

    // Shown: A minor (scale position 2).
    const auto menu = buildKeyMenu (9, 2, scaleChoices, a);
    const auto items = itemsOf (menu);
    ASSERT_GE (items.size(), 9u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "SCAN heard");
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[1].text, "A minor");
    EXPECT_TRUE (items[1].ticked);
    // The relative major lies three semitones above the minor root: 9 + 3 = 12, which wraps to 0,
    // C. The runner-up happens to be the same key here, and both entries are still listed.
    EXPECT_EQ (items[2].id, 2);
    EXPECT_EQ (items[2].text, "C major  - same notes");
    EXPECT_FALSE (items[2].ticked);
    EXPECT_EQ (items[3].id, 3);
    EXPECT_EQ (items[3].text, "C major  - next best");
    EXPECT_TRUE (items[4].separator);
    EXPECT_EQ (items[5].text, "Minor keys");
    EXPECT_EQ (items[6].text, "Major keys");
    EXPECT_EQ (items[7].text, "Other scales (same root)");
    EXPECT_TRUE (items[8].separator);
    EXPECT_EQ (items[9].id, 400);
    EXPECT_EQ (items[9].text, "Chromatic - no key");
    EXPECT_FALSE (items[9].ticked);

    // Ids of minor keys are 100 plus the key, so Eb is 103 and the shown A is 109, the one entry
    // that may be ticked.
    const auto minors = itemsOf (*subMenuNamed (menu, "Minor keys"));
    ASSERT_EQ (minors.size(), 12u);
    EXPECT_EQ (minors[3].id, 103);
    EXPECT_EQ (minors[3].text, "Eb minor");
    for (const auto& m : minors)
        EXPECT_EQ (m.ticked, m.id == 109) << m.text;

    const auto others = itemsOf (*subMenuNamed (menu, "Other scales (same root)"));
    // Ids in this list are 300 plus the scale position. The 14 choices less the first three leave
    // positions 3 to 13, hence 11 entries from 303 to 313.
    ASSERT_EQ (others.size(), 11u) << "every choice but Chromatic, Major and Minor";
    EXPECT_EQ (others[0].id, 303);
    EXPECT_EQ (others[0].text, "Harmonic Minor");
    EXPECT_EQ (others.back().id, 313);

    // A mode the tuner knows is named and chosen as that scale.
    a.modeName = "Dorian";
    // Position 5 is Dorian, so the tick on the first entry depends on the mode as well as on the
    // key.
    const auto modal = itemsOf (buildKeyMenu (9, 5, scaleChoices, a));
    EXPECT_EQ (modal[1].text, "A minor (dorian)");
    EXPECT_TRUE (modal[1].ticked);

    // Without a valid analysis the menu starts with the key lists.
    const auto plain = itemsOf (buildKeyMenu (0, 0, scaleChoices, {}));
    EXPECT_EQ (plain[0].text, "Minor keys");
    EXPECT_TRUE (plain.back().ticked) << "Chromatic is ticked at scale position 0";
}

TEST (UiBadgeKey, MenuChoicesSetKeyAndScale)
{
    auto a = analysisWithKey (9, true);
    a.modeName = "Dorian";
    a.keyAlternative = 4;
    a.keyAlternativeMinor = false;

    struct Case { int id; int shownKey; bool chooses; int key, scale; };
    // The ids are those the menu hands out: 1 to 3 for the heard key, its relative and the
    // runner-up, 100 or 200 plus the key for minor or major, 300 plus the scale position, and 400
    // for chromatic. For example 211 is key 11 in Major, and 308 is scale 8 on the root already
    // shown. PopupMenu reports 0 when it closes without a choice.
    const Case cases[] {
        { 1, 0, true, 9, 5 },      // the heard key in its mode
        { 2, 0, true, 0, 1 },      // relative major of A minor
        { 3, 0, true, 4, 1 },      // runner-up E major
        { 105, 0, true, 5, 2 },    // F minor
        { 211, 0, true, 11, 1 },   // B major
        { 308, 7, true, 7, 8 },    // Lydian on the shown root
        { 400, 7, true, 7, 0 },    // chromatic keeps the key
        { 400, -1, true, 0, 0 },   // ... or 0 when there was none
        { 0, 7, false, 0, 0 },     // dismissed
    };
    for (const auto& c : cases)
    {
        int key = 0, scale = 0;
        EXPECT_EQ (keyMenuChoice (c.id, c.shownKey, scaleChoices, a, key, scale), c.chooses) << c.id;
        // Key and scale are looked at only when a choice was made; for a dismissed menu just the
        // return value counts.
        if (c.chooses)
        {
            EXPECT_EQ (key, c.key) << c.id;
            EXPECT_EQ (scale, c.scale) << c.id;
        }
    }

    // Without a mode the heard key goes to Minor or Major.
    a.modeName = {};
    int key = 0, scale = 0;
    ASSERT_TRUE (keyMenuChoice (1, 0, scaleChoices, a, key, scale));
    // The analysis says minor, so without a mode the scale is position 2.
    EXPECT_EQ (scale, 2);
}

TEST (UiBadgeKey, SetTunerKeyWritesInsideGesturesAndClamps)
{
    auto holder = makeTunerTree();
    GestureCounter gestures;
    // Key and scale share one counter, so the totals below cover both parameters.
    for (auto id : { "tune_key", "tune_scale" })
        holder->state.getParameter (id)->addListener (&gestures);

    setTunerKey (holder->state, tunerIds, 4, 6);
    EXPECT_EQ (holder->state.getRawParameterValue ("tune_key")->load(), 4.0f);
    EXPECT_EQ (holder->state.getRawParameterValue ("tune_scale")->load(), 6.0f);
    // One gesture for each of the two parameters. A host relies on matching starts and ends to
    // tell when a control is being held, for instance while it records automation.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);

    setTunerKey (holder->state, tunerIds, 15, -1);   // "Major" missing reads -1: clamped by the range
    EXPECT_EQ (holder->state.getRawParameterValue ("tune_key")->load(), 11.0f);
    EXPECT_EQ (holder->state.getRawParameterValue ("tune_scale")->load(), 0.0f);

    // The counter is declared after the tree and so is destroyed first. Unless it is taken off
    // here, the parameters would keep a pointer to a dead listener.
    for (auto id : { "tune_key", "tune_scale" })
        holder->state.getParameter (id)->removeListener (&gestures);

    // A tree with only the key: the key is set, nothing else happens.
    auto keyOnly = makeTunerTree (false, false);
    // With no scale parameter in the tree, the scale of 3 has nowhere to go and must be skipped
    // without touching a null parameter.
    setTunerKey (keyOnly->state, tunerIds, 2, 3);
    EXPECT_EQ (keyOnly->state.getRawParameterValue ("tune_key")->load(), 2.0f);
}

TEST (UiBadgeKey, GlowsAfterAChangeButNotOnTheFirstTick)
{
    // Times are in milliseconds. With the clock under the test's control, the exact change time
    // and glow values can be compared without waiting.
    FilmClockScope clock (10000.0);
    auto p = std::make_unique<VHProcessor>();
    KeyBadge badge (*p, tunerIds);
    EXPECT_EQ (badge.getTooltip(), "The key the tuner uses. Click to change it.");

    badge.timerCallback();
    EXPECT_EQ (badge.shownKey, 0);
    // The change time still lies far in the past, so the glow has long faded. Otherwise each badge
    // would light up as soon as it is created.
    EXPECT_EQ (badge.changeTime, -1.0e9) << "the first tick shows without the change glow";
    EXPECT_EQ (badge.glowAt (10000.0), 0.0f);

    // A pending SCAN proposes D: the badge changes and glows for 1.4 s.
    scanSessionOf (*p).resultShown = true;
    scanSessionOf (*p).suggestion.set ("tune_key", 2.0f);
    scanSessionOf (*p).suggestion.set ("tune_scale", 5.0f);
    clock.set (20000.0);
    badge.timerCallback();
    EXPECT_EQ (badge.proposedKey, 2);
    EXPECT_EQ (badge.changeTime, 20000.0);
    EXPECT_FLOAT_EQ (badge.glowAt (20000.0), 1.0f);
    // The glow falls in a straight line over 1400 ms: 700 ms after the change it is 1 - 700 / 1400
    // = 0.5.
    EXPECT_FLOAT_EQ (badge.glowAt (20700.0), 0.5f);
    EXPECT_FLOAT_EQ (badge.glowAt (21400.0), 0.0f);

    badge.hovered = true;
    // Ten seconds after the change nothing is left of the change glow, so this 0.5 comes from
    // hovering alone.
    EXPECT_FLOAT_EQ (badge.glowAt (30000.0), 0.5f);

    // An unchanged tick leaves the change time alone.
    clock.set (40000.0);
    badge.timerCallback();
    // The suggestion is still the same, so the time of the first change is kept. Restamping it on
    // every tick would keep the badge glowing.
    EXPECT_EQ (badge.changeTime, 20000.0);
}

TEST (UiBadgeTempo, ShowsTheDetectedTempoRounded)
{
    struct Case { bool valid; int kind; float bpm; int shown; };
    // A result of -1 means that there is nothing to show. The tempo must be above 30 before
    // rounding, so 30.0 is refused while 30.4 is shown as 30. Halves go to the even number: 126.5
    // gives 126 and 127.5 gives 128. Kinds 1 and 2 are both shown, but kind 0, an invalid
    // analysis, NaN and infinity are not.
    const Case cases[] {
        { true, 2, 30.0f, -1 }, { true, 2, 30.4f, 30 }, { true, 2, 126.5f, 126 }, { true, 2, 127.5f, 128 },
        { true, 1, 120.0f, 120 }, { true, 0, 120.0f, -1 }, { false, 2, 120.0f, -1 },
        { true, 2, std::nanf (""), -1 }, { true, 2, std::numeric_limits<float>::infinity(), -1 },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis a;
        a.valid = c.valid;
        a.tempoKind = c.kind;
        a.detectedBpm = c.bpm;
        EXPECT_EQ (TempoBadge::bpmToShow (a), c.shown) << c.bpm;
    }
}

TEST (UiBadgeTempo, SubTextAndGlowFollowTheAnalysis)
{
    FilmClockScope clock (5000.0);
    auto p = std::make_unique<VHProcessor>();
    TempoBadge badge (*p);
    EXPECT_EQ (badge.getTooltip(), "The tempo SCAN heard in the audio - not the session's.");

    badge.timerCallback();
    // No scan has been made yet, which the sub text tells apart from a scan that found no tempo.
    EXPECT_EQ (badge.shownBpm, -1);
    EXPECT_EQ (badge.subText(), "SCAN to detect");
    EXPECT_EQ (badge.changeTime, -1.0e9);

    // A valid analysis without a tempo: no glow, "no steady beat".
    scanSessionOf (*p).lastAnalysis.valid = true;
    clock.set (6000.0);
    badge.timerCallback();
    EXPECT_EQ (badge.subText(), "no steady beat");
    // The shown number was -1 before and still is, so a new sub text by itself does not count as a
    // change.
    EXPECT_EQ (badge.changeTime, -1.0e9);

    // A tempo arrives: it glows.
    scanSessionOf (*p).lastAnalysis.tempoKind = 2;
    scanSessionOf (*p).lastAnalysis.detectedBpm = 92.2f;
    clock.set (7000.0);
    badge.timerCallback();
    EXPECT_EQ (badge.shownBpm, 92);
    EXPECT_EQ (badge.subText(), "heard in the audio");
    EXPECT_EQ (badge.changeTime, 7000.0);
    // No tick is needed here: the sub text reads the session when it is asked for, unlike the
    // shown number, which waits for timerCallback.
    scanSessionOf (*p).lastAnalysis.tempoFromBeat = true;
    EXPECT_EQ (badge.subText(), "heard in the beat");

    // Losing the tempo is a change but starts no glow.
    scanSessionOf (*p).lastAnalysis.tempoKind = 0;
    clock.set (9000.0);
    badge.timerCallback();
    EXPECT_EQ (badge.shownBpm, -1);
    // The time of the last glow stays at 7000 although the clock reads 9000, because there is no
    // new tempo to draw attention to.
    EXPECT_EQ (badge.changeTime, 7000.0);
}

TEST (UiBadgeBeat, ChipFollowsTheSidechain)
{
    const auto sendSidechainBlock = [] (VHProcessor& p, float level)
    {
        // Channels 0 and 1 are the main input and stay silent; 2 and 3 carry the sidechain, so the
        // level can only be picked up there.
        juce::AudioBuffer<float> buffer (4, 512);
        buffer.clear();
        for (int c = 2; c < 4; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, 512);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    };
    // The chip names the product by the first word of its name.
    const juce::String howTo = "Send the beat to VELMARA's sidechain and SCAN takes the exact key and tempo from it. Click for how.";

    {
        auto p = test::makePrepared (48000.0, 512, 2, 0);   // sidechain bus disabled
        p->product.name = "VELMARA Vocal";
        BeatChip chip (*p);
        // The state is -1 until the first tick, then 0 with no sidechain, 1 with one that carries
        // no recent beat, and 2 while a beat arrives.
        EXPECT_EQ (chip.state, -1);
        EXPECT_TRUE (chip.getTooltip().isEmpty()) << "the first tick sets the tooltip";
        chip.timerCallback();
        EXPECT_EQ (chip.state, 0);
        EXPECT_EQ (chip.getTooltip(), howTo);
    }
    {
        auto p = test::makePrepared (48000.0, 512, 2, 2);
        p->product.name = "VELMARA Vocal";
        BeatChip chip (*p);
        // The bus is enabled but no block has been processed, so there is no arrival time yet.
        chip.timerCallback();
        EXPECT_EQ (chip.state, 1) << "connected but silent";

        sendSidechainBlock (*p, 0.5f);
        chip.timerCallback();
        EXPECT_EQ (chip.state, 2);
        EXPECT_EQ (chip.getTooltip(), "The beat is on the sidechain: SCAN takes the key and tempo from it.");

        // Moving the stamp back replaces a real wait. If the clock advances before the tick, the
        // beat only gets older, so the result does not depend on how fast the test runs.
        p->lastSidechainMs = juce::Time::getMillisecondCounter() - 1500;
        chip.timerCallback();
        EXPECT_EQ (chip.state, 1) << "a beat 1.5 s old no longer counts";
        EXPECT_EQ (chip.getTooltip(), howTo);
    }
}

TEST (UiBadgeBeat, RecentMeansUnder1500MillisecondsOnAWrappingClock)
{
    struct Case { juce::uint32 stamp, now; bool recent; };
    // The age is now minus stamp in unsigned 32-bit arithmetic, so a wrapped counter still works:
    // 0x100 - 0xffffff00 gives 0x200, 512 ms. A stamp in the future wraps to a huge age and fails
    // the limit. A stamp of 0 needs its own rule, because 1000 - 0 would otherwise pass as recent.
    const Case cases[] {
        { 100000, 100000, true }, { 100000, 101499, true }, { 100000, 101500, false },
        { 0xffffff00u, 0x100u, true },     // the counter wrapped 512 ms after the stamp
        { 0, 1000, false },                // never stamped
        { 200000, 100000, false },         // a stamp "from the future" is no beat
    };
    for (const auto& c : cases)
        EXPECT_EQ (beatArrivedRecently (c.stamp, c.now), c.recent) << c.stamp << " " << c.now;
}

TEST (UiBadges, DrawInsideTheirFooterSlots)
{
    uitest::StyleScope style (true);
    auto p = test::makePrepared (48000.0, 512, 2, 2);
    // Valid key and tempo data make the badges paint their full text instead of the emptier
    // states.
    scanSessionOf (*p).lastAnalysis = analysisWithKey (9, true);
    scanSessionOf (*p).lastAnalysis.tempoKind = 2;
    scanSessionOf (*p).lastAnalysis.detectedBpm = 174.0f;

    KeyBadge key (*p, tunerIds);
    TempoBadge tempo (*p);
    BeatChip chip (*p);
    key.setSize (214, 66);
    tempo.setSize (128, 66);
    chip.setSize (132, 66);

    for (int round = 0; round < 2; ++round)
    {
        // The ticks come first so that each component has taken up the current session and stamp
        // before it is painted.
        key.timerCallback();
        tempo.timerCallback();
        chip.timerCallback();
        key.hovered = round == 1;   // hover glow reaches furthest out
        uitest::expectDrawsInsideBounds (key, "key badge");
        uitest::expectDrawsInsideBounds (tempo, "tempo badge");
        uitest::expectDrawsInsideBounds (chip, "beat chip");
        // Stamping after the first round lets the chip be painted without a beat in round 0 and
        // with one in round 1.
        p->lastSidechainMs = juce::Time::getMillisecondCounter();
    }

    // Tiny sizes must not draw outside either.
    for (juce::Component* c : { (juce::Component*) &key, (juce::Component*) &tempo, (juce::Component*) &chip })
    {
        c->setSize (6, 4);
        // The image gets a margin of 12 pixels on each side, so at scale 1 the component covers
        // the 6 by 4 area at (12, 12), and paint that strays lands in the margin where it can be
        // counted. The key badge is still hovered from the last round.
        const auto image = uitest::render (*c, 1.0f, 12);
        EXPECT_EQ (uitest::countPainted (image, { 12, 12, 6, 4 }, true), 0);
    }
}
