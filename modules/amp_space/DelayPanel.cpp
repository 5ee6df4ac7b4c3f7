/*
 * Builds the delay's controls in a full or a compact form, places them, and keeps their
 * visibility, captions and dimming in step with the parameters. Controls that only the full form
 * uses stay null in the compact one, so refresh and paint return early there before touching them.
 * When a watched parameter changes, refresh runs first, then the layout, then a repaint. The
 * layout also stores the caption rectangles that paint draws into, so it has to run before the
 * first paint. The last two functions connect the panel and its size to the module.
 */
#include "modules/amp_space/DelayPanel.h"
#include "modules/amp_space/Delay.h"
#include "ui/Fonts.h"
#include "ui/KnobHelpers.h"
#include "ui/SidechainInput.h"

namespace vh
{

namespace
{
    const juce::Colour dim (0xff9a9ea8u), line (0xff30343bu);

    // Accepts null, in which case nothing happens.
    void setEnabledDimmed (juce::Component* c, bool enabled)
    {
        if (c == nullptr)
            return;
        c->setEnabled (enabled);
        c->setAlpha (enabled ? 1.0f : 0.35f);
    }

    void setCaption (ui::Knob* knob, const juce::String& caption)
    {
        // Repaints only when the text really changes, so refresh can call this freely.
        if (knob != nullptr && knob->labelText != caption)
        {
            knob->labelText = caption;
            knob->repaint();
        }
    }
}

DelayPanel::DelayPanel (Delay& m, ModuleUIContext& context)
    : module (m), state (*context.state), accent (context.accent), compact (context.compact)
{
    const KnobBundle bundle { state, module, *this, accent, compact };
    // Adds the module's own id to the key, so the controls bind to this instance's parameters.
    auto id = [this] (const char* key) { return paramId (module.id, key); };

    display = std::make_unique<DelayDisplay> (module, accent, compact);
    addAndMakeVisible (*display);

    addKnob (timeL, bundle, "timel", "Time L");
    addKnob (timeR, bundle, "timer", "Time R");
    addKnob (feedback, bundle, "feedback", "Feedback");
    addKnob (mix, bundle, "mix", "Mix");
    noteL = std::make_unique<spaceui::ParamCombo> (state, id ("divl"));
    addAndMakeVisible (*noteL);
    freezeToggle = std::make_unique<ui::Toggle> (state, id ("freeze"), "Freeze", accent);
    addAndMakeVisible (*freezeToggle);

    if (compact)
    {
        modeCombo = std::make_unique<spaceui::ParamCombo> (state, id ("mode"));
        addAndMakeVisible (*modeCombo);
        addCompactKnob (highCut, bundle, "highcut", "High Cut");
        // Time R is created before the branch in both forms. In the compact one it is hidden for
        // good: refresh returns before it could show it, and the layout gives it no bounds.
        timeR->setVisible (false);
    }
    else
    {
        modeBar = std::make_unique<ui::ChoiceBar> (state, id ("mode"), juce::String(), accent);
        addAndMakeVisible (*modeBar);
        noteR = std::make_unique<spaceui::ParamCombo> (state, id ("divr"));
        addAndMakeVisible (*noteR);
        syncToggle = std::make_unique<ui::Toggle> (state, id ("sync"), "Sync", accent);
        addAndMakeVisible (*syncToggle);
        linkToggle = std::make_unique<ui::Toggle> (state, id ("link"), "Link", accent);
        addAndMakeVisible (*linkToggle);
        pingPongToggle = std::make_unique<ui::Toggle> (state, id ("pingpong"), "Ping-Pong", accent);
        addAndMakeVisible (*pingPongToggle);
        addCompactKnob (lowCut, bundle, "lowcut", "Low Cut");
        addCompactKnob (highCut, bundle, "highcut", "High Cut");
        addCompactKnob (drive, bundle, "drive", "Drive");
        // This caption and the two wow captions are only starting values; refresh replaces them
        // according to the mode.
        addCompactKnob (character, bundle, "character", "Age");
        addCompactKnob (width, bundle, "width", "Width");
        addCompactKnob (duck, bundle, "duck", "Ducking");
        addCompactKnob (modDepth, bundle, "moddepth", "Wow");
        addCompactKnob (modRate, bundle, "modrate", "Wow Rate");
        addCompactKnob (flutter, bundle, "flutter", "Flutter");
        addCompactKnob (duckRelease, bundle, "duckrel", "Duck Release");
        addCompactKnob (feel, bundle, "feel", "Feel");
        addCompactKnob (loFi, bundle, "lofi", "Lo-Fi");
        patternCombo = std::make_unique<spaceui::ParamCombo> (state, id ("pattern"));
        addAndMakeVisible (*patternCombo);
        styleCombo = std::make_unique<spaceui::ParamCombo> (state, id ("style"));
        addAndMakeVisible (*styleCombo);
        addCompactKnob (styleAmount, bundle, "styleamt", "Style Amount");
        addCompactKnob (tapMainKnob, bundle, "tapmain", "Main Echo");
        tapEditor = std::make_unique<TapEditor> (module, state, accent);
        // Added without being shown, because it shares the display's area and refresh decides
        // which of the two is visible.
        addChildComponent (*tapEditor);
        duckSourceBar = std::make_unique<ui::ChoiceBar> (state, id ("ducksrc"), "Duck Key", accent);
        if (! ui::hasSidechainInput (context))
            duckSourceBar->setChoiceUnavailable (1, ui::noSidechainReason);   // "Sidechain"
        addAndMakeVisible (*duckSourceBar);
    }

    // The callback touches the children, so the watcher is created after them. It repaints the
    // panel as well because paint draws text that depends on sync and link.
    watcher = std::make_unique<spaceui::ParamWatcher> (
        state, juce::StringArray { id ("mode"), id ("sync"), id ("link"), id ("pattern"), id ("style") },
        [this]
        {
            refresh();
            resized();
            repaint();
        });
    // Applies the rules to the current values once, without waiting for a change.
    refresh();
}

DelayPanel::~DelayPanel()
{
    // Goes before any child does, since its callback captures this panel and uses the children.
    watcher.reset();
}

// Can be called any number of times: it derives everything from the current parameter values and
// keeps no state of its own.
void DelayPanel::refresh()
{
    const bool synced = module.sync.isOn();
    const bool linked = module.link.isOn();
    const int mode = juce::roundToInt (module.mode.get());
    const int pattern = juce::roundToInt (module.pattern.get());
    const int style = juce::roundToInt (module.style.get());

    // The time knob and the note list occupy the same place, so exactly one of them is visible.
    timeL->setVisible (! synced);
    noteL->setVisible (synced);
    // The controls below, apart from Time R, don't exist in the compact form.
    if (compact)
        return;

    timeR->setVisible (! synced);
    noteR->setVisible (synced);
    // While linked, the right side takes its time from the left, so its own controls are dimmed
    // whichever of them is showing.
    setEnabledDimmed (timeR.get(), ! linked);
    setEnabledDimmed (noteR.get(), ! linked);

    static const char* const characterCaptions[4] = { "Character", "Age", "Grit", "Diffusion" };
    // The knob means something different in each mode; in mode 0 it keeps its neutral name and is
    // disabled on the next line. The clamp keeps the index inside the table.
    setCaption (character.get(), characterCaptions[juce::jlimit (0, 3, mode)]);
    setEnabledDimmed (character.get(), mode != 0);
    const bool tape = mode == 1;
    setCaption (modDepth.get(), tape ? "Wow" : "Mod Depth");
    setCaption (modRate.get(), tape ? "Wow Rate" : "Mod Rate");
    setEnabledDimmed (flutter.get(), tape);

    const bool custom = pattern == 7;
    // Pattern 7 is the custom one. The hidden display's timer keeps running, so its level history
    // is current when it comes back.
    tapEditor->setVisible (custom);
    display->setVisible (! custom);
    setEnabledDimmed (tapMainKnob.get(), custom);
    setEnabledDimmed (styleAmount.get(), style != 0);
}

void DelayPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

// The example sizes below are for the full panel of 956 x 488, where the inner area is 944 x 480.
void DelayPanel::layoutFull()
{
    auto inner = juce::Rectangle<int> (6, 4, getWidth() - 12, getHeight() - 8);

    auto top = inner.removeFromTop (32);
    freezeToggle->setBounds (top.removeFromRight (110).reduced (0, 2));
    top.removeFromRight (10);
    pingPongToggle->setBounds (top.removeFromRight (120).reduced (0, 2));
    modeBar->setBounds (top.removeFromLeft (400));
    top.removeFromLeft (14);
    styleCaption = top.removeFromLeft (46);
    // Takes at most 222 px less a 12 px gap. At full size 244 px are left here, so the list is 210
    // px wide.
    styleCombo->setBounds (top.removeFromLeft (juce::jmax (0, juce::jmin (top.getWidth(), 222) - 12)).reduced (0, 2));

    inner.removeFromTop (8);
    const auto displayArea = inner.removeFromTop (juce::jmin (inner.getHeight(), 196));
    display->setBounds (displayArea);
    // Both get the same bounds, whether visible or not, so switching the pattern moves nothing.
    tapEditor->setBounds (displayArea);

    inner.removeFromTop (10);
    auto lower = inner;
    // What is left for the lower half: 480 - 32 - 8 - 196 - 10 = 234 px at full size.
    const int R = lower.getHeight();
    auto leftBlock = lower.removeFromLeft (juce::jmin (lower.getWidth(), 440));
    lower.removeFromLeft (14);
    auto rightBlock = lower;

    // Left block: four knob columns centred above a 34 px strip.
    const int quarter = leftBlock.getWidth() / 4;
    // The knob height is limited by the column width or by the room above the strip: min (110 +
    // 34, 234 - 34) = 144 px. The block of knob and strip is then centred, starting (234 - 144 -
    // 34) / 2 = 28 px down. With less than 34 px of height the knobs shrink to 0 and the offset
    // stays 0.
    const int C = juce::jmax (0, juce::jmin (quarter + 34, R - 34));
    const int knobTop = leftBlock.getY() + (juce::jmax (R, 34) - C - 34) / 2;
    ui::Knob* columns[4] = { timeL.get(), timeR.get(), feedback.get(), mix.get() };
    auto columnsArea = leftBlock;
    for (int k = 0; k < 4; ++k)
    {
        const auto column = columnsArea.removeFromLeft (juce::jmin (columnsArea.getWidth(), quarter));
        columns[k]->setBounds (juce::Rectangle<int> (column.getX(), knobTop, column.getWidth(), C).reduced (4, 0));
    }
    // Uses the knob bounds set just above, so it must follow that loop. The lists lie over the
    // middle of their knobs, 6 px in from each side.
    for (auto [note, knob] : { std::pair<juce::Component*, ui::Knob*> { noteL.get(), timeL.get() }, { noteR.get(), timeR.get() } })
    {
        const auto k = knob->getBounds();
        note->setBounds (k.getX() + 6, k.getY() + (k.getHeight() - 28) / 2, juce::jmax (0, k.getWidth() - 12), 28);
    }
    for (auto [toggle, knob] : { std::pair<juce::Component*, ui::Knob*> { syncToggle.get(), timeL.get() }, { linkToggle.get(), timeR.get() } })
    {
        const auto k = knob->getBounds();
        const int w = juce::jmax (0, juce::jmin (k.getWidth(), 106) - 16);
        // A 6 px gap and 26 px of height fit into the 34 px reserved under the knobs.
        toggle->setBounds (k.getX() + (k.getWidth() - w) / 2, k.getBottom() + 6, w, 26);
    }

    // Right block: two rows of six knobs, then the pattern, two knobs and the duck key.
    const int rowHeight = R / 3;
    auto rows = rightBlock;
    const auto row1 = rows.removeFromTop (rowHeight);
    const auto row2 = rows.removeFromTop (rowHeight);
    const auto row3 = rows.removeFromTop (juce::jmin (rows.getHeight(), rowHeight));
    juce::Component* const first[6] = { lowCut.get(), highCut.get(), drive.get(), character.get(), loFi.get(), width.get() };
    juce::Component* const second[6] = { modDepth.get(), modRate.get(), flutter.get(), feel.get(), duck.get(), duckRelease.get() };
    spaceui::layoutRow (row1.reduced (0, 2), first);
    spaceui::layoutRow (row2.reduced (0, 2), second);

    const auto inner3 = row3.reduced (0, 2);
    // The third row follows the six-column grid above: two columns for the pattern, one for each
    // knob, and the rest for the duck key. With a block of 490 px a column is 81 px, which leaves
    // 490 - 4 * 81 = 166 px, and 150 px after the margins.
    const int sixth = rightBlock.getWidth() / 6;
    auto rest = row3;
    const auto cell = rest.removeFromLeft (juce::jmin (rest.getWidth(), 2 * sixth));
    // Only stored here; paint draws the caption into the top 14 px of it.
    patternCaption = { cell.getX() + 8, row3.getY() + 2, cell.getWidth() - 16, inner3.getHeight() };
    patternCombo->setBounds (cell.getX() + 8, row3.getY() + (juce::jmax (inner3.getHeight(), 16) - 44) / 2 + 18, cell.getWidth() - 16, 28);
    const auto mainCell = rest.removeFromLeft (juce::jmin (rest.getWidth(), sixth));
    tapMainKnob->setBounds (mainCell.getX(), inner3.getY(), mainCell.getWidth(), inner3.getHeight());
    const auto amountCell = rest.removeFromLeft (juce::jmin (rest.getWidth(), sixth));
    styleAmount->setBounds (amountCell.getX(), inner3.getY(), amountCell.getWidth(), inner3.getHeight());
    duckSourceBar->setBounds (amountCell.getRight() + 8, row3.getY() + (inner3.getHeight() - 44) / 2 + 2,
                              juce::jmax (0, rest.getWidth() - 16), 44);
}

void DelayPanel::layoutCompact()
{
    auto inner = juce::Rectangle<int> (4, 2, getWidth() - 8, getHeight() - 4);
    auto top = inner.removeFromTop (24);
    freezeToggle->setBounds (top.removeFromRight (78));
    top.removeFromRight (6);
    modeCombo->setBounds (top);
    inner.removeFromTop (4);
    display->setBounds (inner.removeFromTop (juce::jmin (inner.getHeight(), 54)));
    inner.removeFromTop (2);
    const int quarter = inner.getWidth() / 4;
    ui::Knob* columns[4] = { timeL.get(), feedback.get(), highCut.get(), mix.get() };
    // Mix takes whatever remains, so the pixels lost in dividing by four end up in the last
    // column.
    for (int k = 0; k < 4; ++k)
        columns[k]->setBounds (k < 3 ? inner.removeFromLeft (quarter) : inner);
    // As in the full form, the note list covers the knob it replaces, so it needs the bounds set
    // by the loop.
    const auto t = timeL->getBounds();
    noteL->setBounds (t.getX() + 3, t.getY() + (t.getHeight() - 24) / 2, juce::jmax (0, t.getWidth() - 6), 24);
}

void DelayPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;
    // Uses the display's bounds even when the tap editor is shown in its place, since the layout
    // sets both.
    const int from = display->getBottom() + 18, to = getHeight() - 10;
    if (to > from)
    {
        g.setColour (line.withAlpha ((juce::uint8) 0x99));
        // x = 453 is the middle of the 14 px gap between the blocks: 6 + 440 + 7. It is tied to
        // those widths in layoutFull and has to change with them.
        g.fillRect (453, from, 1, to - from);
    }
    g.setColour (dim);
    g.setFont (ui::uiFont (true, 10.0f));
    g.drawText ("RHYTHM PATTERN", juce::Rectangle<int> (patternCaption.getX(), patternCaption.getY(), patternCaption.getWidth(), 14),
                juce::Justification::centredLeft, false);
    g.drawText ("STYLE", styleCaption, juce::Justification::centredRight, false);

