/*
 * Draws the delay's taps as stems and turns mouse actions into parameter changes. Hit test,
 * drawing and edits read the taps through tapParamValue, so the picture follows the parameter
 * tree, and a tap whose level is 0 or less counts as absent. Edits are written by setTapValue. A
 * press on a tap opens a gesture on its three parameters, drags write inside it and the release
 * closes it, while double-click and wheel edits wrap each write in a gesture of their own. The
 * functions that map values to pixels and back must be changed in step, or a dragged tap would
 * drift from the pointer.
 */
#include "modules/amp_space/TapEditor.h"
#include "modules/amp_space/Delay.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SpaceKit.h"

#include <cmath>

namespace vh
{

namespace
{
    const juce::Colour dim (0xff9a9ea8u), line (0xff30343bu), light (0xfff3f4f7u);

    // Each colour channel v becomes trunc (255 - (255 - v) / amount); alpha kept.
    juce::Colour brightened (juce::Colour c, float amount)
    {
        // An amount above 1 moves the channel towards white: 100 with 1.3 gives 135, and 255 stays
        // 255.
        auto channel = [amount] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) / amount); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    juce::Colour blended (juce::Colour a, juce::Colour b, float t)
    {
        // t is not limited here, so callers must keep it within 0..1 or the cast to eight bits can
        // wrap.
        auto mixChannel = [t] (juce::uint8 x, juce::uint8 y) { return (juce::uint8) juce::roundToInt ((float) x + ((float) y - (float) x) * t); };
        return juce::Colour (mixChannel (a.getRed(), b.getRed()), mixChannel (a.getGreen(), b.getGreen()),
                             mixChannel (a.getBlue(), b.getBlue()), mixChannel (a.getAlpha(), b.getAlpha()));
    }

    // The first of 2, 4, 3, 8, 6, 16, 12 whose grid holds the position (within 0.002): "3/8".
    juce::String fractionText (float percent)
    {
        const float p = percent / 100.0f;
        // The order decides the text: 50 % fits several grids but reads "1/2", because 2 comes
        // first. The tolerance is measured in grid steps, so 66.7 % gives 2.001 thirds and reads
        // "2/3". A position on none of the grids gives an empty string.
        for (int d : { 2, 4, 3, 8, 6, 16, 12 })
        {
            const float k = std::round (p * (float) d);
            if (std::abs (p * (float) d - k) <= 0.002f)
                return juce::String ((int) k) + "/" + juce::String (d);
        }
        return {};
    }
}

juce::RangedAudioParameter* tapParam (const Delay& module, juce::AudioProcessorValueTreeState& state, int tap, const char* suffix)
{
    // Tap -1, meaning no tap, ends here as null, so callers may pass it on unchecked.
    if (tap < 0 || tap > 7)
        return nullptr;
    return state.getParameter (paramId (module.id, "tap" + juce::String (tap + 1) + suffix));
}

