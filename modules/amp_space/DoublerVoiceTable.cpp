/*
 * Draws and edits a table of four voices with four values each. VoiceTable creates one ValueCell
 * per voice and parameter and lays them out; a cell ties itself to its parameter through a
 * ParameterAttachment. Parameter changes arrive in the attachment's callback, which stores the
 * value and repaints, and mouse drags travel the other way as gestures. A cell whose parameter is
 * not found stays blank and ignores the mouse.
 */
#include "modules/amp_space/DoublerPanel.h"
#include "core/ParamDeclarer.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh
{

namespace
{
    const juce::Colour dimText { 0xff9a9ea8u };
    const juce::Colour lineColour { 0xff30343bu };
}

// ---- ValueCell ---------------------------------------------------------------------------------

ValueCell::ValueCell (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::Colour accentColour,
                      bool isBipolar, bool isPan)
    : accent (accentColour), bipolar (isBipolar), pan (isPan), param (state.getParameter (paramId))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    if (param != nullptr)
    {
        // value is kept in the parameter's own units, not 0..1, and the initial update fills it
        // before the first paint.
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float v) {
            value = v;
            repaint();
        }, nullptr);
        attachment->sendInitialUpdate();
    }
}

ValueCell::~ValueCell()
{
    // The gesture must close while the attachment still exists, or the host would be left with one
    // that never ends.
    endGestureIfOpen();
    attachment.reset();
}

void ValueCell::endGestureIfOpen()
{
    if (gestureOpen && attachment != nullptr)
        attachment->endGesture();
    gestureOpen = false;
}

void ValueCell::mouseDown (const juce::MouseEvent&)
{
    if (attachment == nullptr)
        return;
    // Begin and end calls have to pair up, so one still open is closed before the next begins.
    endGestureIfOpen();
    attachment->beginGesture();
    gestureOpen = true;
    dragStart = param->getValue();
}

void ValueCell::mouseDrag (const juce::MouseEvent& e)
{
    if (attachment == nullptr || ! gestureOpen)
        return;
    // Moving right or up raises the value: 10 pixels right and 4 up count as 14. The result is
    // worked out from dragStart each time, so rounding does not build up, and pressing Shift in
    // mid-drag rescales the whole distance.
    const int delta = juce::roundToInt ((float) e.getDistanceFromDragStartX())
                      - juce::roundToInt ((float) e.getDistanceFromDragStartY());
    const float step = e.mods.isShiftDown() ? fineDragStep : dragStep;
    const float normalised = juce::jlimit (0.0f, 1.0f, dragStart + (float) delta * step);
    attachment->setValueAsPartOfGesture (param->convertFrom0to1 (normalised));
}

void ValueCell::mouseUp (const juce::MouseEvent&)
{
    endGestureIfOpen();
}

void ValueCell::mouseDoubleClick (const juce::MouseEvent&)
{
    if (attachment == nullptr)
        return;
    // The second press already opened a gesture; close it so the reset is one gesture of its own.
    endGestureIfOpen();
    attachment->setValueAsCompleteGesture (param->convertFrom0to1 (param->getDefaultValue()));
}

juce::String ValueCell::valueText() const
{
    if (param == nullptr)
        return {};
    if (pan)
    {
        // Rounding comes first, so -0.4 shows as C and -30.2 as L30.
        const int n = juce::roundToInt (value);
        if (n == 0)
            return "C";
        return (n < 0 ? "L" : "R") + juce::String (std::abs (n));
    }
    // getText() expects a 0..1 value, hence the conversion back from the parameter's units.
    const auto text = param->getText (param->convertTo0to1 (value), 64);
    return bipolar && value > 0.0f ? "+" + text : text;
}

