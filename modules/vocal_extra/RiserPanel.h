#pragma once

#include "modules/vocal_extra/RiserMeter.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/SpaceKit.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace vh
{

class Riser;

// The riser's panel: a big Rise knob with the Sync choice under it, the meter beside them, and a
// row of the eight amount knobs below (left out in a compact rack card). It paints nothing itself.
// Message thread only.
class RiserPanel : public juce::Component
{
public:
    RiserPanel (Riser& module, ModuleUIContext& context);
    ~RiserPanel() override;

    void resized() override;

    bool compact = false;
    std::unique_ptr<RiserMeter> meter;
    std::unique_ptr<ui::Knob> riseKnob;
    std::unique_ptr<ui::Knob> curveKnob, filterKnob, spaceKnob, echoKnob, phaserKnob, driveKnob, widthKnob, noiseKnob;
    std::unique_ptr<spaceui::ParamCombo> syncCombo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiserPanel)
};

} // namespace vh
