#pragma once

#include "ui/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::toneui
{

// The dark rounded card behind every display of a stacked-row panel (meters, curves, scopes),
// over (0, 0, width, height). Message thread only.
void paintCard (juce::Graphics& g, float width, float height);

// A one-line meter of a stacked-row panel: a caption at the left and a horizontal bar for a value
// between 0 and 1 (below 0 fills nothing, above 1 fills the bar). The getter is polled every 33 ms
// and smoothed (30 % of the distance per tick); an empty getter reads 0, so the bar decays.
// Margins, caption size and bar height grow with the meter's height; scale ticks appear only
// above 30 px. Message thread only; the getter must neither block nor lock.
class MiniMeter : public juce::Component, public juce::Timer
{
public:
    MiniMeter (ui::MeterSource source, juce::String caption, juce::Colour colour);
    ~MiniMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The bar's rectangle for a meter of this size (the fill grows from its left edge).
    static juce::Rectangle<float> barArea (float width, float height) noexcept;

    static constexpr int timerMs = 33;

    ui::MeterSource source;
    juce::String caption;
    juce::Colour colour;
    float shownValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniMeter)
};

} // namespace vh::toneui
