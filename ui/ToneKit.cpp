/*
 * Paints a dark card and, on top of it, a small captioned bar meter. The meter's timer polls a
 * getter and eases shownValue towards the reading; paint draws that value and does no polling
 * itself. Placement comes from one geometry function that paint and barArea share, so code that
 * asks for the bar's rectangle gets the one that is drawn.
 */
#include "ui/ToneKit.h"
#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>

namespace vh::toneui
{

namespace
{
// How far a meter has grown from its smallest form (0 up to 30 px tall, 1 from 90 px).
float sizeFactor (float height) noexcept
{
    return std::clamp ((height - 30.0f) / 60.0f, 0.0f, 1.0f);
}

struct MeterGeometry
{
    float k, px, py, captionWidth, captionHeight;
    juce::Rectangle<float> bar;
};

MeterGeometry meterGeometry (float w, float h) noexcept
{
    MeterGeometry m;
    m.k = sizeFactor (h);
    m.px = 8.0f + 10.0f * m.k;
    m.py = 4.0f + 6.0f * m.k;
    const float iw = std::max (w - 2.0f * m.px, 0.0f);
    const float ih = h - 2.0f * m.py;
    m.captionWidth = std::min (0.35f * iw, 90.0f + 70.0f * m.k);
    m.captionHeight = std::max (ih, 0.0f);
    const float bw = iw - m.captionWidth;
    const float bh = std::min (m.captionHeight, 8.0f + 8.0f * m.k);
    m.bar = { m.px + m.captionWidth, m.py + (m.captionHeight - bh) / 2.0f, bw, bh };
    return m;
}
} // namespace

void paintCard (juce::Graphics& g, float w, float h)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff101216u), 0.0f, juce::Colour (0xff060708u), h));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (juce::Colour (0xff000000u));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 6.0f, 1.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.drawRoundedRectangle (1.5f, 1.5f, std::max (w - 3.0f, 0.0f), std::max (h - 3.0f, 0.0f), 5.0f, 1.0f);
}

MiniMeter::MiniMeter (ui::MeterSource getter, juce::String text, juce::Colour barColour)
    : source (std::move (getter)), caption (std::move (text)), colour (barColour)
{
    startTimer (timerMs);
}

MiniMeter::~MiniMeter()
{
    stopTimer();
}

juce::Rectangle<float> MiniMeter::barArea (float width, float height) noexcept
{
    return meterGeometry (width, height).bar;
}

void MiniMeter::timerCallback()
{
    // A getter that returns NaN would otherwise stick in the smoothing for good.
    const float v = ui::readMeterSource (source, 0.0f);
    // A steady 1 moves the bar from 0 to 0.3, 0.51 and 0.657. The sum is not clamped here, so
    // after an overshoot the bar stays full for a moment: from 2 with a reading of 0 it passes 1.4
    // before reaching 0.98.
    shownValue += (v - shownValue) * 0.3f;
    repaint();
}

void MiniMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    paintCard (g, w, h);

    const auto m = meterGeometry (w, h);
    g.setFont (ui::uiFont (true, 9.5f + 3.0f * m.k));
    g.setColour (juce::Colour (0xff9a9ea8u));
    g.drawText (caption, juce::Rectangle<float> (m.px, m.py, m.captionWidth, m.captionHeight),
                juce::Justification::centredLeft, true);

    const auto bar = m.bar;
    const float tickHeight = 3.0f * m.k;
    if (tickHeight > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        // Marks steps of 5 % and leaves out both ends; rounding down puts the 1 px ticks on whole
        // pixels.
        for (int n = 1; n < 20; ++n)
            g.fillRect (std::floor (bar.getX() + bar.getWidth() * (float) n / 20.0f), bar.getBottom() + 2.0f, 1.0f,
                        tickHeight);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (bar, 3.0f);

    // Clamping for display happens here, which keeps the fill inside the bar's track.
    const float fillWidth = std::max (bar.getWidth() * std::clamp (shownValue, 0.0f, 1.0f), 0.0f);
    if (fillWidth > 0.0f)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (bar.withWidth (fillWidth), 3.0f);
    }
}

} // namespace vh::toneui
