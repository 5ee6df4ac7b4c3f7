/*
 * Draws a scrolling plot of the sung pitch, the corrected pitch and the target notes, all in note
 * numbers. A timer drains the module's three histories into parallel rings that share writeIndex,
 * then asks for a repaint. After a write, writeIndex points at the oldest entry, so paint walks
 * the rings from there, left to right. paint moves the view range one step before it places
 * anything, because grid, bars and curves must share the same viewLow and span. A value of zero or
 * below means nothing is drawn in that column.
 */
#include "modules/vocal/PitchPanel.h"
#include "modules/vocal/PitchCorrect.h"
#include "ui/CurvePainters.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "dsp/SmallMath.h"

#include <cmath>

namespace vh
{

namespace
{
const juce::Colour lineColour (0xff30343bu);
const juce::Colour dimText (0xff9a9ea8u);
const juce::Colour lightText (0xfff3f4f7u);
const juce::Colour violet (0xff8c7bffu);

// Higher notes lie nearer the top: with viewLow 55, span 12 and a plot 240 pixels high, note 58
// sits 60 pixels above the bottom edge. span must not be zero; stepViewRange aims for 12 or more.
float yOf (float note, juce::Rectangle<float> plot, float viewLow, float span)
{
    return plot.getBottom() - (note - viewLow) * plot.getHeight() / span;
}
} // namespace

PitchHistory::PitchHistory (PitchCorrect& m, juce::Colour a) : module (m), accent (a)
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

PitchHistory::~PitchHistory() { stopTimer(); }

void PitchHistory::timerCallback()
{
    float d[256], o[256], t[256];
    for (;;)
    {
        // Reads until the detected history is empty, so a late timer tick catches up in blocks of
        // up to 256. The detected count limits the reads from the other two, and one entry goes
        // into every ring per step, which keeps their columns aligned.
        const int n = module.detectedHistory.read (d, 256);
        if (n <= 0)
            break;
        const int no = module.outputHistory.read (o, n);
        const int nt = module.targetHistory.read (t, n);
        for (int j = 0; j < n; ++j)
        {
            sung[(size_t) writeIndex] = d[j];
            // Where the output history is shorter, the sung value stands in and the two curves
            // coincide; a missing target becomes 0, which draws no bar.
            corrected[(size_t) writeIndex] = j < no ? o[j] : d[j];
            target[(size_t) writeIndex] = j < nt ? t[j] : 0.0f;
            writeIndex = (writeIndex + 1) % ringSize;
        }
    }
    repaint();
}

juce::Rectangle<float> PitchHistory::plotArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    return { 42.0f, 10.0f, juce::jmax (juce::jmax (w - 24.0f, 0.0f) - 30.0f, 0.0f), juce::jmax (h - 20.0f, 0.0f) };
}

// Each call closes 8 percent of the distance to the wanted range, so the view glides at a speed
// that follows the repaint rate. With span at 12 and 24 wanted, the next span is 12.96.
void PitchHistory::stepViewRange()
{
    float lo = 1.0e9f, hi = -1.0e9f;
    bool any = false;
    for (int i = 0; i < ringSize; ++i)
    {
        const auto k = (size_t) i;
        if (sung[k] > 0.0f)
        {
            lo = juce::jmin (lo, sung[k], corrected[k]);
            hi = juce::jmax (hi, sung[k], corrected[k]);
            any = true;
        }
        if (target[k] > 0.0f)
        {
            // MIDI targets carry an offset of 1000, so 1060 and 60 both count as note 60 here.
            const float note = std::fmod (target[k], 1000.0f);
            lo = juce::jmin (lo, note);
            hi = juce::jmax (hi, note);
            any = true;
        }
    }
    // With nothing to show, the view heads for centre 61 and span 15, that is 12 plus the margin
    // of 3.
    if (! any)
    {
        lo = 55.0f;
        hi = 67.0f;
    }
    const float wantedCentre = 0.5f * (lo + hi);
    const float wantedSpan = juce::jmax (hi - lo + 3.0f, 12.0f);
    centre += 0.08f * (wantedCentre - centre);
    span += 0.08f * (wantedSpan - span);
}

