/*
 * Draws the de-esser's editor and turns mouse and control input into parameter changes. The panel
 * builds its controls on the parameter state and places them in a full or a compact layout, while
 * the display inside it shows the detector and the reduction. A timer copies the module's two
 * published readings into smoothed values and repaints; the grid is painted beneath the spectra,
 * and the band, curtain, handle and meter over them. Drawing and dragging share one logarithmic
 * frequency axis, so the handle follows the mouse wherever the frequency is within its limits. The
 * module is held by reference and must outlive both components.
 */
#include "modules/vocal/DeEsserPanel.h"
#include "modules/vocal/DeEsser.h"
#include "core/VHProcessor.h"
#include "ui/Fonts.h"
#include "ui/MeterSource.h"
#include "ui/TrackedText.h"

#include <cmath>
#include "ui/SidechainInput.h"

namespace vh
{

namespace
{
const juce::Colour background (0xff0a0b0du);
const juce::Colour gridColour (0xff30343bu);
const juce::Colour captionColour (0xff9a9ea8u);
const juce::Colour troughColour (0xff1e2126u);
const juce::Colour belowThresholdColour (0xff676a6fu);   // 0xff2b2f36 brightened: 255 - (255 - c) / 1.4
const juce::Colour brightText (0xfff3f4f7u);

// The axis runs from 20 Hz to 20 kHz, a ratio of 1000, so this is its whole length in natural
// logarithms.
const float lnThousand = std::log (1000.0f);
constexpr float meterStrip = 34.0f;

juce::String dsId (const DeEsser& m, const char* key) { return paramId (m.id, key); }
} // namespace

// ---- Display --------------------------------------------------------------------------------------

DeEsserDisplay::DeEsserDisplay (DeEsser& m, ModuleUIContext& context)
    : module (m), accent (context.accent), compact (context.compact)
{
    // Without a processor both spectra stay null, and the rest of the display works without them.
    if (auto* processor = context.processor)
    {
        inputSpectrum = std::make_unique<ui::Spectrum> (processor->inputFifo, processor->sampleRate, juce::Colour (0xff7fa2ffu), true);
        outputSpectrum = std::make_unique<ui::Spectrum> (processor->outputFifo, processor->sampleRate, juce::Colour (0xffbfd6ffu), false);
        for (auto* s : { inputSpectrum.get(), outputSpectrum.get() })
        {
            // The spectra cover the plot, so they must let clicks through for the display's own
            // mouse handlers to receive them.
            s->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*s);
        }
    }
    // Without a state the pointer stays null, and the mouse handlers then do nothing.
    if (context.state != nullptr)
        frequencyParameter = context.state->getParameter (dsId (m, "freq"));
    startTimer (33);
}

DeEsserDisplay::~DeEsserDisplay()
{
    // The timer stops first so that no callback runs on a display being taken down. If it goes
    // away in the middle of a drag, no mouseUp will follow, so the gesture opened in mouseDown is
    // closed here to keep the host's begin and end calls paired.
    stopTimer();
    if (dragging && frequencyParameter != nullptr)
        frequencyParameter->endChangeGesture();
}

float DeEsserDisplay::plotWidth() const noexcept
{
    const float pw = juce::jmax ((float) getWidth() - 2.0f * pad(), 0.0f);
    // The compact form has no meter and uses the whole width. Otherwise the strip comes off, but
    // no more than there is: 300 px wide leaves 284 inside the padding and 250 for the plot, and a
    // very narrow display gives 0, not a negative width.
    return compact ? pw : pw - juce::jmin (pw, meterStrip);
}

float DeEsserDisplay::plotHeight() const noexcept
{
    return juce::jmax ((float) getHeight() - 2.0f * pad(), 0.0f);
}

float DeEsserDisplay::xOf (float hz) const noexcept
{
    // Inverse of the mapping in frequencyAt. 2000 Hz lies at ln 100 / ln 1000, two thirds of the
    // way across. hz must be above 0, and values below 20 fall left of the plot.
    return pad() + plotWidth() * std::log (hz / 20.0f) / lnThousand;
}

