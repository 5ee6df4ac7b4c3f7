/*
 * Draws response curves and the log-frequency grid they sit on. The two curve painters place their
 * gradients by the display area and not by the path, so a given spot keeps its colour while the
 * curve moves. The grid takes its line positions from frequencyToX, so a curve plotted through the
 * same function lines up with it.
 */
#include "ui/CurvePainters.h"
#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh
{

void fillCurveArea (juce::Graphics& g, const juce::Path& path, juce::Colour accent, juce::Rectangle<float> area,
                    float opacity)
{
    const auto companion = ui::partnerColour (accent);
    juce::ColourGradient gradient (ui::atAlpha (accent, opacity), area.getX(), area.getY(),
                                   companion.withAlpha ((juce::uint8) 0x05), area.getX(), area.getBottom(), false);
    // The extra stop a little below the middle holds 0.45 of the top opacity, so most of the fade
    // happens in the upper half.
    gradient.addColour (0.55, ui::atAlpha (companion, 0.45f * opacity));
    g.setGradientFill (gradient);
    g.fillPath (path);
}

void strokeGlowCurve (juce::Graphics& g, const juce::Path& path, juce::Colour accent, juce::Rectangle<float> area,
                      float thickness)
{
    if (ui::alternateStyle)
    {
        // The accent is not used in this style; the line is 1.7 times as thick as asked.
        ui::strokeGlow (g, path, area, 1.7f * thickness, 0.85f);
        return;
    }
    const auto companion = ui::partnerColour (accent);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
    g.setColour (companion.withAlpha ((juce::uint8) 0x38));
    // The wide translucent stroke must come first, or it would tint the sharp line.
    g.strokePath (path, juce::PathStrokeType (3.2f * thickness, joint, cap));
    g.setGradientFill (juce::ColourGradient (accent, area.getX(), area.getY(), companion, area.getRight(), area.getBottom(), false));
    g.strokePath (path, juce::PathStrokeType (thickness, joint, cap));
}

float frequencyToX (juce::Rectangle<float> area, float hz) noexcept
{
    // The span 20 Hz to 20 kHz is a factor of 1000, hence the divisor. In an area 300 wide, 100 Hz
    // gives log 5 / log 1000 = 0.233, so 70 from the left. Lower input is held at 20 Hz, which
    // also keeps zero and negatives out of the logarithm; input above 20 kHz lands beyond the
    // right edge.
    return area.getX() + area.getWidth() * std::log (std::max (hz, 20.0f) / 20.0f) / std::log (1000.0f);
}

void drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> area)
{
    for (float hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const float x = frequencyToX (area, hz);
        // Whole-pixel lines: a line at a fractional x would smear over two columns.
        if (area.getHeight() > 0.0f)
        {
            g.setColour (juce::Colour (0xff30343bu).withAlpha ((juce::uint8) 0x8c));
            g.fillRect (juce::Rectangle<float> ((float) (int) x, area.getY(), 1.0f, area.getHeight()));
        }
        if (hz == 100.0f || hz == 1000.0f || hz == 10000.0f)
        {
            g.setColour (juce::Colour (0xff9a9ea8u).withAlpha ((juce::uint8) 0xb2));
            g.setFont (ui::monoFont (9.0f));
            const juce::String text = hz < 1000.0f ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0f)) + "k";
            g.drawText (text, juce::Rectangle<float> (x + 3.0f, area.getBottom() - 13.0f, 30.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}

} // namespace vh
