#pragma once

#include "ui/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace vh::dynui
{

// Several gain reductions as horizontal bars, one per row, each with an optional caption on the
// left and its value in dB at the bar's right end. The bars rise at once and fall by a fifth of the
// distance per 33 ms tick; a bar is full at fullScaleDb. Message thread only: the sources are
// polled by the timer and must only read atomics.
class GRBars : public juce::Component, public juce::Timer
{
public:
    GRBars (std::vector<ui::MeterSource> sources, juce::StringArray captions, juce::Colour accent);
    ~GRBars() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Where row i draws at the widget's current size: caption, track, filled bar and value text.
    struct Row
    {
        juce::Rectangle<float> caption, track, bar, value;
    };
    Row rowGeometry (int index) const;

    // The displayed value of bar i with one decimal ("4.8").
    juce::String valueText (int index) const;

    // The colour at the bars' right end: the accent's companion colour, opaque.
    juce::Colour secondColour() const;

    std::vector<ui::MeterSource> getters;
    juce::StringArray labels;
    juce::Colour accent;
    float fullScaleDb = 12.0f;
    std::vector<float> shown;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRBars)
};

} // namespace vh::dynui
