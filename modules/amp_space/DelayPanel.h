#pragma once

#include "modules/amp_space/DelayDisplay.h"
#include "modules/amp_space/TapEditor.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/SpaceKit.h"
#include "ui/Toggle.h"

#include <memory>

namespace vh
{

class Delay;

// The delay's panel: the echo display (or the tap editor for the "Custom" pattern), times,
// feedback and mix, the tone, modulation, ducking, feel, lo-fi, style and pattern controls. The
// compact card (300 x 230) keeps only the mode, Freeze, the display, Time L, Feedback, High Cut
// and Mix. refresh() applies the rules that depend on several parameters; a watcher runs it after
// any of them changes. Message thread only; every child is created in the constructor.
class DelayPanel : public juce::Component
{
public:
    DelayPanel (Delay& module, ModuleUIContext& context);
    ~DelayPanel() override;

    void refresh();
    void paint (juce::Graphics&) override;
    void resized() override;

    Delay& module;
    juce::AudioProcessorValueTreeState& state;
    juce::Colour accent;
    bool compact = false;

    std::unique_ptr<DelayDisplay> display;
    std::unique_ptr<ui::Knob> timeL, timeR, feedback, mix;
    std::unique_ptr<ui::Knob> lowCut, highCut, drive, character, width, duck, modDepth, modRate, flutter,
                              duckRelease, feel, loFi, styleAmount, tapMainKnob;
    std::unique_ptr<ui::ChoiceBar> modeBar, duckSourceBar;
    std::unique_ptr<spaceui::ParamCombo> modeCombo, noteL, noteR, patternCombo, styleCombo;
    std::unique_ptr<TapEditor> tapEditor;
    juce::Rectangle<int> patternCaption, styleCaption;
    std::unique_ptr<ui::Toggle> freezeToggle, syncToggle, linkToggle, pingPongToggle;
    std::unique_ptr<spaceui::ParamWatcher> watcher;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayPanel)
};

} // namespace vh