void ValueCell::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> box (2.0f, 3.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f));
    g.setColour (juce::Colour (0xff1e2126u));
    g.fillRoundedRectangle (box, 5.0f);

    const bool enabled = isEnabled();
    if (param != nullptr)
    {
        const float n = param->convertTo0to1 (value);
        const float inner = juce::jmax (box.getWidth() - 2.0f, 0.0f);
        // Bipolar fills grow from the middle: in a cell 64 wide, inner is 58 and the middle 32, so
        // a value at 0.75 fills from 32 to 46.5. The 1.5 minimum keeps a mark visible at zero.
        const float start = bipolar ? 3.0f + inner / 2.0f : 3.0f;
        const float x = 3.0f + inner * n;
        g.setColour (accent.withAlpha ((juce::uint8) (enabled ? 0x61 : 0x26)));
        g.fillRoundedRectangle (juce::jmin (start, x), 4.0f, juce::jmax (std::abs (x - start), 1.5f),
                                juce::jmax (box.getHeight() - 2.0f, 0.0f), 4.0f);

        g.setFont (ui::monoFont (11.0f));
        g.setColour (juce::Colour (0xfff3f4f7u).withAlpha ((juce::uint8) (enabled ? 0xff : 0x66)));
        g.drawText (valueText(), box, juce::Justification::centred, false);
    }

    g.setColour (lineColour);
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
}

// ---- VoiceTable --------------------------------------------------------------------------------

VoiceTable::VoiceTable (juce::AudioProcessorValueTreeState& state, const juce::String& moduleId, juce::Colour accentColour)
    : accent (accentColour)
{
    struct Column { const char* key; bool bipolar, pan; };
    static constexpr Column columns[4] { { "delay", false, false }, { "pitch", true, false },
                                         { "pan", true, true }, { "level", false, false } };
    // Cells are added voice by voice in column order, with keys such as v1delay; the headers in
    // paint() must list the columns in the same order.
    for (int v = 1; v <= 4; ++v)
        for (const auto& c : columns)
        {
            cells.push_back (std::make_unique<ValueCell> (state, paramId (moduleId, "v" + juce::String (v) + c.key),
                                                          accent, c.bipolar, c.pan));
            addAndMakeVisible (*cells.back());
        }
}

void VoiceTable::resized()
{
    // Across, 54 is the 42 left of the cells plus 12 to the right; down, it is 44 above plus 10
    // below. paint() repeats these sums for headers and badges, so change both together.
    const int cw = juce::jmax (getWidth() - 54, 0) / 4;
    const int ch = juce::jmax (getHeight() - 54, 0) / 4;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cell (r, c).setBounds (42 + c * cw, 44 + r * ch, cw, ch);
}

void VoiceTable::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    spaceui::paintCard (g, accent, getLocalBounds().toFloat());
    spaceui::drawCaption (g, "Your voices", { 14, 8, juce::jmax (W - 28, 0), juce::jmin (14, juce::jmax (H - 16, 0)) },
                          dimText, juce::Justification::centredLeft, 10.0f);

    const int cw = juce::jmax (W - 54, 0) / 4;
    const int ch = juce::jmax (H - 54, 0) / 4;
    static const char* const headers[4] { "Delay", "Pitch", "Pan", "Level" };
    for (int c = 0; c < 4; ++c)
        spaceui::drawCaption (g, headers[c], { 42 + c * cw, 28, cw, 14 }, dimText, juce::Justification::centred, 9.5f);

    const juce::Colour shifted = ui::partnerColour (accent);
    // Digits turn dark on a light accent to stay readable.
    const juce::Colour numberColour = ui::perceivedLightness (accent) > 0.72f ? juce::Colour (0xff111214u)
                                                                              : juce::Colours::white;
    for (int r = 0; r < 4; ++r)
    {
        // An eighth of the grid height is half a row, so yc is the row's centre: at H = 254 the
        // first row is 50 high and centred on 69.
        const int yc = 44 + r * ch + juce::jmax (H - 54, 0) / 8;
        const juce::Rectangle<float> badge (18.0f, (float) (yc - 8), 16.0f, 16.0f);
        g.setGradientFill (juce::ColourGradient (accent, 18.0f, (float) (yc - 8), shifted, 34.0f, (float) (yc + 8), false));
        g.fillEllipse (badge);
        g.setColour (numberColour);
        g.setFont (ui::uiFont (true, 9.5f));
        g.drawText (juce::String (r + 1), badge, juce::Justification::centred, false);
    }
}

} // namespace vh
