/*
 * Draws the style cells and turns a click into a parameter change. A click does not touch
 * `selected` directly: it sets the parameter, and the attachment's callback stores the new index
 * and repaints, so clicks, automation and loaded state take the same path. Painting and hit
 * testing share cellBounds, so they cannot disagree about where a cell is.
 */
#include "modules/synth/SatStyleGrid.h"

#include "modules/synth/SatPainters.h"
#include "ui/Fonts.h"

namespace vh
{

namespace
{
constexpr int styleCount = 8;
}

SatStyleGrid::SatStyleGrid (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::Colour c,
                            int columnCount)
    : colour (c), columns (std::max (1, columnCount))
{
    if (auto* param = state.getParameter (paramId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float value) {
            selected = juce::roundToInt (value);
            repaint();
        });
        // Runs the callback once now, so the grid starts on the parameter's current style.
        attachment->sendInitialUpdate();
    }
}

SatStyleGrid::~SatStyleGrid() = default;

juce::Rectangle<float> SatStyleGrid::cellBounds (int i) const
{
    // Rounds up so a partly filled last row counts: 4 columns give 11 / 4 = 2 rows, 3 columns give
    // 10 / 3 = 3.
    const int rows = (columns + styleCount - 1) / columns;
    const float cw = (float) getWidth() / (float) columns;
    const float ch = (float) getHeight() / (float) rows;
    const int column = i % columns, row = i / columns;
    return { (float) column * cw + 3.0f, (float) row * ch + 3.0f, std::max (cw - 6.0f, 0.0f), std::max (ch - 6.0f, 0.0f) };
}

void SatStyleGrid::mouseDown (const juce::MouseEvent& e)
{
    if (attachment == nullptr)
        return;
    const float x = e.position.x, y = e.position.y;
    for (int i = 0; i < styleCount; ++i)
    {
        const auto cell = cellBounds (i);
        // The insets leave 6-pixel gaps between cells, and a click in a gap changes nothing.
        if (x >= cell.getX() && x < cell.getRight() && y >= cell.getY() && y < cell.getBottom())
        {
            attachment->setValueAsCompleteGesture ((float) i);
            return;
        }
    }
}

void SatStyleGrid::paint (juce::Graphics& g)
{
    const juce::Colour text (0xfff3f4f7u);
    for (int i = 0; i < styleCount; ++i)
    {
        const auto cell = cellBounds (i);
        const bool isSelected = i == selected;
        g.setColour (isSelected ? colour : juce::Colour (0xff1e2126u));
        g.fillRoundedRectangle (cell, 6.0f);
        g.setColour (isSelected ? colour.brighter (0.3f) : juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (cell, 6.0f, 1.0f);

        g.setColour (isSelected ? text : text.withAlpha ((juce::uint8) 0xbf));
        g.setFont (ui::uiFont (true, 11.5f));
        auto area = cell.toNearestInt();
        area = area.withX (area.getX() + 4).withWidth (area.getWidth() > 8 ? area.getWidth() - 8 : 0);
        g.drawFittedText (satStyleName (i), area, juce::Justification::centred, 1, 0.7f);
    }
}

} // namespace vh
