/*
 * Draws a stereo level meter whose motion comes entirely from a timer. Each tick reads both
 * sources, moves the level, peak and readout values with their own fall and hold rates, and asks
 * for a repaint only when a drawn level or peak has moved visibly. Painting changes none of that
 * state; it maps the range from -60 to +6 dB onto two rails between the readout and the caption.
 * The rates count ticks, so they scale with the timer interval.
 */
#include "ui/RailMeter.h"

#include "ui/Fonts.h"

namespace vh::ui
{

RailMeter::RailMeter (MeterSource left, MeterSource right, juce::String captionText)
    : leftSource (std::move (left)), rightSource (std::move (right)), caption (std::move (captionText))
{
    setInterceptsMouseClicks (false, false);
    startTimer (16);
}

RailMeter::~RailMeter()
{
    // Ends the ticks before the sources that timerCallback reads are destroyed.
    stopTimer();
}

void RailMeter::timerCallback()
{
    const float values[2] { readMeterSource (leftSource, -120.0f), readMeterSource (rightSource, -120.0f) };
    bool changed = false;

    for (int side = 0; side < 2; ++side)
    {
        const float v = values[side];
        // Rises at once and falls by at most 0.9 dB a tick: from -10 with an input of -30 the next
        // value is -10.9.
        shownLevel[side] = v > shownLevel[side] ? v : juce::jmax (shownLevel[side] - 0.9f, v);

        if (v > peak[side])
        {
            peak[side] = v;
            // 70 ticks of 16 ms hold a peak for about 1.1 s; after that it sinks 0.5 dB a tick
            // until the input exceeds it.
            hold[side] = 70;
        }
        else if (hold[side] > 0)
        {
            --hold[side];
        }
        else
        {
            peak[side] -= 0.5f;
        }

        // Clamped to the bottom of the rail, so movement below -60 dB asks for no repaint. The
        // start value of -999 makes the first tick repaint.
        const float drawnLevel = juce::jmax (shownLevel[side], -60.0f);
        const float drawnPeak = juce::jmax (peak[side], -60.0f);
        if (std::abs (drawnLevel - lastDrawnLevel[side]) > 0.1f)
        {
            lastDrawnLevel[side] = drawnLevel;
            changed = true;
        }
        if (std::abs (drawnPeak - lastDrawnPeak[side]) > 0.1f)
        {
            lastDrawnPeak[side] = drawnPeak;
            changed = true;
        }
    }

    const float loudest = juce::jmax (values[0], values[1]);
    if (loudest > maxPeak)
    {
        maxPeak = loudest;
        // The readout follows the louder side and holds for 90 ticks, about 1.4 s.
        maxHold = 90;
    }
    else if (maxHold > 0)
    {
        --maxHold;
    }
    else
    {
        maxPeak = juce::jmax (maxPeak - 0.4f, -120.0f);
    }

    if (changed)
        repaint();
}

juce::String RailMeter::readoutText() const
{
    return maxPeak <= -60.0f ? juce::String ("-inf") : juce::String (maxPeak, 1);
}

void RailMeter::paint (juce::Graphics& g)
{
    g.reduceClipRegion (getLocalBounds());

    const float w = (float) getWidth(), h = (float) getHeight();
    const float h0 = juce::jmin (h, 22.0f);

    g.setFont (uiFont (true, 12.5f));
    g.setColour (maxPeak > -0.3f ? juce::Colour (0xffff3b30u)
                                 : maxPeak > -60.0f ? juce::Colour (0xfff1f3ffu)
                                                    : juce::Colour (0xffa3abd6u).withAlpha ((juce::uint8) 0x99));
    g.drawText (readoutText(), juce::Rectangle<float> (0.0f, 0.0f, w, h0), juce::Justification::centred, false);

    const float hc = juce::jmin (h - h0, 20.0f);
    g.setFont (uiFont (true, 12.0f).withExtraKerningFactor (0.1f));
    g.setColour (juce::Colour (0xffa3abd6u));
    g.drawText (caption, juce::Rectangle<float> (0.0f, h - hc, w, hc), juce::Justification::centred, false);

    const float y0 = h0 + 4.0f;
    // At a height of 250 the readout takes 22, the caption 20 and the gaps 8, leaving 200; a
    // height of 50 or less leaves nothing.
    const float H = juce::jmax (h - h0 - hc - 8.0f, 0.0f);
    const float yb = y0 + H;
    const float W = (juce::jmax (w - 6.0f, 0.0f) - 5.0f) * 0.5f;
    if (W <= 0.0f || H <= 0.0f)
        return;   // too small for rails: only the texts

    // The rail spans 66 dB, so 0 dB lies at 60/66 of its height, about 91 % up.
    const auto yOf = [&] (float db) { return yb - H * (db + 60.0f) / 66.0f; };

    const struct { float db; juce::uint32 argb; } marks[] {
        { 0.0f, 0xcce040fbu }, { -6.0f, 0x73a3abd6u }, { -12.0f, 0x73a3abd6u }, { -24.0f, 0x73a3abd6u }, { -48.0f, 0x73a3abd6u } };
    for (const auto& m : marks)
    {
        g.setColour (juce::Colour (m.argb));
        g.fillRect (juce::Rectangle<float> (4.0f, 2.0f).withCentre ({ 3.0f + W + 0.5f + 2.0f, yOf (m.db) }));
    }

    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? 3.0f : 3.0f + W + 5.0f;
        g.setColour (juce::Colour (0xff060713u));
        g.fillRoundedRectangle (x, y0, W, H, 4.0f);
        g.setColour (juce::Colour (0xff2a3060u));
        g.drawRoundedRectangle (x + 0.5f, y0 + 0.5f, W - 1.0f, H - 1.0f, 4.0f, 1.0f);

        const float ix = x + 2.5f, top = y0 + 2.5f;
        const float iW = juce::jmax (W - 5.0f, 0.0f), iH = juce::jmax (H - 5.0f, 0.0f);
        const float ib = top + iH;
        const float fH = iH * juce::jlimit (0.0f, 1.0f, (shownLevel[side] + 60.0f) / 66.0f);

        if (fH > 0.5f)
        {
            const float yt = ib - fH;
            auto gradient = [&] (float alphaScale)
            {
                // Runs over the full inner height rather than the lit part, so a colour stays at
                // the same level: the stop at 0.7 is about -13.8 dB.
                juce::ColourGradient grad (juce::Colour (0xff3fd0ffu).withMultipliedAlpha (alphaScale), ix, ib,
                                           juce::Colour (0xffe040fbu).withMultipliedAlpha (alphaScale), ix, top, false);
                grad.addColour (0.32, juce::Colour (0xff3d6bffu).withMultipliedAlpha (alphaScale));
                grad.addColour (0.7, juce::Colour (0xff8c7bffu).withMultipliedAlpha (alphaScale));
                return grad;
            };

            g.setGradientFill (gradient (0.22f));
            g.fillRoundedRectangle (ix - 2.0f, yt - 1.0f, iW + 4.0f, fH + 2.0f, 4.0f);
            g.setGradientFill (gradient (1.0f));
            g.fillRoundedRectangle (ix, yt, iW, fH, 2.5f);

            g.setColour (juce::Colour (0xbf060713u));
            // Counts up from the bottom, so the dark gaps stay put while the level moves.
            for (float yy = ib - 5.0f; yy > yt; yy -= 5.0f)
                g.fillRect (ix, yy, iW, 1.5f);

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
            g.fillRect (ix + 1.0f, yt, 2.0f, fH);
        }

        if (peak[side] > -60.0f)
        {
            const float yp = ib - iH * juce::jlimit (0.0f, 1.0f, (peak[side] + 60.0f) / 66.0f);
            g.setColour (peak[side] > -0.3f ? juce::Colour (0xffff3b30u) : juce::Colours::white);
            g.fillRoundedRectangle (ix, yp - 1.5f, iW, 3.0f, 1.0f);
        }
    }
}

} // namespace vh::ui
