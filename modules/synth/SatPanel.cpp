/*
 * Builds and arranges the saturator's controls and keeps them in step with the module. The
 * constructor creates the module-wide controls once, rebuildBandControls creates those tied to a
 * single band, and resized places whatever exists. A 100 ms timer polls the selection, the active
 * band count and the band styles, so parameter changes made elsewhere reach the panel without a
 * listener. Without a parameter tree the transfer view is the only child, which is why later code
 * tests the controls for null. saturator.selectedBand is the shared selection: the panel clamps it
 * and writes it back, and the transfer view and the meter read it.
 */
#include "modules/synth/SatPanel.h"

#include "core/BandParamId.h"
#include "modules/synth/SatPainters.h"
#include "modules/synth/Saturator.h"
#include "ui/Fonts.h"

namespace vh
{

namespace
{
const juce::Colour bypassRed (0xffff3b30u);
const juce::Colour deltaViolet (0xff8c7bffu);
} // namespace

SatPanel::SatPanel (Saturator& s, ModuleUIContext& ctx)
    : saturator (s), context (ctx), transferView (s, ctx.compact)
{
    // The transfer view paints its harmonic bars from this shared colour, so it is set before
    // anything can be drawn.
    saturatorUiAccent = context.accent;
    addAndMakeVisible (transferView);

    if (context.state != nullptr)
    {
        auto& state = *context.state;
        const auto id = [this] (const char* key) { return paramId (saturator.id, key); };
        if (context.compact)
        {
            // A single-band module declares no "bands" parameter, so there is nothing to attach a
            // choice to.
            if (saturator.maxBands > 1)
            {
                bandsChoice = std::make_unique<ui::ChoiceBar> (state, id ("bands"), juce::String(), context.accent);
                addAndMakeVisible (*bandsChoice);
            }
        }
        else
        {
            bandStrip = std::make_unique<SatBandStrip> (saturator, context);
            // The strip outlives the rebuild, which replaces only the band controls, so it may
            // call this from its own mouse handling.
            bandStrip->onBandSelected = [this] { rebuildBandControls(); };
            addAndMakeVisible (*bandStrip);
            if (saturator.maxBands > 1)
            {
                bandsChoice = std::make_unique<ui::ChoiceBar> (state, id ("bands"), juce::String(), context.accent);
                addAndMakeVisible (*bandsChoice);
            }
            autoGainToggle = std::make_unique<ui::Toggle> (state, id ("autogain"), "Auto Gain", context.accent);
            hqToggle = std::make_unique<ui::Toggle> (state, id ("hq"), "HQ 16x", context.accent);
            deltaToggle = std::make_unique<ui::Toggle> (state, id ("delta"), "Delta", deltaViolet);
            stereoChoice = std::make_unique<ui::ChoiceBar> (state, id ("stereo"), juce::String(), context.accent);
            bumpKnob = std::make_unique<ui::Knob> (state, id ("bump"), "Head Bump", context.heritage, context.accent, true);
            wowKnob = std::make_unique<ui::Knob> (state, id ("wow"), "Wow", context.heritage, context.accent, true);
            meter = std::make_unique<ui::NeedleMeter> (
                [this] {
                    // The selection is read on each call, so the meter follows it without being
                    // rebuilt. The clamp keeps the index inside the array even when the selection
                    // has not yet been corrected by the timer.
                    const int b = juce::jlimit (0, std::max (0, saturator.maxBands - 1), saturator.selectedBand);
                    return saturator.bandSquashDb[b].load();
                },
                true, "SATURATION");
            for (juce::Component* c : std::initializer_list<juce::Component*> { autoGainToggle.get(), hqToggle.get(), deltaToggle.get(),
                                                                                stereoChoice.get(), bumpKnob.get(), wowKnob.get(), meter.get() })
                addAndMakeVisible (*c);
        }
    }

    // Needs the controls above in place, because it ends in a layout pass. It also sets shownBand,
    // which starts at -1 and is used as an index by the header text and the timer.
    rebuildBandControls();
    startTimer (100);
}

SatPanel::~SatPanel()
{
    // The callback reads the controls, so it is stopped before the members are destroyed.
    stopTimer();
}

float SatPanel::rawValue (const juce::String& id) const
{
    if (context.state == nullptr)
        return 0.0f;
    const auto* v = context.state->getRawParameterValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

int SatPanel::bandStyle (int band) const
{
    // Choice parameters hold their index as a float, hence the rounding. A missing value reads as
    // 0, which is the tape style.
    return (int) std::lround (rawValue (bandParamId (saturator, band, "style")));
}

int SatPanel::selectionInRange() const
{
    // Lowering the band count can leave the stored selection too high: with two active bands, a
    // selectedBand of 3 becomes 1.
    return juce::jlimit (0, satActiveBands (saturator) - 1, saturator.selectedBand);
}

juce::String SatPanel::headerText() const
{
    return "BAND " + juce::String (shownBand + 1) + "  -  " + satStyleName (bandStyle (shownBand));
}

void SatPanel::rebuildBandControls()
{
    const int sel = selectionInRange();
    // Writing the clamped value back makes the other readers of the selection agree with the band
    // shown here.
    saturator.selectedBand = sel;
    shownBand = sel;
    const juce::Colour colour = satBandColour (sel);

    if (context.state != nullptr)
    {
        auto& state = *context.state;
        const auto id = [&] (const char* key) { return bandParamId (saturator, sel, key); };
        // Each assignment destroys the control of the previous band, which detaches it from its
        // parameter and removes it from the panel. Pointers to these controls are therefore not
        // valid across a rebuild.
        styleGrid = std::make_unique<SatStyleGrid> (state, id ("style"), colour, 4);
        driveKnob = std::make_unique<ui::Knob> (state, id ("drive"), "Drive", context.heritage, colour, context.compact);
        toneKnob = std::make_unique<ui::Knob> (state, id ("tone"), "Tone", context.heritage, colour, true);
        dynKnob = std::make_unique<ui::Knob> (state, id ("dyn"), "Dynamics", context.heritage, colour, true);
        mixKnob = std::make_unique<ui::Knob> (state, id ("mix"), "Mix", context.heritage, colour, true);
        levelKnob = std::make_unique<ui::Knob> (state, id ("level"), "Level", context.heritage, colour, true);
        bypassToggle = std::make_unique<ui::Toggle> (state, id ("byp"), "Bypass", bypassRed);
        for (juce::Component* c : std::initializer_list<juce::Component*> { styleGrid.get(), driveKnob.get(), toneKnob.get(), dynKnob.get(),
                                                                            mixKnob.get(), levelKnob.get(), bypassToggle.get() })
            addAndMakeVisible (*c);
        // The compact layout has no room for these three. They still exist, so the null test on
        // one knob holds for all five, but they are hidden and get no bounds.
        if (context.compact)
            for (juce::Component* c : std::initializer_list<juce::Component*> { dynKnob.get(), levelKnob.get(), bypassToggle.get() })
                c->setVisible (false);
    }

    // The new controls have empty bounds until they are laid out, and the panel's size has not
    // changed, so the layout is run by hand.
    resized();
    repaint();
}

void SatPanel::timerCallback()
{
    // Catches both a selection changed outside the panel and one pushed out of range by a lower
    // band count.
    const int sel = selectionInRange();
    if (sel != shownBand)
    {
        saturator.selectedBand = sel;
        rebuildBandControls();
    }

    const int style = bandStyle (shownBand);
    // A style change alters only the header text, so just that strip is repainted. shownStyle
    // starts at -1, so the first tick counts as a change.
    if (style != shownStyle)
    {
        shownStyle = style;
        repaint (headerArea.getIntersection (getLocalBounds()));
    }

    // Both knobs exist only in the full layout. They are dimmed to 0.4 while no active band uses
    // the tape style, but stay usable.
    if (bumpKnob != nullptr && wowKnob != nullptr)
    {
        bool tape = false;
        // With several bands one tape band among the active ones is enough. Otherwise, or when the
        // count is not bound to a parameter, band 0 decides.
        if (saturator.maxBands > 1 && saturator.bandCount.value != nullptr)
        {
            for (int b = 0; b < satActiveBands (saturator); ++b)
                tape = tape || bandStyle (b) == 0;
        }
        else
            tape = bandStyle (0) == 0;
        const float target = tape ? 1.0f : 0.4f;
        // The tolerance absorbs rounding in the stored alpha, so the knobs are touched only when
        // the target really changes and not on every tick.
        if (std::abs (bumpKnob->getAlpha() - target) > 0.01f)
        {
            bumpKnob->setAlpha (target);
            wowKnob->setAlpha (target);
        }
    }
}

void SatPanel::paint (juce::Graphics& g)
{
    // The compact layout sets neither the header nor the caption area, so there is nothing to
    // draw.
    if (context.compact)
        return;
    const juce::Colour primary = context.heritage ? juce::Colour (0xffffffffu) : juce::Colour (0xfff3f4f7u);
    // The cast picks the withAlpha overload that takes 0 to 255; the float overload expects 0 to
    // 1.
    const juce::Colour secondary = context.heritage ? juce::Colour (0xffffffffu).withAlpha ((juce::uint8) 0xb8)
                                                    : juce::Colour (0xff9a9ea8u);

    // The 10-pixel dot is centred 6 pixels in and so covers 1 to 11, which leaves 7 pixels before
    // the text at 18.
    g.setColour (satBandColour (shownBand));
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f)
                       .withCentre ({ (float) headerArea.getX() + 6.0f, (float) (headerArea.getY() + headerArea.getHeight() / 2) }));
    g.setColour (primary);
    g.setFont (ui::uiFont (true, 14.0f));
    g.drawText (headerText(),
                juce::Rectangle<int> (headerArea.getX() + 18, headerArea.getY(), std::max (headerArea.getWidth() - 18, 0), headerArea.getHeight()),
                juce::Justification::centredLeft, true);

