/*
 * Draws a scrolling history of output level and gain reduction. A 25 ms timer polls both sources,
 * scales the readings to 0..1 and pushes one value into each ring, so the 200 values span five
 * seconds. Painting reads only the rings, the smoothed reduction and the caption, and never polls
 * a source. The timer also decides whether a repaint is needed, so an idle scope stops redrawing.
 */
#include "ui/LevelScope.h"
#include "dsp/OnePole.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

#include <algorithm>

namespace vh::ui
{

LevelScope::LevelScope (MeterSource level, MeterSource gainReduction)
    : levelSource (std::move (level)), gainReductionSource (std::move (gainReduction))
{
    setInterceptsMouseClicks (false, false);
    startTimer (25);
}

LevelScope::~LevelScope()
{
    // Stops the polling before the sources and rings it uses are destroyed.
    stopTimer();
}

void LevelScope::timerCallback()
{
    // The scale covers -48..0 dB: a reading of -12 dB gives a = 36 and a level of 0.75. An empty
    // source reads as -120 dB and clamps to 0.
    const float a = readMeterSource (levelSource, -120.0f) + 48.0f;
    const float level = juce::jlimit (0.0f, 1.0f, a / 48.0f);

    const float gr = juce::jmax (readMeterSource (gainReductionSource, 0.0f), 0.0f);
    // A larger reduction shows at once, while a smaller one is approached through the one-pole
    // step, so short peaks stay readable in the pill.
    if (gr > smoothedReduction)
        smoothedReduction = gr;
    else
        onePoleStep (smoothedReduction, gr, 0.2f);

    levels.push (level);
    reductions.push (juce::jlimit (0.0f, 1.0f, smoothedReduction / 18.0f));

    const auto loud = [] (float v) { return v > 0.001f; };
    // The reduction limit of 0.001 equals 0.018 dB, below the pill's 0.05 dB limit, so the last
    // frame drawn before idling reads "GR 0.0 dB".
    const bool quiet = std::none_of (levels.begin(), levels.end(), loud)
                    && std::none_of (reductions.begin(), reductions.end(), loud);

    if (! quiet)
    {
        quietDrawn = false;
        repaint();
    }
    else if (! quietDrawn)
    {
        // The first quiet tick still repaints once to show the flat trace; later quiet ticks skip
        // it until something is loud again.
        quietDrawn = true;
        repaint();
    }
}

juce::String LevelScope::pillText() const
{
    return "GR " + (smoothedReduction > 0.05f ? "-" + juce::String (smoothedReduction, 1) : juce::String ("0.0")) + " dB";
}

void LevelScope::paint (juce::Graphics& g)
{
    g.reduceClipRegion (getLocalBounds());

    const float w = (float) getWidth(), h = (float) getHeight();
    const float iw = juce::jmax (w - 20.0f, 0.0f), ih = juce::jmax (h - 12.0f, 0.0f);
    const float mid = 6.0f + 0.5f * ih;
    // Dividing by numValues - 1 puts the first value on the left edge of the plot and the last one
    // exactly on the right edge.
    const auto xAt = [iw] (int i) { return 10.0f + (float) i * iw / (float) (numValues - 1); };
    const juce::Colour magenta (0xffe040fbu), dim (0xffa3abd6u);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d1028u), 0.0f, 0.0f, juce::Colour (0xff060714u), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (juce::Colour (0xff2a3060u));
    g.drawRoundedRectangle (0.75f, 0.75f, w - 1.5f, h - 1.5f, 10.0f, 1.5f);
    g.setColour (juce::Colour (0xff181c38u));
    g.fillRect (10.0f, mid - 1.0f, iw, 2.0f);

    juce::Path upper, envelope;
    for (int i = 0; i < numValues; ++i)
    {
        const juce::Point<float> p (xAt (i), mid - levels[i] * 0.5f * ih);
        if (i == 0) { upper.startNewSubPath (p); envelope.startNewSubPath (p); }
        else        { upper.lineTo (p); envelope.lineTo (p); }
    }
    // Walks back along the mirrored lower edge so that the envelope closes into one fillable
    // shape; a level of 1 reaches half the plot height on either side of the middle.
    for (int i = numValues - 1; i >= 0; --i)
        envelope.lineTo (xAt (i), mid + levels[i] * 0.5f * ih);
    envelope.closeSubPath();

    juce::ColourGradient sheen (juce::Colour (0xff3fd0ffu).withMultipliedAlpha (0.55f), 10.0f, 6.0f,
                                juce::Colour (0xffe040fbu).withMultipliedAlpha (0.55f), 10.0f + iw, 6.0f, false);
    sheen.addColour (0.32, juce::Colour (0xff3d6bffu).withMultipliedAlpha (0.55f));
    sheen.addColour (0.7, juce::Colour (0xff8c7bffu).withMultipliedAlpha (0.55f));
    g.setGradientFill (sheen);
    g.fillPath (envelope);
    strokeGlow (g, upper, { 10.0f, 6.0f, iw, ih }, 2.0f, 0.5f);

    // Starts and ends on the top edge so that the area above the curve can be filled. 18 dB spans
    // the whole height, so 9 dB hangs halfway down.
    juce::Path reduction;
    reduction.startNewSubPath (10.0f, 6.0f);
    for (int i = 0; i < numValues; ++i)
        reduction.lineTo (xAt (i), 6.0f + reductions[i] * ih);
    reduction.lineTo (10.0f + iw, 6.0f);
    reduction.closeSubPath();
    g.setColour (magenta.withAlpha ((juce::uint8) 0x38));
    g.fillPath (reduction);
    g.setColour (magenta);
    strokeRound (g, reduction, 2.0f);

    const juce::Rectangle<float> textArea (12.0f, 6.0f, (float) juce::jmax (juce::roundToInt (iw) - 4, 0),
                                           (float) juce::roundToInt (ih));
    g.setColour (dim);
    g.setFont (uiFont (true, 11.5f).withExtraKerningFactor (0.08f));
    g.drawText ("OUTPUT", textArea, juce::Justification::bottomLeft, true);

    const auto pill = pillText();
    const auto pillFont = uiFont (true, 13.0f);
    const float tw = pillFont.getStringWidthFloat (pill);
    g.setColour (juce::Colour (0xd9060714u));
    g.fillRoundedRectangle (10.0f, 6.0f, tw + 16.0f, 19.0f, 9.5f);
    g.setColour (magenta.withAlpha ((juce::uint8) 0xb2));
    g.drawRoundedRectangle (10.75f, 6.75f, tw + 14.5f, 17.5f, 9.5f, 1.5f);
    g.setColour (magenta.interpolatedWith (juce::Colours::white, 0.45f));
    g.setFont (pillFont);
    g.drawText (pill, juce::Rectangle<float> (10.0f, 6.0f, tw + 16.0f, 19.0f), juce::Justification::centred, true);

    if (caption.isNotEmpty())
    {
        g.setColour (dim.withAlpha ((juce::uint8) 0xcc));
        g.setFont (uiFont (true, 11.0f));
        g.drawText (caption, textArea, juce::Justification::bottomRight, true);
    }
}

} // namespace vh::ui
