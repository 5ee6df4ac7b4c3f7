#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

// The eight saturation styles as a grid of cells (two rows of four in the saturator panel); a click
// on a cell sets the style parameter as one complete gesture. Without the parameter the grid shows
// style 0 and ignores clicks. Message thread only.
class SatStyleGrid : public juce::Component
{
public:
    SatStyleGrid (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::Colour colour, int columns);
    ~SatStyleGrid() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Cell i (0..7): its slot inset by 3 on every side.
    juce::Rectangle<float> cellBounds (int i) const;

    juce::Colour colour;
    int columns = 4;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int selected = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatStyleGrid)
};

} // namespace vh