    g.setColour (secondary);
    g.setFont (ui::uiFont (true, 10.0f));
    g.drawText ("TAPE TRANSPORT", transportCaptionArea, juce::Justification::centredLeft, true);
}

void SatPanel::resized()
{
    if (context.compact)
        layoutCompact();
    else
        layoutFull();
}

void SatPanel::layoutFull()
{
    // Each removeFrom call cuts a strip off the remaining area, so the order of the calls is the
    // layout. A 940 x 460 panel leaves 908 x 440 here and 314 of height below the strip and its
    // gap. The middle column then gets 908 - 300 - 20 - 250 - 20 = 318 of width.
    auto area = getLocalBounds().reduced (16, 10);
    if (bandStrip != nullptr)
        bandStrip->setBounds (area.removeFromTop (112));
    else
        area.removeFromTop (112);
    area.removeFromTop (14);

    transferView.setBounds (area.removeFromLeft (300));
    area.removeFromLeft (20);
    auto right = area.removeFromRight (250);
    area.removeFromRight (20);

    // Middle column: header with the bypass switch, style grid, band knobs.
    auto middle = area;
    const int M = middle.getWidth();
    headerArea = middle.removeFromTop (24);
    // The switch covers the last 96 pixels of the header row, or the whole row when the column is
    // narrower.
    if (bypassToggle != nullptr)
        bypassToggle->setBounds (headerArea.withTrimmedLeft (headerArea.getWidth() - std::min (96, M)));
    middle.removeFromTop (6);
    const auto gridArea = middle.removeFromTop (70);
    if (styleGrid != nullptr)
        styleGrid->setBounds (gridArea);
    middle.removeFromTop (10);
    const int R = middle.getHeight();
    // Drive takes 45 percent of the width and is centred vertically; the other four knobs share
    // the rest as two by two. With M = 318 and R = 204, dw is 143, the drive knob is 179 high and
    // starts 12 down, and each small knob gets 87 x 102.
    const int dw = std::min (M, M * 45 / 100);
    const int driveHeight = std::min (dw + 36, R);
    if (driveKnob != nullptr)
        driveKnob->setBounds (middle.getX(), middle.getY() + (R - driveHeight) / 2, dw, driveHeight);
    const int colW = (M - dw) / 2, rowH = R / 2;
    const int cx = middle.getX() + dw, cy = middle.getY();
    // The five knobs are created together, so testing one covers the four placed here.
    if (toneKnob != nullptr)
    {
        toneKnob->setBounds (cx, cy, colW, rowH);
        dynKnob->setBounds (cx + colW, cy, colW, rowH);
        mixKnob->setBounds (cx, cy + rowH, colW, rowH);
        levelKnob->setBounds (cx + colW, cy + rowH, colW, rowH);
    }

    // Right column.
    const int rw = right.getWidth();
    const auto meterArea = right.removeFromTop (104);
    if (meter != nullptr)
        meter->setBounds (meterArea);
    right.removeFromTop (10);
    // Space is taken only for a control that exists, so what follows moves up in a single-band
    // module.
    if (bandsChoice != nullptr)
    {
        bandsChoice->setBounds (right.removeFromTop (30));
        right.removeFromTop (8);
    }
    if (stereoChoice != nullptr)
    {
        stereoChoice->setBounds (right.removeFromTop (26));
        right.removeFromTop (8);
    }
    auto toggles = right.removeFromTop (28);
    const int third = rw / 3;
    // Leaves a gap on the right of a slot, and collapses a slot under 5 pixels to zero width
    // instead of drawing a sliver.
    const auto place = [] (juce::Component* c, juce::Rectangle<int> slot, int narrower) {
        if (c != nullptr)
            c->setBounds (slot.getWidth() < 5 ? slot.withWidth (0) : slot.withWidth (std::max (slot.getWidth() - narrower, 0)));
    };
    // The labels differ in length, so the thirds are shifted: at a width of 250 the slots are 97,
    // 79 and the remaining 74.
    const auto autoSlot = toggles.removeFromLeft (std::min (rw, third + 14));
    const auto hqSlot = toggles.removeFromLeft (std::min (toggles.getWidth(), third - 4));
    place (autoGainToggle.get(), autoSlot, 4);
    place (hqToggle.get(), hqSlot, 4);
    place (deltaToggle.get(), toggles, 0);
    right.removeFromTop (8);
    transportCaptionArea = right.removeFromTop (16);
    if (bumpKnob != nullptr)
        bumpKnob->setBounds (right.removeFromLeft (rw / 2));
    if (wowKnob != nullptr)
        wowKnob->setBounds (right);
}

