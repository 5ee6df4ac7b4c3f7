/*
 * Draws the reverb's picture and lays out its controls. On each timer tick the display takes the
 * wet level from the module's atomic and repaints; painting works from a fresh parameter snapshot,
 * so knob moves show up without any messages between panel and display. The plot geometry is set
 * on resize and completed during paint, where the span must be known before anything is placed in
 * time. The panel builds either a compact or a full set of controls, and the members of the other
 * set stay null, so code that touches them has to check the form first.
 */
#include "modules/amp_space/ReverbPanel.h"
#include "modules/amp_space/Reverb.h"
#include "core/VHProcessor.h"
#include "dsp/ReverbDecay.h"
#include "ui/CurvePainters.h"
#include "ui/Fonts.h"
#include "ui/KnobHelpers.h"

#include <cmath>

namespace vh
{

namespace
{
    // Opaque ARGB colours; the drawing code thins them with alpha() wherever a line or fill should
    // be fainter.
    const juce::Colour lineColour (0xff30343bu), dimColour (0xff9a9ea8u), bassColour (0xff8c7bffu),
        trebleColour (0xfff3f4f7u), troughColour (0xff2b2f36u), cutColour (0xff0a0b0du), spectrumColour (0xff7fa2ffu);

    // The cast picks JUCE's 8-bit overload, so a runs from 0 to 255 (0x80 is about half). Without
    // it the value could be taken as a float share from 0 to 1.
    juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }

    void setEnabledDimmed (juce::Component* c, bool enabled)
    {
        if (c == nullptr)
            return;
        c->setEnabled (enabled);
        c->setAlpha (enabled ? 1.0f : 0.35f);
    }

    juce::String seconds2 (float s) { return juce::String (s, 2); }
}

//==============================================================================
void buildDecayPath (juce::Path& path, const DecayEnvelope& e, const ReverbParams& p, bool closed, float rt)
{
    // Needs area, span, onset, rise and lateLevelDb filled in. The path starts on the bottom edge,
    // and the first computed point lands there too: at dt = 0 the build-up term is held at 0.0001,
    // which is -80 dB, and the level is then clamped to -66, the bottom of the plot.
    path.startNewSubPath (e.xOf (e.onset), e.area.getBottom());
    for (int i = 0; i <= 90; ++i)
    {
        const float t = e.onset + (float) i * (e.span - e.onset) / 90.0f;
        const float dt = t - e.onset;
        // The fall begins only once the rise is over and runs at 60 dB per rt seconds: with rt =
        // 2, one second after the rise the tail is 30 dB down. The 0.05 floor keeps a tiny rt from
        // dividing by zero.
        const float decayDb = p.freeze ? 0.0f : std::max (dt - e.rise, 0.0f) * 60.0f / std::max (rt, 0.05f);
        // An exponential build-up in dB: at dt = rise it has reached 1 - 1/e, or about 0.63, which
        // is 4 dB under the late level. The 0.0001 floor keeps the logarithm finite at dt = 0.
        float level = e.lateLevelDb + 20.0f * std::log10 (std::max (1.0f - std::exp (-dt / std::max (e.rise, 0.002f)), 0.0001f)) - decayDb;
        level = std::max (level, -66.0f);
        path.lineTo (e.xOf (t), e.yOf (level));
    }
    if (closed)
    {
        path.lineTo (e.area.getRight(), e.area.getBottom());
        path.closeSubPath();
    }
}

void drawFreezeBadge (juce::Graphics& g, const Reverb& module, juce::Colour accent, juce::Rectangle<float> area)
{
    if (! module.freeze.isOn())
        return;
    // The badge shrinks with a small area instead of spilling out of it, and whole-pixel sizes
    // keep its text and frame steady.
    const float w = std::round (std::min (area.getWidth(), 70.0f)), h = std::round (std::min (area.getHeight(), 18.0f));
    const juce::Rectangle<float> badge (area.getRight() - w, area.getY(), w, h);
    g.setColour (alpha (accent, 0x2e));
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (badge, 5.0f, 1.0f);
    g.setFont (ui::uiFont (true, 10.0f));
    g.drawText ("FROZEN", badge, juce::Justification::centred, false);
}