float DeEsserDisplay::frequencyAt (float x) const noexcept
{
    // Divides by the plot width, so callers check first that it is above 0. Positions outside the
    // plot are held to its ends, and the result is then limited to the settable range: everything
    // in the left two thirds gives 2000 Hz, and everything beyond about 97 % gives 16000 Hz.
    const float e = (x - pad()) / plotWidth();
    const float hz = e < 0.0f ? 20.0f : 20.0f * std::pow (1000.0f, juce::jmin (e, 1.0f));
    return juce::jlimit (2000.0f, 16000.0f, hz);
}

juce::Point<float> DeEsserDisplay::bandEdges() const noexcept
{
    const float f = module.freq.get();
    // Mode 0 draws a band that is symmetric on the logarithmic axis: 8000 Hz gives 5000 to 12800
    // Hz. The upper edge can pass the end of the axis (16000 Hz gives 25600), so the painting code
    // caps it.
    if (juce::roundToInt (module.mode.get()) == 0)
        return { f / 1.6f, f * 1.6f };
    return { f, 20000.0f };
}

juce::String DeEsserDisplay::statusText() const
{
    // Listen takes precedence over delta, and either one replaces the mode's name. The stereo
    // suffix is added in all three cases.
    juce::String text = module.listen.get() > 0.5f ? "LISTENING TO THE DETECTOR"
                      : module.delta.get() > 0.5f ? "DELTA - HEARING WHAT IS REMOVED"
                      : juce::roundToInt (module.mode.get()) == 0 ? "SINGLE VOCAL" : "ALLROUND";
    const int stereo = juce::roundToInt (module.stereo.get());
    if (stereo == 1)
        text << "  |  MID ONLY";
    else if (stereo == 2)
        text << "  |  SIDE ONLY";
    return text;
}

juce::String DeEsserDisplay::reductionText() const
{
    // Values that would round to zero are written without a sign, so the readout does not show
    // "-0.0 dB"; 3.27 is shown as "-3.3 dB".
    return shownReductionDb < 0.05f ? juce::String ("0.0 dB") : "-" + juce::String (shownReductionDb, 1) + " dB";
}

void DeEsserDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Written as "not greater than" so that a NaN width is turned away as well as zero.
    if (frequencyParameter == nullptr || ! (plotWidth() > 0.0f))
        return;
    // The gesture opens before the first value change, so the host can treat the whole drag as one
    // edit. The flag records that an end call is owed.
    frequencyParameter->beginChangeGesture();
    dragging = true;
    // Applies the position at once, so a click without movement also sets the frequency.
    mouseDrag (e);
}

void DeEsserDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // With no plot width there is no axis to read a frequency from.
    if (frequencyParameter == nullptr || ! (plotWidth() > 0.0f))
        return;
    const float hz = frequencyAt (e.position.x);
    // The host works with normalised values, so the frequency in Hz is converted through the
    // parameter's own range.
    frequencyParameter->setValueNotifyingHost (frequencyParameter->convertTo0to1 (hz));
}

void DeEsserDisplay::mouseUp (const juce::MouseEvent&)
{
    // Ends only a gesture that mouseDown really opened; a press turned away there leaves the flag
    // false.
    if (frequencyParameter != nullptr && dragging)
        frequencyParameter->endChangeGesture();
    dragging = false;
}

void DeEsserDisplay::timerCallback()
{
    const float r = ui::readMeterSource ([this] { return module.meterValue.load(); }, 0.0f);
    const float d = ui::readMeterSource ([this] { return module.detectorLevel.load(); }, -60.0f);
    // Each tick closes a quarter of the gap when falling: from 12 dB towards 0 the readings are 9,
    // 6.75 and 5.06. The detector closes 15 % per tick and so falls more slowly.
    shownReductionDb = shownReductionDb < r ? r : shownReductionDb + (r - shownReductionDb) * 0.25f;
    shownDetectorDb = shownDetectorDb < d ? d : shownDetectorDb + (d - shownDetectorDb) * 0.15f;
    repaint();
}

