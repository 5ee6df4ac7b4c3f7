#pragma once

#include "ui/BarMeter.h"
#include "ui/ChoiceBar.h"
#include "ui/GRHistory.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/Spectrum.h"
#include "ui/Toggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace vh
{

class DeEsser;

// The de-esser's display: input and output spectra, the band being worked on (brighter the harder
// it works), a curtain for the reduction, a detector meter against the threshold and the frequency
// handle, which a click or drag anywhere in the display moves (only the horizontal position counts).
// Message thread only; a 33 ms timer smooths the two readings (they rise at once and fall slowly).
class DeEsserDisplay : public juce::Component, public juce::Timer
{
public:
    DeEsserDisplay (DeEsser& module, ModuleUIContext& context);
    ~DeEsserDisplay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Geometry: the plot (pad, pad, PW, PH); in full mode a 34 px strip right of it holds the meter.
    float pad() const noexcept { return compact ? 3.0f : 8.0f; }
    float plotWidth() const noexcept;
    float plotHeight() const noexcept;
    float xOf (float hz) const noexcept;
    // The frequency a horizontal position sets, within 2000..16000 Hz.
    float frequencyAt (float x) const noexcept;
    // The band drawn for the current frequency and mode: {low, high} in Hz.
    juce::Point<float> bandEdges() const noexcept;
    juce::String statusText() const;
    juce::String reductionText() const;

    DeEsser& module;
    juce::Colour accent;
    bool compact = false;
    std::unique_ptr<ui::Spectrum> inputSpectrum, outputSpectrum;
    juce::RangedAudioParameter* frequencyParameter = nullptr;
    float shownReductionDb = 0.0f;
    float shownDetectorDb = -60.0f;

private:
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEsserDisplay)
};

// The de-esser's panel: the display, frequency, threshold, range (and lookahead) knobs, the mode,
// band and stereo bars, four switches, a gain-reduction bar and history. The compact form keeps
// the display, the mode, the listen switch and three knobs. Message thread only.
class DeEsserPanel : public juce::Component
{
public:
    DeEsserPanel (DeEsser& module, ModuleUIContext& context);
    ~DeEsserPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool compact = false;
    std::unique_ptr<DeEsserDisplay> display;
    std::unique_ptr<ui::Knob> frequencyKnob, thresholdKnob, rangeKnob, lookaheadKnob;
    std::unique_ptr<ui::ChoiceBar> modeBar, bandBar;
    std::unique_ptr<ui::Toggle> listenToggle, linkToggle, deltaToggle, triggerToggle;
    std::unique_ptr<ui::ChoiceBar> stereoBar;
    std::unique_ptr<ui::BarMeter> reductionBar;
    std::unique_ptr<ui::GRHistory> reductionHistory;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEsserPanel)
};

} // namespace vh
