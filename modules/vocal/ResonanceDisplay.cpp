/*
 * Draws the suppressor's spectra and attenuation and lets the mouse move the two edges of its
 * frequency range. Timer ticks feed a smoothed copy of the attenuation, which only the hanging
 * overlay uses, while the curves read the module's live values as they are drawn. The plot
 * rectangle is shared: resizing and painting refresh it, and both drawing and dragging convert
 * between pixels and hertz with it. A press picks the nearer handle, opens a host gesture and acts
 * as the first drag step, and the release closes the gesture.
 */
#include "modules/vocal/ResonanceDisplay.h"
#include "modules/vocal/ResonanceSuppressor.h"
#include "ui/CurvePainters.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SpaceKit.h"

#include <cmath>

namespace vh
{

namespace
{
const juce::Colour shadeColour (0xff0a0b0du);
const juce::Colour curveColour (0xff7fa2ffu);
const juce::Colour brightText (0xfff3f4f7u);
const juce::Colour dimText (0xff9a9ea8u);

// ln (20000 / 20), the width of the frequency axis in natural logarithms.
constexpr float lnThousand = 6.9077554f;
constexpr float overlayReach = 0.62f;        // 20 dB of attenuation hangs down 62 % of the plot

// Keeps NaN and infinity out of coordinates, labels and parameter values.
float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
juce::String oneDecimal (float v) { return juce::String (finiteOr (v, 0.0f), 1); }
} // namespace

ResonanceDisplay::ResonanceDisplay (ResonanceSuppressor& m, ModuleUIContext& context)
    : module (m), state (context.state), accent (context.accent), compact (context.compact),
      lowId (paramId (m.id, "lowfreq")), highId (paramId (m.id, "highfreq"))
{
}

ResonanceDisplay::~ResonanceDisplay()
{
    stopTimer();
    // A panel closed in the middle of a drag still ends the host gesture it began.
    if (gestureOpen)
        if (auto* p = parameter (draggedId))
            p->endChangeGesture();
}

// Null when there is no state, no id yet or no such parameter, so callers must check the result.
juce::RangedAudioParameter* ResonanceDisplay::parameter (const juce::String& id) const
{
    return state != nullptr && id.isNotEmpty() ? state->getParameter (id) : nullptr;
}

// Converts the normalised 0 to 1 value back to real units. The fallback covers a missing parameter
// as well as a non-finite value.
float ResonanceDisplay::rawValue (const juce::String& id, float fallback) const
{
    if (auto* p = parameter (id))
        return finiteOr (p->convertFrom0to1 (p->getValue()), fallback);
    return fallback;
}

juce::Rectangle<float> ResonanceDisplay::plotArea() const noexcept
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (compact)
        return { 6.0f, 5.0f, juce::jmax (w - 12.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f) };
    // The margins are 36 left, 14 right and 22 above and below, which hold the labels. A card 944
    // wide leaves 894 for the plot, and a tiny one leaves zero, not a negative size.
    return { 36.0f, 22.0f, juce::jmax (juce::jmax (w - 28.0f, 0.0f) - 22.0f, 0.0f), juce::jmax (h - 44.0f, 0.0f) };
}

float ResonanceDisplay::xOf (float hz) const noexcept
{
    // Equal ratios take equal widths: 200 Hz lies a third of the way across, since ln 10 / ln 1000
    // = 1/3. Anything below 20 Hz sits on the left edge.
    return plot.getX() + std::log (juce::jmax (finiteOr (hz, 20.0f), 20.0f) / 20.0f) * plot.getWidth() / lnThousand;
}

void ResonanceDisplay::resized()
{
    // Refreshed here as well as in paint, so a click between a resize and the next paint uses the
    // new geometry.
    plot = plotArea();
}

float ResonanceDisplay::curveY (int i, bool attenuated) const noexcept
{
    // Relaxed loads suffice because each value is drawn on its own and nothing depends on their
    // order.
    float db = finiteOr (module.displaySpectrumDb[(size_t) i].load (std::memory_order_relaxed), -120.0f);
    if (attenuated)
        db -= finiteOr (module.reductionCurveDb[(size_t) i].load (std::memory_order_relaxed), 0.0f);
    // Maps -96 dB to the bottom and -6 dB to the top, so -51 dB lies halfway. Values outside are
    // pinned to the edges.
    return plot.getBottom() - juce::jlimit (0.0f, 1.0f, (db + 96.0f) / 90.0f) * plot.getHeight();
}

juce::Path ResonanceDisplay::inputCurve() const
{
    juce::Path path;
    for (int i = 0; i < points; ++i)
    {
        // Dividing by points - 1 puts the last point exactly on the right edge. The spacing goes
        // by index, so it matches the handles only if the module's points are evenly spaced in log
        // frequency.
        const float x = plot.getX() + (float) i * plot.getWidth() / (float) (points - 1);
        if (i == 0)
            path.startNewSubPath (x, curveY (i, false));
        else
            path.lineTo (x, curveY (i, false));
    }
    return path;
}