void DeEsserDisplay::resized()
{
    // Both spectra get the same rectangle, taken from the geometry that xOf uses, so their curves
    // line up with the grid to within the rounding to whole pixels.
    const auto plot = juce::Rectangle<float> (pad(), pad(), plotWidth(), plotHeight()).toNearestInt();
    for (auto* s : { inputSpectrum.get(), outputSpectrum.get() })
        if (s != nullptr)
            s->setBounds (plot);
}

// Runs before the children are painted, so the background and grid lie beneath the spectra.
void DeEsserDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float p = pad(), pw = plotWidth(), ph = plotHeight();

    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    const float lines[] = { 100.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };
    // The cast picks the overload that takes alpha as 0..255; a plain int would be ambiguous
    // between that one and the float fraction.
    g.setColour (gridColour.withAlpha ((juce::uint8) 0x99));
    for (float hz : lines)
        g.fillRect (xOf (hz), p, 1.0f, ph);

    // The compact form keeps the grid lines but has no frequency labels.
    if (compact || ! (pw > 0.0f))
        return;
    g.setFont (ui::monoFont (9.0f));
    g.setColour (captionColour);
    for (float hz : lines)
    {
        const juce::String label = hz < 1000.0f ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0f)) + "k";
        g.drawText (label, juce::Rectangle<float> (xOf (hz) + 3.0f, p + ph - 13.0f, 30.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }
}

