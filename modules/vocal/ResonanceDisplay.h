#pragma once

#include "ui/ModuleUIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

namespace vh
{

class ResonanceSuppressor;

// The resonance suppressor's display: the input spectrum, the spectrum after attenuation, the
// attenuation hanging from the top, shading outside the frequency range and two handles that drag
// its low and high edges. Message thread only. A 33 ms timer keeps its own copy of the attenuation
// (rising at once, falling a fifth of the way per tick) and repaints; the module's arrays and
// meters are atomics read without a lock.
class ResonanceDisplay : public juce::Component, public juce::Timer
{
public:
    static constexpr int points = 160;

    ResonanceDisplay (ResonanceSuppressor& module, ModuleUIContext& context);
    ~ResonanceDisplay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The plot inside the card for the current size (also kept from the last paint in `plot`).
    juce::Rectangle<float> plotArea() const noexcept;
    // x of a frequency: 20 Hz at the plot's left edge, 20 kHz at its right.
    float xOf (float hz) const noexcept;

    // The curves as paint draws them: the input spectrum, the spectrum after attenuation (both
    // open), and the closed attenuation overlay hanging from the plot's top.
    juce::Path inputCurve() const;
    juce::Path attenuatedCurve() const;
    juce::Path overlayPath() const;

    juce::String readoutText() const;
    juce::String latencyText() const;
    bool showsDelta() const;

    ResonanceSuppressor& module;
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::Colour accent;
    bool compact = false;
    juce::Rectangle<float> plot;
    juce::String lowId, highId;
    juce::String draggedId;                       // the handle being dragged (empty before the first click)
    std::array<float, points> shownReductionDb {};

private:
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    float rawValue (const juce::String& id, float fallback) const;
    float curveY (int point, bool attenuated) const noexcept;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonanceDisplay)
};

} // namespace vh
