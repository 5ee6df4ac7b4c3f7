/*
 * Builds the imager's controls once, in the constructor, by appending rows in order; createPanel
 * hands the result to the caller.
 */
#include "modules/synth/ImagerPanel.h"
#include "modules/synth/CorrMeter.h"
#include "ui/Toggle.h"

namespace vh
{

ImagerPanel::ImagerPanel (StereoImager& imager, ModuleUIContext& ctx) : StackPanel (imager, ctx)
{
    addRow (std::make_unique<CorrMeter> (imager), 0.36f);
    addKnobs ({ { "wlo", "Low" }, { "wmid", "Mid" }, { "whi", "High" }, { "bal", "M/S" } }, 1.0f);
    // With no state there is nothing for the switch to bind to, so its row is left out.
    if (ctx.state != nullptr)
    {
        auto toggle = std::make_unique<ui::Toggle> (*ctx.state, paramId (imager.id, "mono"), "Mono Bass", ctx.accent);
        addAndMakeVisible (*toggle);
        // The row takes the raw pointer before ownership moves to owned, which empties the local
        // one.
        rows.push_back ({ 1, 1.0f, 24, false, { toggle.get() } });
        owned.push_back (std::move (toggle));
    }
    addKnobs ({ { "monof", "Below" }, { "x1", "Split 1" }, { "x2", "Split 2" } }, 0.85f);
}

std::unique_ptr<juce::Component> StereoImager::createPanel (ModuleUIContext& context)
{
    return std::make_unique<ImagerPanel> (*this, context);
}

} // namespace vh