// Runs after the children, so all of this lies on top of the spectra.
void DeEsserDisplay::paintOverChildren (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float p = pad(), pw = plotWidth(), ph = plotHeight();

    // Detector meter: -30 dB at the bottom, +15 dB at the top, the threshold two thirds up.
    if (! compact)
    {
        // The trough starts at y = 24, below the THR caption, and ends 12 px above the bottom: a
        // 200 px high display gives 164 px, from 24 to 188. The nested limits keep its size from
        // going negative in a small display.
        const float w16 = juce::jmax (w - 16.0f, 0.0f), h16 = juce::jmax (h - 16.0f, 0.0f);
        const juce::Rectangle<float> trough (w - 30.0f, 24.0f, juce::jmin (w16, 22.0f),
                                             juce::jmax (juce::jmax (h16 - 16.0f, 0.0f) - 4.0f, 0.0f));
        g.setColour (troughColour);
        g.fillRoundedRectangle (trough, 3.0f);

        // The scale spans 45 dB and 0 dB is 30 dB above its foot. In the 164 px trough the mark is
        // at 188 - 109.3 = 78.7.
        const float thrY = trough.getBottom() - trough.getHeight() * 30.0f / 45.0f;
        if (shownDetectorDb >= -30.0f)
        {
            // Levels above +15 dB stop at the top; +6 dB fills 36 / 45, or 80 % of the height.
            const float top = trough.getBottom() - trough.getHeight() * (juce::jmin (shownDetectorDb, 15.0f) + 30.0f) / 45.0f;
            const float fx = trough.getX() + 3.0f, fw = juce::jmax (trough.getWidth() - 6.0f, 0.0f);
            // y grows downwards, so the larger value is the lower edge: the grey part stops at the
            // threshold and the accent colour fills only what rises above it.
            const float belowTop = juce::jmax (top, thrY);
            g.setColour (belowThresholdColour);
            g.fillRect (fx, belowTop, fw, trough.getBottom() - belowTop);
            if (shownDetectorDb > 0.0f && top < thrY)
            {
                g.setColour (accent);
                g.fillRect (fx, top, fw, thrY - top);
            }
        }
        // Drawn after the level so that the threshold mark stays visible over a full meter.
        g.setColour (brightText);
        g.fillRect (trough.getX() - 2.0f, thrY - 0.75f, trough.getWidth() + 4.0f, 1.5f);
        g.setColour (captionColour);
        g.setFont (ui::uiFont (true, 8.5f));
        g.drawText ("THR", juce::Rectangle<float> (trough.getX(), 8.0f, trough.getWidth(), juce::jmin (h16, 14.0f)),
                    juce::Justification::centred, false);
    }

    if (! (pw > 0.0f))
        return;

    // 2-3. Band and reduction curtain.
    const float f = module.freq.get();
    const auto edges = bandEdges();
    const float x0 = xOf (edges.x), x1 = xOf (juce::jmin (edges.y, 20000.0f));
    float alpha = 0.1f;
    // The opacity follows the reduction as a share of the range setting, from 0.1 at rest to 0.35
    // at the full range: 6 dB with a range of 12 gives 0.225. Holding the divisor to at least 1
    // avoids dividing by a zero range.
    if (! (shownReductionDb < 0.0f))
        alpha = 0.1f + 0.25f * juce::jmin (shownReductionDb / juce::jmax (module.range.get(), 1.0f), 1.0f);
    g.setColour (accent.withAlpha (alpha));
    g.fillRect (x0, p, x1 - x0, ph);

    // The curtain's scale is fixed at 24 dB for the full height, whatever the range setting: 6 dB
    // covers a quarter of the plot.
    const float curtain = ph * juce::jlimit (0.0f, 1.0f, shownReductionDb / 24.0f);
    if (curtain > 0.0f)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x8c));
        g.fillRect (x0, p, x1 - x0, curtain);
    }

    // 4-5. Frequency line and handle.
    const float xf = xOf (f);
    g.setColour (accent);
    if (ph > 0.0f)
        g.fillRect (xf, p, 1.0f, ph);
    // The handle sits at a fixed height, 14 px below the top of the plot, since only its
    // horizontal position carries a value. The ring in the background colour is drawn inside its
    // edge.
    g.fillEllipse (xf - 6.0f, p + 14.0f - 6.0f, 12.0f, 12.0f);
    g.setColour (background);
    g.drawEllipse (xf - 5.0f, p + 14.0f - 5.0f, 10.0f, 10.0f, 1.5f);

    // Texts.
    if (compact)
        return;
    g.setColour (brightText);
    g.setFont (ui::uiFont (true, 11.0f));
    // Starts 10 px right of the line to clear the handle's 6 px radius.
    g.drawText (juce::String (f / 1000.0f, 1) + " kHz", juce::Rectangle<float> (xf + 10.0f, p + 6.0f, 80.0f, 16.0f),
                juce::Justification::centredLeft, false);

    g.setColour (captionColour);
    g.setFont (ui::uiFont (true, 10.0f));
    g.drawText (statusText(), juce::Rectangle<float> (p + 8.0f, p + 6.0f, juce::jmax (pw - 16.0f, 0.0f), juce::jmax (ph - 12.0f, 0.0f)),
                juce::Justification::topLeft, false);

    g.setColour (accent);
    g.setFont (ui::monoFont (12.0f));
    g.drawText (reductionText(), juce::Rectangle<float> (p + 10.0f, p + 6.0f, juce::jmax (pw - 20.0f, 0.0f), juce::jmax (ph - 12.0f, 0.0f)),
                juce::Justification::topRight, false);
}

// ---- Panel ----------------------------------------------------------------------------------------