//==============================================================================
ReverbDisplay::ReverbDisplay (Reverb& m, juce::Colour a, bool c, ModuleUIContext& context)
    : module (m), accent (a), compact (c)
{
    setInterceptsMouseClicks (false, false);
    if (context.processor != nullptr)
    {
        // Kept as a pointer, not a copy, so that painting follows a later change of sample rate.
        // The processor therefore has to outlive this display; without a processor, painting falls
        // back to 48 kHz and there is no spectrum.
        sampleRate = &context.processor->sampleRate;
        if (! compact)
        {
            // Built for the full form only, since resized() gives the compact form no frequency
            // area to put it in.
            spectrum = std::make_unique<ui::Spectrum> (context.processor->outputFifo, context.processor->sampleRate,
                                                       spectrumColour, true);
            spectrum->floor = -96.0f;
            spectrum->ceiling = -6.0f;
            spectrum->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*spectrum);
        }
    }
    startTimer (33);
}

ReverbDisplay::~ReverbDisplay()
{
    // Stops the ticks before the members that timerCallback() uses are destroyed.
    stopTimer();
}

void ReverbDisplay::resized()
{
    // Sizes exclude a one-pixel card border on each side, and every derived width and height is
    // held at zero or more so a tiny component gives empty areas, not negative ones.
    const float W = std::max ((float) getWidth() - 2.0f, 0.0f), H = std::max ((float) getHeight() - 2.0f, 0.0f);
    if (compact)
    {
        envelopeArea = { 7.0f, 5.0f, std::max (W - 24.0f, 0.0f), std::max (H - 8.0f, 0.0f) };
        return;
    }
    // The right 38 percent goes to the frequency plot. At a component width of 944, W is 942 and
    // left is about 584; the envelope then spans x = 35 to 557 and the frequency plot 595 to 933.
    // The space kept beside the envelope holds the level labels on its left and the wet bar on its
    // right.
    const float left = W - 0.38f * W;
    const float w = std::max (std::max (std::max (left - 24.0f, 0.0f) - 22.0f, 0.0f) - 16.0f, 0.0f);
    envelopeArea = { 35.0f, 23.0f, w, std::max (H - 44.0f, 0.0f) };
    frequencyArea = { left + 11.0f, 25.0f, std::max (0.38f * W - 20.0f, 0.0f), std::max (H - 46.0f, 0.0f) };
    if (spectrum != nullptr)
        spectrum->setBounds (frequencyArea.toNearestInt());
}

void ReverbDisplay::timerCallback()
{
    const float w = module.wetLevelDb.load();
    // A peak-style meter: it jumps up at once and falls 1.5 dB per tick, about 45 dB per second at
    // 33 ms, down to -120.
    displayLevelDb = displayLevelDb < w ? w : std::max (displayLevelDb - 1.5f, -120.0f);
    // Smoothed loudness from 0 to 1, where -60 dB counts as 0 and -30 dB as 0.5. Each tick takes
    // in 15 percent of the new value, so the tail's fill glows and fades over roughly 0.2 s.
    activity = 0.85f * activity + 0.15f * juce::jlimit (0.0f, 1.0f, (w + 60.0f) / 60.0f);
    repaint();
}