void SatPanel::layoutCompact()
{
    auto area = getLocalBounds().reduced (4, 2);
    if (bandsChoice != nullptr)
    {
        const auto row = area.removeFromTop (22);
        // Uses the full panel width less 34 on each side, not the reduced area.
        bandsChoice->setBounds (34, row.getY(), std::max (getWidth() - 68, 0), row.getHeight());
    }
    const auto gridArea = area.removeFromTop (54);
    if (styleGrid != nullptr)
        styleGrid->setBounds (gridArea);
    // The transfer view is as wide as the remaining height, at most 100, plus 10. A 300 x 230
    // panel with a bands row leaves 292 x 150, so the slot is 110 wide and the knobs get 60, 60
    // and 62.
    const auto slot = area.removeFromLeft (std::min (area.getWidth(), std::min (area.getHeight(), 100) + 10));
    transferView.setBounds (slot.reduced (2));
    const int third = area.getWidth() / 3;
    if (driveKnob != nullptr)
    {
        driveKnob->setBounds (area.removeFromLeft (std::min (area.getWidth(), third)));
        toneKnob->setBounds (area.removeFromLeft (std::min (area.getWidth(), third)));
        mixKnob->setBounds (area);
    }
}

std::unique_ptr<juce::Component> Saturator::createPanel (ModuleUIContext& context)
{
    // The panel copies the context but keeps a reference to this module, so the module must
    // outlive it.
    return std::make_unique<SatPanel> (*this, context);
}

} // namespace vh
