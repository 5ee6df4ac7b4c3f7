/*
 * Shows the current target note in large type and, on a dial, how far the sung and the corrected
 * pitch lie from it in cents. The timer reads the module's atomic pitches, smooths both distances
 * into inCents and outCents and repaints. paint reads the pitches again for the note and the Hz
 * text, but takes the needles and the in/out row from the smoothed values. A negative detected
 * pitch means unvoiced: the smoothed values then hold still and the needles are hidden.
 */
#include "modules/vocal/PitchPanel.h"
#include "modules/vocal/PitchCorrect.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh
{

namespace
{
const juce::Colour lineColour (0xff30343bu);
const juce::Colour dimText (0xff9a9ea8u);
const juce::Colour lightText (0xfff3f4f7u);
const juce::Colour violet (0xff8c7bffu);

// Rounds to whole cents, so 12.6 reads "13 c".
juce::String centsText (float cents)
{
    const int c = (int) std::lround (cents);
    return juce::String (c) + " c";
}
} // namespace

PitchNoteMeter::PitchNoteMeter (PitchCorrect& m, juce::Colour a, bool isCompact)
    : module (m), accent (a), compact (isCompact)
{
    setInterceptsMouseClicks (false, false);
    startTimer (25);
}

PitchNoteMeter::~PitchNoteMeter() { stopTimer(); }

void PitchNoteMeter::timerCallback()
{
    const float detected = module.detectedPitch.load();
    if (detected >= 0.0f)
    {
        const float targetNow = module.targetPitch.load();
        // The transpose is added to the sung pitch because the target is compared after
        // transposing: sung 60.3 with transpose 2 and target 62 gives 30 cents.
        const float in = ((float) std::lround (module.transpose.get()) + detected - targetNow) * 100.0f;
        const float out = (module.outputPitch.load() - targetNow) * 100.0f;
        // lastTarget changes on this branch alone, so a slow glide is measured from the last jump
        // and triggers a new one once it has moved more than half a semitone.
        if (std::abs (targetNow - lastTarget) > 0.5f)
        {
            // A new note: the needles start where they are rather than swinging across the dial.
            lastTarget = targetNow;
            inCents = in;
            outCents = out;
        }
        else
        {
            // Each tick closes 35 percent of the distance: from 0 towards 40 cents the needle
            // reads 14, then 23.1.
            inCents += 0.35f * (in - inCents);
            outCents += 0.35f * (out - outCents);
        }
    }
    repaint();
}

void PitchNoteMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    spaceui::paintCard (g, accent, bounds);

    const float detected = module.detectedPitch.load();
    const bool voiced = detected >= 0.0f;
    const float margin = compact ? 6.0f : 14.0f;
    const float noteHeight = compact ? 30.0f : 64.0f;
    const juce::Rectangle<float> noteBand (margin, margin, juce::jmax (bounds.getWidth() - 2.0f * margin, 0.0f), noteHeight);

    g.setFont (ui::uiFont (true, compact ? 26.0f : 52.0f));
    g.setColour (voiced ? lightText : ui::atAlpha (dimText, 0.5f));
    g.drawText (voiced ? pitchText (module.targetPitch.load()) : juce::String ("-"), noteBand, juce::Justification::centred, false);

    float below = noteBand.getBottom();
    if (! compact)
    {
        if (voiced && module.midiEnabled && module.midiTargetActive.load())
        {
            const juce::Rectangle<float> badge (bounds.getWidth() - 54.0f, 12.0f, 40.0f, 16.0f);
            g.setColour (ui::atAlpha (violet, 0.25f));
            g.fillRoundedRectangle (badge, 4.0f);
            g.setColour (violet);
            g.drawRoundedRectangle (badge, 4.0f, 1.0f);
            g.setFont (ui::monoFont (10.0f));
            g.drawText ("MIDI", badge, juce::Justification::centred, false);
        }
        // Note 69 is 440 Hz and every 12 notes double it, so 57 gives 220 Hz. The text is built
        // for unvoiced input as well, but not shown then.
        const auto hz = juce::String (440.0 * std::pow (2.0, (detected - 69.0) / 12.0), 1) + " Hz";
        g.setFont (ui::monoFont (11.0f));
        g.setColour (dimText);
        g.drawText (voiced ? "sung " + hz : juce::String ("listening"),
                    juce::Rectangle<float> (margin, below, noteBand.getWidth(), 16.0f), juce::Justification::centred, false);
        below += 18.0f;
    }

    // The cents dial: the hub near the bottom (room for the in/out row below it), the ticks on an
    // arc above, their labels just inside it.
    const float hubY = bounds.getBottom() - (compact ? 8.0f : 30.0f);
    // The dial takes the smaller of the height left under the text and 42 percent of the width.
    // The minimum of 4 keeps the radius positive in a very small panel.
    const float radius = juce::jmax (juce::jmin (hubY - below - 6.0f, bounds.getWidth() * 0.42f), 4.0f);
    const juce::Point<float> hub (bounds.getCentreX(), hubY);
    // Angles are in radians from straight up, positive to the right, so angle 0 gives the point r
    // pixels above the hub.
    auto along = [&hub] (float angle, float r)
    { return juce::Point<float> (hub.x + r * std::sin (angle), hub.y - r * std::cos (angle)); };

    for (int cents : { -50, -25, 0, 25, 50 })
    {
        // 50 cents equal one radian, so the 25 tick stands at 0.5. The needles must use the same
        // scale to match the ticks.
        const float angle = (float) cents / 50.0f;
        const float tick = cents == 0 ? 10.0f : 7.0f;
        g.setColour (cents == 0 ? accent : lineColour);
        g.drawLine (juce::Line<float> (along (angle, radius - tick), along (angle, radius)), cents == 0 ? 2.0f : 1.0f);
        if (! compact)
        {
            const auto at = along (angle, radius - 20.0f);
            g.setFont (ui::monoFont (9.0f));
            g.setColour (dimText);
            g.drawText ((cents > 0 ? "+" : "") + juce::String (cents), juce::Rectangle<float> (at.x - 16.0f, at.y - 6.0f, 32.0f, 12.0f),
                        juce::Justification::centred, false);
        }
    }

    if (voiced)
    {
        // Needles stop at the outer ticks, while the row below prints the full value: at 120 cents
        // the needle rests on +50 and the text reads "120 c".
        const float inAngle = juce::jlimit (-1.0f, 1.0f, inCents / 50.0f);
        const float outAngle = juce::jlimit (-1.0f, 1.0f, outCents / 50.0f);
        g.setColour (ui::atAlpha (dimText, 0.8f));
        g.drawLine (juce::Line<float> (hub, along (inAngle, radius - 4.0f)), 1.5f);
        // The output needle is drawn twice, first wide and translucent as a halo, then narrow in
        // the accent colour on top.
        const juce::Line<float> outNeedle (hub, along (outAngle, radius - 2.0f));
        g.setColour (ui::partnerColour (accent).withAlpha ((juce::uint8) 0x59));
        g.drawLine (outNeedle, 7.0f);
        g.setColour (accent);
        g.drawLine (outNeedle, 2.6f);
    }
    g.setColour (lightText);
    // Drawn after the needles so that it covers the point where they meet.
    g.fillEllipse (hub.x - 3.5f, hub.y - 3.5f, 7.0f, 7.0f);

    if (! compact && voiced)
    {
        g.setFont (ui::monoFont (11.0f));
        g.setColour (dimText);
        const juce::Rectangle<float> row (margin, hub.y + 6.0f, noteBand.getWidth(), 14.0f);
        g.drawText ("in " + centsText (inCents), row, juce::Justification::centredLeft, false);
        g.drawText ("out " + centsText (outCents), row, juce::Justification::centredRight, false);
    }
}

} // namespace vh