float tapParamValue (const Delay& module, juce::AudioProcessorValueTreeState& state, int tap, const char* suffix)
{
    auto* p = tapParam (module, state, tap, suffix);
    // getValue is normalised to 0..1, hence the conversion. The 0 for a missing parameter makes a
    // tap without a level parameter count as absent.
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

juce::String formatRounded (float pan)
{
    // Rounding comes before the test for the centre, so -0.4 reads "C" and not "L0".
    const int n = juce::roundToInt (pan);
    if (n == 0)
        return "C";
    return n < 0 ? "L" + juce::String (-n) : "R" + juce::String (n);
}

int tapAtPoint (const TapEditor& editor, juce::Point<float> point)
{
    const float B = editor.baseline();
    if (point.y > B + 6.0f)
        return -1;
    int best = -1;
    float bestDistance = 12.0f;
    for (int i = 0; i < 8; ++i)
    {
        const float level = tapParamValue (editor.module, editor.state, i, "lvl");
        if (level <= 0.0f)
            continue;
        // The 18 px margin takes in the handle, which reaches 6 px above the stem, and part of the
        // pan label.
        if (point.y < B - editor.stemHeight (level) - 18.0f)
            continue;
        const float d = std::abs (point.x - editor.xOfPosition (tapParamValue (editor.module, editor.state, i, "pos")));
        // bestDistance starts at the hit radius, so this one test limits the reach and finds the
        // nearest stem. Being strict, it keeps the lower tap on a tie and rejects a distance of
        // exactly 12.
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

TapEditor::TapEditor (Delay& m, juce::AudioProcessorValueTreeState& s, juce::Colour accentColour)
    : module (m), state (s), accent (accentColour)
{
    startTimer (66);
}

TapEditor::~TapEditor()
{
    stopTimer();
}

void TapEditor::timerCallback()
{
    repaint();
}

// The 40 px are 24 on the left and 16 on the right; the 52 px of levelHeight are 24 above the plot
// and 28 below. The floor of 0 lets hasPlot detect a component that is too small.
float TapEditor::plotWidth() const noexcept { return juce::jmax ((float) getWidth() - 40.0f, 0.0f); }
float TapEditor::levelHeight() const noexcept { return juce::jmax ((float) getHeight() - 52.0f, 0.0f); }

float TapEditor::xOfPosition (float percent) const noexcept
{
    return 24.0f + juce::jlimit (0.0f, 1.0f, percent / 100.0f) * plotWidth();
}

float TapEditor::stemHeight (float levelPercent) const noexcept
{
    // At least 3 px, so that a very quiet tap can still be seen.
    return juce::jmax (levelHeight() * levelPercent / 100.0f, 3.0f);
}

float TapEditor::positionAt (float x, bool snap) const noexcept
{
    const float pw = plotWidth();
    // The lower limit of 0.005 keeps a tap off the dry line and also serves as the answer when
    // there is no width to divide by.
    const float f = pw > 0.0f ? juce::jlimit (0.005f, 1.0f, (x - 24.0f) / pw) : 0.005f;
    float result = f;
    if (snap)
    {
        const float s16 = std::round (16.0f * f) / 16.0f;
        const float s12 = std::round (12.0f * f) / 12.0f;
        float distance = 1.0f;
        if (s16 > 0.0f && std::abs (s16 - f) < 1.0f)
        {
            result = s16;
            distance = std::abs (s16 - f);
        }
        // Strictly nearer, so the sixteenth wins a tie.
        if (s12 > 0.0f && std::abs (s12 - f) < distance)
            result = s12;
    }
    return juce::jlimit (0.5f, 100.0f, result * 100.0f);
}

float TapEditor::levelAt (float y, float lowest) const noexcept
{
    const float lh = levelHeight();
    // With a plot 200 px high, a point 50 px above the baseline means 25 %. Callers pass a lowest
    // value above 0, because level 0 would remove the tap.
    return lh > 0.0f ? juce::jlimit (lowest, 100.0f, (baseline() - y) * 100.0f / lh) : lowest;
}

void TapEditor::setTapValue (int tap, const char* suffix, float plain, bool insideGesture)
{
    auto* p = tapParam (module, state, tap, suffix);
    // A NaN or infinite value is dropped before it can reach the host.
    if (p == nullptr || ! std::isfinite (plain))
        return;
    const float normalised = juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (plain));
    // Pass true only between gesture (tap, true) and gesture (tap, false). JUCE wants begin and
    // end in pairs that do not nest, so only an edit on its own opens a gesture here.
    if (insideGesture)
        p->setValueNotifyingHost (normalised);
    else
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
}

void TapEditor::gesture (int tap, bool begin)
{
    // All three are opened and closed whatever the drag changes, so the release need not know the
    // mode of the drag.
    for (const char* suffix : { "pos", "lvl", "pan" })
        if (auto* p = tapParam (module, state, tap, suffix))
        {
            if (begin)
                p->beginChangeGesture();
            else
                p->endChangeGesture();
        }
}

void TapEditor::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a press that hits no tap leaves the following drag and release without
    // effect.
    dragTap = -1;
    if (! hasPlot())
        return;
    const int i = tapAtPoint (*this, e.position);
    if (i < 0)
        return;
    selectedTap = dragTap = i;
    // The mode is fixed at the press; letting go of shift during the drag does not turn panning
    // into moving.
    panDrag = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isRightButtonDown();
    panAtDragStart = tapParamValue (module, state, i, "pan");
    xAtDragStart = e.position.x;
    gesture (i, true);
    repaint();
}

void TapEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragTap < 0 || ! hasPlot())
        return;
    // Pan is worked out from the values stored at the press, so limiting and rounding do not add
    // up over many events. 50 px to the right add 40.
    if (panDrag)
        setTapValue (dragTap, "pan", juce::jlimit (-100.0f, 100.0f, panAtDragStart + (e.position.x - xAtDragStart) * 0.8f), true);
    else
    {
        // Read on each move, so snapping can be switched during the drag.
        const bool snap = ! (e.mods.isAltDown() || e.mods.isCommandDown());
        setTapValue (dragTap, "pos", positionAt (e.position.x, snap), true);
        repaint();
        // The floor of 1 % keeps a drag to the bottom from removing the tap it holds.
        setTapValue (dragTap, "lvl", levelAt (e.position.y, 1.0f), true);
    }
    repaint();
}