void ReverbDisplay::paint (juce::Graphics& g)
{
    spaceui::paintCard (g, accent, getLocalBounds().toFloat());
    // One snapshot serves the whole paint, so curves and readouts agree even if a parameter moves
    // meanwhile.
    const auto p = module.snapshotParams ((double) module.hostBpm.load());
    const double sr = sampleRate != nullptr ? *sampleRate : 48000.0;
    // decayResponseAt() gives a factor on the main decay time; 120 Hz and 8 kHz stand for the low
    // and high tails.
    const float rtLow = decayResponseAt (p, 120.0f, sr) * p.decaySeconds;
    const float rtHigh = decayResponseAt (p, 8000.0f, sr) * p.decaySeconds;
    // A row of per-algorithm constants, indexed below: 4 scales the tail's rise, 5 the early tap
    // times, 6 the early level, and 7 is the tail's onset in milliseconds before size scaling.
    const auto* row = kReverbAlgorithms[clampAlgorithm (p.algorithm)];
    const float sizeFactor = juce::jlimit (0.0f, 1.0f, p.size) * 1.2f + 0.4f;

    DecayEnvelope e;
    e.area = envelopeArea;
    const auto& E = envelopeArea;
    // The longest of the three decay times plus 15 percent, the pre-delay and 50 ms. With 2.4 s as
    // the longest and 20 ms of pre-delay that is 2.76 + 0.02 + 0.05 = 2.83 s. The lower limit also
    // keeps xOf() from dividing by zero.
    e.span = juce::jlimit (0.4f, 40.0f, std::max ({ rtHigh, rtLow, p.decaySeconds }) * 1.15f + p.predelayMs / 1000.0f + 0.05f);

    // Level grid
    const char* levelLabels[4] = { "0", "-20", "-40", "-60" };
    for (int k = 0; k < 4; ++k)
    {
        // 0.30303 is 20/66, so the lines fall where yOf() puts 0, -20, -40 and -60 dB on its 66 dB
        // scale. Changing that scale means changing this factor too.
        const float y = E.getY() + E.getHeight() * (float) k * 0.30303f;
        g.setColour (alpha (lineColour, k == 3 ? 0xe6 : 0x73));
        g.fillRect (juce::Rectangle<float> (E.getX(), y, E.getWidth(), 1.0f));
        if (! compact)
        {
            g.setColour (alpha (dimColour, 0x99));
            g.setFont (ui::monoFont (9.0f));
            g.drawText (levelLabels[k], juce::Rectangle<float> (E.getX() - 34.0f, y - 6.0f, 30.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }
    }

    // Time grid
    const float S = e.span;
    // The step grows with the span to keep the labels apart: a 2.83 s span takes 0.5 s steps,
    // giving six lines from 0 to 2.5 s.
    const float step = S > 12.0f ? 4.0f : S > 5.0f ? 1.0f : S > 2.0f ? 0.5f : S > 0.8f ? 0.2f : 0.1f;
    for (int k = 0; (float) k * step < S; ++k)
    {
        const float t = (float) k * step;
        const float x = e.xOf (t);
        g.setColour (alpha (lineColour, 0x59));
        g.fillRect (juce::Rectangle<float> (x, E.getY(), 1.0f, E.getHeight()));
        if (! compact)
        {
            g.setColour (alpha (dimColour, 0x8c));
            g.setFont (ui::monoFont (9.0f));
            g.drawText ((step < 1.0f ? juce::String (t, 1) : juce::String ((int) std::round (t))) + "s",
                        juce::Rectangle<float> (x + 2.0f, E.getBottom() + 2.0f, 40.0f, 12.0f), juce::Justification::centredLeft, false);
        }
    }

    // Pre-delay marker
    {
        const float x = e.xOf (p.predelayMs / 1000.0f);
        juce::Path marker;
        marker.startNewSubPath (x, E.getY());
        marker.lineTo (x, E.getBottom());
        const float dashes[2] = { 3.0f, 3.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, marker, dashes, 2);
        g.setColour (alpha (dimColour, 0x80));
        g.fillPath (dashed);
    }

    // Early reflections
    const float earlyLevel = std::min (2.0f * (1.0f - p.balance), 1.0f) * row[6];
    // The early level is full up to a balance of 0.5 and then fades to nothing at 1; the late
    // level below mirrors this, so both are full in the middle. Under 0.01 the taps are skipped
    // altogether.
    if (earlyLevel > 0.01f)
    {
        float pos[2][ReverbEngine::numEarlyTaps], gain[2][ReverbEngine::numEarlyTaps];
        ReverbEngine::earlyReflectionTaps (clampAlgorithm (p.algorithm), pos, gain);
        g.setColour (alpha (bassColour, 0xbf));
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < ReverbEngine::numEarlyTaps; ++j)
            {
                // Tap positions are in milliseconds and stretch with the size factor (0.4 to 1.6);
                // the pre-delay shifts them without being stretched.
                const float t = pos[ch][j] * sizeFactor * row[5] / 1000.0f + p.predelayMs / 1000.0f;
                const float product = std::abs (gain[ch][j]) * earlyLevel * 2.2f;
                // The threshold avoids the logarithm of zero; -122 is what the formula gives at
                // that threshold, and yOf() clamps it to the bottom, so such a tap has no height.
                const float db = product > 0.000001f ? 20.0f * std::log10 (product) - 2.0f : -122.0f;
                // The channels sit 0.6 pixels to either side, so taps that coincide in time can
                // still be told apart.
                const float x = e.xOf (t) + (ch == 0 ? -0.6f : 0.6f);
                g.drawLine (x, E.getBottom(), x, e.yOf (db), 1.2f);
            }
    }

    // Late tail
    e.onset = sizeFactor * row[7] / 1000.0f + p.predelayMs / 1000.0f;
    // Rise and late level complete the envelope geometry that buildDecayPath() reads; the grid and
    // taps above needed only the area and span. The constant 12 ms keeps some build-up even at
    // zero diffusion.
    e.rise = p.diffusion * 0.06f * row[4] + 0.012f;
    // A balance of 0.25 gives a share of 0.5, so -6 - 3 = -9 dB. The 0.02 floor leaves a faint
    // tail at about -37 dB when the balance is fully early.
    e.lateLevelDb = 20.0f * std::log10 (std::max (std::min (2.0f * p.balance, 1.0f), 0.02f)) - 3.0f;
    {
        juce::Path mid, low, high, midLine;
        // The filled shape goes down first so that the low, high and main curves stay readable on
        // top of it; the main curve comes last.
        buildDecayPath (mid, e, p, true, p.decaySeconds);
        fillCurveArea (g, mid, accent, E, 0.32f + 0.18f * activity);
        buildDecayPath (low, e, p, false, rtLow);
        g.setColour (alpha (bassColour, 0xb2));
        g.strokePath (low, juce::PathStrokeType (1.0f));
        buildDecayPath (high, e, p, false, rtHigh);
        g.setColour (alpha (trebleColour, 0x73));
        g.strokePath (high, juce::PathStrokeType (1.0f));
        buildDecayPath (midLine, e, p, false, p.decaySeconds);
        strokeGlowCurve (g, midLine, accent, E, compact ? 1.4f : 2.0f);
    }

    // Wet bar
    {
        const juce::Rectangle<float> bar (E.getRight() + 8.0f, E.getY(), 5.0f, E.getHeight());
        g.setColour (alpha (troughColour, 0x99));
        g.fillRoundedRectangle (bar, 2.0f);
        // The bar shares the envelope's scale but reads 6 dB higher: a wet level of -26 dB reaches
        // the -20 line. Below -72 dB nothing is filled, and the top stops at 0.
        const float L = displayLevelDb + 6.0f;
        if (L >= -66.0f)
        {
            const float top = e.yOf (std::min (L, 0.0f));
            g.setColour (alpha (accent, 0xe6));
            g.fillRoundedRectangle (bar.withTop (top), 2.0f);
        }
        if (! compact)
        {
            g.setColour (alpha (dimColour, 0xb2));
            g.setFont (ui::monoFont (8.5f));
            g.drawText ("WET", juce::Rectangle<float> (E.getRight(), E.getBottom() + 2.0f, 22.0f, 11.0f),
                        juce::Justification::centred, false);
        }
    }

    // Readouts
    if (compact)
    {
        g.setColour (accent);
        g.setFont (ui::monoFont (10.0f));
        g.drawText (seconds2 (p.decaySeconds) + " s",
                    juce::Rectangle<float> (E.getX() + 4.0f, E.getY(), std::max (E.getWidth() - 4.0f, 0.0f), std::min (E.getHeight(), 12.0f)),
                    juce::Justification::centredLeft, false);
        // The compact card ends here; the captions, divider and band readouts belong to the full
        // form.
        return;
    }
    {
        g.setFont (ui::monoFont (11.0f));
        float x = E.getX() + 6.0f;
        const float h = std::min (E.getHeight(), 16.0f);
        // Places texts from left to right, moving x by the width just used. Each width is cut to
        // what is left before the plot's edge, so in a narrow plot later readouts shrink to
        // nothing instead of running into the wet bar.
        auto readout = [&] (const juce::String& text, juce::Colour colour, float maxWidth)
        {
            const float w = std::max (0.0f, std::min (E.getRight() - x, maxWidth));
            g.setColour (colour);
            g.drawText (text, juce::Rectangle<float> (x, E.getY(), w, h), juce::Justification::centredLeft, false);
            x += w;
        };
        readout ("RT60 " + (p.decaySeconds < 10.0f ? juce::String (p.decaySeconds, 2) : juce::String (p.decaySeconds, 1)) + " s",
                 accent, std::min (E.getWidth() - 6.0f, 120.0f));
        readout ("LOW " + seconds2 (rtLow) + " s", alpha (bassColour, 0xd9), 110.0f);
        readout ("HIGH " + seconds2 (rtHigh) + " s", alpha (trebleColour, 0x99), 110.0f);
        readout ("PRE " + juce::String (juce::roundToInt (p.predelayMs)) + " ms", dimColour, 110.0f);
    }

    if ((float) getHeight() - 10.0f > 10.0f)
    {
        g.setColour (lineColour);
        g.fillRect (juce::Rectangle<float> (frequencyArea.getX() - 12.0f, 10.0f, 1.0f, (float) getHeight() - 20.0f));
    }
    spaceui::drawCaption (g, "Decay envelope", juce::Rectangle<float> (E.getX(), E.getY() - 18.0f, E.getWidth(), 14.0f).toNearestInt(),
                          dimColour, juce::Justification::centredLeft, 10.0f);
    spaceui::drawCaption (g, "Decay vs frequency",
                          juce::Rectangle<float> (frequencyArea.getX(), frequencyArea.getY() - 18.0f, frequencyArea.getWidth(), 14.0f).toNearestInt(),
                          dimColour, juce::Justification::centredLeft, 10.0f);
}

void ReverbDisplay::paintOverChildren (juce::Graphics& g)
{
    // JUCE calls this after the children have painted, so what is drawn here lies over the
    // spectrum, which would otherwise cover the grid and the curve.
    if (compact)
    {
        drawFreezeBadge (g, module, accent, envelopeArea);
        return;
    }
    const auto& F = frequencyArea;
    const auto p = module.snapshotParams ((double) module.hostBpm.load());
    const double sr = sampleRate != nullptr ? *sampleRate : 48000.0;

    drawFrequencyGrid (g, F);
    g.setColour (alpha (cutColour, 0x8c));
    const float xLow = frequencyToX (F, p.lowCutHz), xHigh = frequencyToX (F, p.highCutHz);
    // Darkens the ranges outside the low and high cut; the widths are held at zero or more in case
    // a cut lies beyond the plot's edge.
    g.fillRect (juce::Rectangle<float> (F.getX(), F.getY(), std::max (0.0f, xLow - F.getX()), F.getHeight()));
    g.fillRect (juce::Rectangle<float> (xHigh, F.getY(), std::max (0.0f, F.getRight() - xHigh), F.getHeight()));

    // The axis leaves headroom over the bass decay: 2 s with a bass multiplier of 1.5 gives 2 *
    // 1.5 * 1.15 = 3.45 s. It covers at least one second, which also keeps the division below
    // valid.
    const float yMax = std::max (std::max (p.bassMult, 1.4f) * p.decaySeconds * 1.15f, 1.0f);
    juce::Path curve;
    bool first = true;
    for (float x = F.getX(); x <= F.getRight(); x += 2.0f)
    {
        // A logarithmic axis from 20 Hz to 20 kHz: the middle of the plot is 20 * sqrt(1000),
        // about 632 Hz.
        const float f = 20.0f * std::pow (1000.0f, (x - F.getX()) / std::max (F.getWidth(), 1.0f));
        float rt = decayResponseAt (p, f, sr) * p.decaySeconds;
        // Beyond either cut the curve is pulled down by the frequency ratio to the power 0.8, so
        // one octave outside it shows about 57 percent of the decay time.
        if (f < p.lowCutHz)
            rt *= std::pow (f / p.lowCutHz, 0.8f);
        if (f > p.highCutHz)
            rt *= std::pow (p.highCutHz / f, 0.8f);
        const float y = F.getBottom() - juce::jlimit (0.0f, 1.0f, rt / yMax) * F.getHeight();
        if (first)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
        first = false;
    }
    if (! first)
    {
        juce::Path area (curve);
        // Drops from the last point drawn, not from the plot's right edge, because steps of two
        // pixels may stop short of it.
        area.lineTo (curve.getCurrentPosition().x, F.getBottom());
        area.lineTo (F.getX(), F.getBottom());
        area.closeSubPath();
        fillCurveArea (g, area, accent, F, 0.18f);
        strokeGlowCurve (g, curve, accent, F, 2.0f);
    }
    g.setColour (alpha (dimColour, 0xb2));
    g.setFont (ui::monoFont (9.0f));
    g.drawText (juce::String (yMax, 1) + " s", juce::Rectangle<float> (F.getX() + 2.0f, F.getY(), 50.0f, 11.0f),
                juce::Justification::centredLeft, false);
    // A short tick on the bottom edge marks the bass crossover.
    const float xb = frequencyToX (F, p.bassXoverHz);
    g.setColour (alpha (bassColour, 0x80));
    g.fillRect (juce::Rectangle<float> (xb, F.getBottom() - 8.0f, 1.0f, 8.0f));
    drawFreezeBadge (g, module, accent, envelopeArea);
}

//==============================================================================
ReverbPanel::ReverbPanel (Reverb& m, ModuleUIContext& context)
    : module (m), state (*context.state), accent (context.accent), compact (context.compact)
{
    // The main knobs follow the panel's form, while the second bundle always asks for the compact
    // look. The state reference comes from a pointer that createPanel() has already checked for
    // null.
    const KnobBundle bundle { state, module, *this, accent, compact };
    const KnobBundle small { state, module, *this, accent, true };
    auto id = [this] (const char* key) { return paramId (module.id, key); };

    display = std::make_unique<ReverbDisplay> (module, accent, compact, context);
    addAndMakeVisible (*display);
    addKnob (predelay, bundle, "predelay", "Predelay");
    addKnob (decay, bundle, "decay", "Decay");
    addKnob (size, bundle, "size", "Size");
    addKnob (mix, bundle, "mix", "Mix");
    if (compact)
    {
        algorithmCombo = std::make_unique<spaceui::ParamCombo> (state, id ("algo"));
        addAndMakeVisible (*algorithmCombo);
    }
    else
    {
        addCompactKnob (diffusion, small, "diffusion", "Diffusion");
        addCompactKnob (balance, small, "balance", "Early/Late");
        addCompactKnob (damping, small, "damping", "Damping");
        addCompactKnob (bassMult, small, "bassmult", "Bass Decay");
        addCompactKnob (bassXover, small, "bassx", "Bass Xover");
        addCompactKnob (width, small, "width", "Width");
        addCompactKnob (modDepth, small, "moddepth", "Mod Depth");
        addCompactKnob (modRate, small, "modrate", "Mod Rate");
        addCompactKnob (lowCut, small, "lowcut", "Low Cut");
        addCompactKnob (highCut, small, "highcut", "High Cut");
        addCompactKnob (duck, small, "duck", "Ducking");
        addCompactKnob (shimmer, small, "shimmer", "Shimmer");
        algorithmBar = std::make_unique<ui::ChoiceBar> (state, id ("algo"), juce::String(), accent);
        addAndMakeVisible (*algorithmBar);
        shimmerIntervalBar = std::make_unique<ui::ChoiceBar> (state, id ("shimint"), juce::String(), accent);
        addAndMakeVisible (*shimmerIntervalBar);
        divisionCombo = std::make_unique<spaceui::ParamCombo> (state, id ("prediv"));
        addAndMakeVisible (*divisionCombo);
        eraCombo = std::make_unique<spaceui::ParamCombo> (state, id ("era"));
        addAndMakeVisible (*eraCombo);
    }
    freezeToggle = std::make_unique<ui::Toggle> (state, id ("freeze"), "Freeze", accent);
    addAndMakeVisible (*freezeToggle);
    if (! compact)
    {
        syncToggle = std::make_unique<ui::Toggle> (state, id ("presync"), "Sync", accent);
        addAndMakeVisible (*syncToggle);
    }
    // Created after the controls, because its callback reaches them through applyVisibility(). The
    // repaint is needed as well: paint() draws the "Pitch" and "Predelay" captions from the same
    // two parameters.
    watcher = std::make_unique<spaceui::ParamWatcher> (state, juce::StringArray { id ("algo"), id ("presync") },
                                                       [this]
                                                       {
                                                           applyVisibility();
                                                           resized();
                                                           repaint();
                                                       });
    // Sets the initial visibility from the current parameter values, with no need to wait for a
    // change.
    applyVisibility();
}

ReverbPanel::~ReverbPanel()
{
    // The watcher goes first, since its callback holds this panel and uses its controls.
    watcher.reset();
}

void ReverbPanel::applyVisibility()
{
    if (compact)
        return;
    const bool synced = module.predelaySync.isOn();
    // The knob and the division combo share one place in the layout, so exactly one of them is
    // shown.
    predelay->setVisible (! synced);
    divisionCombo->setVisible (synced);
    // Index 5 is the one algorithm that uses the shimmer controls; paint() repeats this test for
    // the caption, so both must change together. For other algorithms the knob stays in its row,
    // dimmed, while the interval bar disappears.
    const bool shimmerAlgorithm = juce::roundToInt (module.algorithm.get()) == 5;
    setEnabledDimmed (shimmer.get(), shimmerAlgorithm);
    shimmerIntervalBar->setVisible (shimmerAlgorithm);
}

void ReverbPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void ReverbPanel::layoutFull()
{
    // Space is handed out in order, each piece clamped to what remains, so a small panel squeezes
    // the later parts to zero. At 956 by 488, W is 944, H is 480, the top row takes 32 and the gap
    // 8.
    const int W = std::max (getWidth() - 12, 0), H = std::max (getHeight() - 8, 0);
    const int T = std::min (H, 32), G = std::min (H - T, 8);

    const int toggleW = std::min (W, 110);
    freezeToggle->setBounds (6 + W - toggleW, 6, toggleW, std::max (T - 4, 0));
    int remaining = W - toggleW - 12;
    const int eraW = std::max (0, std::min (remaining, 124));
    eraCombo->setBounds (freezeToggle->getX() - 12 - eraW, 6, eraW, std::max (T - 4, 0));
    remaining -= eraW;
    const int barW = std::max (0, std::min (remaining - 8, 470));
    algorithmBar->setBounds (6, 4, barW, T);
    int rest = remaining - 8 - barW;
    // The 50 pixels leave room for the "Pitch" caption that paint() draws left of this bar. At
    // full size the algorithm bar is 470 wide, so the interval bar starts at 6 + 470 + 16 + 50 =
    // 542.
    const int shimX = 6 + barW + std::min (std::max (rest, 0), 16) + 50;
    rest -= std::min (std::max (rest, 0), 16) + 50;
    shimmerIntervalBar->setBounds (shimX, 4, std::max (0, std::min (std::max (rest, 0), 190) - 44), T);

    const int displayH = std::max (0, std::min (H - T - G, 196));
    display->setBounds (6, T + G + 4, W, displayH);

    const int top = T + G + 4 + displayH;
    const int gap = std::max (0, std::min (getHeight() - top, 10));
    const int belowTop = top + gap;
    const int Hb = std::max (0, getHeight() - belowTop);

    const int stripW = std::min (W, 440);
    const int slot = stripW / 4;
    const int knobW = std::max (0, slot - 8);
    // The 34 pixels held back under the knobs make room for the Sync toggle, which sits 6 below
    // the pre-delay knob and is 26 high.
    const int knobH = std::max (0, std::min (slot + 34, Hb - 34));
    const int knobY = belowTop + std::max (0, (Hb - 34 - knobH) / 2);
    ui::Knob* mains[4] = { predelay.get(), decay.get(), size.get(), mix.get() };
    for (int k = 0; k < 4; ++k)
        mains[k]->setBounds (10 + k * slot + 4, knobY, knobW, knobH);

    const auto pk = predelay->getBounds();
    // Centred over the pre-delay knob, whose place it takes while synced; this must follow the
    // knob's own setBounds().
    divisionCombo->setBounds (pk.getX() + 6, pk.getCentreY() - 14, std::max (0, pk.getWidth() - 12), 28);
    const int syncW = pk.getWidth() < 106 ? std::max (0, pk.getWidth() - 16) : 90;
    syncToggle->setBounds (pk.getCentreX() - syncW / 2, pk.getBottom() + 6, syncW, 26);

    // The small knobs get whatever lies right of the main strip: 944 - 440 - 14 = 490 pixels at
    // full size, from x = 460, in two rows of six.
    if (W - stripW > 14)
    {
        const int x = stripW + 20, w = W - stripW - 14;
        juce::Component* row1[6] = { diffusion.get(), balance.get(), damping.get(), bassMult.get(), bassXover.get(), width.get() };
        juce::Component* row2[6] = { modDepth.get(), modRate.get(), lowCut.get(), highCut.get(), duck.get(), shimmer.get() };
        spaceui::layoutRow ({ x, belowTop + 2, w, std::max (0, Hb / 2 - 4) }, row1);
        spaceui::layoutRow ({ x, belowTop + 2 + Hb / 2, w, std::max (0, Hb - Hb / 2 - 4 - 2) }, row2);
    }
}

void ReverbPanel::layoutCompact()
{
    const int W = std::max (getWidth() - 8, 0), H = std::max (getHeight() - 4, 0);
    const int T = std::min (H, 24), G = std::max (0, std::min (H - 24, 4));
    const int toggleW = std::min (W, 78);
    freezeToggle->setBounds (4 + W - toggleW, 2, toggleW, T);
    algorithmCombo->setBounds (4, 2, std::max (0, W - toggleW - 6), T);
    // At 300 by 230 this leaves 226 - 24 - 4 = 198, so the envelope gets its full 54 and the knobs
    // start at y = 88 with 140 of height.
    const int displayH = std::max (0, std::min (H - T - G, 54));
    display->setBounds (4, 2 + T + G, W, displayH);
    const int y = 2 + T + G + displayH + G;
    juce::Component* mains[4] = { predelay.get(), decay.get(), size.get(), mix.get() };
    spaceui::layoutRow ({ 4, y, W, std::max (0, getHeight() - y - 2) }, mains);
}

void ReverbPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;
    if (juce::roundToInt (module.algorithm.get()) == 5)
    {
        const auto bar = shimmerIntervalBar->getBounds();
        spaceui::drawCaption (g, "Pitch", { bar.getX() - 44, bar.getY(), 40, bar.getHeight() }, dimColour,
                              juce::Justification::centredRight, 10.0f);
    }
    const int top = display->getBottom() + 18;
    if (getHeight() - 10 > top)
    {
        g.setColour (alpha (lineColour, 0x99));
        // The fixed x lies between the full-width knob strip, which ends at 450, and the small
        // knobs from 460.
        g.fillRect (453, top, 1, getHeight() - 10 - top);
    }
    if (module.predelaySync.isOn())
    {
        const auto c = divisionCombo->getBounds();
        g.setColour (dimColour);
        g.setFont (ui::uiFont (false, 11.5f));
        // The hidden knob takes its name with it, so the caption is drawn 4 pixels under the
        // 28-pixel combo.
        g.drawText ("Predelay", juce::Rectangle<int> (c.getX(), c.getY() + 32, c.getWidth(), 16), juce::Justification::centred, false);
    }
}

//==============================================================================
std::unique_ptr<juce::Component> Reverb::createPanel (ModuleUIContext& context)
{
    // ReverbPanel dereferences the state in its constructor, so without one the base class
    // supplies the panel.
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<ReverbPanel> (*this, context);
}

juce::Point<int> Reverb::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> (300, 230) : juce::Point<int> (956, 488);
}

} // namespace vh
