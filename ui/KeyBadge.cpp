/*
 * Shows the tuner's key in a badge and lets the user change it from a menu. A timer polls the
 * parameters and the scan session through readKeyBadge, and only a reading that differs from the
 * stored fields replaces them and restarts the glow. Painting turns those fields into text with
 * describeKeyBadge. A click builds a menu with buildKeyMenu, keyMenuChoice decodes the chosen id,
 * and setTunerKey writes the parameters, so the badge itself changes only when the next poll sees
 * the new values. The two menu functions share one id scheme and must be changed together.
 */
#include "ui/KeyBadge.h"
#include "scan/ScanSession.h"

#include "core/VHProcessor.h"
#include "scan/KeyEstimation.h"
#include "ui/BadgePainters.h"
#include "ui/FilmClock.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh::ui
{

const juce::String keyBadgeMenuMark = juce::String ("  ") + juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbe"));

namespace
{
// Length of the fade after a change, in milliseconds.
constexpr double glowMs = 1400.0;

float rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    // The tree returns null for an id it does not have, and the caller's fallback then stands in.
    if (auto* v = tree.getRawParameterValue (id))
        return v->load();
    return fallback;
}

// A whole number from a value that may come from anywhere: -1 when it is not a finite number in
// a sane range (rounding such a value to int would be undefined).
int roundedOrNone (float v)
{
    // Finite negative values still pass, -5.0 as -5, so users of the result must check or clamp it
    // themselves.
    return std::isfinite (v) && std::abs (v) < 1.0e6f ? juce::roundToInt (v) : -1;
}

juce::String scaleNameAt (const juce::StringArray& scales, int position)
{
    // Gives an empty name for a position outside the list, including the -1 from roundedOrNone.
    return juce::isPositiveAndBelow (position, scales.size()) ? scales[position] : juce::String();
}

// Positions of "Major" and "Minor" (exact names), -1 when absent.
int positionOf (const juce::StringArray& scales, const char* name)
{
    return scales.indexOf (name, false);
}

// The scale position matching the analysis' mode name, when it is one of the choices other than
// the first; -1 otherwise.
int modePosition (const juce::StringArray& scales, const ScanAnalysis& a)
{
    if (a.modeName.isEmpty())
        return -1;
    // Position 0 is refused because the badge and the menu treat it as chromatic, which has no
    // key.
    const int i = scales.indexOf (a.modeName, false);
    return i > 0 ? i : -1;
}

int minorOrMajor (const juce::StringArray& scales, bool minor)
{
    // Like positionOf, gives -1 when the list lacks the name.
    return positionOf (scales, minor ? "Minor" : "Major");
}

juce::String alternativeText (const ScanAnalysis& a)
{
    return "or " + keyName (a.keyAlternative, a.keyAlternativeMinor);
}
} // namespace

bool scaleSoundsMinor (const juce::String& n)
{
    // The contains test also catches longer names such as "Harmonic Minor", while the three modes
    // must match exactly. Any other name, even an empty one, counts as major.
    return n.containsIgnoreCase ("minor") || n == "Dorian" || n == "Phrygian" || n == "Locrian";
}

juce::StringArray tunerScaleChoices (juce::AudioProcessorValueTreeState& tree, const KeyParameterIds& ids)
{
    // The cast gives null both for a missing parameter and for one that is not a choice, so both
    // end in the empty list.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (ids.scale)))
        return choice->choices;
    return {};
}

