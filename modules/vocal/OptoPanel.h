#pragma once

#include "ui/ChoiceBar.h"
#include "ui/GRHistory.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/NeedleMeter.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

class OptoComp;

// The optical compressor's panel: gain and peak-reduction knobs either side of one needle (gain
// reduction, or output VU once "meter" is "+4" or "+10"), the mode and meter bars, link and
// external-sidechain switches, the emphasis, colour and memory knobs and a gain-reduction history.
// The compact card keeps the needle, the mode bar and the five knobs.
// Message thread only; a 100 ms timer swaps the two needles, which share one place.
class OptoPanel : public juce::Component, public juce::Timer
{
public:
    OptoPanel (OptoComp& module, ModuleUIContext& context);
    ~OptoPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // True when "meter" asks for the output VU needle ("+4" or "+10").
    bool wantsVuNeedle() const;

    static constexpr const char* caption = "ELECTRO-OPTICAL ATTENUATOR";
    static constexpr int timerMs = 100;

    OptoComp& module;
    bool compact = false;

    ui::Knob gainKnob, peakKnob, emphasisKnob, colourKnob, memoryKnob;
    ui::ChoiceBar modeBar, meterBar;
    ui::Toggle linkToggle, extscToggle;
    ui::NeedleMeter grNeedle, vuNeedle;
    ui::GRHistory history;

private:
    void showNeedleForMeterChoice();
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptoPanel)
};

} // namespace vh
