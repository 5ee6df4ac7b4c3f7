#pragma once

#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

class SoftClipper;

// The soft clipper's transfer curve at the current threshold and shape (0 to 1.5 of full scale on
// both axes, over the unity line) with the last block's gain reduction in the corner. Message
// thread only; repainted every 50 ms.
class ClipCurve : public juce::Component, public juce::Timer
{
public:
    ClipCurve (SoftClipper& module, juce::Colour accent);
    ~ClipCurve() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override { repaint(); }

    // "-1.8 dB": the reduction with its minus sign always printed ("-0.0 dB" while nothing clips).
    juce::String readoutText() const;

    static constexpr int timerMs = 50;

    SoftClipper& module;
    juce::Colour accent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipCurve)
};

// The curve beside four small knobs (drive, threshold, shape, trim); the compact card puts the
// curve and the drive knob over the other three. Paints nothing itself. Message thread only.
class ClipPanel : public juce::Component
{
public:
    ClipPanel (SoftClipper& module, ModuleUIContext& context);
    ~ClipPanel() override;

    void resized() override;

    bool compact = false;
    ClipCurve curve;
    ui::Knob driveKnob, threshKnob, shapeKnob, trimKnob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipPanel)
};

} // namespace vh