void TapEditor::mouseUp (const juce::MouseEvent&)
{
    // No test for a plot here: the gesture must be closed even if the component has shrunk during
    // the drag.
    if (dragTap >= 0)
        gesture (dragTap, false);
    dragTap = -1;
}

void TapEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! hasPlot())
        return;
    // JUCE calls this after mouseUp, so the drag gesture of the second click is already closed and
    // the writes below can open their own.
    const int i = tapAtPoint (*this, e.position);
    if (i < 0)
    {
        int free = -1;
        // Takes the lowest-numbered tap with no level. When all eight are in use, nothing is
        // added.
        for (int k = 0; k < 8 && free < 0; ++k)
            if (tapParamValue (module, state, k, "lvl") <= 0.0f)
                free = k;
        if (free >= 0)
        {
            // Position goes before level, so the tap is already in place when its level makes it
            // appear. The floor of 5 % keeps a click near the baseline from adding a tap with no
            // level.
            setTapValue (free, "pos", positionAt (e.position.x, true), false);
            repaint();
            setTapValue (free, "lvl", levelAt (e.position.y, 5.0f), false);
            repaint();
            setTapValue (free, "pan", 0.0f, false);
            repaint();
            selectedTap = free;
        }
    }
    else
    {
        // Removing a tap only sets its level to 0; position and pan keep their values until the
        // tap is added again.
        setTapValue (i, "lvl", 0.0f, false);
        repaint();
        if (i == selectedTap)
            selectedTap = -1;
    }
    repaint();
}

void TapEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! hasPlot())
        return;
    int i = tapAtPoint (*this, e.position);
    if (i < 0)
        i = selectedTap;
    // The level is checked again because the selected tap may have been silenced since, for
    // instance by automation.
    if (i < 0 || i > 7 || tapParamValue (module, state, i, "lvl") <= 0.0f)
        return;
    selectedTap = i;
    // Falls back to horizontal scrolling when there is no vertical part. A delta of 0.5 shifts the
    // pan by 30.
    const float d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    setTapValue (i, "pan", juce::jlimit (-100.0f, 100.0f, tapParamValue (module, state, i, "pan") + d * 60.0f), false);
    repaint();
}

