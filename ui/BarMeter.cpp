/*
 * Polls a level source on a timer and draws it as a bar that rises at once and falls back
 * gradually, with a held peak marker in level mode. Each tick folds one reading into shownLevel,
 * peak and peakHold and then asks for a repaint; paint only reads those fields. alternateStyle
 * picks between two sets of timing and drawing, while gainReduction switches to a bar that grows
 * downwards on a 0 to 20 dB scale.
 */
#include "ui/BarMeter.h"
#include "dsp/OnePole.h"

#include "ui/Palette.h"

namespace vh::ui
{

BarMeter::BarMeter (MeterSource sourceToUse, juce::Colour barColour, bool isGainReduction)
    : source (std::move (sourceToUse)), colour (barColour), gainReduction (isGainReduction)
{
    // The steps and hold counts in timerCallback are per tick, so they belong to these intervals:
    // 40 ticks of 25 ms and 60 ticks of 16 ms both hold a peak for about a second.
    startTimer (alternateStyle ? 16 : 25);
}

BarMeter::~BarMeter()
{
    stopTimer();
}

// Maps rangeMin..rangeMax onto 0..1 and clamps anything outside; -27 dB gives 33 / 66 = 0.5.
float BarMeter::fraction (float db) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (db - rangeMin) / (rangeMax - rangeMin));
}

void BarMeter::timerCallback()
{
    const float v = readMeterSource (source, -120.0f);

    if (! alternateStyle)
    {
        if (v > shownLevel)
            shownLevel = v;
        else if (gainReduction)
            onePoleStep (shownLevel, v, 0.25f);
        else
            shownLevel -= 1.2f;

        if (v > peak)
        {
            peak = v;
            peakHold = 40;
        }
        else if (peakHold > 0)
        {
            --peakHold;
        }
        else
        {
            peak -= 0.8f;
        }

        repaint();
        return;
    }

    // A falling level drops 0.9 dB per tick but stops at v, so the bar does not dip below the
    // input.
    if (v > shownLevel)
        shownLevel = v;
    else if (gainReduction)
        onePoleStep (shownLevel, v, 0.18f);
    else
        shownLevel = juce::jmax (shownLevel - 0.9f, v);

    if (v > peak)
    {
        peak = v;
        peakHold = 60;
    }
    else if (peakHold > 0)
    {
        --peakHold;
    }
    else
    {
        peak -= 0.6f;
    }

    // Levels under the floor all look alike, so they are clamped before the comparison and silence
    // stops causing repaints. Gain reduction paints no peak, hence the constant.
    const float drawnLevel = gainReduction ? shownLevel : juce::jmax (shownLevel, rangeMin);
    const float drawnPeak = gainReduction ? 0.0f : juce::jmax (peak, rangeMin);

    // The comparison is with the last drawn values, not the last tick's, so slow drifts add up and
    // still get painted.
    if (std::abs (drawnLevel - lastDrawnLevel) > 0.08f || std::abs (drawnPeak - lastDrawnPeak) > 0.08f)
    {
        lastDrawnLevel = drawnLevel;
        lastDrawnPeak = drawnPeak;
        repaint();
    }
}

void BarMeter::paint (juce::Graphics& g)
{
    // The peak marker at the floor would sit just below the meter; keep every mark inside it.
    g.reduceClipRegion (getLocalBounds());

    const float w = (float) getWidth(), h = (float) getHeight();

    if (! alternateStyle)
    {
        g.setColour (juce::Colour (0xff0a0b0du));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

        if (gainReduction)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (0.0f, 0.0f, w, h * juce::jlimit (0.0f, 1.0f, shownLevel / 20.0f), 3.0f);
            return;
        }

        const auto top = shownLevel > -1.0f ? juce::Colour (0xffff3b30u) : colour.brighter (0.4f);
        const float y = h - fraction (shownLevel) * h;
        // The gradient spans the full height rather than the filled part, so a low bar shows
        // mostly the base colour.
        g.setGradientFill (juce::ColourGradient (colour, 0.0f, h, top, 0.0f, 0.0f, false));
        g.fillRoundedRectangle (0.0f, y, w, h - y, 3.0f);

        g.setColour (peak > -0.3f ? juce::Colour (0xffff3b30u) : juce::Colour (0xfff3f4f7u));
        g.fillRect (0.0f, h - fraction (peak) * h, w, 1.5f);
        return;
    }

    const float r = juce::jmin (0.5f * w, 4.0f);
    const float iw = juce::jmax (0.0f, w - 4.0f), ih = juce::jmax (0.0f, h - 4.0f);

    g.setColour (juce::Colour (0xff070816u));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, r);
    g.setColour (juce::Colour (0xff2a3060u).withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, r, 1.0f);

    if (gainReduction)
    {
        // The end colour is reached halfway down, at 10 dB of reduction.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8c7bffu), 0.0f, 2.0f,
                                                 juce::Colour (0xffe040fbu), 0.0f, 2.0f + 0.5f * ih, false));
        g.fillRoundedRectangle (2.0f, 2.0f, iw, ih * juce::jlimit (0.0f, 1.0f, shownLevel / 20.0f), r - 1.0f);
        return;
    }

    juce::ColourGradient sheen (juce::Colour (0xff3fd0ffu), 2.0f, h - 2.0f, juce::Colour (0xffe040fbu), 2.0f, 2.0f, false);
    sheen.addColour (0.32, juce::Colour (0xff3d6bffu));
    sheen.addColour (0.7, juce::Colour (0xff8c7bffu));
    const float fill = ih * fraction (shownLevel);
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (2.0f, h - 2.0f - fill, iw, fill, r - 1.0f);

    const float yp = h - 2.0f - ih * fraction (peak);
    g.setColour (peak > -0.3f ? juce::Colour (0xffff3b30u) : juce::Colours::white);
    g.fillRect (2.0f, yp - 1.0f, iw, 2.5f);
}

} // namespace vh::ui
