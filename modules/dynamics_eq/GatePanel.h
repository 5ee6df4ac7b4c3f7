#pragma once

#include "ui/BarMeter.h"
#include "ui/ChoiceBar.h"
#include "ui/GRHistory.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

class GateExpander;

// The gate's controls, a gain-reduction bar, a scrolling history (full layout only) and a lamp
// lit while the gate is open. Message thread only; polls the module's atomics every 50 ms.
class GatePanel : public juce::Component, public juce::Timer
{
public:
    GatePanel (GateExpander& module, ModuleUIContext& context);
    ~GatePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    GateExpander& module;
    bool compact = false;
    juce::Colour accent;
    bool lastOpen = false;
    juce::Rectangle<int> lampBounds;

    ui::Knob threshKnob, rangeKnob, attackKnob, holdKnob, releaseKnob, hystKnob;
    ui::ChoiceBar modeBar, schpfBar;
    ui::Toggle extscToggle;
    ui::BarMeter grMeter;
    ui::GRHistory grHistory;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatePanel)
};

} // namespace vh
