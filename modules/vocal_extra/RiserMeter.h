#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

namespace vh
{

class Riser;

// One readout row of the riser's meter: a caption, a value text and a bar filled by the fraction.
struct RiserReadout
{
    juce::String label;
    juce::String value;
    float fraction = 0.0f;
};

// Draws one readout row at the top of `area` and takes it off the area: the row is a fifth of
// the area's current height, so successive rows get smaller. Message thread.
void riserValueText (juce::Graphics& g, juce::Rectangle<float>& area, const juce::String& label,
                     const juce::String& value, float fraction, juce::Colour accent);

// The riser's meter: the rise law with the macro's current position on it, the percentage, and
// (not compact) five readouts of what the macro drives right now. A 33 ms timer eases the shown
// rise towards the module's published value. Message thread only; it reads the module's
// atomics and parameters and never writes to the module.
class RiserMeter : public juce::Component, public juce::Timer
{
public:
    RiserMeter (Riser& module, juce::Colour accent, bool compact);
    ~RiserMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // "1000 Hz" below 1 kHz, "1.0 kHz" from there.
    static juce::String cutoffText (float hz);
    juce::String percentText() const;
    std::array<RiserReadout, 5> readouts() const;

    Riser& module;
    juce::Colour accent;
    bool compact = false;
    float shownRise = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiserMeter)
};

} // namespace vh
