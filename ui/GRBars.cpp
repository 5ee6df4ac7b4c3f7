/*
 * Shows gain reductions as bars fed by a timer. Each tick reads the sources, smooths the readings
 * into shown and asks for a repaint; painting and the value texts use only shown, so bar and
 * number agree. The getters and shown share one index and must keep the same length.
 */
#include "ui/GRBars.h"

#include "core/NumberText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace vh::dynui
{

// The size is taken from getters because sources has been moved from by then; this needs getters
// declared before shown.
GRBars::GRBars (std::vector<ui::MeterSource> sources, juce::StringArray captions, juce::Colour accentColour)
    : getters (std::move (sources)), labels (std::move (captions)), accent (accentColour), shown (getters.size(), 0.0f)
{
    startTimer (33);
}

GRBars::~GRBars()
{
    stopTimer();
}

void GRBars::timerCallback()
{
    for (size_t i = 0; i < getters.size(); ++i)
    {
        const float v = ui::readMeterSource (getters[i], 0.0f);
        if (shown[i] < v)
            shown[i] = v;
        else
            shown[i] += (v - shown[i]) * 0.2f;
    }
    repaint();
}

GRBars::Row GRBars::rowGeometry (int index) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const int n = (int) getters.size();
    if (n == 0)
        return {};

    // Three rows in a height of 60 get 20 each: bars 16 high at y = 2, 22 and 42.
    const float rh = h / (float) n;
    const float bh = juce::jmax (0.0f, rh - 4.0f);
    const float cw = juce::jmin (labels.isEmpty() ? 0.0f : 30.0f, juce::jmax (0.0f, w));
    const float tw = w - cw;
    const float y = (float) index * rh + 2.0f;
    // Only the bar stops at full scale; the value text goes on counting.
    const float f = juce::jlimit (0.0f, 1.0f, shown[(size_t) index] / fullScaleDb);

    Row row;
    row.caption = { 0.0f, y, cw, bh };
    row.track = { cw, y, tw, bh };
    row.bar = { cw, y, f * tw, bh };
    row.value = { cw + 4.0f, y, juce::jmax (0.0f, tw - 8.0f), bh };
    return row;
}

juce::String GRBars::valueText (int index) const
{
    return text1 (shown[(size_t) index], Tie::AwayFromZero);
}

juce::Colour GRBars::secondColour() const
{
    return ui::partnerColour (accent);
}

void GRBars::paint (juce::Graphics& g)
{
    const int n = (int) getters.size();
    for (int i = 0; i < n; ++i)
    {
        const auto row = rowGeometry (i);
        if (i < labels.size())
        {
            g.setColour (juce::Colour (0xff9a9ea8u));
            g.setFont (ui::uiFont (true, 9.0f));
            g.drawText (labels[i], row.caption, juce::Justification::centredLeft, true);
        }

        g.setColour (juce::Colour (0xff0a0b0du));
        g.fillRoundedRectangle (row.track, 2.0f);

        if (! row.bar.isEmpty())
        {
            // The gradient spans the whole track, so a short bar shows just the accent end and a
            // growing one uncovers the second colour.
            g.setGradientFill (juce::ColourGradient (accent, row.track.getX(), row.track.getY(), secondColour(),
                                                     row.track.getRight(), row.track.getBottom(), false));
            g.fillRoundedRectangle (row.bar, 2.0f);
        }

        g.setColour (juce::Colour (0xb2f3f4f7u));
        g.setFont (ui::monoFont (9.0f));
        g.drawText (valueText (i), row.value, juce::Justification::centredRight, true);
    }
}

} // namespace vh::dynui
