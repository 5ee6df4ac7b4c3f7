#pragma once

#include "modules/bass/Maximizer.h"
#include "modules/bass/MaximizerViews.h"
#include "ui/ActionButton.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/Toggle.h"

#include <memory>

namespace vh
{

// The maximizer's panel: the gain-reduction history and the loudness readout with the target
// controls beside it, style and dither bars, the Gain knob and four small knobs, the switch
// column, and a button that resets the loudness and true-peak measurements. The compact card keeps
// the history, the style and three knobs. It paints only the three captions; its owner paints the
// background. Message thread only.
class MaximizerPanel : public juce::Component
{
public:
    MaximizerPanel (Maximizer& module, ModuleUIContext& context);
    ~MaximizerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr const char* resetTooltip = "Reset the loudness and true-peak measurements";

    const bool compact;
    MaximizerHistoryView history;
    std::unique_ptr<MaximizerLoudnessView> loudness;   // the full panel only
    ui::Knob gainKnob, ceilingKnob, lookKnob, releaseKnob, linkKnob;
    ui::ChoiceBar styleBar, ditherBar, targetBar, previewBar;
    ui::Toggle autoReleaseToggle, truePeakToggle, unityToggle, autoTargetToggle, lockToggle;
    dynui::ActionButton resetButton;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaximizerPanel)
};

} // namespace vh
