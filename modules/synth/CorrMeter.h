#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

class StereoImager;

// The stereo imager's display: a vectorscope of its recent output (only when the meter is taller
// than 100 px), a correlation bar from -1 to +1 and a "CORRELATION ... WIDTH ..." readout. It polls
// the module's published values every 33 ms and moves a quarter of the way toward them per tick.
// Message thread only; it reads the module's atomics and scope ring without a lock.
class CorrMeter : public juce::Component, public juce::Timer
{
public:
    explicit CorrMeter (StereoImager& imager);
    ~CorrMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    static constexpr int timerMs = 33;
    static constexpr int scopePoints = 512;   // the newest ring entries the scope shows

    // The bar's fill colour for a shown correlation: red below 0, violet below 0.3, else green.
    static juce::Colour fillColour (float correlation) noexcept;
    // "CORRELATION 0.85    WIDTH 12%".
    static juce::String readoutText (float correlation, float width);

    StereoImager& module;
    float shownCorrelation = 1.0f;
    float shownWidth = 0.0f;
    float scopeZoom = 1.0f;

private:
    // Draws the scope into (12, 9, gw, gh) and moves the zoom toward the newest entries' peak.
    void paintScope (juce::Graphics& g, float gw, float gh);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrMeter)
};

} // namespace vh
