#pragma once

#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/NeedleMeter.h"
#include "ui/Toggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

class FetComp;

// Six ratio buttons bound to the FET's "ratio" choice, in display order 2, 4, 8, 12, 20, ALL;
// a row when compact, else a column. Without a "ratio" parameter it shows "4" and ignores clicks.
class FetRatioButtons : public juce::Component
{
public:
    FetRatioButtons (juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                     juce::Colour accent, bool compact);
    ~FetRatioButtons() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The cell under a point, or -1 outside every cell.
    int cellAt (juce::Point<float> position) const;
    juce::Rectangle<float> cellBounds (int cell) const;
    bool isLit (int cell) const noexcept;

    static constexpr int choiceOfCell[6] { 5, 0, 1, 2, 3, 4 };
    static inline const char* const labels[6] { "2", "4", "8", "12", "20", "ALL" };

    int index = 0;
    juce::Colour accent;
    bool compact = false;
    std::unique_ptr<juce::ParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetRatioButtons)
};

// The FET compressor's panel: input and output knobs, attack, release (and mix), the ratio
// buttons, revision, sidechain filter and meter choices, the two switches and one of two
// needles. Message thread only; a 100 ms timer swaps the needles and the revision stripe.
class FetPanel : public juce::Component, public juce::Timer
{
public:
    FetPanel (FetComp& module, ModuleUIContext& context);
    ~FetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    bool readBlue() const;
    bool readOutputMeter() const;

    FetComp& module;
    bool compact = false;
    bool heritage = false;
    juce::Colour accent;
    bool bluePainted = false;

    ui::Knob inputKnob, outputKnob, attackKnob, releaseKnob;
    std::unique_ptr<ui::Knob> mixKnob;
    FetRatioButtons ratioButtons;
    ui::ChoiceBar revBar, schpfBar, meterBar;
    ui::Toggle extscToggle, linkToggle;
    ui::NeedleMeter grNeedle, outputNeedle;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetPanel)
};

} // namespace vh
