#pragma once

#include "dsp/ReverbParams.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/SpaceKit.h"
#include "ui/Spectrum.h"
#include "ui/Toggle.h"

#include <memory>

namespace vh
{

class Reverb;

// Geometry of the decay-envelope plot: its area, time span and the late tail's shape.
struct DecayEnvelope
{
    juce::Rectangle<float> area;
    float span = 1.0f;        // seconds across the plot
    float onset = 0.0f;       // seconds until the late tail starts
    float rise = 0.02f;       // seconds of its build-up
    float lateLevelDb = -3.0f;

    float xOf (float t) const noexcept { return area.getX() + juce::jlimit (0.0f, 1.0f, t / span) * area.getWidth(); }
    float yOf (float db) const noexcept { return area.getY() + juce::jlimit (0.0f, 1.0f, db / -66.0f) * area.getHeight(); }
};

// The tail's level over time for a decay time rt (flat after the rise while frozen); closed paths
// run back along the bottom of the plot.
void buildDecayPath (juce::Path& path, const DecayEnvelope& e, const ReverbParams& p, bool closed, float rt);

// "FROZEN" in the top right corner of the area, while the module's freeze switch is on.
void drawFreezeBadge (juce::Graphics& g, const Reverb& module, juce::Colour accent, juce::Rectangle<float> area);

// The reverb's picture: the decay envelope with early reflections and three band tails, the decay
// time across frequency over the output spectrum (full form), readouts and a wet-level bar.
// Message thread only; a 33 ms timer follows the wet level. Clicks pass through.
class ReverbDisplay : public juce::Component, public juce::Timer
{
public:
    ReverbDisplay (Reverb& module, juce::Colour accent, bool compact, ModuleUIContext& context);
    ~ReverbDisplay() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    Reverb& module;
    juce::Colour accent;
    bool compact = false;
    std::unique_ptr<ui::Spectrum> spectrum;
    juce::Rectangle<float> envelopeArea, frequencyArea;
    float activity = 0.0f;
    float displayLevelDb = -120.0f;
    const double* sampleRate = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbDisplay)
};

// The reverb's panel: the display, the four main knobs, twelve small ones, the algorithm and
// shimmer-pitch bars, the note-division and era combos, Freeze and Sync. The compact card keeps
// the algorithm combo, Freeze, a small envelope and the four main knobs. Message thread only.
class ReverbPanel : public juce::Component
{
public:
    ReverbPanel (Reverb& module, ModuleUIContext& context);
    ~ReverbPanel() override;

    void applyVisibility();
    void paint (juce::Graphics&) override;
    void resized() override;

    Reverb& module;
    juce::AudioProcessorValueTreeState& state;
    juce::Colour accent;
    bool compact = false;

    std::unique_ptr<ReverbDisplay> display;
    std::unique_ptr<ui::Knob> predelay, decay, size, mix;
    std::unique_ptr<ui::Knob> diffusion, balance, damping, bassMult, bassXover, width, modDepth, modRate, lowCut, highCut,
                              duck, shimmer;
    std::unique_ptr<ui::ChoiceBar> algorithmBar, shimmerIntervalBar;
    std::unique_ptr<spaceui::ParamCombo> algorithmCombo, divisionCombo, eraCombo;
    std::unique_ptr<ui::Toggle> freezeToggle, syncToggle;
    std::unique_ptr<spaceui::ParamWatcher> watcher;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPanel)
};

} // namespace vh
