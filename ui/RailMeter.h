#pragma once

#include "ui/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// Two segmented rails (left, right) with the held maximum peak as a readout above them.
class RailMeter : public juce::Component, public juce::Timer
{
public:
    RailMeter (MeterSource left, MeterSource right, juce::String caption);
    ~RailMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    MeterSource leftSource, rightSource;
    juce::String caption;
    float shownLevel[2] { -120.0f, -120.0f };
    float peak[2] { -120.0f, -120.0f };
    float maxPeak = -120.0f;
    int hold[2] { 0, 0 };
    int maxHold = 0;
    float lastDrawnLevel[2] { -999.0f, -999.0f };
    float lastDrawnPeak[2] { -999.0f, -999.0f };

    // The readout text: the maximum peak with one decimal, or "-inf" at -60 dB and below.
    juce::String readoutText() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RailMeter)
};

} // namespace vh::ui
