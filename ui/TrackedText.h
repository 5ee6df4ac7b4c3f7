#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vh
{

// A spaced-out caption: the bold interface face at the given height with extra tracking, fitted
// into the area with an ellipsis when it does not fit.
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Colour colour,
                      juce::Justification justification, juce::Rectangle<float> area, float height);

} // namespace vh
