/*
 * Draws the soft clipper's transfer curve and lays out its four knobs, and lets the module create
 * that panel. The curve is recomputed from the parameters on each repaint with the same static
 * curve that the module's meter uses, so picture and meter agree. The knobs write to the parameter
 * state, and the curve picks the change up at its next timer tick. The module must outlive the
 * panel, because the curve holds a reference to it.
 */
#include "modules/mixbus/ClipPanel.h"
#include "modules/mixbus/SoftClipper.h"
#include "core/NumberText.h"
#include "ui/Fonts.h"

namespace vh
{

// ---- Curve ----------------------------------------------------------------------------------

ClipCurve::ClipCurve (SoftClipper& m, juce::Colour accentColour) : module (m), accent (accentColour)
{
    startTimer (timerMs);
}

ClipCurve::~ClipCurve()
{
    stopTimer();
}

juce::String ClipCurve::readoutText() const
{
    // The module's meter starts each block at 0 and only rises, so the value is a positive amount
    // and the sign is put in front by hand.
    return "-" + text1 (module.meterValue.load(), Tie::AwayFromZero) + " dB";
}

void ClipCurve::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.setColour (juce::Colour (0xff0a0b0du));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    const float pw = (float) juce::jmax (0, W - 12), ph = (float) juce::jmax (0, H - 12);
    g.setColour (juce::Colour (0xff30343bu));
    // The unity line, where output equals input; the gap between it and the curve is the
    // reduction.
    g.drawLine (6.0f, 6.0f + ph, 6.0f + pw, 6.0f, 1.0f);

    // The curve at the parameters' current values (not the ramps), 0 to 1.5 on both axes.
    const float ceiling = std::pow (10.0f, module.thresh.get() * 0.05f);
    // Threshold and shape alone form the curve. Drive comes before it and trim after it in the
    // module, so the horizontal axis is the level after drive.
    const float width = (float) SoftClipper::kneeWidthOf (module.knee.get());
    juce::Path path;
    path.startNewSubPath (6.0f, 6.0f + ph);
    for (int i = 1; i <= 64; ++i)
    {
        const float x = (float) i * 1.5f / 64.0f;
        // The curve works relative to the ceiling, so the input is divided by it and the result
        // multiplied back. The threshold ends at 0 dB, so y stays at or below 1, two thirds of the
        // height.
        const float y = ceiling * SoftClipper::meteringCurve (x / ceiling, width);
        path.lineTo (6.0f + x * pw / 1.5f, 6.0f + ph - y * ph / 1.5f);
    }
    g.setColour (accent);
    g.strokePath (path, juce::PathStrokeType (2.0f));

    g.setColour (juce::Colour (0xccf3f4f7u));
    g.setFont (ui::monoFont (10.0f));
    g.drawText (readoutText(), juce::Rectangle<float> (8.0f, 8.0f, juce::jmax (0.0f, pw - 4.0f), juce::jmax (0.0f, ph - 4.0f)),
                juce::Justification::bottomRight, true);
}

// ---- Panel ----------------------------------------------------------------------------------

namespace
{
juce::String clipId (const SoftClipper& m, const char* key) { return paramId (m.id, key); }
} // namespace

ClipPanel::ClipPanel (SoftClipper& m, ModuleUIContext& ctx)
    : compact (ctx.compact),
      curve (m, ctx.accent),
      driveKnob (*ctx.state, clipId (m, "drive"), "Drive", ctx.heritage, ctx.accent, true),
      threshKnob (*ctx.state, clipId (m, "thresh"), "Threshold", ctx.heritage, ctx.accent, true),
      shapeKnob (*ctx.state, clipId (m, "knee"), "Shape", ctx.heritage, ctx.accent, true),
      trimKnob (*ctx.state, clipId (m, "trim"), "Trim", ctx.heritage, ctx.accent, true)
{
    for (juce::Component* c : { (juce::Component*) &curve, (juce::Component*) &driveKnob, (juce::Component*) &threshKnob,
                                (juce::Component*) &shapeKnob, (juce::Component*) &trimKnob })
        addAndMakeVisible (*c);
}

ClipPanel::~ClipPanel() = default;

void ClipPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    if (compact)
    {
        // The curve and the drive knob over threshold, shape and trim.
        const int c = juce::jmax (0, W - 8), e = juce::jmax (0, H - 4);
        const int d = e / 2;
        // The box is a little wider than high but never wider than the card: at 300 by 230, d is
        // 113, the box 143 and the drive knob gets the other 149.
        const int box = juce::jmin (c, d + 30);
        curve.setBounds (juce::Rectangle<int> (4, 2, box, d).reduced (2));
        driveKnob.setBounds (4 + box, 2, c - box, d);
        const int third = c / 3;
        threshKnob.setBounds (4, d + 2, third, e - d);
        shapeKnob.setBounds (4 + third, d + 2, third, e - d);
        // Trim takes the rounding remainder: a width of 292 gives 97, 97 and 98.
        trimKnob.setBounds (4 + 2 * third, d + 2, c - 2 * third, e - d);
        return;
    }

    // The curve in a left column, then four equal slots with the knobs centred in them.
    const int width = juce::jmax (0, W - 32), h = juce::jmax (0, H - 20);
    // Nearly square, yet held to a third of the width so that a tall panel still leaves room for
    // the knobs.
    const int column = juce::jmin (width / 3, h);
    curve.setBounds (juce::Rectangle<int> (16, 10, column, h).reduced (4));
    const int gap = juce::jmin (20, width - column);
    const int left = 16 + column + gap;
    const int slot = (width - column - gap) / 4;
    const int knobWidth = juce::jmin (slot, 150), knobHeight = juce::jmin (h, 190);
    ui::Knob* knobs[] = { &driveKnob, &threshKnob, &shapeKnob, &trimKnob };
    for (int k = 0; k < 4; ++k)
        knobs[k]->setBounds (left + k * slot + (slot - knobWidth) / 2, 10 + (h - knobHeight) / 2, knobWidth, knobHeight);
}

// ---- Module ---------------------------------------------------------------------------------

std::unique_ptr<juce::Component> SoftClipper::createPanel (ModuleUIContext& context)
{
    if (context.state == nullptr)
        return nullptr;   // nothing to bind the knobs to: the editor's generic panel
    // Reached only with a state, which the constructor dereferences for each knob.
    return std::make_unique<ClipPanel> (*this, context);
}

} // namespace vh