void TapEditor::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float PW = plotWidth(), LH = levelHeight(), B = baseline();
    const auto partner = ui::partnerColour (accent);

    spaceui::paintCard (g, accent, getLocalBounds().toFloat());
    spaceui::drawCaption (g, "Taps", { 24, 5, 120, 14 }, dim, juce::Justification::centredLeft, 10.0f);
    spaceui::drawCaption (g, "Drag to move  -  up / down: level  -  shift-drag or wheel: pan  -  double-click: add / remove",
                          { 84, 5, (int) (PW - 60.0f), 14 }, dim.withAlpha ((juce::uint8) 0xcc), juce::Justification::centredRight, 9.0f);

    if (B > 24.0f)
        for (int k = 1; k <= 15; ++k)
        {
            // Each fourth sixteenth is a quarter and is drawn stronger. Cutting x to a whole pixel
            // keeps the lines one pixel wide and sharp.
            g.setColour (line.withAlpha ((juce::uint8) (k % 4 == 0 ? 0xf2 : 0x66)));
            g.fillRect ((float) (int) (24.0f + (float) k / 16.0f * PW), 24.0f, 1.0f, LH);
        }
    const float tripletTop = 24.0f + 0.6f * LH;
    if (B > tripletTop)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x2e));
        // Marks for the thirds, which positionAt reaches through its twelfth grid, drawn only in
        // the lower 40 % of the plot.
        for (float third : { PW / 3.0f, 2.0f * PW / 3.0f })
            g.fillRect ((float) (int) (24.0f + third), tripletTop, 1.0f, B - tripletTop);
    }
    if (PW > 0.0f)
    {
        g.setColour (line);
        g.fillRect (24.0f, (float) (int) B, PW, 1.0f);
    }

    g.setFont (ui::monoFont (9.0f));
    g.setColour (dim.withAlpha ((juce::uint8) 0xcc));
    const char* gridLabels[3] = { "1/4", "1/2", "3/4" };
    for (int k = 0; k < 3; ++k)
        g.drawText (gridLabels[k], juce::Rectangle<float> (xOfPosition (25.0f * (float) (k + 1)) - 20.0f, B + 3.0f, 40.0f, 11.0f),
                    juce::Justification::centred, false);

    g.setColour (light.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (22.5f, 24.0f, 3.0f, LH, 1.5f);
    g.setFont (ui::uiFont (true, 9.5f));
    g.drawText ("DRY", juce::Rectangle<float> (28.0f, 24.0f, 40.0f, 12.0f), juce::Justification::centredLeft, false);

    const float mainEcho = module.tapMain.get() / 100.0f;
    const float hm = juce::jmax (LH * mainEcho, 2.0f);
    // Centred on the right edge of the plot, the place of a tap at 100 %.
    const juce::Rectangle<float> mainBar (24.0f + PW - 3.0f, B - hm, 6.0f, hm);
    g.setGradientFill (juce::ColourGradient (accent, mainBar.getTopLeft(), partner, mainBar.getBottomRight(), false));
    g.fillRoundedRectangle (mainBar, 2.0f);
    g.setColour (dim);
    g.drawText ("ECHO", juce::Rectangle<float> (24.0f + PW - 46.0f, 24.0f, 40.0f, 12.0f), juce::Justification::centredRight, false);

    for (int i = 0; i < 8; ++i)
    {
        const float level = tapParamValue (module, state, i, "lvl");
        if (level <= 0.0f)
            continue;
        const float pan = tapParamValue (module, state, i, "pan");
        const float x = xOfPosition (tapParamValue (module, state, i, "pos"));
        const float h = stemHeight (level), top = B - h;
        // Pan -100 gives the accent colour, +100 the partner colour and 0 an even mix.
        const auto c = blended (accent, partner, (pan / 100.0f + 1.0f) * 0.5f);
        const bool selected = i == selectedTap;
        g.setColour (c.withAlpha ((juce::uint8) (selected ? 0x52 : 0x2e)));
        // Drawn from back to front: halo, stem, handle, then the number on the handle.
        g.fillRoundedRectangle (x - 8.0f, top - 2.0f, 16.0f, h + 4.0f, 4.0f);
        g.setColour (c);
        g.fillRoundedRectangle (x - 4.0f, top, 8.0f, h, 3.0f);
        g.setColour (selected ? light : brightened (c, 1.3f));
        g.fillEllipse (x - 6.0f, top - 6.0f, 12.0f, 12.0f);
        g.setColour (juce::Colour (0xff0a0b0du));
        g.setFont (ui::uiFont (true, 8.5f));
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (x - 6.0f, top - 6.0f, 12.0f, 12.0f), juce::Justification::centred, false);
        g.setColour (brightened (c, 1.2f));
        g.setFont (ui::monoFont (9.0f));
        g.drawText (formatRounded (pan), juce::Rectangle<float> (x - 20.0f, top - 21.0f, 40.0f, 11.0f), juce::Justification::centred, false);
    }

    juce::String info;
    // A selected tap whose level has dropped to 0 falls back to the main echo text.
    if (selectedTap >= 0 && selectedTap <= 7 && tapParamValue (module, state, selectedTap, "lvl") > 0.0f)
    {
        const float pos = tapParamValue (module, state, selectedTap, "pos");
        info << "TAP " << (selectedTap + 1) << "   " << juce::String (pos, 1) << " %   " << fractionText (pos)
             << "   LEVEL " << juce::roundToInt (tapParamValue (module, state, selectedTap, "lvl")) << " %   PAN "
             << formatRounded (tapParamValue (module, state, selectedTap, "pan"));
    }
    else
        info << "MAIN ECHO " << juce::roundToInt (module.tapMain.get()) << " %";
    g.setColour (accent);
    g.setFont (ui::monoFont (10.0f));
    g.drawText (info, juce::Rectangle<float> (24.0f, H - 15.0f, PW, 12.0f), juce::Justification::centredRight, false);
    juce::ignoreUnused (W);
}

} // namespace vh
