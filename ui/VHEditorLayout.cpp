/*
 * Places the editor's widgets by cutting strips off the header, body and footer rectangles. Each
 * cut shrinks the rectangle that the next one sees, so the order of the calls is the order on
 * screen, counted from the edge inwards, and the last widget gets what remains. resized() sets the
 * scale and picks one of two layouts, which share the preset row. Both also read processor state,
 * so they have to run again when that changes, not just on a new window size.
 */
#include "ui/VHEditor.h"

#include "core/VHProcessor.h"
#include "ui/ChainView.h"

// Where everything sits, in the product's base coordinates; one transform scales the lot.
namespace vh::ui
{

namespace
{
using Box = juce::Rectangle<int>;

Box box (int x, int y, int w, int h) { return { x, y, juce::jmax (0, w), juce::jmax (0, h) }; }

// A w × h box centred in a slot (halves toward zero); it may stick out of a slot that is smaller.
Box centredIn (Box slot, int w, int h)
{
    // The size is used as given, without clamping: a 13-wide box in a 10-wide slot starts one unit
    // left of it, as -3 / 2 gives -1.
    return { slot.getX() + (slot.getWidth() - w) / 2, slot.getY() + (slot.getHeight() - h) / 2, w, h };
}

// The horizontal extent of a strip with a fixed vertical placement.
Box withRow (Box strip, int y, int h) { return box (strip.getX(), y, strip.getWidth(), h); }
} // namespace

void VHEditor::resized()
{
    if (getWidth() > 0 && baseWidth > 0)
    {
        // Width alone sets the scale; the height follows because the constructor fixes the aspect
        // ratio. With a zero width this is skipped and the stored scale survives.
        const float scale = (float) getWidth() / (float) baseWidth;
        processorRef.uiScale = scale;
        content.setTransform (juce::AffineTransform::scale (scale));
    }

    if (altStyle)
        layoutAlternate();
    else
        layoutNormal();
}

// The centre of the header, right to left: B, A, then the preset name between its arrows.
void VHEditor::layoutPresetRow (juce::Rectangle<int> centre, int compareWidth, int arrowWidth, int gap)
{
    // The preset name is cut last, so it absorbs any shortage. In the normal style a 360-wide
    // centre loses 74 units to A, B and their gaps, then 64 to the arrows and theirs, leaving 222
    // for the name.
    compareBButton.setBounds (centre.removeFromRight (compareWidth));
    centre.removeFromRight (gap);
    compareAButton.setBounds (centre.removeFromRight (compareWidth));
    centre.removeFromRight (10);
    prevButton.setBounds (centre.removeFromLeft (arrowWidth));
    nextButton.setBounds (centre.removeFromRight (arrowWidth));
    centre.removeFromLeft (gap);
    centre.removeFromRight (gap);
    presetButton.setBounds (centre);
}

void VHEditor::layoutNormal()
{
    const int W = baseWidth, H = baseHeight, hh = headerHeight, fh = footerHeight;
    const int B = H - hh - fh;
    const bool canUndo = processorRef.preScanState.isValid();

    // Header.
    auto inner = box (14, 10, W - 28, hh - 20);
    settingsButton.setBounds (inner.removeFromRight (34));
    inner.removeFromRight (8);
    scanButton.setBounds (inner.removeFromRight (112));
    inner.removeFromRight (8);
    // Without an undo point the cut is zero wide, and the preset row gets the room.
    undoScanButton.setBounds (inner.removeFromRight (canUndo ? 96 : 0));
    undoScanButton.setVisible (canUndo);

    // On an 860-wide base this reserves 286 units on the left. 384 remain for the centre, enough
    // for the full 360; with Undo SCAN showing it is 288, and the preset name shrinks from 222 to
    // 150.
    inner.removeFromLeft (juce::jmin (300, W / 3));
    const int centreWidth = juce::jmin (360, inner.getWidth());
    auto centre = box (inner.getX() + (inner.getWidth() - centreWidth) / 2, 12, centreWidth, 34);

    layoutPresetRow (centre, 30, 28, 4);

    // Body.
    if (processorRef.product.layout == EditorLayout::suite)
        host->setBounds (box (0, hh + 4, W, B - 8));
    else
        host->setBounds (box (12, hh + 4, W - 24, B - 8));
    overlay.setBounds (box (0, hh, W, B));

    // Footer.
    const int T = H - fh;
    auto row = box (14, T, W - 28, fh);
    // The cuts below settle only x and width; these helpers then replace the vertical placement.
    // With a footer of 66, meters become 42 high and knobs 54.
    const auto meterRow = [&] (Box b) { return withRow (b, T + 12, fh - 24); };
    const auto knobRow = [&] (Box b) { return withRow (b, T + 6, fh - 12); };

    inMeterL->setBounds (meterRow (row.removeFromLeft (5)));
    row.removeFromLeft (2);
    inMeterR->setBounds (meterRow (row.removeFromLeft (5)));
    row.removeFromLeft (8);
    inGainKnob->setBounds (knobRow (row.removeFromLeft (64)));

    // Cut from the right edge, so the right channel comes first to end up outside the left one.
    outMeterR->setBounds (meterRow (row.removeFromRight (5)));
    row.removeFromRight (2);
    outMeterL->setBounds (meterRow (row.removeFromRight (5)));
    row.removeFromRight (8);
    outGainKnob->setBounds (knobRow (row.removeFromRight (64)));
    row.removeFromRight (4);
    // The slot is cut even for suites, where the knob is hidden, so Bypass sits in the same place
    // in either case.
    mixKnob->setBounds (knobRow (row.removeFromRight (64)));
    row.removeFromRight (12);
    bypassToggle->setBounds (centredIn (knobRow (row.removeFromRight (96)), 96, 28));
}

void VHEditor::layoutAlternate()
{
    const int W = baseWidth, H = baseHeight, hh = headerHeight, fh = footerHeight;
    const int B = H - hh - fh;
    const bool canUndo = processorRef.preScanState.isValid();

    // Header.
    auto area = box (12, 0, W - 24, hh);
    settingsButton.setBounds (centredIn (area.removeFromRight (40), 40, 38));
    area.removeFromRight (4);
    scanButton.setBounds (centredIn (area.removeFromRight (186), 186, 58));
    area.removeFromRight (4);
    // The box width must drop to zero along with the slot, because centredIn() does not clamp: a
    // 112-wide box would spill out of an empty slot.
    undoScanButton.setBounds (centredIn (area.removeFromRight (canUndo ? 112 : 0), canUndo ? 112 : 0, 36));
    undoScanButton.setVisible (canUndo);

    area.removeFromLeft (juce::jmin (310, W / 3));
    const int centreWidth = juce::jmin (400, area.getWidth());
    auto centre = box (area.getX() + (area.getWidth() - centreWidth) / 2, (hh - 38) / 2, centreWidth, 38);

    layoutPresetRow (centre, 36, 34, 5);

    // Body and side rails.
    railTop = hh;
    if (chainView != nullptr)
    {
        const auto bounds = box (0, hh, W, B);
        // JUCE calls resized() only when a component's size changes. The inset is therefore stored
        // before setBounds(), and a new inset with unchanged bounds needs the explicit call.
        const bool insetChanged = chainView->sideInset != railWidth;
        chainView->sideInset = railWidth;
        if (host->getBounds() != bounds)
            host->setBounds (bounds);
        else if (insetChanged)
            host->resized();
        railTop = hh + chainView->stripHeight;
    }
    else
    {
        host->setBounds (box (railWidth, hh + 2, W - 2 * railWidth, B - 4));
    }
    overlay.setBounds (box (0, hh, W, B));

    // Leaves 10 units free above and below the rail: with H = 520, a footer of 86 and railTop = 64
    // it is 350 high.
    const int railHeight = H - fh - railTop - 20;
    inRail->setBounds (box (6, railTop + 10, railWidth - 12, railHeight));
    outRail->setBounds (box (W - railWidth + 6, railTop + 10, railWidth - 12, railHeight));

    // Footer.
    const int T = H - fh;
    auto row = box (14, T + 8, W - 28, fh - 16);
    inGainKnob->setBounds (row.removeFromLeft (84));
    row.removeFromLeft (10);
    outGainKnob->setBounds (row.removeFromRight (84));
    row.removeFromRight (10);

    bypassToggle->setBounds (centredIn (row.removeFromRight (124), 124, 38));
    row.removeFromRight (14);

    const auto badgeRow = [&] (Box b) { return withRow (b, T + 10, fh - 20); };
    // A badge that was not created cuts nothing, so its width and gap go to the level scope.
    if (tempoBadge != nullptr)
    {
        tempoBadge->setBounds (badgeRow (row.removeFromRight (128)));
        row.removeFromRight (10);
    }
    if (keyBadge != nullptr)
    {
        keyBadge->setBounds (badgeRow (row.removeFromRight (214)));
        row.removeFromRight (10);
    }
    if (beatChip != nullptr)
    {
        beatChip->setBounds (badgeRow (row.removeFromRight (132)));
        row.removeFromRight (12);
    }

    // The scope takes the rest of the row: on an 860-wide base with just the tempo badge, that is
    // 368 units.
    levelScope->setBounds (withRow (row, T + 12, fh - 24));
    // Empty bounds keep the knob off screen, as this style gives it no slot.
    mixKnob->setBounds ({});
    // Compared first, so a layout pass that leaves sample rate and latency as they were causes no
    // extra repaint.
    const auto caption = scopeCaption();
    if (levelScope->caption != caption)
    {
        levelScope->caption = caption;
        levelScope->repaint();
    }
}

} // namespace vh::ui
