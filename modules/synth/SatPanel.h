#pragma once

#include "modules/synth/SatBandStrip.h"
#include "modules/synth/SatStyleGrid.h"
#include "modules/synth/SatTransferView.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/NeedleMeter.h"
#include "ui/Toggle.h"

namespace vh
{

class Saturator;

// The saturator's panel. Full layout: the band strip on top; below it the transfer view, the
// selected band's header, style grid and knobs, and a right column with the saturation meter, the
// band-count and stereo choices, the switches and the two tape-transport knobs. Compact layout: the
// band-count choice, the style grid, the transfer view and three band knobs. The band controls
// belong to one band at a time and are rebuilt when the shown band changes. Message thread only.
class SatPanel : public juce::Component, public juce::Timer
{
public:
    SatPanel (Saturator& saturator, ModuleUIContext& context);
    ~SatPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Recreates the style grid, the five band knobs and the band's bypass switch for the band the
    // module's selectedBand names (clamped to the active bands).
    void rebuildBandControls();

    // The header text, e.g. "BAND 2  -  Tube".
    juce::String headerText() const;

    Saturator& saturator;
    ModuleUIContext context;
    SatTransferView transferView;
    std::unique_ptr<SatBandStrip> bandStrip;
    std::unique_ptr<ui::ChoiceBar> bandsChoice;
    std::unique_ptr<ui::ChoiceBar> stereoChoice;
    std::unique_ptr<ui::Toggle> autoGainToggle;
    std::unique_ptr<ui::Toggle> hqToggle;
    std::unique_ptr<ui::Toggle> bypassToggle;
    std::unique_ptr<ui::Toggle> deltaToggle;
    std::unique_ptr<ui::Knob> bumpKnob;
    std::unique_ptr<ui::Knob> wowKnob;
    std::unique_ptr<ui::Knob> driveKnob, toneKnob, dynKnob, mixKnob, levelKnob;
    std::unique_ptr<SatStyleGrid> styleGrid;
    std::unique_ptr<ui::NeedleMeter> meter;
    juce::Rectangle<int> headerArea;
    juce::Rectangle<int> transportCaptionArea;
    int shownBand = -1;
    int shownStyle = -1;

private:
    int selectionInRange() const;
    float rawValue (const juce::String& id) const;   // 0 when the tree has no such value
    int bandStyle (int band) const;
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatPanel)
};

} // namespace vh
