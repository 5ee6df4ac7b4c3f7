#pragma once

#include "modules/dynamics_eq/DynEQDisplay.h"
#include "modules/dynamics_eq/DynEQStrip.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

namespace vh
{

class DynEQ;

// The dynamic EQ's editor panel: the graph over the band strip (full layout, 1000 x 480), or over a
// row of four knobs for the selected band (compact card, 300 x 230). It wires the graph's selection
// callback to the strip or the knob row, and the strip's callbacks to the graph. Message thread only;
// it reads and writes only parameters (through the tree) and the module's selectedBand.
class DynEQPanel : public juce::Component
{
public:
    DynEQPanel (DynEQ& module, ModuleUIContext& context);
    ~DynEQPanel() override;

    void rebuildKnobRow();

    void paint (juce::Graphics&) override;
    void resized() override;

    // The band a developer's VH_EQ_SELECT text names, or -1 when it names none: only a whole number
    // of a band of this module counts.
    static int bandFromEnvironmentText (const juce::String& text, int bandCount);

    DynEQ& module;
    ModuleUIContext context;
    bool compact = false;
    DynEQDisplay display;
    std::unique_ptr<DynEQStrip> strip;
    std::vector<std::unique_ptr<ui::Knob>> knobRow;

private:
    bool bandInUse (int band) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynEQPanel)
};

} // namespace vh