DeEsserPanel::DeEsserPanel (DeEsser& m, ModuleUIContext& ctx) : compact (ctx.compact)
{
    // The state must not be null here; createPanel checks it before building this panel.
    auto& state = *ctx.state;
    const auto accent = ctx.accent;
    display = std::make_unique<DeEsserDisplay> (m, ctx);
    frequencyKnob = std::make_unique<ui::Knob> (state, dsId (m, "freq"), "Frequency", false, accent, compact);
    thresholdKnob = std::make_unique<ui::Knob> (state, dsId (m, "thresh"), "Threshold", false, accent, compact);
    rangeKnob = std::make_unique<ui::Knob> (state, dsId (m, "range"), "Range", false, accent, compact);
    // The lookahead parameter exists only when the module has a longest lookahead, so the knob is
    // made under the same condition and stays null otherwise. Its last argument is true where the
    // other knobs pass compact, in the full panel too.
    if (m.maxLookaheadMs > 0.0f)
        lookaheadKnob = std::make_unique<ui::Knob> (state, dsId (m, "look"), "Lookahead", false, accent, true);
    modeBar = std::make_unique<ui::ChoiceBar> (state, dsId (m, "mode"), juce::String(), accent);
    bandBar = std::make_unique<ui::ChoiceBar> (state, dsId (m, "band"), juce::String(), accent);
    listenToggle = std::make_unique<ui::Toggle> (state, dsId (m, "listen"), "Listen", accent);
    linkToggle = std::make_unique<ui::Toggle> (state, dsId (m, "link"), "Link", accent);
    deltaToggle = std::make_unique<ui::Toggle> (state, dsId (m, "delta"), "Delta", accent);
    triggerToggle = std::make_unique<ui::Toggle> (state, dsId (m, "extsc"), "Ext. Trigger", accent);
    // The switch stays in the layout but is marked unavailable, with the reason, when there is no
    // sidechain input to trigger from.
    if (! ui::hasSidechainInput (ctx))
        triggerToggle->setUnavailable (ui::noSidechainReason);
    stereoBar = std::make_unique<ui::ChoiceBar> (state, dsId (m, "stereo"), juce::String(), accent);
    // Both meters poll the module's atomic reading through a captured reference, so the module has
    // to outlive them.
    reductionBar = std::make_unique<ui::BarMeter> ([&m] { return m.meterValue.load(); }, accent, true);
    reductionHistory = std::make_unique<ui::GRHistory> ([&m] { return m.meterValue.load(); }, accent);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             display.get(), frequencyKnob.get(), thresholdKnob.get(), rangeKnob.get(), modeBar.get(), bandBar.get(),
             listenToggle.get(), linkToggle.get(), deltaToggle.get(), triggerToggle.get(), stereoBar.get(),
             reductionBar.get(), reductionHistory.get() })
        addAndMakeVisible (c);
    if (lookaheadKnob != nullptr)
        addAndMakeVisible (*lookaheadKnob);

    // Must follow addAndMakeVisible, which would show these controls again. They still exist in
    // the compact form, but layoutCompact gives them no bounds.
    if (compact)
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 bandBar.get(), linkToggle.get(), deltaToggle.get(), triggerToggle.get(), stereoBar.get(),
                 reductionBar.get(), reductionHistory.get(), lookaheadKnob.get() })
            if (c != nullptr)
                c->setVisible (false);
}

DeEsserPanel::~DeEsserPanel() = default;

void DeEsserPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;
    auto caption = [&g] (const char* text, const juce::Component& bar) {
        // Placed 14 px above the bar, from the bar's current bounds, so the captions follow the
        // layout.
        drawTrackedText (g, text, captionColour, juce::Justification::centredLeft,
                         juce::Rectangle<float> ((float) bar.getX(), (float) bar.getY() - 14.0f, (float) bar.getWidth(), 11.0f), 8.5f);
    };
    caption ("DETECTION", *modeBar);
    caption ("PROCESSING", *bandBar);
}

void DeEsserPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void DeEsserPanel::layoutFull()
{
    using juce::jmax;
    using juce::jmin;
    const int W = getWidth(), H = getHeight();
    const int C = jmax (W - 28, 0);

    reductionBar->setBounds (W - 28, 12, 14, jmax (H - 238, 0));

    // The lowest 230 px belong to the controls and the rest to the display and history. At a
    // height of 400 that leaves 170: 54 for the history, a gap of 6 and 110 for the display. In a
    // low panel the display shrinks to nothing before the history does.
    const int F = jmax (H - 230, 0);
    const int historyHeight = jmin (F, 54);
    const int above = F - historyHeight;
    const int gap = jmin (above, 6);
    display->setBounds (14, 8, jmax (C - 22, 0), above - gap);
    reductionHistory->setBounds (14, above + 8, jmax (C - 22, 0), historyHeight);

    // The bars and switches form a column of up to 280 px against the right margin, with rows
    // measured from the bottom edge. At a width of 860, C is 832, x is 566 and each switch is 136
    // wide, with 8 px between the two.
    const int R = jmin (C, 280);
    const int x = C + 14 - R;
    const int half = jmax ((R - 8) / 2, 0);
    modeBar->setBounds (x, H - 196, R, 30);
    bandBar->setBounds (x, H - 148, R, 30);
    stereoBar->setBounds (x, H - 110, R, 28);
    listenToggle->setBounds (x, H - 74, half, 28);
    deltaToggle->setBounds (x + half + 8, H - 74, half, 28);
    linkToggle->setBounds (x, H - 40, half, 28);
    triggerToggle->setBounds (x + half + 8, H - 40, half, 28);

    ui::Knob* knobs[] = { frequencyKnob.get(), thresholdKnob.get(), rangeKnob.get(), lookaheadKnob.get() };
    // The lookahead knob is last in the array, so counting three slots keeps the loop from
    // reaching it when it is null.
    const int slots = lookaheadKnob != nullptr ? 4 : 3;
    // The knobs share the width left of the column. At 860 px with four knobs a slot is 134 wide;
    // the knob is capped at 120 and centred, so the first starts at x = 21.
    const float slot = (float) jmax (C - R - 16, 0) / (float) slots;
    const int knobWidth = juce::roundToInt (jmin (slot, 120.0f));
    for (int i = 0; i < slots; ++i)
        knobs[i]->setBounds (juce::roundToInt (14.0f + slot * (float) i + (slot - (float) knobWidth) * 0.5f), H - 210, knobWidth, 202);
}

void DeEsserPanel::layoutCompact()
{
    using juce::jmax;
    using juce::jmin;
    const int C = jmax (getWidth() - 8, 0);
    const int H = jmax (getHeight() - 4, 0);

    const int displayHeight = H * 40 / 100;
    display->setBounds (4, 2, C, displayHeight);

    // Each part takes its height from what is left, so none goes negative. At 300 by 230 the
    // display gets 90, the gap 3, the bar row 22 and the knobs the remaining 111.
    int rest = H - displayHeight;
    const int gap = jmin (rest, 3);
    rest -= gap;
    const int barHeight = jmin (rest, 22);
    rest -= barHeight;
    const int barY = 2 + displayHeight + gap;
    const int barWidth = C * 60 / 100;
    modeBar->setBounds (4, barY, barWidth, barHeight);
    // The switch takes whatever the mode bar and gap leave, so the row ends at the display's right
    // edge despite the integer rounding: 175 + 4 + 113 = 292.
    const int sideGap = jmin (C - barWidth, 4);
    listenToggle->setBounds (4 + barWidth + sideGap, barY, C - barWidth - sideGap, barHeight);

    const int slot = C / 3;
    const int knobY = barY + barHeight;
    ui::Knob* knobs[] = { frequencyKnob.get(), thresholdKnob.get(), rangeKnob.get() };
    for (int i = 0; i < 3; ++i)
        knobs[i]->setBounds (4 + slot * i, knobY, slot, rest);
}

// ---- Module slots ---------------------------------------------------------------------------------

std::unique_ptr<juce::Component> DeEsser::createPanel (ModuleUIContext& context)
{
    // The panel's controls are bound to the parameter state, so without one the base class
    // supplies the panel.
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<DeEsserPanel> (*this, context);
}

juce::Point<int> DeEsser::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 860, 400 };
}

} // namespace vh
