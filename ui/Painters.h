#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vh::ui
{

// Free painting functions behind the recurring shapes of the interface. They keep no state.
// Angles follow JUCE's rotary convention: 0 at twelve o'clock, growing clockwise.

// The four-stop sheen (cyan, blue, violet, magenta); vertical runs bottom to top.
juce::ColourGradient sheenGradient (juce::Rectangle<float> area, bool vertical, float alpha);

// Strokes a curve with a glowing sheen whose gradient runs horizontally across bounds.
void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> bounds, float width,
                 float intensity);

// The alternate-style rotary knob.
void paintKnobFace (juce::Graphics& g, bool bipolar, const juce::String& valueText, bool enabled,
                    juce::Rectangle<float> bounds, float proportion, float startAngle, float endAngle, float glow);

// Background of the overlay, the editor's content areas and the space-kit cards.
void paintPanel (juce::Graphics& g, bool heritage, juce::Colour accent, juce::Rectangle<float> area,
                 float cornerRadius);

// The small mark at the left of the editor header.
void paintLogoMark (juce::Graphics& g, juce::Colour accent, juce::Rectangle<float> area);

// Shared small helpers of the painters and widgets.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle) noexcept;
juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float amount) noexcept;   // sizes not below 0
juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float dx, float dy) noexcept;
void strokeRound (juce::Graphics& g, const juce::Path& path, float width);          // curved joints, round caps
void strokeLineRound (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float width);
juce::Path arcPath (juce::Point<float> centre, float radius, float fromAngle, float toAngle);

// Splits a value text such as "12.5 dB" into its number and a short unit ("dB"); texts whose tail
// holds a digit or is longer than four characters stay whole.
void splitValueText (const juce::String& valueText, juce::String& value, juce::String& unit);

} // namespace vh::ui