KeyBadgeReading readKeyBadge (juce::AudioProcessorValueTreeState& tree, const KeyParameterIds& ids, bool resultShown,
                              const Suggestion& suggestion)
{
    KeyBadgeReading r;
    r.key = roundedOrNone (rawValue (tree, ids.key, 0.0f));
    r.scale = roundedOrNone (rawValue (tree, ids.scale, 0.0f));
    // The tuner counts as off only when a switch parameter exists and its value is 0.5 or less.
    r.tunerOn = ids.on.isEmpty() || tree.getRawParameterValue (ids.on) == nullptr || rawValue (tree, ids.on, 1.0f) > 0.5f ? 1 : 0;

    if (resultShown)
    {
        // -1 means that no proposal was found. Should several proposals name the same parameter,
        // the last one wins.
        float k = -1.0f, s = -1.0f;
        for (const auto& p : suggestion.proposals)
        {
            if (p.paramId == ids.key)
                k = p.value;
            else if (p.paramId == ids.scale)
                s = p.value;
        }
        // A proposal outside the twelve pitch classes names no key: it is left out.
        const int key = roundedOrNone (k);
        // Both a key and a scale above 0 are needed, since scale 0 is chromatic. The raw k is
        // tested as well as the rounded key: -0.4 would round to a valid 0, and 11.6 rounds to 12
        // and is refused by the upper bound.
        if (k >= 0.0f && s > 0.0f && key >= 0 && key <= 11)
        {
            r.proposedKey = key;
            r.proposedMinor = scaleSoundsMinor (scaleNameAt (tunerScaleChoices (tree, ids), roundedOrNone (s)));
        }
    }
    return r;
}

KeyBadgeText describeKeyBadge (const KeyBadgeReading& r, const juce::StringArray& scales, const ScanAnalysis& a)
{
    KeyBadgeText t;
    // A pending proposal comes before the switch state, so the badge says "SCAN HEARD" whether the
    // tuner is on or off.
    if (r.proposedKey >= 0)
    {
        t.status = "SCAN HEARD";
        t.statusColour = badgeColours::magenta.interpolatedWith (juce::Colours::white, 0.3f);
    }
    else if (r.tunerOn != 0)
    {
        t.status = "TUNER ON";
        t.statusColour = badgeColours::cyan;
    }
    else
    {
        t.status = "TUNER OFF";
        t.statusColour = badgeColours::dim.withAlpha ((juce::uint8) 0xb2);
    }

    const juce::String scaleName = scaleNameAt (scales, r.scale);
    t.mainHeight = r.scale > 0 ? 27.0f : 23.0f;

    if (r.proposedKey >= 0)
    {
        t.main = noteName (r.proposedKey) + (r.proposedMinor ? " MINOR" : " MAJOR");
        // The runner-up key is offered only when the key came from the melody and an alternative
        // exists.
        t.sub = a.keyFromMelody && a.keyAlternative >= 0 ? alternativeText (a) + " - apply to tune" : juce::String ("apply to tune");
    }
    else if (r.scale > 0)
    {
        // The key is clamped because a reading can hold -1 or another value outside the twelve
        // pitch classes. The hints below go from the most specific to the most general, and those
        // from the analysis need its key to equal the tuner's. With no such match, "Dorian" gives
        // a MINOR main text and "dorian scale" beneath it.
        t.main = noteName (juce::jlimit (0, 11, r.key)) + (scaleSoundsMinor (scaleName) ? " MINOR" : " MAJOR");
        if (a.valid && a.key == r.key && a.keyFromMelody && a.keyAlternative >= 0)
            t.sub = alternativeText (a) + " - tap to choose";
        else if (a.valid && a.key == r.key && ! a.keyFromMelody && a.hasBeat)
            t.sub = "from the beat";
        else if (scaleName == "Major" || scaleName == "Minor")
            t.sub = "click to change";
        else
            t.sub = scaleName.toLowerCase() + " scale";
    }
    else
    {
        t.main = "CHROMATIC";
        t.sub = "no key: every note";
    }
    return t;
}

