/*
 * Plots a gain reduction over time. A timer pushes one reading into a fixed-length ring every 33
 * ms and asks for a repaint, and paint rebuilds the whole trace from the ring. The 240 values at
 * that rate cover 7.92 seconds.
 */
#include "ui/GRHistory.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::ui
{

GRHistory::GRHistory (MeterSource sourceToUse, juce::Colour traceColour)
    : source (std::move (sourceToUse)), colour (traceColour)
{
    startTimer (33);
}

GRHistory::~GRHistory()
{
    stopTimer();
}

void GRHistory::timerCallback()
{
    values.push (readMeterSource (source, 0.0f));
    repaint();
}

void GRHistory::paint (juce::Graphics& g)
{
    // The trace's stroke runs along the top edge; keep its outer half inside the widget.
    g.reduceClipRegion (getLocalBounds());

    const float w = (float) getWidth(), h = (float) getHeight();
    const bool alt = alternateStyle;

    g.setColour (juce::Colour (alt ? 0xff070816u : 0xff0a0b0du));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    if (w > 0.0f)
    {
        g.setColour (juce::Colour (alt ? 0xff181c38u : 0xff30343bu));
        for (float db : { 3.0f, 6.0f, 12.0f })
            g.fillRect (0.0f, std::floor (db * h / 18.0f), w, 1.0f);
    }

    juce::Path trace;
    // The path starts and ends on the top edge, so the filled shape is the space between 0 dB and
    // the trace.
    trace.startNewSubPath (0.0f, 0.0f);
    for (int i = 0; i < numValues; ++i)
    {
        const float v = values[i];
        // Dividing by numValues - 1 puts the last value exactly on the right edge. At a height of
        // 90, 9 dB lies at 45; values beyond 18 dB stay on the bottom edge and negative ones on
        // the top.
        trace.lineTo ((float) i * w / (float) (numValues - 1), juce::jlimit (0.0f, 1.0f, v / 18.0f) * h);
    }
    trace.lineTo (w, 0.0f);
    trace.closeSubPath();

    const juce::Colour magenta (0xffe040fbu);
    if (alt)
    {
        g.setGradientFill (juce::ColourGradient (magenta.withAlpha ((juce::uint8) 0x73), 0.0f, 0.0f,
                                                 juce::Colour (0xff8c7bffu).withAlpha ((juce::uint8) 0x0d), 0.0f, h, false));
        g.fillPath (trace);
        g.setColour (magenta.withAlpha ((juce::uint8) 0x40));
        // The broad faint stroke goes first so that the narrow one stays crisp on top of it.
        strokeRound (g, trace, 6.0f);
        g.setColour (magenta.interpolatedWith (juce::Colours::white, 0.25f));
        strokeRound (g, trace, 2.2f);

        g.setColour (juce::Colour (0xffa3abd6u));
        g.setFont (uiFont (true, 12.0f));
        g.drawText ("GR", juce::Rectangle<float> (8.0f, 5.0f, juce::jmax (0.0f, w - 16.0f), juce::jmax (0.0f, h - 10.0f)),
                    juce::Justification::topRight, false);
        return;
    }

    g.setColour (colour.withAlpha ((juce::uint8) 0x59));
    g.fillPath (trace);
    g.setColour (colour);
    g.strokePath (trace, juce::PathStrokeType (1.2f));

    g.setColour (juce::Colour (0xff9a9ea8u));
    g.setFont (uiFont (false, 9.0f));
    g.drawText ("GR", juce::Rectangle<float> (6.0f, 4.0f, juce::jmax (0.0f, w - 12.0f), juce::jmax (0.0f, h - 8.0f)),
                juce::Justification::topRight, false);
}

} // namespace vh::ui
