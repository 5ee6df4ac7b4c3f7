/*
 * Draws the doubler's voices as dots in a half circle and keeps them moving smoothly. On each
 * timer tick timerCallback eases the shown values towards the module's atomic readouts and asks
 * for a repaint; paint then draws from those shown values and from live parameters. fieldArea
 * supplies the geometry to both paint and voicePosition, which derive the same centre and radius
 * from it, so a change to one must be made in the other or the dots leave the grid. The owner has
 * to start the timer.
 */
#include "modules/amp_space/DoublerPanel.h"
#include "modules/amp_space/Doubler.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh
{

namespace
{
    const juce::Colour lineColour { 0xff30343bu };
    const juce::Colour dimText { 0xff9a9ea8u };
}

DoublerField::DoublerField (Doubler& m, juce::Colour accentColour, bool compactLayout)
    : module (m), accent (accentColour), compact (compactLayout)
{
    // Neither the field nor its children take clicks; the mouse falls through to whatever lies
    // behind.
    setInterceptsMouseClicks (false, false);
}

DoublerField::~DoublerField()
{
    stopTimer();
}

void DoublerField::timerCallback()
{
    // Each tick closes a tenth of the remaining gap, so about 65% of a jump is covered after 10
    // ticks, or a third of a second at 33 ms. The easing is counted in ticks, so another timer
    // interval changes its speed.
    shownWidth += (module.widthReadout.load() - shownWidth) * 0.1f;
    shownCorrelation += (module.correlationReadout.load() - shownCorrelation) * 0.1f;
    shownMonoDb += (module.monoReadoutDb.load() - shownMonoDb) * 0.1f;

    const bool custom = (int) std::lround (module.style.get()) == Doubler::customStyle;
    const int active = Doubler::voicesForIndex (module.voices.get());
    for (int k = 0; k < Doubler::numVoices; ++k)
    {
        shownDelayMs[k] += (module.voiceDelayMs[k].load() - shownDelayMs[k]) * 0.25f;
        // Limited before easing, so both the label and the dot's angle stay within 60 cents; at
        // 0.02 rad per cent that is a lean of at most 1.2 rad.
        const float pitch = juce::jlimit (-60.0f, 60.0f, module.voicePitchCents[k].load());
        shownPitchCents[k] += (pitch - shownPitchCents[k]) * 0.12f;

        float target;
        if (custom)
        {
            if (k < Doubler::numTableVoices)
            {
                const float level = module.voiceParams[k].level.get();
                // A "Custom" voice never fades out fully: level 0 keeps 0.25, 50 gives 0.625 and
                // 100 gives 1. Voices without a table row go to 0.
                target = level > 0.0f ? 0.25f + 0.75f * juce::jmin (level / 100.0f, 1.0f) : 0.25f;
            }
            else
                target = 0.0f;
        }
        else
            target = k < active ? 1.0f : 0.0f;
        // A voice that is switched off falls below paint's 0.02 cut-off after 18 ticks, about 0.6
        // s.
        presence[k] += (target - presence[k]) * 0.2f;
    }
    repaint();
}

juce::Rectangle<float> DoublerField::fieldArea() const
{
    const float insetX = compact ? 8.0f : 16.0f, insetY = compact ? 6.0f : 14.0f;
    auto area = juce::Rectangle<float> (insetX, insetY, juce::jmax (0.0f, (float) getWidth() - 2.0f * insetX),
                                        juce::jmax (0.0f, (float) getHeight() - 2.0f * insetY));
    // Makes room for the header: the inset of 14 plus 16 starts the field at y = 30, below the
    // text that paint puts at y = 10 to 24.
    if (! compact)
        area.removeFromTop (juce::jmin (area.getHeight(), 16.0f));
    return area;
}

juce::Point<float> DoublerField::voicePosition (int k) const
{
    const auto area = fieldArea();
    const float cx = area.getCentreX(), cy = area.getBottom();
    // The largest half circle that fits: its radius may use the full height but only half the
    // width.
    const float R = juce::jmin (area.getHeight(), area.getWidth() / 2.0f);

    const float widthFraction = module.width.get() / 100.0f;
    const int styleIndex = (int) std::lround (module.style.get());
    float P;
    if (styleIndex == Doubler::customStyle)
        P = (k < Doubler::numTableVoices ? module.voiceParams[k].pan.get() / 100.0f : 0.0f) * widthFraction;
    else if (styleIndex == Doubler::wideStyle)
        P = Doubler::panTable[k] * (widthFraction > 0.5f ? widthFraction : 0.5f);
    else
        P = Doubler::panTable[k] * widthFraction;
    P = juce::jlimit (-1.0f, 1.0f, P);

    // Zero points straight up and positive angles lean right. Full pan is 1.2 rad and pitch adds
    // to it: pan -1 with +9 cents gives -1.2 + 0.18 = -1.02.
    const float angle = 1.2f * P + 0.02f * shownPitchCents[k];
    // A delay of 15 ms lands at 0.2 + 0.22 = 0.42 of the radius, and the outer limit is reached at
    // about 56 ms. The lower limit of 0.24 keeps dots farther out than the source, drawn at 0.16.
    const float r = R * juce::jlimit (0.24f, 0.97f, shownDelayMs[k] / 75.0f + 0.22f);
    // Screen y grows downwards, hence the minus.
    return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
}

void DoublerField::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    spaceui::paintCard (g, accent, getLocalBounds().toFloat());

    const auto area = fieldArea();
    const float cx = area.getCentreX(), cy = area.getBottom();
    const float R = juce::jmin (area.getHeight(), area.getWidth() / 2.0f);

    // Grid: three arcs, four spokes and the centre line.
    for (auto [radius, alpha] : { std::pair<float, juce::uint8> { 0.33f, 0x73 }, { 0.66f, 0x73 }, { 1.0f, 0xe6 } })
    {
        juce::Path arc;
        // Arc angles are radians clockwise from the top, the same convention as voicePosition, so
        // the arcs open slightly wider than full pan at 1.2.
        arc.addCentredArc (cx, cy, radius * R, radius * R, 0.0f, -1.25f, 1.25f, true);
        g.setColour (lineColour.withAlpha (alpha));
        g.strokePath (arc, juce::PathStrokeType (1.0f));
    }
    // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous with the 0
    // to 1 float one.
    g.setColour (lineColour.withAlpha ((juce::uint8) 0x4c));
    // Unit vectors at 0.6 and 1.2 rad either side of the centre, where voices panned half and
    // fully sit when their pitch shift is zero.
    for (auto [dx, dy] : { std::pair<float, float> { -0.932039f, -0.362358f }, { -0.564642f, -0.825336f },
                           { 0.564642f, -0.825336f }, { 0.932039f, -0.362358f } })
        g.drawLine (cx, cy, cx + dx * R, cy + dy * R, 1.0f);
    if (cy > area.getY())
    {
        g.setColour (lineColour);
        g.drawVerticalLine ((int) cx, area.getY(), cy);
    }

    if (! compact)
    {
        g.setFont (ui::monoFont (9.0f));
        g.setColour (dimText.withAlpha ((juce::uint8) 0xb2));
        g.drawText ("L", juce::Rectangle<float> (cx - R - 4.0f, cy - 14.0f, 14.0f, 12.0f), juce::Justification::centred, false);
        g.drawText ("R", juce::Rectangle<float> (cx + R - 10.0f, cy - 14.0f, 14.0f, 12.0f), juce::Justification::centred, false);
    }

    // The source.
    const juce::Point<float> source (cx, cy - 0.16f * R);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
    g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (source));
    g.setColour (juce::Colour (0xfff3f4f7u).withAlpha ((juce::uint8) 0xe6));
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (source));

    // The voices.
    const juce::Colour shifted = ui::partnerColour (accent);
    // Dots grow from 6 px at no mix to 15 px at full mix, or 4.8 to 12 px in the compact layout.
    const float size = (9.0f * module.mix.get() / 100.0f + 6.0f) * (compact ? 0.8f : 1.0f);
    for (int k = 0; k < Doubler::numVoices; ++k)
    {
        const float p = presence[k];
        if (p < 0.02f)
            continue;
        const auto pos = voicePosition (k);

        g.setColour (shifted.withAlpha (0.2f * p));
        g.fillEllipse (juce::Rectangle<float> (2.6f * size, 2.6f * size).withCentre (pos));

        const auto dot = juce::Rectangle<float> (size, size).withCentre (pos);
        g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (p), dot.getTopLeft(),
                                                 shifted.withAlpha (p), dot.getBottomRight(), false));
        g.fillEllipse (dot);

        g.setColour (accent.withAlpha (0.22f * p));
        g.drawLine ({ source, pos }, 1.0f);

        if (! compact)
        {
            const float pitch = shownPitchCents[k];
            g.setFont (ui::monoFont (8.5f));
            g.setColour (dimText.withAlpha (0.85f * p));
            // juce::String writes the minus itself, so only the plus has to be added: 7 becomes
            // "+7.0c".
            g.drawText ((pitch >= 0.0f ? "+" : "") + juce::String (pitch, 1) + "c",
                        juce::Rectangle<float> (pos.x - 22.0f, pos.y + 0.7f * size, 44.0f, 11.0f),
                        juce::Justification::centred, false);
        }
    }

    if (compact)
        return;

    // Header: caption and the meter line.
    const bool checking = module.monocheck.isOn();
    // Width and height are floored at zero, so a very small component gets an empty header instead
    // of a negative one.
    const juce::Rectangle<int> header (16, 10, juce::jmax ((int) W - 32, 0), juce::jmin (14, juce::jmax ((int) H - 20, 0)));
    spaceui::drawCaption (g, "Voices - timing, pitch, level", header, dimText, juce::Justification::centredLeft, 10.0f);
    const juce::String readout = "WIDTH " + juce::String (shownWidth, 2) + "   CORR " + juce::String (shownCorrelation, 2)
                                 + "   MONO " + (shownMonoDb >= 0.0f ? "+" : "") + juce::String (shownMonoDb, 1) + " dB";
    g.setFont (ui::monoFont (10.5f));
    g.setColour (checking ? accent : dimText);
    g.drawText (readout, header, juce::Justification::centredRight, false);

    if (checking)
    {
        const auto badge = juce::Rectangle<float> (std::round (area.getX()), std::round (area.getY()),
                                                   juce::jmin (area.getWidth(), 110.0f), juce::jmin (area.getHeight(), 20.0f));
        g.setColour (accent.withAlpha (0.18f));
        g.fillRoundedRectangle (badge, 5.0f);
        g.setColour (accent);
        g.drawRoundedRectangle (badge, 5.0f, 1.0f);
        g.setFont (ui::uiFont (true, 10.0f));
        g.drawText ("MONO CHECK", badge, juce::Justification::centred, false);
    }
}

} // namespace vh