// Item ids are 1 to 3 for the scan's suggestions, 100 + n for minor keys, 200 + n for major keys,
// 300 + i for other scales and 400 for chromatic. A tick needs both key and scale to match, except
// for the other scales and chromatic, which look at the scale alone.
juce::PopupMenu buildKeyMenu (int K, int S, const juce::StringArray& scales, const ScanAnalysis& a)
{
    const int majorPos = positionOf (scales, "Major");
    const int minorPos = positionOf (scales, "Minor");
    juce::PopupMenu menu;

    if (a.valid && a.key >= 0)
    {
        menu.addSectionHeader ("SCAN heard");

        const int modePos = modePosition (scales, a);
        juce::String heard = keyName (a.key, a.keyMinor);
        if (modePos > 0)
            heard << " (" << a.modeName.toLowerCase() << ")";
        // A named mode in the scale list wins over plain minor or major; keyMenuChoice repeats
        // this rule for id 1, so the tick and the action agree.
        const int heardScale = modePos > 0 ? modePos : minorOrMajor (scales, a.keyMinor);
        menu.addItem (1, heard, true, K == a.key && S == heardScale);

        // The relative key shares the same notes: 3 semitones up from a minor key, 9 up from a
        // major one. A minor (9) gives (9 + 3) % 12 = 0, C major, and C major gives 9, A minor.
        const int relative = (a.key + (a.keyMinor ? 3 : 9)) % 12;
        menu.addItem (2, keyName (relative, ! a.keyMinor) + "  - same notes", true,
                      K == relative && S == (a.keyMinor ? majorPos : minorPos));

        if (a.keyAlternative >= 0)
            menu.addItem (3, keyName (a.keyAlternative, a.keyAlternativeMinor) + "  - next best", true,
                          K == a.keyAlternative && S == minorOrMajor (scales, a.keyAlternativeMinor));
        menu.addSeparator();
    }

    juce::PopupMenu minorKeys, majorKeys, otherScales;
    for (int n = 0; n < 12; ++n)
    {
        minorKeys.addItem (100 + n, noteName (n) + " minor", true, K == n && S == minorPos);
        majorKeys.addItem (200 + n, noteName (n) + " major", true, K == n && S == majorPos);
    }
    // Starts at 1 because position 0 has its own chromatic item, and stops below 100 so that the
    // ids end at 399, short of 400.
    for (int i = 1; i < juce::jmin (scales.size(), 100); ++i)
        if (scales[i] != "Major" && scales[i] != "Minor")
            otherScales.addItem (300 + i, scales[i], true, S == i);

    menu.addSubMenu ("Minor keys", minorKeys);
    menu.addSubMenu ("Major keys", majorKeys);
    menu.addSubMenu ("Other scales (same root)", otherScales);
    menu.addSeparator();
    menu.addItem (400, "Chromatic - no key", true, S == 0);
    return menu;
}

// The reverse of buildKeyMenu. It needs the same scales and analysis the menu was built from,
// because ids 1 to 3 and 300 upwards mean nothing without them. When it returns false, key and
// scale are left untouched.
bool keyMenuChoice (int id, int K, const juce::StringArray& scales, const ScanAnalysis& a, int& key, int& scale)
{
    if (id == 1)
    {
        const int modePos = modePosition (scales, a);
        key = a.key;
        scale = modePos > 0 ? modePos : minorOrMajor (scales, a.keyMinor);
    }
    else if (id == 2)
    {
        key = (a.key + (a.keyMinor ? 3 : 9)) % 12;
        scale = minorOrMajor (scales, ! a.keyMinor);
    }
    else if (id == 3)
    {
        key = a.keyAlternative;
        scale = minorOrMajor (scales, a.keyAlternativeMinor);
    }
    else if (id >= 100 && id < 112)
    {
        key = id - 100;
        scale = positionOf (scales, "Minor");
    }
    else if (id >= 200 && id < 212)
    {
        key = id - 200;
        scale = positionOf (scales, "Major");
    }
    else if (id >= 300 && id < 400)
    {
        // Other scales keep the shown root. Before the first poll that root is -2, and an
        // unreadable one is -1; both become 0.
        key = juce::jmax (K, 0);
        scale = id - 300;
    }
    else if (id == 400)
    {
        key = juce::jmax (K, 0);
        scale = 0;
    }
    else
    {
        return false;
    }
    return true;
}

void setTunerKey (juce::AudioProcessorValueTreeState& tree, const KeyParameterIds& ids, int key, int scale)
{
    const std::pair<juce::String, int> values[] { { ids.key, key }, { ids.scale, scale } };
    for (const auto& [id, value] : values)
        if (auto* p = tree.getParameter (id))
        {
            // The gesture tells the host that a user edit begins and ends, and each parameter gets
            // its own. setValueNotifyingHost takes a value from 0 to 1, hence the conversion.
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 ((float) value));
            p->endChangeGesture();
        }
}

KeyBadge::KeyBadge (VHProcessor& p, KeyParameterIds tunerIds) : processor (&p), ids (std::move (tunerIds))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("The key the tuner uses. Click to change it.");
    // 66 ms is about 15 polls a second, which also sets the frame rate of the glow.
    startTimer (66);
}

