/*
 * Builds the optical compressor's control panel, places its controls in a full or a compact
 * layout, and supplies the module's panel factory and preferred sizes. The controls bind to
 * parameters through ids made from the module's id, while the needles and the history poll the
 * module's meter values through callbacks. Both needles occupy the same bounds, and a timer checks
 * the meter parameter to decide which one shows. The panel keeps a reference to the module, so the
 * module must outlive it.
 */
#include "modules/vocal/OptoPanel.h"
#include "modules/vocal/OptoComp.h"
#include "ui/Fonts.h"

#include <cmath>
#include "ui/SidechainInput.h"

namespace vh
{

namespace
{
juce::String optoId (const OptoComp& m, const char* key) { return paramId (m.id, key); }
} // namespace

OptoPanel::OptoPanel (OptoComp& m, ModuleUIContext& ctx)
    : module (m),
      compact (ctx.compact),
      gainKnob (*ctx.state, optoId (m, "gain"), "Gain", true, ctx.accent, ctx.compact),
      peakKnob (*ctx.state, optoId (m, "peak"), "Peak Reduction", true, ctx.accent, ctx.compact),
      emphasisKnob (*ctx.state, optoId (m, "emph"), "Emphasis", true, ctx.accent, true),
      colourKnob (*ctx.state, optoId (m, "color"), m.ironFlavour != 0 ? "Iron" : "Tube", true, ctx.accent, true),
      memoryKnob (*ctx.state, optoId (m, "memory"), "Memory", true, ctx.accent, true),
      modeBar (*ctx.state, optoId (m, "mode"), {}, ctx.accent),
      meterBar (*ctx.state, optoId (m, "meter"), {}, ctx.accent),
      linkToggle (*ctx.state, optoId (m, "link"), "Link", ctx.accent),
      extscToggle (*ctx.state, optoId (m, "extsc"), "Ext SC", ctx.accent),
      grNeedle ([&m] { return m.meterValue.load(); }, true, "GAIN REDUCTION"),
      vuNeedle ([&m] { return m.vuDb.load(); }, false, "OUTPUT VU"),
      history ([&m] { return m.meterValue.load(); }, ctx.accent)
{
    // This makes all the controls visible, so the compact hiding below has to come after it.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &gainKnob, &peakKnob, &emphasisKnob, &colourKnob, &memoryKnob, &modeBar, &meterBar,
             &linkToggle, &extscToggle, &grNeedle, &vuNeedle, &history })
        addAndMakeVisible (c);
    // With no sidechain input to listen to, the switch stays in place but is marked unavailable
    // with the reason.
    if (! ui::hasSidechainInput (ctx))
        extscToggle.setUnavailable (ui::noSidechainReason);

    if (compact)
        for (juce::Component* c : std::initializer_list<juce::Component*> { &linkToggle, &extscToggle, &meterBar, &history })
            c->setVisible (false);

    // One needle from the start, not both drawn over each other until the first tick.
    showNeedleForMeterChoice();
    startTimer (timerMs);
}

OptoPanel::~OptoPanel()
{
    // Ends the callbacks before the needles they touch are destroyed.
    stopTimer();
}

bool OptoPanel::wantsVuNeedle() const
{
    // Choice 0 is "GR", so anything above it means output VU. An unbound parameter counts as gain
    // reduction.
    return module.meter.param != nullptr && std::lround (module.meter.get()) > 0;
}

void OptoPanel::showNeedleForMeterChoice()
{
    const bool vu = wantsVuNeedle();
    // Checks both needles because the constructor leaves both visible; when they already agree
    // with the choice, the timer tick changes nothing.
    if (vuNeedle.isVisible() != vu || grNeedle.isVisible() == vu)
    {
        vuNeedle.setVisible (vu);
        grNeedle.setVisible (! vu);
    }
}

void OptoPanel::timerCallback()
{
    // Polling picks up a change of the parameter wherever it came from, not just from the meter
    // bar, which the compact card hides.
    showNeedleForMeterChoice();
}

void OptoPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;

    const int W = getWidth(), H = getHeight();
    // The caption's 14 pixels fit inside the 18-pixel bottom margin that layoutFull leaves free.
    const int strip = juce::jmin (H, 14);
    g.setColour (juce::Colour (0x99ffffffu));
    g.setFont (ui::uiFont (true, 10.0f));
    g.drawText (caption, juce::Rectangle<int> (0, H - strip, W, strip), juce::Justification::centred, true);
}

void OptoPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void OptoPanel::layoutFull()
{
    using juce::jmax;
    using juce::jmin;
    const int W = getWidth(), H = getHeight();

    // Content area.
    const int left = 24, top = 18;
    // At 760 by 380 the content is 712 by 344 and ends at y = 362. Clamping to 0 keeps a tiny
    // panel from getting negative sizes.
    const int w = jmax (0, W - 48), h = jmax (0, H - 36);
    const int bottom = top + h;

    // The two big knobs in the side columns, vertically centred.
    const int q = w / 4;
    // The extra 40 pixels make the knob taller than it is wide. At full size it is 178 by 218 and
    // starts at y = 81.
    const int gainHeight = jmin (q + 40, h);
    gainKnob.setBounds (left, top + (h - gainHeight) / 2, q, gainHeight);
    const int q2 = jmin (w - q, q);
    const int peakHeight = jmin (q2 + 40, h);
    peakKnob.setBounds (left + w - q2, top + (h - peakHeight) / 2, q2, peakHeight);

    // The middle column, top to bottom; every gap and row gets what is left of its size.
    const int x0 = left + q;
    const int m = w - q - q2;
    const int d = jmax (0, m - 32);
    const int leftX = x0 + 20, leftW = jmax (0, d / 2 - 8);
    const int rightX = x0 + 20 + d / 2, rightW = jmax (0, d - d / 2 - 8);

    int y = top;
    // Returns how much of the wanted height still fits above bottom, or 0 once the space has run
    // out. It does not move y; the caller adds the result.
    auto take = [&] (int wanted) { return jmax (0, jmin (wanted, bottom - y)); };

    const int needleHeight = h * 44 / 100;
    grNeedle.setBounds (x0 + 28, y, jmax (0, m - 56), needleHeight);
    vuNeedle.setBounds (grNeedle.getBounds());
    y += needleHeight;
    y += take (6);

    const int barRow = take (26);
    modeBar.setBounds (leftX, y, leftW, barRow);
    meterBar.setBounds (rightX, y, rightW, barRow);
    y += barRow;
    y += take (4);

    const int toggleRow = take (24);
    linkToggle.setBounds (leftX, y, leftW, toggleRow);
    extscToggle.setBounds (rightX, y, rightW, toggleRow);
    y += toggleRow;
    y += take (6);

    // 30 pixels of this row are held back from the knobs for the history. At full size y is 235,
    // so the knobs are 96 high and the history runs from 335 to 358.
    const int r = take (126);
    const int knobHeight = jmax (0, r - 30);
    const int third = d / 3;
    // The last knob takes the rounding remainder: a width of 325 splits into 108, 108 and 109.
    const int second = jmin (d - third, third);
    emphasisKnob.setBounds (x0 + 16, y, third, knobHeight);
    colourKnob.setBounds (x0 + 16 + third, y, second, knobHeight);
    memoryKnob.setBounds (x0 + 16 + third + second, y, d - third - second, knobHeight);

    const int historyTop = y + knobHeight + 4;
    history.setBounds (x0 + 20, historyTop, jmax (0, m - 40), jmax (0, bottom - 4 - historyTop));
}

void OptoPanel::layoutCompact()
{
    using juce::jmax;
    using juce::jmin;
    const int w = jmax (0, getWidth() - 8), h = jmax (0, getHeight() - 4);
    const int half = h / 2;

    const int needleWidth = jmin (w, 150);
    // The top half reserves up to 70 pixels for the needle. At 300 by 230, half is 113, so the
    // needle is 43 high and centred in that zone at y = 15; when half is 70 or less it gets no
    // height.
    const int needleHeight = jmin (jmax (half - 70, 0), 70);
    grNeedle.setBounds (4 + (w - needleWidth) / 2, 2 + (jmin (half, 70) - needleHeight) / 2, needleWidth, needleHeight);
    vuNeedle.setBounds (grNeedle.getBounds());

    const int rowTop = 2 + half;
    // The mode bar gets what the needle zone leaves of the top half, up to 26 pixels, and sits
    // directly on the knob row.
    const int barHeight = jmin (half - jmin (half, 70), 26);
    modeBar.setBounds (24, rowTop - barHeight, jmax (w, 40) - 40, barHeight);

    juce::Component* row[5] = { &gainKnob, &peakKnob, &emphasisKnob, &colourKnob, &memoryKnob };
    int x = 4;
    for (auto* knob : row)
    {
        // A fifth of the width each, rounded down: 292 gives five knobs of 58 and leaves 2 pixels
        // spare at the right.
        const int kw = jmax (0, jmin (w / 5, 4 + w - x));
        knob->setBounds (x, rowTop, kw, h - half);
        x += kw;
    }
}

std::unique_ptr<juce::Component> OptoComp::createPanel (ModuleUIContext& context)
{
    // The caller owns the panel and has to destroy it before this module.
    return std::make_unique<OptoPanel> (*this, context);
}

juce::Point<int> OptoComp::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 760, 380 };
}

} // namespace vh
