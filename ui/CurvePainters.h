#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vh
{

// Painters shared by the module displays that draw response curves. Message thread only; no state.

// Fills a curve's area with a vertical gradient from the accent (at `opacity`) to its companion colour.
void fillCurveArea (juce::Graphics& g, const juce::Path& path, juce::Colour accent, juce::Rectangle<float> area,
                    float opacity);

// Strokes a curve with a soft glow in the companion colour and an accent-to-companion line; the
// alternate editor style uses the shared sheen glow instead.
void strokeGlowCurve (juce::Graphics& g, const juce::Path& path, juce::Colour accent, juce::Rectangle<float> area,
                      float thickness);

// The log-frequency grid over 20 Hz .. 20 kHz: lines at 50, 100, 200, 500, 1k, 2k, 5k and 10k,
// labels at 100, 1k and 10k.
void drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> area);

// x of a frequency on that grid.
float frequencyToX (juce::Rectangle<float> area, float hz) noexcept;

} // namespace vh