KeyBadge::~KeyBadge()
{
    stopTimer();
}

KeyBadgeReading KeyBadge::shown() const noexcept
{
    KeyBadgeReading r;
    r.key = shownKey;
    r.scale = shownScale;
    r.tunerOn = shownTunerState;
    r.proposedKey = proposedKey;
    r.proposedMinor = proposedMinor;
    return r;
}

float KeyBadge::glowAt (double nowMs) const noexcept
{
    // Falls in a straight line from 1 to 0 over glowMs: 350 ms after a change it is 0.75. Hovering
    // sets a floor of 0.5, and the far-off starting changeTime clamps to 0.
    const float fade = juce::jlimit (0.0f, 1.0f, (float) (1.0 - (nowMs - changeTime) / glowMs));
    return juce::jmax (fade, hovered ? 0.5f : 0.0f);
}

void KeyBadge::timerCallback()
{
    const double now = animationNowMs();
    const auto r = readKeyBadge (processor->parameters, ids, scanSessionOf (*processor).resultShown, scanSessionOf (*processor).suggestion);
    // The first poll always differs, because shownTunerState starts at -1 and a reading holds only
    // 0 or 1.
    if (r != shown())
    {
        // -2 marks a badge that has shown nothing yet, so filling it for the first time does not
        // set off the glow.
        if (shownKey != -2)
            changeTime = now;
        shownKey = r.key;
        shownScale = r.scale;
        shownTunerState = r.tunerOn;
        proposedKey = r.proposedKey;
        proposedMinor = r.proposedMinor;
        repaint();
    }
    // Keeps repainting while the fade runs or the mouse is over the badge, since glowAt depends on
    // the time of painting.
    if (now - changeTime < glowMs || hovered)
        repaint();
}

void KeyBadge::paint (juce::Graphics& g)
{
    // The outer glow layers reach past the badge; the footer clips them to it.
    g.reduceClipRegion (getLocalBounds());
    const float w = (float) getWidth(), h = (float) getHeight();
    paintBadgeBackground (g, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), glowAt (animationNowMs()));

    const BadgeRows rows (w, h, 15.0f);
    const auto text = describeKeyBadge (shown(), tunerScaleChoices (processor->parameters, ids), scanSessionOf (*processor).lastAnalysis);

    g.setFont (badgeCaptionFont());
    g.setColour (badgeColours::dim);
    g.drawText ("KEY", rows.caption, juce::Justification::centredLeft, false);
    g.setColour (text.statusColour);
    g.drawText (text.status, rows.caption, juce::Justification::centredRight, false);

    drawBadgeText (g, text.main, rows.main.getX(), rows.main.getY(), rows.main.getWidth(), rows.main.getHeight(),
                   text.mainHeight);

    g.setFont (badgeSubFont());
    g.setColour (badgeColours::dim.withAlpha ((juce::uint8) 0xd9));
    g.drawText (text.sub + keyBadgeMenuMark, rows.sub, juce::Justification::centredLeft, false);
}

void KeyBadge::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void KeyBadge::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void KeyBadge::mouseDown (const juce::MouseEvent&)
{
    const auto scales = tunerScaleChoices (processor->parameters, ids);
    // Scales, analysis and key are copied into the callback, so a scan that finishes while the
    // menu is open cannot change what an id stands for.
    const auto analysis = scanSessionOf (*processor).lastAnalysis;
    const int K = shownKey;
    auto menu = buildKeyMenu (shownKey, shownScale, scales, analysis);

    juce::Component::SafePointer<KeyBadge> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe, scales, analysis, K] (int id)
                        {
                            int key = 0, scale = 0;
                            if (safe != nullptr && keyMenuChoice (id, K, scales, analysis, key, scale))
                                safe->setTunerKey (key, scale);
                        });
}

void KeyBadge::setTunerKey (int key, int scale)
{
    // The qualified name is needed: inside the class, plain setTunerKey would find this member and
    // call itself without end.
    vh::ui::setTunerKey (processor->parameters, ids, key, scale);
}

} // namespace vh::ui
