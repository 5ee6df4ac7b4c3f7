#pragma once

#include "modules/vocal/ResonanceDisplay.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/SpaceKit.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace vh
{

class ResonanceSuppressor;

// The resonance suppressor's panel: mode, latency and stereo bars with the delta and sidechain
// switches along the top, the display, a large depth knob and two rows of small knobs. The compact
// card keeps the display and the depth, sharpness, selectivity and mix knobs. A watcher on the
// latency choice repaints at once, so the display's latency text follows. Message thread only.
class ResonancePanel : public juce::Component
{
public:
    ResonancePanel (ResonanceSuppressor& module, ModuleUIContext& context);
    ~ResonancePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool compact = false;
    std::unique_ptr<ResonanceDisplay> display;
    std::unique_ptr<ui::Knob> depth, sharpness, selectivity, mix, attack, release, tilt, lowFreq, highFreq,
                              protect, protectLow, protectHigh;
    std::unique_ptr<ui::ChoiceBar> modeBar, latencyBar, stereoBar;
    std::unique_ptr<ui::Toggle> deltaToggle, sidechainToggle;
    std::unique_ptr<spaceui::ParamWatcher> watcher;

    static constexpr int separatorX = 214;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonancePanel)
};

} // namespace vh
