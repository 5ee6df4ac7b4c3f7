#pragma once

#include "ui/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// A vertical level bar with a peak marker, or a gain-reduction bar hanging from the top.
class BarMeter : public juce::Component, public juce::Timer
{
public:
    BarMeter (MeterSource source, juce::Colour colour, bool gainReduction);
    ~BarMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    const float rangeMin = -60.0f;
    const float rangeMax = 6.0f;
    MeterSource source;
    juce::Colour colour;
    bool gainReduction = false;
    float shownLevel = -120.0f;
    float peak = -120.0f;
    int peakHold = 0;
    float lastDrawnLevel = -999.0f;
    float lastDrawnPeak = -999.0f;

private:
    float fraction (float db) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarMeter)
};

} // namespace vh::ui
