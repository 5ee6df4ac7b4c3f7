#pragma once

#include "modules/dynamics_eq/DynEQChoicePill.h"
#include "modules/dynamics_eq/DynEQTypeRow.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

namespace vh
{

class DynEQ;

// The control area under the dynamic EQ's graph in the full panel: the bands in use as chips while
// no band is selected, the selected band's controls while one is, and a right-hand column with the
// global switches, the IN/OUT analyser buttons and the range and resolution buttons. Listen and
// Remove act on the selected band.
//
// Message thread only. It follows changes made elsewhere (the graph, host automation, presets) on a
// 66 ms timer and recreates the band's controls only when the selection, the band type or the cut's
// 6 dB/oct state changed. It writes parameters through the tree and, of the module's shared state,
// soloBand (one atomic store), rangeMode, the spectrum switches and selectedBand.
class DynEQStrip : public juce::Component,
                   public juce::Timer
{
public:
    DynEQStrip (DynEQ& module, ModuleUIContext& context);
    ~DynEQStrip() override;

    void rebuild();
    void refreshButtons();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

    // The button actions (also what a click runs).
    void cycleResolution();
    void cycleRange();
    void toggleListen();
    void removeSelected();

    struct Chip
    {
        int band;
        float x, y, width, height;
    };

    std::function<void (int band)> onRemoveBand, onSelectBand;
    DynEQ& module;
    ModuleUIContext context;
    std::unique_ptr<ui::Toggle> autoGainToggle, deltaToggle, linearToggle;
    juce::TextButton inButton { "IN" }, outButton { "OUT" }, rangeButton { "12 dB" }, resolutionButton { "HIGH" };
    std::vector<Chip> bandChips;
    std::unique_ptr<DynEQTypeRow> typeRow;
    std::unique_ptr<ui::Toggle> bandToggle;
    std::unique_ptr<DynEQChoicePill> slopePill;
    std::unique_ptr<ui::ChoiceBar> placeBar;
    std::vector<std::unique_ptr<ui::Knob>> mainKnobs, dynamicsKnobs;
    std::vector<std::unique_ptr<ui::Toggle>> dynamicsToggles;
    std::vector<juce::Component*> addedControls;
    juce::TextButton listenButton { "Listen" }, removeButton { "Remove" };
    int lastSelected = -2, lastType = -1, lastSlope = -1;
    int dividerX = 0, dynamicsDividerX = 0;

    // The chips as last painted, computed without drawing (what paint and mouseDown use).
    std::vector<Chip> layoutChips (std::vector<juce::String>* texts = nullptr) const;
    // The band list's caption ("Bands" or "No bands yet") and the hint shown while no chip fits.
    juce::String captionText() const;
    static juce::String hintText();

private:
    bool validBand (int band) const noexcept;
    bool bandInUse (int band) const noexcept;
    float bandValue (int band, const char* key) const noexcept;
    void paintBandList (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynEQStrip)
};

} // namespace vh
