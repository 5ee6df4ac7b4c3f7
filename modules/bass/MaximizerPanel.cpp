/*
 * Builds and lays out the maximizer's editor and supplies the module's panel hooks. Controls are
 * bound to parameters by key in the constructor, so the only direct write to the module here is
 * the reset button's flag. The const compact flag picks one of two layouts for the panel's
 * lifetime, and resized places children by slicing strips off a shrinking rectangle, so the order
 * of the cuts is the layout. paint reads the bounds that resized has set, which keeps the captions
 * attached to their bars.
 */
#include "modules/bass/MaximizerPanel.h"
#include "ui/TrackedText.h"

#include <algorithm>

namespace vh
{

namespace
{
// Rectangle slicing that never removes more than is there, nor less than nothing.
using Box = juce::Rectangle<int>;
// Cuts at most what is left: asking for 52 from a height of 30 takes 30, and a negative n takes
// nothing. std::clamp needs its upper bound to be no lower than 0, so the layouts floor their
// starting sizes at 0.
Box cutTop (Box& r, int n) { return r.removeFromTop (std::clamp (n, 0, r.getHeight())); }
Box cutLeft (Box& r, int n) { return r.removeFromLeft (std::clamp (n, 0, r.getWidth())); }
Box cutRight (Box& r, int n) { return r.removeFromRight (std::clamp (n, 0, r.getWidth())); }
} // namespace

// Dereferences ctx.state for each bound control, so the state must exist; createPanel checks that
// first. The reset button keeps a reference to the module, which must therefore outlive the panel.
MaximizerPanel::MaximizerPanel (Maximizer& m, ModuleUIContext& ctx)
    : compact (ctx.compact),
      history (m, ctx.accent, ctx.compact),
      gainKnob (*ctx.state, paramId (m.id, "gain"), "Gain", false, ctx.accent, ctx.compact),
      ceilingKnob (*ctx.state, paramId (m.id, "ceiling"), "Ceiling", false, ctx.accent, true),
      lookKnob (*ctx.state, paramId (m.id, "look"), "Lookahead", false, ctx.accent, true),
      releaseKnob (*ctx.state, paramId (m.id, "release"), "Release", false, ctx.accent, true),
      linkKnob (*ctx.state, paramId (m.id, "link"), "Link", false, ctx.accent, true),
      styleBar (*ctx.state, paramId (m.id, "style"), {}, ctx.accent),
      ditherBar (*ctx.state, paramId (m.id, "dither"), {}, ctx.accent),
      targetBar (*ctx.state, paramId (m.id, "target"), {}, ctx.accent),
      previewBar (*ctx.state, paramId (m.id, "preview"), {}, ctx.accent),
      autoReleaseToggle (*ctx.state, paramId (m.id, "auto"), "Auto Rel", ctx.accent),
      truePeakToggle (*ctx.state, paramId (m.id, "tp"), "True Peak", ctx.accent),
      unityToggle (*ctx.state, paramId (m.id, "unity"), "Unity Listen", ctx.accent),
      autoTargetToggle (*ctx.state, paramId (m.id, "autotgt"), "Auto", ctx.accent),
      lockToggle (*ctx.state, paramId (m.id, "lock"), "Lock", ctx.accent),
      // Two clicks before the next block are one request: the flag is only ever set.
      resetButton ("Reset", ctx.accent, [&m] { m.resetRequested.store (1); })
{
    resetButton.setTooltip (resetTooltip);
    // layoutFull uses loudness without a null check. That holds because it runs only when compact
    // is false, the same condition that creates the view here.
    if (! compact)
        loudness = std::make_unique<MaximizerLoudnessView> (m, ctx.accent);

    for (juce::Component* c : { (juce::Component*) &history, (juce::Component*) &gainKnob, (juce::Component*) &ceilingKnob,
                                (juce::Component*) &lookKnob, (juce::Component*) &releaseKnob, (juce::Component*) &linkKnob,
                                (juce::Component*) &styleBar, (juce::Component*) &ditherBar, (juce::Component*) &targetBar,
                                (juce::Component*) &autoReleaseToggle, (juce::Component*) &truePeakToggle,
                                (juce::Component*) &unityToggle, (juce::Component*) &resetButton,
                                (juce::Component*) &autoTargetToggle, (juce::Component*) &lockToggle,
                                (juce::Component*) &previewBar })
        addAndMakeVisible (c);
    if (loudness != nullptr)
    {
        addAndMakeVisible (*loudness);
        // The button sits over the readout's corner and must stay clickable.
        resetButton.toFront (false);
    }
}

MaximizerPanel::~MaximizerPanel() = default;

void MaximizerPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void MaximizerPanel::layoutFull()
{
    // Margins of 14 at the sides and 8 above and below; the 940 x 440 panel leaves 912 x 424.
    const int wi = std::max (0, getWidth() - 28), hi = std::max (0, getHeight() - 16);

    Box top (14, 8, wi, std::max (0, hi - 150));
    Box column = cutRight (top, 262);
    // Keeps the lowest 52 pixels of the column for the caption gap and the target strip. At full
    // size the column is 274 high and the readout gets 222; in a column shorter than 52 the
    // readout shrinks to nothing first.
    loudness->setBounds (cutTop (column, column.getHeight() - std::min (column.getHeight(), 52)));
    cutTop (column, 20);   // the painted caption
    Box strip = cutTop (column, 30);
    // Lock and Auto are cut from the right before the target bar takes the rest: 262 - 46 - 3 - 46
    // - 6 = 161 pixels.
    lockToggle.setBounds (cutRight (strip, 46));
    cutRight (strip, 3);
    autoTargetToggle.setBounds (cutRight (strip, 46));
    cutRight (strip, 6);
    targetBar.setBounds (strip);
    cutRight (top, 10);
    history.setBounds (top);
    resetButton.setBounds (getWidth() - 76, 14, 54, 20);

    // The control rows keep their place above the bottom edge, however little is left above them.
    Box controls (14, 8 + hi - 150, wi, 150);
    cutTop (controls, 10);
    Box bars = cutTop (controls, 30);
    // Multiplies before dividing to keep the integer percentage exact: 62 * 912 / 100 = 565, which
    // leaves 337 for the dither bar after the gap.
    styleBar.setBounds (cutLeft (bars, 62 * wi / 100));
    cutLeft (bars, 10);
    ditherBar.setBounds (bars);

    cutTop (controls, 8);
    Box knobs = cutTop (controls, 102);
    gainKnob.setBounds (cutLeft (knobs, 130));
    Box switches = cutRight (knobs, 150);
    // What remains between the Gain knob and the switch column is shared equally. At full size 912
    // - 130 - 150 = 632 gives slots of 158, with each 96-pixel knob centred 31 pixels in.
    const int slot = knobs.getWidth() / 4;
    const int knobWidth = std::min (slot, 96);
    ui::Knob* small[] = { &ceilingKnob, &lookKnob, &releaseKnob, &linkKnob };
    for (int k = 0; k < 4; ++k)
        small[k]->setBounds (knobs.getX() + k * slot + (slot - knobWidth) / 2, knobs.getY(), knobWidth, knobs.getHeight());

    // The stack needs 2 + 4 * 23 + 3 * 2 = 100 of the row's 102 pixels, so a taller switch would
    // cut the last one short.
    cutTop (switches, 2);
    juce::Component* stack[] = { &autoReleaseToggle, &truePeakToggle, &unityToggle, &previewBar };
    for (int k = 0; k < 4; ++k)
    {
        if (k > 0)
            cutTop (switches, 2);
        stack[k]->setBounds (cutTop (switches, 23));
    }
}

void MaximizerPanel::layoutCompact()
{
    Box area (4, 2, std::max (0, getWidth() - 8), std::max (0, getHeight() - 4));
    history.setBounds (cutTop (area, 38 * area.getHeight() / 100));
    cutTop (area, 4);
    styleBar.setBounds (cutTop (area, 24));
    cutTop (area, 2);
    // The release knob takes the remainder instead of a third, so rounding leaves no gap: a width
    // of 292 splits into 97, 97 and 98.
    const int third = area.getWidth() / 3;
    gainKnob.setBounds (cutLeft (area, third));
    ceilingKnob.setBounds (cutLeft (area, third));
    releaseKnob.setBounds (area);

    // The constructor makes these visible in both layouts, so the compact one has to hide them.
    // loudness is not listed because it does not exist here.
    for (juce::Component* c : { (juce::Component*) &lookKnob, (juce::Component*) &linkKnob, (juce::Component*) &ditherBar,
                                (juce::Component*) &targetBar, (juce::Component*) &previewBar,
                                (juce::Component*) &autoReleaseToggle, (juce::Component*) &truePeakToggle,
                                (juce::Component*) &unityToggle, (juce::Component*) &autoTargetToggle,
                                (juce::Component*) &lockToggle, (juce::Component*) &resetButton })
        c->setVisible (false);
}

void MaximizerPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;
    // The caption box is 11 high and starts 13 or 14 above its bar, which leaves 2 or 3 pixels
    // between them.
    const juce::Colour grey (0xff9a9ea8u);
    const auto caption = [&] (const char* text, const juce::Component& bar, int above)
    {
        const auto b = bar.getBounds();
        drawTrackedText (g, text, grey, juce::Justification::centredLeft,
                         juce::Rectangle<int> (b.getX(), b.getY() - above, b.getWidth(), 11).toFloat(), 8.5f);
    };
    caption ("STYLE", styleBar, 13);
    caption ("DITHER", ditherBar, 13);
    caption ("LOUDNESS TARGET", targetBar, 14);
}

// ---- The module's panel hooks ---------------------------------------------------------------------

std::unique_ptr<juce::Component> Maximizer::createPanel (ModuleUIContext& context)
{
    // Without a state there is nothing to bind the controls to, so the caller gets no panel.
    if (context.state == nullptr)
        return nullptr;
    return std::make_unique<MaximizerPanel> (*this, context);
}

juce::Point<int> Maximizer::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 940, 440 };
}

} // namespace vh
