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

class BusComp;

// A small plate with the output's short-term loudness (the processor's output meter) and the
// module's output crest factor. Message thread only; repainted every 125 ms.
class BusReadout : public juce::Component, public juce::Timer
{
public:
    BusReadout (BusComp& module, VHProcessor* processor, bool heritage);
    ~BusReadout() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override { repaint(); }

    // "-14.2 LUFS", or "-- LUFS" at -69 LUFS and below (and without a processor).
    juce::String loudnessText() const;
    // "CREST 8.4 dB".
    juce::String crestText() const;

    BusComp& module;
    VHProcessor* processor = nullptr;
    bool heritage = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusReadout)
};

// The bus compressor's panel: threshold and makeup, the ratio, attack and release choices (the
// free-time knobs in their place while Free Timing is on), SC HPF, console and (when the module has
// it) mix, the sidechain and free-timing switches, the detect selector, a gain-reduction needle, its
// history and the readout. The compact card keeps the needle and the main knobs. Message thread
// only; a 100 ms timer swaps the timing knobs.
class BusPanel : public juce::Component, public juce::Timer
{
public:
    BusPanel (BusComp& module, ModuleUIContext& context);
    ~BusPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr const char* title = "VCA BUS COMPRESSOR  -  VH-04";

    BusComp& module;
    bool compact = false;
    bool heritage = false;
    std::atomic<float>* freeValue = nullptr;   // the raw value of the free-timing switch

    ui::Knob threshKnob, ratioKnob, attackKnob, releaseKnob, makeupKnob, schpfKnob, consoleKnob;
    std::unique_ptr<ui::Knob> mixKnob;
    ui::Knob freeAttackKnob, freeReleaseKnob;
    ui::Toggle extscToggle, freeToggle;
    ui::ChoiceBar detectBar;
    ui::NeedleMeter needle;
    ui::GRHistory history;
    BusReadout readout;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusPanel)
};

} // namespace vh
