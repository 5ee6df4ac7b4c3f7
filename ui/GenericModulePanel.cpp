/*
 * Builds a panel from a module's parameter list and lays it out. The constructor creates the
 * controls in the order of the list, and resized works in two passes: choice bars and toggles
 * stack from the top, then the knobs share the height left over. The meter reads the module
 * directly, so the module must outlive the panel.
 */
#include "ui/GenericModulePanel.h"

#include "ui/BarMeter.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/Toggle.h"

namespace vh::ui
{

GenericModulePanel::GenericModulePanel (Module& module, ModuleUIContext& context) : heritage (context.heritage)
{
    if (context.state != nullptr)
    {
        auto& state = *context.state;
        const auto switchId = paramId (module.id, "on");

        for (const auto& id : module.paramIds)
        {
            // The module's on switch gets no control here.
            if (id == switchId)
                continue;

            auto* param = state.getParameter (id);
            if (param == nullptr)
                continue;

            // The host's name may carry the module's name before it (names repeated within the
            // product); the panel sits under the module's title and shows the name without it.
            const auto label = param->getName (1024).replace (module.displayName + " ", "").substring (0, 24);

            // The parameter's type decides, and whatever is neither a choice nor a bool becomes a
            // knob. A new control type also needs its own branch in resized.
            std::unique_ptr<juce::Component> control;
            if (dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr)
                control = std::make_unique<ChoiceBar> (state, id, label, context.accent);
            else if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
                control = std::make_unique<Toggle> (state, id, label, context.accent);
            else
                control = std::make_unique<Knob> (state, id, label, context.heritage, context.accent, context.compact);

            addAndMakeVisible (*control);
            // The array takes over ownership here, after the control has become a child.
            controls.add (control.release());
        }
    }

    // The meter's callback keeps this pointer and reads through it for as long as the meter lives.
    auto* source = &module.meterValue;
    meter = std::make_unique<BarMeter> ([source] { return source->load(); }, context.accent, true);
    addAndMakeVisible (*meter);
}

GenericModulePanel::~GenericModulePanel()
{
    meter.reset();
    controls.clear();
}

void GenericModulePanel::resized()
{
    const int W = getWidth(), H = getHeight();

    // Margins of 6 on both sides. At W = 200, b is 188, the meter takes 188 to 194, and after a
    // gap of 6 the controls get cw = 176, from 6 to 182.
    const int b = W >= 13 ? W - 12 : 0;
    const int mw = juce::jmin (b, 6);
    meter->setBounds (W - 12 < 7 ? 6 : W - 12, 6, mw, juce::jmax (H - 12, 0));

    const int gap = juce::jmin (b - mw, 6);
    const int cw = b - mw - gap;
    int y = 6;

    int numKnobs = 0;
    for (auto* control : controls)
    {
        if (dynamic_cast<ChoiceBar*> (control) != nullptr)
        {
            control->setBounds (6, y, cw, 40);
            y += 44;
        }
        else if (dynamic_cast<Toggle*> (control) != nullptr)
        {
            control->setBounds (6, y, juce::jmin (cw, 150), 26);
            y += 30;
        }
        else
        {
            ++numKnobs;
        }
    }

    if (numKnobs == 0)
        return;

    // A knob wants at least 74 units of width: 176 gives two columns, and five knobs then need
    // three rows. The minimum of one column keeps the divisions below valid.
    const int columns = cw < 74 ? 1 : juce::jmin (numKnobs, cw / 74);
    const int rows = (numKnobs + columns - 1) / columns;
    int rowHeight = (H - 12 - y + 6) / juce::jmax (rows, 1);
    // Rows never get lower than 60, so in a short panel the last knobs run past the bottom edge.
    if (rowHeight <= 60)
        rowHeight = 60;
    const int columnWidth = cw / columns;

    int j = 0;
    for (auto* control : controls)
    {
        if (dynamic_cast<Knob*> (control) == nullptr)
            continue;

        // The grid position comes from j, which counts knobs alone, so other controls between them
        // leave no holes.
        control->setBounds (6 + columnWidth * (j % columns), y + rowHeight * (j / columns), columnWidth,
                            juce::jmin (columnWidth + 30, rowHeight));
        ++j;
    }
}

} // namespace vh::ui
