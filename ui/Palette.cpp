/*
 * Derives accent-dependent colours and holds the one style flag that the drawing code shares.
 */
#include "ui/Palette.h"

#include <cmath>

namespace vh::ui
{

bool alternateStyle = false;

juce::Colour partnerColour (juce::Colour c)
{
    float hue = c.getHue();
    // Low and high hues turn backwards: 0.05 becomes -0.05 and wraps to 0.95. The others reach
    // 0.88 at most, so no wrap above 1 is needed.
    hue += (hue < 0.1f || hue > 0.78f) ? -0.1f : 0.1f;
    if (hue < 0.0f)
        hue += 1.0f;

    const float saturation = c.getSaturation();
    const float brightness = c.getBrightness();
    return juce::Colour (hue, juce::jmin (1.0f, 1.05f * saturation), juce::jmin (1.0f, 1.05f * brightness),
                         (juce::uint8) 255);
}

float perceivedLightness (juce::Colour c) noexcept
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Colour textOnAccent (juce::Colour accent) noexcept
{
    return perceivedLightness (accent) > 0.72f ? Palette::ink : juce::Colours::white;
}

} // namespace vh::ui
