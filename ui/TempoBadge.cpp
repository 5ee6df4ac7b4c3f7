/*
 * Shows the tempo of the latest scan analysis and lights up briefly when it changes. A timer polls
 * the session's analysis and copies what matters into the shown fields; a difference from them
 * causes a repaint and, for a usable tempo, restarts the glow. Painting takes the number from
 * those copies and the glow strength from the time since changeTime, on the same clock the timer
 * uses.
 */
#include "ui/TempoBadge.h"
#include "scan/ScanSession.h"

#include "core/VHProcessor.h"
#include "ui/BadgePainters.h"
#include "ui/FilmClock.h"
#include "ui/Fonts.h"

#include <cmath>

namespace vh::ui
{

namespace
{
constexpr double glowMs = 1400.0;
}

TempoBadge::TempoBadge (VHProcessor& p) : processor (&p)
{
    setTooltip ("The tempo SCAN heard in the audio - not the session's.");
    startTimer (66);
}

TempoBadge::~TempoBadge()
{
    stopTimer();
}

// Both limits are exclusive: 30.0 gives -1, while 30.4 gives 30. A NaN fails the comparisons and
// also gives -1.
int TempoBadge::bpmToShow (const ScanAnalysis& a)
{
    // The upper bound only keeps a corrupt value from overflowing the rounding.
    if (a.valid && a.tempoKind > 0 && a.detectedBpm > 30.0f && a.detectedBpm < 100000.0f)
        return juce::roundToInt (a.detectedBpm);
    return -1;
}

void TempoBadge::timerCallback()
{
    const double now = animationNowMs();
    const auto& a = scanSessionOf (*processor).lastAnalysis;
    const int bpm = bpmToShow (a);
    if (bpm != shownBpm || a.tempoKind != shownTempoKind || a.valid != shownAnalysisValid)
    {
        // The initial -2 matches no result of bpmToShow, so the first tick records what is there
        // without a glow. Later a change to a tempo glows, and losing the tempo does not.
        if (shownBpm != -2 && bpm > 0)
            changeTime = now;
        shownBpm = bpm;
        shownTempoKind = a.tempoKind;
        shownAnalysisValid = a.valid;
        repaint();
    }
    // The fade needs a repaint per tick, about 21 of them over 1400 ms; after that an unchanged
    // badge is left alone.
    if (now - changeTime < glowMs)
        repaint();
}

float TempoBadge::glowAt (double nowMs) const noexcept
{
    // Falls in a straight line from 1 at the change through 0.5 after 700 ms to 0 at 1400 ms. The
    // far-past initial changeTime gives 0.
    return juce::jlimit (0.0f, 1.0f, (float) (1.0 - (nowMs - changeTime) / glowMs));
}

juce::String TempoBadge::subText() const
{
    if (shownBpm > 0)
        return scanSessionOf (*processor).lastAnalysis.tempoFromBeat ? "heard in the beat" : "heard in the audio";
    return shownAnalysisValid ? "no steady beat" : "SCAN to detect";
}

void TempoBadge::paint (juce::Graphics& g)
{
    // The outer glow layers reach past the badge; the footer clips them to it.
    g.reduceClipRegion (getLocalBounds());
    const float w = (float) getWidth(), h = (float) getHeight();
    paintBadgeBackground (g, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), glowAt (animationNowMs()));

    const BadgeRows rows (w, h, 15.0f);
    g.setFont (badgeCaptionFont());
    g.setColour (badgeColours::dim);
    g.drawText ("TEMPO", rows.caption, juce::Justification::centredLeft, false);

    const auto& m = rows.main;
    if (shownBpm > 0)
    {
        const juce::String number (shownBpm);
        drawBadgeText (g, number, m.getX(), m.getY(), m.getWidth(), m.getHeight(), 27.0f);
        // Measures the number in the size it is drawn at, so the unit follows 6 px after it
        // whether it has two digits or three.
        const float unitX = 15.0f + uiFont (true, 27.0f).getStringWidthFloat (number) + 6.0f;
        g.setFont (uiFont (true, 12.0f));
        g.setColour (badgeColours::dim);
        g.drawText ("BPM", juce::Rectangle<float> (unitX, m.getY(), juce::jmax (0.0f, 15.0f + rows.iw - unitX), m.getHeight()),
                    juce::Justification::centredLeft, false);
    }
    else
    {
        drawBadgeText (g, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")), m.getX(), m.getY(), m.getWidth(),
                       m.getHeight(), 27.0f);
    }

    g.setFont (badgeSubFont());
    g.setColour (badgeColours::dim.withAlpha ((juce::uint8) 0xd9));
    g.drawText (subText(), rows.sub, juce::Justification::centredLeft, false);
}

} // namespace vh::ui
