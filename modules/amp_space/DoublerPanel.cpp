/*
 * Builds the doubler's controls, binds them to parameters in the state tree and lays them out in a
 * compact or a full form. The form is fixed at construction, and the controls that only the full
 * form has stay null in the compact one. A change of style runs refresh, which dims controls and
 * shows or hides the voice table, and then resized, which shares the space out again. Doubler's
 * own panel functions are here too, next to the layout whose size they give.
 */
#include "modules/amp_space/DoublerPanel.h"
#include "modules/amp_space/Doubler.h"
#include "ui/Palette.h"

#include <array>
#include <cmath>

namespace vh
{

namespace
{
    constexpr float dimmedAlpha = 0.35f;
}

// Dereferences context.state, so it must not be null; createPanel checks that before it builds a
// panel.
DoublerPanel::DoublerPanel (Doubler& m, ModuleUIContext& context)
    : module (m), compact (context.compact), state (*context.state), accent (context.accent)
{
    field = std::make_unique<DoublerField> (module, accent, compact);
    field->startTimer (33);
    addAndMakeVisible (*field);

    styleBar = std::make_unique<ui::ChoiceBar> (state, paramId (module.id, "style"), juce::String(), accent);
    addAndMakeVisible (*styleBar);

    detuneKnob = makeKnob ("detune", "Detune", true);
    delayKnob = makeKnob ("delay", "Delay", true);
    widthKnob = makeKnob ("width", "Width", true);
    mixKnob = makeKnob ("mix", "Mix", compact);

    if (! compact)
    {
        humanizeKnob = makeKnob ("humanize", "Humanize", true);
        lowcutKnob = makeKnob ("lowcut", "Low Cut", true);
        toneKnob = makeKnob ("tone", "Tone", true);
        monosafeKnob = makeKnob ("monosafe", "Mono Safe", true);

        voicesBar = std::make_unique<ui::ChoiceBar> (state, paramId (module.id, "voices"), juce::String(), accent);
        addAndMakeVisible (*voicesBar);
        monoCheckToggle = std::make_unique<ui::Toggle> (state, paramId (module.id, "monocheck"), "Mono Check", accent);
        addAndMakeVisible (*monoCheckToggle);

        // Added hidden, unlike the other controls; refresh decides whether it shows.
        table = std::make_unique<VoiceTable> (state, module.id, accent);
        addChildComponent (*table);
    }

    styleWatcher = std::make_unique<spaceui::ParamWatcher> (state, juce::StringArray { paramId (module.id, "style") },
                                                            [this] {
                                                                // refresh has to come before resized, because
                                                                // layoutFull reads the table's visibility to split
                                                                // the width.
                                                                refresh();
                                                                resized();
                                                                repaint();
                                                            });
    refresh();
}

DoublerPanel::~DoublerPanel()
{
    // The watcher's callback uses the controls, and most of them are declared after it and so are
    // destroyed before it. Dropping it first means no callback can reach a deleted knob.
    styleWatcher.reset();
}

std::unique_ptr<ui::Knob> DoublerPanel::makeKnob (const char* key, const char* label, bool compactKnob)
{
    // The full parameter id joins the module's id and the key. The caller owns the knob and must
    // keep it for as long as it is to stay on the panel.
    auto knob = std::make_unique<ui::Knob> (state, paramId (module.id, key), label, false, accent, compactKnob);
    addAndMakeVisible (*knob);
    return knob;
}

bool DoublerPanel::isCustom() const
{
    const auto* p = state.getRawParameterValue (paramId (module.id, "style"));
    // Reads the tree's raw value, a float holding the choice index; an unknown id counts as not
    // "Custom".
    return p != nullptr && (int) std::lround (p->load()) == Doubler::customStyle;
}

void DoublerPanel::refresh()
{
    const bool custom = isCustom();
    // voicesBar is null in the compact layout, hence the check in the loop. The controls are
    // dimmed but stay visible, so layoutFull still gives the two knobs their cells.
    for (juce::Component* c : { (juce::Component*) detuneKnob.get(), (juce::Component*) delayKnob.get(),
                                (juce::Component*) voicesBar.get() })
    {
        if (c == nullptr)
            continue;
        c->setEnabled (! custom);
        c->setAlpha (custom ? dimmedAlpha : 1.0f);
    }
    if (table != nullptr)
        table->setVisible (custom);
}

void DoublerPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

// Works from the top down, clamping at each step so that a small panel gives empty rather than
// negative sizes. At 300 x 230 the bar takes y 2 to 26, the field 30 to 136 and the knob row 138
// to 228.
void DoublerPanel::layoutCompact()
{
    const int w = juce::jmax (getWidth() - 8, 0);
    const int h = juce::jmax (getHeight() - 4, 0);
    const int barHeight = juce::jmin (h, 24);
    styleBar->setBounds (4, 2, w, barHeight);
    const int rest = h - barHeight;
    const int gap = juce::jmin (rest, 4);
    const int y = 2 + barHeight + gap;
    const int restHeight = rest - gap;
    field->setBounds (4, y, w, juce::jmax (restHeight - 92, 0));
    const std::array<juce::Component*, 4> row { detuneKnob.get(), delayKnob.get(), widthKnob.get(), mixKnob.get() };
    spaceui::layoutRow ({ 4, y + restHeight - 90, w, 90 }, row);
}

void DoublerPanel::layoutFull()
{
    const int w = juce::jmax (getWidth() - 20, 0);
    const int h = juce::jmax (getHeight() - 16, 0);
    const int th = juce::jmin (h, 30);

    const int sw = juce::jmin (w, 410);
    styleBar->setBounds (10, 8, sw, th);
    const int tw = juce::jmin (w - sw, 130);
    monoCheckToggle->setBounds (10 + w - tw, 9, juce::jmax (tw, 0), juce::jmax (th - 2, 0));
    // What is left between the style bar and the toggle, less a 16 px gap. At a width of 860 that
    // is 300 - 16 = 284; the voices bar sits at its right end and leaves 56 px on its left for the
    // caption that paint draws.
    int r = w - sw - tw;
    r -= juce::jmin (r, 16);
    const int vw = juce::jmin (r, 220);
    voicesBar->setBounds (10 + sw + r - vw + 56, 10, juce::jmax (vw - 56, 0), juce::jmax (th - 4, 0));

    const int y2 = 8 + th + juce::jmin (h - th, 8);
    // The field takes the height left after the top bar, its gap and 128 px for the knobs (8 gap +
    // 120). At 420 high that is 404 - 30 - 8 - 128 = 238.
    const int o = juce::jmax (h - th - juce::jmin (h - th, 8) - 128, 0);
    int fieldWidth = w;
    if (table->isVisible())
    {
        // The table gets 47% of the width on the right: of 840 px it takes 394, and after an 8 px
        // gap the field keeps 438.
        const int t = w * 47 / 100;
        table->setBounds (10 + w - t, y2, t, o);
        fieldWidth = w - t - juce::jmin (w - t, 8);
    }
    field->setBounds (10, y2, fieldWidth, o);

    const int y = y2 + o + 8;
    const int mw = juce::jmin (w, 150);
    mixKnob->setBounds (10 + w - mw + 8, y, juce::jmax (mw - 16, 0), 120);

    const std::array<ui::Knob*, 7> others { detuneKnob.get(), delayKnob.get(), humanizeKnob.get(), widthKnob.get(),
                                            monosafeKnob.get(), toneKnob.get(), lowcutKnob.get() };
    int count = 0;
    for (auto* k : others)
        if (k->isVisible())
            ++count;
    // Also guards the division by count below.
    if (count == 0)
        return;
    // The other knobs share what the mix column and a 10 px gap leave: 840 - 150 - 10 = 680, or 97
    // px for each of seven.
    const int span = w - mw - juce::jmin (w - mw, 10);
    const int cell = span / count;
    int x = 10;
    for (auto* k : others)
    {
        if (! k->isVisible())
            continue;
        const int kw = juce::jmin (span - (x - 10), cell);
        k->setBounds (x, y, kw, 120);
        x += kw;
    }
}

void DoublerPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;

    const auto v = voicesBar->getBounds();
    spaceui::drawCaption (g, "Voices", { v.getX() - 56, v.getY(), 52, v.getHeight() }, juce::Colour (0xff9a9ea8u),
                          juce::Justification::centredRight, 10.0f);

    // A hairline in the gap left of the mix knob, taken from the knob's bounds so that it follows
    // the layout; it is skipped when the knob is too short to hold it.
    const auto m = mixKnob->getBounds();
    const int top = m.getY() + 10, bottom = m.getBottom() - 10;
    if (bottom > top)
    {
        g.setColour (juce::Colour (0xff30343bu).withAlpha ((juce::uint8) 0x99));
        g.fillRect (m.getX() - 9, top, 1, bottom - top);
    }
}

std::unique_ptr<juce::Component> Doubler::createPanel (ModuleUIContext& context)
{
    // Without a state tree there is nothing to bind the controls to, so the base class supplies
    // the panel.
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<DoublerPanel> (*this, context);
}

juce::Point<int> Doubler::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 860, 420 };
}

} // namespace vh
