/*
 * Builds the riser's panel and lays its controls out for two sizes. The constructor creates the
 * meter, the Rise knob and the sync choice in both sizes but the amount knobs in the full one
 * alone, so the compact layout returns before it reaches them. Sizes are whole pixels clamped at
 * 0, so a tiny panel gives empty bounds rather than negative ones. The meter holds a reference to
 * the module, which therefore must outlive the panel.
 */
#include "modules/vocal_extra/RiserPanel.h"
#include "modules/vocal_extra/Riser.h"
#include "ui/KnobHelpers.h"

#include <algorithm>

namespace vh
{

std::unique_ptr<juce::Component> Riser::createPanel (ModuleUIContext& context)
{
    // The panel's constructor dereferences the state, so this check has to come first.
    if (context.state == nullptr)   // nothing to bind to
        return Module::createPanel (context);
    return std::make_unique<RiserPanel> (*this, context);
}

juce::Point<int> Riser::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> (300, 230) : juce::Point<int> (760, 400);
}

RiserPanel::RiserPanel (Riser& module, ModuleUIContext& context) : compact (context.compact)
{
    meter = std::make_unique<RiserMeter> (module, context.accent, compact);
    addAndMakeVisible (*meter);

    const KnobBundle bundle { *context.state, module, *this, context.accent, compact };
    addKnob (riseKnob, bundle, "rise", "Rise");

    syncCombo = std::make_unique<spaceui::ParamCombo> (*context.state, paramId (module.id, "sync"));
    addAndMakeVisible (*syncCombo);

    if (! compact)
    {
        addCompactKnob (curveKnob, bundle, "curve", "Curve");
        addCompactKnob (filterKnob, bundle, "filter", "Filter");
        addCompactKnob (spaceKnob, bundle, "space", "Space");
        addCompactKnob (echoKnob, bundle, "echo", "Echo");
        addCompactKnob (phaserKnob, bundle, "phaser", "Phaser");
        addCompactKnob (driveKnob, bundle, "drive", "Drive");
        addCompactKnob (widthKnob, bundle, "width", "Width");
        addCompactKnob (noiseKnob, bundle, "noise", "Noise");
    }
}

RiserPanel::~RiserPanel() = default;

void RiserPanel::resized()
{
    const int mx = compact ? 4 : 10;
    const int my = compact ? 2 : 8;
    const int innerWidth = std::max (0, getWidth() - 2 * mx);
    const int innerHeight = std::max (0, getHeight() - 2 * my);

    if (compact)
    {
        // At 300 x 230 the left column is 2 * 292 / 5 = 116 px wide, the knob ends at y = 202 and
        // the combo starts at 204. The meter gets the 170 px left after the 6 px gap.
        const int leftWidth = 2 * innerWidth / 5;
        const int comboHeight = std::min (innerHeight, 24);
        syncCombo->setBounds (mx, my + innerHeight - comboHeight, leftWidth, comboHeight);
        riseKnob->setBounds (mx, my + 2, leftWidth, std::max (innerHeight - comboHeight - 4, 0));
        const int gap = std::min (innerWidth - leftWidth, 6);
        meter->setBounds (mx + leftWidth + gap, my, innerWidth - leftWidth - gap, innerHeight);
        return;
    }

    // At 760 x 400 the inner height of 384 splits into 211 px for the knob and meter and 173 px
    // for the row.
    const int top = 11 * innerHeight / 20;
    const int bottom = innerHeight - top;
    const int leftWidth = std::min (innerWidth, 190);
    const int comboHeight = std::min (top, 28);
    syncCombo->setBounds (mx + 10, my + top - comboHeight, std::max (leftWidth - 20, 0), comboHeight);
    riseKnob->setBounds (mx, 12, leftWidth, std::max (top - comboHeight - 8, 0));
    const int gap = std::min (innerWidth - leftWidth, 10);
    meter->setBounds (mx + leftWidth + gap, my, innerWidth - leftWidth - gap, top);

    ui::Knob* row[] = { curveKnob.get(), filterKnob.get(), spaceKnob.get(), echoKnob.get(),
                        phaserKnob.get(), driveKnob.get(), widthKnob.get(), noiseKnob.get() };
    int visible = 0;
    for (auto* knob : row)
        if (knob != nullptr && knob->isVisible())
            ++visible;
    if (visible == 0)
        return;
    const int rowGap = std::min (bottom, 8);
    const int y = my + top + rowGap;
    const int height = bottom - rowGap;
    // Eight knobs in 740 px get 92 px apiece, and the 4 px lost to the division stay empty at the
    // right. A hidden knob takes no slot, so the others widen.
    const int each = innerWidth / visible;
    int x = mx, remaining = innerWidth;
    for (auto* knob : row)
        if (knob != nullptr && knob->isVisible())
        {
            const int w = std::min (remaining, each);
            knob->setBounds (x, y, w, height);
            x += w;
            remaining -= w;
        }
}

} // namespace vh
