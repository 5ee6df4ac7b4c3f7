/*
 * Draws a row of filter-type cells for one band and turns a click into parameter writes. Painting
 * and hit testing share the same cell geometry, so what is drawn is what can be clicked. A click
 * goes from the point to a cell index, which is also the type number, then to the parameters and
 * last to the owner's callback. Painting reads the type back from the module, so the highlight
 * follows changes made elsewhere once a repaint happens.
 */
#include "modules/dynamics_eq/DynEQTypeRow.h"

#include "core/BandParamId.h"
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/BandColours.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/DynEQDisplay.h"

#include <cmath>

namespace vh
{

namespace
{
// The settings each picture is drawn with: frequency, gain, Q.
struct PictureSettings
{
    double hz, gainDb, q;
};

// Indexed by type number in paint, so the order must follow the types' numbering; an entry left
// out would be filled with zeros.
constexpr PictureSettings pictureSettings[numBandTypes] = {
    { 1300.0, 10.0, 0.9 }, { 600.0, 10.0, 0.9 }, { 3000.0, 10.0, 0.9 }, { 400.0, 0.0, 0.9 }, { 3500.0, 0.0, 0.9 },
    { 1300.0, 0.0, 3.0 },  { 1300.0, 0.0, 1.5 }, { 1300.0, 14.0, 0.4 }, { 6000.0, 10.0, 0.9 },
};
} // namespace

DynEQTypeRow::DynEQTypeRow (DynEQ& moduleToUse, ModuleUIContext& contextToUse, int bandToEdit)
    : module (moduleToUse), context (contextToUse), band (bandToEdit)
{
}

DynEQTypeRow::~DynEQTypeRow() = default;

juce::Rectangle<float> DynEQTypeRow::cellBounds (int cell) const noexcept
{
    // The divisor has to match numBandTypes. At width 900 a cell step is 100, so cell 2 spans x
    // 202 to 298, leaving a 4 pixel gap to the next.
    const float cw = (float) getWidth() / 9.0f;
    return { 2.0f + (float) cell * cw, 1.0f, juce::jmax (cw - 4.0f, 0.0f), juce::jmax ((float) getHeight() - 2.0f, 0.0f) };
}

int DynEQTypeRow::cellAt (juce::Point<float> p) const noexcept
{
    for (int i = 0; i < numBandTypes; ++i)
    {
        const auto r = cellBounds (i);
        // Right and bottom edges are exclusive, and the gaps between cells hit nothing.
        if (p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom())
            return i;
    }
    return -1;
}

void DynEQTypeRow::chooseType (int type)
{
    if (type < 0 || type >= numBandTypes)
        return;
    setParamWithGesture (context.state, bandParamId (module, band, "type"), (float) type);
    if (type == BandType::air)
        setParamWithGesture (context.state, bandParamId (module, band, "freq"), 10000.0f);
    else if (type == BandType::lowCut || type == BandType::highCut)
        setParamWithGesture (context.state, bandParamId (module, band, "q"), 0.71f);
    if (auto callback = onTypeChosen)   // a copy: the strip's rebuild destroys this row and its callback
        callback();
}

void DynEQTypeRow::mouseDown (const juce::MouseEvent& e)
{
    const int cell = cellAt (e.position);
    if (cell < 0)
        return;
    // The callback inside chooseType can delete this row, so no member may be touched afterwards
    // until the pointer is checked.
    juce::Component::SafePointer<DynEQTypeRow> safe (this);
    chooseType (cell);
    if (safe != nullptr)
        repaint();
}

void DynEQTypeRow::mouseMove (const juce::MouseEvent& e)
{
    const int cell = cellAt (e.position);
    // Repainting redesigns every curve, so moves within one cell are ignored.
    if (cell != hoverIndex)
    {
        hoverIndex = cell;
        repaint();
    }
}

void DynEQTypeRow::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void DynEQTypeRow::paint (juce::Graphics& g)
{
    // An out-of-range band shows type 0 as selected.
    int current = 0;
    if (band >= 0 && band < (int) module.bandParams.size())
        current = (int) std::lround (module.bandParams[(size_t) band].type.get());
    const auto colour = bandColour (band);
    constexpr double rate = 44100.0;

    for (int i = 0; i < numBandTypes; ++i)
    {
        const auto cell = cellBounds (i);
        const bool selected = i == current;
        g.setColour (selected ? colour.withAlpha (0.22f) : juce::Colour (i == hoverIndex ? 0xff2b2f36u : 0xff1e2126u));
        g.fillRoundedRectangle (cell, 5.0f);
        g.setColour (selected ? colour : juce::Colour (0xff30343bu));
        g.drawRoundedRectangle ({ cell.getX() + 0.5f, 1.5f, juce::jmax (cell.getWidth() - 1.0f, 0.0f),
                                  juce::jmax (cell.getHeight() - 1.0f, 0.0f) },
                                5.0f, 1.0f);

        const float px = cell.getX() + 5.0f;
        const float pw = juce::jmax (cell.getWidth() - 10.0f, 0.0f);
        const float ph = juce::jmax (cell.getHeight() - 12.0f, 0.0f);

        BandDesign design;
        const auto& s = pictureSettings[i];
        designBandFilter (design, i, 3, s.hz, s.gainDb, s.q, rate);
        juce::Path path;
        for (int j = 0; j <= 24; ++j)
        {
            // Log-spaced from 60 Hz to 18 kHz; the midpoint j = 12 is about 1039 Hz.
            const double f = 60.0 * std::pow (300.0, j / 24.0);
            // The floor keeps log10 away from zero.
            const double level = juce::jlimit (-18.0, 12.0, 10.0 * std::log10 (juce::jmax (designPowerAt (design, f, rate), 1e-20)));
            const float x = px + (float) j * pw / 24.0f;
            // 24 dB spans ph: with ph = 24, 0 dB lies at y = 19 and +12 dB at y = 7.
            const float y = (float) level / -24.0f * ph + ph * 0.5f + 7.0f;
            if (j == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        g.setColour (juce::Colour (selected ? 0xfff3f4f7u : 0xff9a9ea8u));
        g.strokePath (path, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

} // namespace vh