juce::Path ResonanceDisplay::attenuatedCurve() const
{
    juce::Path path;
    for (int i = 0; i < points; ++i)
    {
        const float x = plot.getX() + (float) i * plot.getWidth() / (float) (points - 1);
        if (i == 0)
            path.startNewSubPath (x, curveY (i, true));
        else
            path.lineTo (x, curveY (i, true));
    }
    return path;
}

juce::Path ResonanceDisplay::overlayPath() const
{
    juce::Path path;
    path.startNewSubPath (plot.getX(), plot.getY());
    for (int i = 0; i < points; ++i)
    {
        const float x = plot.getX() + (float) i * plot.getWidth() / (float) (points - 1);
        // 10 dB reaches half of the overlay's depth, 31 % of the plot height, and anything over 20
        // dB stops at the full 62 %.
        const float reach = juce::jlimit (0.0f, 1.0f, shownReductionDb[(size_t) i] / 20.0f);
        path.lineTo (x, plot.getY() + reach * overlayReach * plot.getHeight());
    }
    path.lineTo (plot.getRight(), plot.getY());
    path.closeSubPath();
    return path;
}

juce::String ResonanceDisplay::readoutText() const
{
    // The minus signs are fixed text, so the meters are taken as positive amounts of reduction,
    // and none at all reads -0.0.
    return "avg -" + oneDecimal (module.avgReductionDb.load()) + " dB   peak -" + oneDecimal (module.meterValue.load()) + " dB";
}

juce::String ResonanceDisplay::latencyText() const
{
    // 480 samples at 48 kHz read 10.0 ms. The lower bound of 1 avoids dividing by a zero sample
    // rate.
    const double ms = (double) module.getLatencySamples() * 1000.0 / juce::jmax (module.getSampleRate(), 1.0);
    return "latency " + juce::String (ms, 1) + " ms";
}

bool ResonanceDisplay::showsDelta() const
{
    return rawValue (paramId (module.id, "delta"), 0.0f) > 0.5f;
}

void ResonanceDisplay::timerCallback()
{
    for (int i = 0; i < points; ++i)
    {
        const float target = finiteOr (module.reductionCurveDb[(size_t) i].load (std::memory_order_relaxed), 0.0f);
        auto& a = shownReductionDb[(size_t) i];
        // After a 10 dB peak drops to 0 the overlay shows 8, 6.4, 5.12 and so on, which keeps
        // short peaks visible.
        a = target > a ? target : a + (target - a) * 0.2f;
    }
    repaint();
}

void ResonanceDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    spaceui::paintCard (g, accent, { 0.0f, 0.0f, w, h });

    plot = plotArea();
    const auto P = plot;
    if (! compact)
        drawFrequencyGrid (g, P);

    // The fallbacks must match those in mouseDown, so that a handle is grabbed where it was drawn.
    const float xLow = xOf (rawValue (lowId, 200.0f));
    const float xHigh = xOf (rawValue (highId, 16000.0f));

    // Outside the frequency range nothing is touched: shade it.
    g.setColour (shadeColour.withAlpha ((juce::uint8) 0x99));
    // A handle on the plot's edge gives a width of zero, and the limit keeps rounding from making
    // it negative.
    g.fillRect (P.getX(), P.getY(), juce::jmax (xLow - P.getX(), 0.0f), P.getHeight());
    g.fillRect (xHigh, P.getY(), juce::jmax (P.getRight() - xHigh, 0.0f), P.getHeight());

    // Spectra: the area under the attenuated curve, then the input and the attenuated lines.
    const auto attenuated = attenuatedCurve();
    // A copy is closed for the fill, because closing the curve itself would make the later stroke
    // run along the plot's sides and bottom.
    auto area = attenuated;
    area.lineTo (P.getRight(), P.getBottom());
    area.lineTo (P.getX(), P.getBottom());
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (curveColour.withAlpha ((juce::uint8) 0x33), P.getX(), P.getY(),
                                             curveColour.withAlpha ((juce::uint8) 0x05), P.getX(), P.getBottom(), false));
    g.fillPath (area);
    g.setColour (brightText.withAlpha ((juce::uint8) 0x47));
    g.strokePath (inputCurve(), juce::PathStrokeType (1.0f));
    g.setColour (curveColour.withAlpha ((juce::uint8) 0xd9));
    g.strokePath (attenuated, juce::PathStrokeType (1.3f));

    // The attenuation, hanging from the top.
    const auto overlay = overlayPath();
    // The gradient ends at the overlay's greatest depth, so a given depth has the same colour at
    // any attenuation.
    g.setGradientFill (juce::ColourGradient (ui::partnerColour (accent).withAlpha ((juce::uint8) 0x80), P.getX(), P.getY(),
                                             accent.withAlpha ((juce::uint8) 0x1f), P.getX(), P.getY() + overlayReach * P.getHeight(),
                                             false));
    g.fillPath (overlay);
    strokeGlowCurve (g, overlay, accent, P, 1.8f);

    // Range handles.
    g.setColour (accent.withAlpha ((juce::uint8) 0xcc));
    for (float x : { xLow, xHigh })
    {
        g.fillRect (x - 0.6f, P.getY(), 1.2f, P.getHeight());
        g.fillRoundedRectangle (x - 4.0f, P.getY() + P.getHeight() / 2.0f - 11.0f, 8.0f, 22.0f, 3.0f);
    }

    // The compact plot has no margins for the labels that follow.
    if (compact)
        return;

    g.setFont (ui::monoFont (9.0f));
    g.setColour (dimText.withAlpha ((juce::uint8) 0xb2));
    // Each factor is the label's dB over 20, the scale overlayPath uses, so 6 dB gives 0.3.
    const std::pair<const char*, float> scale[] = { { "-6", 0.3f }, { "-12", 0.6f }, { "-18", 0.9f } };
    for (const auto& [text, k] : scale)
        g.drawText (text, juce::Rectangle<float> (P.getX() - 30.0f, P.getY() + k * overlayReach * P.getHeight() - 6.0f, 26.0f, 12.0f),
                    juce::Justification::centredRight, false);

    spaceui::drawCaption (g, "Reduction", juce::Rectangle<int> ((int) P.getX(), 4, 200, 14), accent,
                          juce::Justification::centredLeft, 10.0f);

    g.setFont (ui::monoFont (11.0f));
    g.setColour (brightText.withAlpha ((juce::uint8) 0xd9));
    g.drawText (readoutText(), juce::Rectangle<float> (P.getRight() - 300.0f, 3.0f, 300.0f, 16.0f),
                juce::Justification::centredRight, false);
    g.setColour (dimText);
    g.drawText (latencyText(), juce::Rectangle<float> (P.getRight() - 300.0f, P.getBottom() + 4.0f, 300.0f, 14.0f),
                juce::Justification::centredRight, false);
    if (showsDelta())
    {
        g.setColour (accent);
        g.drawText ("DELTA - hearing only what is removed", juce::Rectangle<float> (P.getX(), P.getBottom() + 4.0f, 360.0f, 14.0f),
                    juce::Justification::centredLeft, false);
    }
}

// ---- Range handles --------------------------------------------------------------------------------

void ResonanceDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press can arrive while a gesture is still open. Closing it first, before draggedId
    // changes, keeps begin and end paired on the same parameter.
    if (gestureOpen)
        if (auto* p = parameter (draggedId))
            p->endChangeGesture();
    gestureOpen = false;

    const float xLow = xOf (rawValue (lowId, 200.0f));
    const float xHigh = xOf (rawValue (highId, 16000.0f));
    const float mx = e.position.x;
    // Exactly between the two (within float rounding of the positions), the high handle wins.
    draggedId = std::abs (mx - xLow) < std::abs (mx - xHigh) - 1.0e-3f ? lowId : highId;
    if (auto* p = parameter (draggedId))
    {
        // The flag is set only together with a begin, so every later end has one to match.
        p->beginChangeGesture();
        gestureOpen = true;
    }
    // Moves the handle to the click at once, inside the gesture just opened.
    mouseDrag (e);
}

void ResonanceDisplay::mouseDrag (const juce::MouseEvent& e)
{
    auto* p = parameter (draggedId);
    if (p == nullptr)
        return;
    // The inverse of xOf: the middle of the plot gives 20 * sqrt (1000), about 632 Hz. With the
    // high edge at 1200 Hz, the low one then stops at 1000 Hz.
    const float f = 20.0f * std::pow (1000.0f, (e.position.x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
    // The two edges keep at least a ratio of 1.2 between them.
    float hz = draggedId == lowId ? juce::jmin (f, rawValue (highId, 16000.0f) / 1.2f)
                                  : juce::jmax (f, 1.2f * rawValue (lowId, 200.0f));
    // The mouse may leave the plot during a drag, so the frequency can fall outside the axis until
    // it is limited here.
    hz = juce::jlimit (20.0f, 20000.0f, finiteOr (hz, 20.0f));
    p->setValueNotifyingHost (p->convertTo0to1 (hz));
}

void ResonanceDisplay::mouseUp (const juce::MouseEvent&)
{
    if (gestureOpen)
        if (auto* p = parameter (draggedId))
            p->endChangeGesture();
    gestureOpen = false;
}

juce::MouseCursor ResonanceDisplay::getMouseCursor()
{
    // The same cursor everywhere, since a click at any point grabs the nearer handle.
    return juce::MouseCursor::LeftRightResizeCursor;
}

} // namespace vh
