/*
 * Polls the processor about six times a second and turns the time of the last sidechain signal and
 * the input bus layout into one state value. Cursor, tooltip and painting all follow from that
 * state, and mouseDown uses it to decide whether a click opens the help page. Tooltip and repaint
 * are touched only when the state changes.
 */
#include "ui/BeatChip.h"

#include "core/VHProcessor.h"
#include "ui/BadgePainters.h"
#include "ui/Fonts.h"
#include "ui/Painters.h"

namespace vh::ui
{

const char* const BeatChip::helpPageUrl = "https://varnhold.example/help/sidechain-beat";

BeatChip::BeatChip (VHProcessor& p) : processor (&p)
{
    startTimer (166);
}

BeatChip::~BeatChip()
{
    stopTimer();
}

// The state starts at -1, which matches no result, so the first tick always sets the cursor and
// tooltip. After that, an unchanged state returns early.
void BeatChip::timerCallback()
{
    const bool active = beatArrivedRecently (processor->lastSidechainMs.load(), juce::Time::getMillisecondCounter());
    if (active)
    {
        if (state == 2)
            return;
        state = 2;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    else
    {
        // Input bus 1 is the sidechain. A bus that exists but carries no channels counts as not
        // connected and gives state 0.
        const auto* sidechain = processor->getBusCount (true) >= 2 ? processor->getBus (true, 1) : nullptr;
        const int newState = sidechain != nullptr && sidechain->getNumberOfChannels() > 0 ? 1 : 0;
        if (newState == state)
            return;
        state = newState;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    // The product is named by the first word of its name, as users call it.
    const auto productWord = processor->product.name.upToFirstOccurrenceOf (" ", false, false);
    setTooltip (active ? juce::String ("The beat is on the sidechain: SCAN takes the key and tempo from it.")
                       : "Send the beat to " + productWord
                             + "'s sidechain and SCAN takes the exact key and tempo from it. Click for how.");
    repaint();
}

void BeatChip::mouseDown (const juce::MouseEvent&)
{
    if (state != 2)
        juce::URL (helpPageUrl).launchInDefaultBrowser();
}

void BeatChip::paint (juce::Graphics& g)
{
    // The outer glow layers reach past the badge; the footer clips them to it.
    g.reduceClipRegion (getLocalBounds());
    const float w = (float) getWidth(), h = (float) getHeight();
    paintBadgeBackground (g, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), state == 2 ? 0.35f : 0.0f);

    const BadgeRows rows (w, h, 13.0f);
    g.setFont (badgeCaptionFont());
    g.setColour (badgeColours::dim);
    g.drawText ("SIDECHAIN", rows.caption, juce::Justification::centredLeft, false);

    const auto& m = rows.main;
    if (state == 2)
    {
        // The tick is 18 wide and centred in a box of up to 22, so at full size it starts at 13 +
        // 2 = 15.
        const float box = juce::jmin (rows.iw, 22.0f);
        const float bx = 13.0f + (box - 18.0f) / 2.0f;
        const float by = m.getY() + (m.getHeight() - 14.0f) / 2.0f;
        juce::Path tick;
        tick.startNewSubPath (bx, by + 7.0f);
        tick.lineTo (bx + 6.0f, by + 14.0f);
        tick.lineTo (bx + 18.0f, by);
        strokeGlow (g, tick, { bx, by, 18.0f, 14.0f }, 2.6f, 0.9f);

        // The word takes what the box leaves. With iw = 120, rest is 98 and the gap 6, so the text
        // starts at 41 and is 92 wide; on a narrow chip the gap shrinks first to keep the width
        // from going negative.
        const float rest = rows.iw - box;
        const float gap = juce::jmin (rest, 6.0f);
        drawBadgeText (g, "BEAT", 13.0f + box + gap, m.getY(), rest - gap, m.getHeight(), 23.0f);

        g.setFont (badgeSubFont());
        g.setColour (badgeColours::dim.withAlpha ((juce::uint8) 0xd9));
        g.drawText ("key + tempo from it", rows.sub, juce::Justification::centredLeft, false);
    }
    else
    {
        g.setFont (uiFont (true, 17.0f));
        g.setColour (juce::Colour (0xfff1f3ffu).withAlpha ((juce::uint8) 0xd9));
        g.drawText (state == 1 ? "NO SIGNAL" : "NO BEAT", m, juce::Justification::centredLeft, false);

        g.setFont (badgeSubFont());
        g.setColour (badgeColours::cyan);
        // The escaped bytes are UTF-8 and must go through CharPointer_UTF8, because juce::String's
        // plain char constructor expects ASCII.
        g.drawText (juce::String (juce::CharPointer_UTF8 ("connect it: how \xe2\x80\xba")), rows.sub,
                    juce::Justification::centredLeft, false);
    }
}

} // namespace vh::ui
