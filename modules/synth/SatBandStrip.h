#pragma once

#include "ui/ModuleUIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

namespace vh
{

class Saturator;
namespace ui { class Spectrum; }

// The active band count the saturator's panels show: 1 when the module allows fewer than two bands,
// else min(maxBands, lround("bands") + 1), and 1 for a negative index.
int satActiveBands (const Saturator& saturator);

// Across the top of the saturator's full panel: the output spectrum with a tab per active band
// (number, style, drive or "BYPASS", a glow as the band saturates, a solo button "S") and a handle
// on each band border that drags its crossover. A click on a tab selects the band. Repaints every
// 33 ms. Message thread only; it toggles soloMask bits atomically and writes crossovers through
// their parameters, one host gesture per drag.
class SatBandStrip : public juce::Component, public juce::Timer
{
public:
    SatBandStrip (Saturator& saturator, const ModuleUIContext& context);
    ~SatBandStrip() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Geometry: the inner width, band edge b (0..n) and the box of a crossover label at x.
    float innerWidth() const noexcept;
    float edge (int b) const noexcept;
    juce::Rectangle<float> labelBox (float x) const noexcept;

    // A tab's title ("2  Tube") and readout ("+6.0 dB", or "BYPASS").
    juce::String bandTitle (int b) const;
    juce::String bandReadout (int b) const;

    std::function<void()> onBandSelected;
    Saturator& saturator;
    ModuleUIContext context;
    std::unique_ptr<ui::Spectrum> spectrum;
    int hoverCrossover = -1;
    int dragCrossover = -1;
    juce::RangedAudioParameter* dragParameter = nullptr;
    float bandGlow[4] {};

private:
    int crossoverNear (float x) const noexcept;
    float crossoverValue (int k) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatBandStrip)
};

} // namespace vh