    // Synced, the time knobs are hidden together with their labels, so the names are drawn 4 px
    // below the 28 px note lists instead.
    if (module.sync.isOn())
    {
        const bool linked = module.link.isOn();
        g.setFont (ui::uiFont (false, 11.5f));
        const auto l = noteL->getBounds();
        g.drawText ("Time L", juce::Rectangle<int> (l.getX(), l.getY() + 32, l.getWidth(), 16), juce::Justification::centred, false);
        const auto r = noteR->getBounds();
        g.setColour (linked ? dim.withAlpha ((juce::uint8) 0x66) : dim);
        g.drawText (linked ? "Time R = L" : "Time R", juce::Rectangle<int> (r.getX(), r.getY() + 32, r.getWidth(), 16),
                    juce::Justification::centred, false);
    }
}

std::unique_ptr<juce::Component> Delay::createPanel (ModuleUIContext& context)
{
    // The panel dereferences the state in its constructor, so without one the base class supplies
    // the panel. The panel keeps references to the module and the state, and both must outlive it.
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<DelayPanel> (*this, context);
}

juce::Point<int> Delay::getPanelSize (bool compact) const
{
    // The fixed pixel sizes in the two layouts are matched to these dimensions.
    return compact ? juce::Point<int> (300, 230) : juce::Point<int> (956, 488);
}

} // namespace vh