// start must be the index of the oldest value, which lands on the left edge; the newest lands on
// the right edge.
juce::Path PitchHistory::buildPath (const Ring& values, int start, juce::Rectangle<float> plot, float viewLow, float span)
{
    juce::Path path;
    float previous = 0.0f;
    for (int i = 0; i < ringSize; ++i)
    {
        const float v = values[(size_t) ((start + i) % ringSize)];
        if (v > 0.0f)
        {
            const juce::Point<float> p (plot.getX() + (float) i * plot.getWidth() / (float) (ringSize - 1), yOf (v, plot, viewLow, span));
            // The line breaks after a gap and at jumps of more than 6 semitones: 60 to 65 stays
            // joined, 60 to 72 starts a new piece.
            if (previous <= 0.0f || std::abs (v - previous) > 6.0f)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        // Stored for empty columns too, so that the next voiced one sees the gap.
        previous = v;
    }
    return path;
}

void PitchHistory::paint (juce::Graphics& g)
{
    spaceui::paintCard (g, accent, getLocalBounds().toFloat());
    const auto plot = plotArea();
    stepViewRange();
    const float viewLow = centre - 0.5f * span, viewHigh = centre + 0.5f * span;
    const auto allowed = activeNoteMask (module);

    // Note grid, labelled on the allowed notes.
    for (int n = (int) std::floor (viewLow); n <= (int) std::ceil (viewHigh); ++n)
    {
        const float y = yOf ((float) n, plot, viewLow, span);
        // The loop rounds outward to whole notes, so its first and last lines can fall outside the
        // plot.
        if (y < plot.getY() - 1.0f || y > plot.getBottom() + 1.0f)
            continue;
        const bool on = allowed[(size_t) pitchClassOf (n)];
        g.setColour (on ? lineColour : ui::atAlpha (lineColour, 0.25f));
        g.fillRect (plot.getX(), y, plot.getWidth(), 1.0f);
        if (on)
        {
            g.setFont (ui::monoFont (9.0f));
            g.setColour (ui::atAlpha (dimText, 0.7f));
            g.drawText (pitchText ((float) n), juce::Rectangle<float> (4.0f, y - 6.0f, 34.0f, 12.0f), juce::Justification::centredLeft, false);
        }
    }

    // Target bars: one per run of equal targets, oldest first; 1000 and above mark MIDI notes.
    const float barHeight = juce::jmax (3.0f, 0.62f * plot.getHeight() / span);
    const float column = plot.getWidth() / (float) (ringSize - 1);
    for (int i = 0; i < ringSize;)
    {
        const float v = target[(size_t) ((writeIndex + i) % ringSize)];
        int end = i;
        // Values are compared exactly, so a MIDI 1060 next to a scale note 60 makes two bars. The
        // bound on end stops a run at the newest column instead of wrapping round to the oldest.
        while (end + 1 < ringSize && target[(size_t) ((writeIndex + end + 1) % ringSize)] == v)
            ++end;
        if (v > 0.0f)
        {
            const bool fromMidi = v >= 1000.0f;
            const float note = fromMidi ? v - 1000.0f : v;
            const float x0 = plot.getX() + (float) i * column;
            // A run of a single column has length 0 and would vanish without the 2 pixel minimum.
            const float width = juce::jmax ((float) (end - i) * column, 2.0f);
            const juce::Rectangle<float> bar (x0, yOf (note, plot, viewLow, span) - 0.5f * barHeight, width, barHeight);
            if (fromMidi)
            {
                g.setColour (violet.withAlpha ((juce::uint8) 76));
                g.fillRoundedRectangle (bar, 2.0f);
                g.setColour (violet.withAlpha ((juce::uint8) 0xbf));
                g.drawRoundedRectangle (bar, 2.0f, 1.0f);
            }
            else
            {
                g.setColour (accent.withAlpha ((juce::uint8) 33));
                g.fillRoundedRectangle (bar, 2.0f);
            }
        }
        i = end + 1;
    }

    const auto sungPath = buildPath (sung, writeIndex, plot, viewLow, span);
    if (ui::alternateStyle)
    {
        g.setColour (ui::atAlpha (juce::Colours::white, 0.45f));
        g.strokePath (sungPath, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (ui::atAlpha (lightText, 0.35f));
        g.strokePath (sungPath, juce::PathStrokeType (1.3f));
    }
    strokeGlowCurve (g, buildPath (corrected, writeIndex, plot, viewLow, span), accent, plot, 2.2f);

    spaceui::drawCaption (g, "Pitch over time", { 42, 2, 160, 12 }, dimText, juce::Justification::centredLeft, 10.0f);

    // Legend.
    g.setFont (ui::monoFont (9.0f));
    float x = plot.getRight() - 300.0f;
    auto item = [&g, &x] (const juce::String& text, juce::Colour sample, float sampleHeight, float radius, float advance)
    {
        g.setColour (sample);
        // Centres the sample on y = 7 whatever its height, in line with the text box from 1 to 13;
        // a height of 6 covers 4 to 10.
        g.fillRoundedRectangle (x + 1.0f, 6.0f - 0.5f * sampleHeight + 1.0f, 12.0f, sampleHeight, radius);
        g.setColour (ui::atAlpha (dimText, 0.8f));
        g.drawText (text, juce::Rectangle<float> (x + 18.0f, 1.0f, advance, 12.0f), juce::Justification::centredLeft, false);
        x += advance;
    };
    item ("sung", ui::atAlpha (lightText, 0.5f), 2.0f, 1.0f, 74.0f);
    item ("corrected", accent, 2.0f, 1.0f, 74.0f);
    item ("scale note", ui::atAlpha (accent, 0.4f), 6.0f, 1.5f, 78.0f);
    if (module.midiEnabled)
        item ("MIDI note", ui::atAlpha (violet, 0.8f), 6.0f, 1.5f, 78.0f);
}

} // namespace vh
