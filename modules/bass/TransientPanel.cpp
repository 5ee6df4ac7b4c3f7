/*
 * Lays out the transient shaper's controls and its gain history in one of two arrangements, chosen
 * once from the context at construction. The controls work on the shared parameter state by id,
 * while the history polls the module's last peak change, so the module has to outlive the panel.
 * Both layouts hand out the height step by step from what is left, which keeps sizes from going
 * negative in a very small window.
 */
#include "modules/bass/TransientShaper.h"
#include "ui/ChoiceBar.h"
#include "ui/GRHistory.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// Attack and Sustain as two large knobs, a small Output knob under the Focus selector, and above
// them a scrolling history of the size of the gain change. Paints nothing itself. Message thread.
class TransientPanel : public juce::Component
{
public:
    // Dereferences the context's state for every control, so createPanel checks it first. The
    // history takes the absolute value, so cuts and boosts both show as positive size. Output is
    // built as a compact knob in either layout.
    TransientPanel (TransientShaper& module, ModuleUIContext& context)
        : compact (context.compact),
          attackKnob (*context.state, paramId (module.id, "attack"), "Attack", context.heritage, context.accent, context.compact),
          sustainKnob (*context.state, paramId (module.id, "sustain"), "Sustain", context.heritage, context.accent, context.compact),
          outputKnob (*context.state, paramId (module.id, "output"), "Output", context.heritage, context.accent, true),
          focusBar (*context.state, paramId (module.id, "focus"), {}, context.accent),
          history ([&module] { return std::abs (module.peakChangeDb.load()); }, context.accent)
    {
        for (juce::Component* c : { (juce::Component*) &attackKnob, (juce::Component*) &sustainKnob,
                                    (juce::Component*) &outputKnob, (juce::Component*) &focusBar,
                                    (juce::Component*) &history })
            addAndMakeVisible (c);
    }

    // Members go in reverse: history, selector, output, sustain, attack.
    ~TransientPanel() override = default;

    void resized() override
    {
        if (compact)
            layoutCompact();
        else
            layoutFull();
    }

private:
    void layoutCompact()
    {
        // Margins are 4 at the sides and 2 at top and bottom. For a 208 x 104 panel, w is 200 and
        // h is 100: history 28, gap 4, selector 22, gap 2 and knobs 44 add up to h.
        const int w = std::max (0, getWidth() - 8), h = std::max (0, getHeight() - 4);
        const int historyHeight = h * 28 / 100;
        history.setBounds (4, 2, w, historyHeight);

        const int gap1 = std::min (4, h - historyHeight);
        const int focusY = historyHeight + gap1 + 2;
        const int focusHeight = std::min (22, h - historyHeight - gap1);
        focusBar.setBounds (4, focusY, w, focusHeight);

        const int rest = h - historyHeight - gap1 - focusHeight;
        const int gap2 = std::min (2, rest);
        const int knobY = focusY + focusHeight + gap2;
        const int knobHeight = rest - gap2;
        // Attack and Sustain get two fifths each and Output the rest, including what the integer
        // division drops: 203 gives 80, 80 and 43.
        const int unit = 2 * (w / 5);
        const int attackWidth = std::min (w, unit);
        const int sustainWidth = std::min (w - attackWidth, unit);
        attackKnob.setBounds (4, knobY, attackWidth, knobHeight);
        sustainKnob.setBounds (4 + attackWidth, knobY, sustainWidth, knobHeight);
        outputKnob.setBounds (4 + attackWidth + sustainWidth, knobY, w - attackWidth - sustainWidth, knobHeight);
    }

    void layoutFull()
    {
        const int w = std::max (0, getWidth() - 32), h = std::max (0, getHeight() - 20);
        const int half = h / 2;
        // The knob row takes at most half the height and never more than 190, so further height
        // goes to the history. With h = 300 the row gets 150, with h = 500 it gets 190.
        const int knobHeight = std::min (half, 190);
        const int top = h - knobHeight;
        const int rowY = top + 10;
        // Ends 4 pixels above the row: with top = 150 it covers 14 to 156 and the row starts at
        // 160.
        history.setBounds (16, 14, w, std::max (0, top - 8));

        // The right quarter holds the selector with Output below it, and the remainder goes to the
        // two large knobs.
        const int quarter = w / 4;
        const int knobArea = w - quarter;
        const int focusHeight = std::min (half, 32);
        focusBar.setBounds (knobArea + 20, rowY, std::max (0, quarter - 8), focusHeight);

        // The gap shrinks before the knob's height could fall below 0.
        const int gap = std::min (8, knobHeight - focusHeight);
        const int outputWidth = std::min (quarter, 110);
        outputKnob.setBounds (knobArea + (quarter - outputWidth) / 2 + 16, rowY + focusHeight + gap, outputWidth,
                              knobHeight - focusHeight - gap);

        const int leftHalf = knobArea / 2, rightHalf = knobArea - leftHalf;
        const int attackWidth = std::min (rightHalf / 2, 180);
        attackKnob.setBounds ((leftHalf - attackWidth) / 2 + 16, rowY, attackWidth, knobHeight);
        const int sustainWidth = std::min (rightHalf, 180);
        sustainKnob.setBounds (leftHalf + (rightHalf - sustainWidth) / 2 + 16, rowY, sustainWidth, knobHeight);
    }

    // Declared first because members are initialised in this order and destroyed in reverse.
    bool compact = false;
    ui::Knob attackKnob, sustainKnob, outputKnob;
    ui::ChoiceBar focusBar;
    ui::GRHistory history;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientPanel)
};
} // namespace

std::unique_ptr<juce::Component> TransientShaper::createPanel (ModuleUIContext& context)
{
    // The panel's constructor dereferences the state, so without one there is no panel.
    if (context.state == nullptr)
        return nullptr;
    return std::make_unique<TransientPanel> (*this, context);
}

} // namespace vh
