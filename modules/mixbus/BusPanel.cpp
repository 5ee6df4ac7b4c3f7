/*
 * Builds the bus compressor's editor view: knobs and switches bound to the module's parameters, a
 * needle and a history that read its gain reduction through callbacks, and a small plate of
 * loudness and crest text. Meter values are fetched from atomics in the module and the processor,
 * while two timers drive the plate's repaint and the swap of the timing knobs. The compact flag,
 * fixed at construction, picks both the visible children and the layout. The module must outlive
 * the panel, since the members and the meter callbacks keep references to it.
 */
#include "modules/mixbus/BusPanel.h"
#include "modules/mixbus/BusComp.h"
#include "core/NumberText.h"
#include "core/VHProcessor.h"
#include "ui/Fonts.h"
#include "ui/TrackedText.h"

namespace vh
{

// ---- Readout --------------------------------------------------------------------------------

BusReadout::BusReadout (BusComp& m, VHProcessor* p, bool heritageLook)
    : module (m), processor (p), heritage (heritageLook)
{
    startTimer (125);
}

BusReadout::~BusReadout()
{
    stopTimer();
}

// Without a processor the reading falls back to -70, which lies below the limit and so prints as
// dashes.
juce::String BusReadout::loudnessText() const
{
    const float lufs = processor != nullptr ? processor->outputLoudness.shortTermLufs.load() : -70.0f;
    // The negated comparison also catches NaN, for which any greater-than test is false; a plain
    // less-or-equal test would let it through to the number.
    if (! (lufs > -69.0f))
        return "-- LUFS";
    return text1 (lufs, Tie::AwayFromZero) + " LUFS";
}

juce::String BusReadout::crestText() const
{
    return "CREST " + text1 (module.crestDb.load(), Tie::AwayFromZero) + " dB";
}

void BusReadout::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xd90a0b0du));
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setFont (ui::monoFont (11.0f));
    g.setColour (juce::Colour (0xffbfd6ffu));
    // At a plate width of 174 the inset leaves 158, so loudness and crest get 79 each; with an odd
    // width the spare pixel goes to crest.
    const auto text = getLocalBounds().reduced (8, 2);
    const int half = text.getWidth() / 2;
    g.drawText (loudnessText(), text.withWidth (half), juce::Justification::centredLeft, true);
    g.drawText (crestText(), text.withTrimmedLeft (half), juce::Justification::centredRight, true);
}

// ---- Panel ----------------------------------------------------------------------------------

namespace
{
juce::String busId (const BusComp& m, const char* key) { return paramId (m.id, key); }
} // namespace

BusPanel::BusPanel (BusComp& m, ModuleUIContext& ctx)
    : module (m),
      compact (ctx.compact),
      heritage (ctx.heritage),
      threshKnob (*ctx.state, busId (m, "thresh"), "Threshold", ctx.heritage, ctx.accent, ctx.compact),
      ratioKnob (*ctx.state, busId (m, "ratio"), "Ratio", ctx.heritage, ctx.accent, true),
      attackKnob (*ctx.state, busId (m, "attack"), "Attack", ctx.heritage, ctx.accent, true),
      releaseKnob (*ctx.state, busId (m, "release"), "Release", ctx.heritage, ctx.accent, true),
      makeupKnob (*ctx.state, busId (m, "makeup"), "Makeup", ctx.heritage, ctx.accent, ctx.compact),
      schpfKnob (*ctx.state, busId (m, "schpf"), "SC HPF", ctx.heritage, ctx.accent, true),
      consoleKnob (*ctx.state, busId (m, "console"), "Console", ctx.heritage, ctx.accent, true),
      mixKnob (m.hasMix ? std::make_unique<ui::Knob> (*ctx.state, busId (m, "mix"), "Mix", ctx.heritage, ctx.accent, true)
                        : nullptr),
      freeAttackKnob (*ctx.state, busId (m, "attms"), "Attack", ctx.heritage, ctx.accent, true),
      freeReleaseKnob (*ctx.state, busId (m, "relms"), "Release", ctx.heritage, ctx.accent, true),
      extscToggle (*ctx.state, busId (m, "extsc"), "Ext SC", ctx.accent),
      freeToggle (*ctx.state, busId (m, "free"), "Free", ctx.accent),
      detectBar (*ctx.state, busId (m, "detect"), {}, ctx.accent),
      needle ([&m] { return m.meterValue.load(); }, true, "GAIN REDUCTION"),
      history ([&m] { return m.meterValue.load(); }, ctx.accent),
      readout (m, ctx.processor, ctx.heritage)
{
    // Null when the state has no parameter of this id; the timer then keeps the choice knobs. The
    // pointer is read on each tick, so the state must outlive the panel.
    freeValue = ctx.state->getRawParameterValue (busId (m, "free"));

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &threshKnob, &ratioKnob, &attackKnob, &releaseKnob, &makeupKnob, &schpfKnob, &consoleKnob,
             &extscToggle, &needle, &history, &freeToggle, &detectBar })
        addAndMakeVisible (c);
    // Added without being shown, because these two share the places of the attack and release
    // choice knobs; the first timer tick reveals them if the switch is already on.
    addChildComponent (freeAttackKnob);
    addChildComponent (freeReleaseKnob);
    addChildComponent (readout);
    readout.setVisible (! compact);
    if (mixKnob != nullptr)
        addAndMakeVisible (*mixKnob);

    // layoutCompact sets no bounds for these, so they are hidden here, after the loop above has
    // made them visible.
    if (compact)
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &schpfKnob, &consoleKnob, &extscToggle, &history, &freeToggle, &detectBar })
            c->setVisible (false);

    startTimer (100);
}

BusPanel::~BusPanel()
{
    stopTimer();
}

// Polls the switch rather than listening to it, so a change from automation or a preset shows up
// at the next tick as well.
void BusPanel::timerCallback()
{
    // A compact card has no room for the free-time knobs, so there the switch is ignored.
    const bool free = ! compact && freeValue != nullptr && freeValue->load() > 0.5f;
    // The four knobs change together, so the visibility of one stands for the whole state, and a
    // tick without a change touches nothing.
    if (freeAttackKnob.isVisible() != free)
    {
        freeAttackKnob.setVisible (free);
        freeReleaseKnob.setVisible (free);
        attackKnob.setVisible (! free);
        releaseKnob.setVisible (! free);
    }
}

void BusPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;

    const auto dim = heritage ? juce::Colour (0xb8ffffffu) : juce::Colour (0xff9a9ea8u);
    const float w = (float) getWidth(), h = (float) getHeight();
    const float strip = juce::jmin (h, 16.0f);
    drawTrackedText (g, title, dim, juce::Justification::centred, { 0.0f, h - 16.0f, w, strip }, 9.5f);
    // The caption sits in the 18 pixel gap that layoutFull leaves above the history; narrowing
    // that gap would push it into the console knob.
    drawTrackedText (g, "HISTORY", dim, juce::Justification::centred,
                     { (float) history.getX(), (float) (history.getY() - 14), (float) history.getWidth(), 12.0f }, 8.5f);
}

void BusPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
    // Copied after the layout has run, so that the knobs swapped by the timer land exactly on each
    // other.
    freeAttackKnob.setBounds (attackKnob.getBounds());
    freeReleaseKnob.setBounds (releaseKnob.getBounds());
}

// Each band takes what it can from the height still left, so a short panel shrinks the lower items
// to zero instead of giving them negative sizes. At 860 by 380 the inner width c is 804, the inner
// height e is 338, and the top band f takes 196 of that.
void BusPanel::layoutFull()
{
    using juce::jmax;
    using juce::jmin;
    const int W = getWidth(), H = getHeight();

    // The inner area, less the title strip at its bottom.
    const int x0 = 28, y0 = 14;
    const int c = jmax (0, W - 56);
    const int e = jmax (0, H - 28) - jmin (jmax (0, H - 28), 14);

    // The top band: a column either side, the needle between them.
    const int f = jmin (e, 196);
    const int L = jmin (c, 190);
    const int R = jmin (c - L, 190);
    needle.setBounds (x0 + L + 24, y0 + 6, jmax (0, c - L - R - 48), jmax (0, f - 12));

    // Left column: SC HPF, the two switches side by side, the detect selector.
    {
        int y = y0, left = f;
        const int knobRows = jmin (left, 118);
        // The knob keeps its full height; if the band is shorter than 118 the offset turns
        // negative and centres it over the row.
        schpfKnob.setBounds (x0 + (L - 100) / 2, y + (knobRows - 118) / 2, 100, 118);
        y += knobRows; left -= knobRows;
        const int gap1 = jmin (left, 10);
        y += gap1; left -= gap1;
        const int row = jmin (left, 28);
        const int halfWidth = L / 2;
        extscToggle.setBounds (x0 + 3, y, jmax (0, halfWidth - 6), row);
        freeToggle.setBounds (x0 + halfWidth + 3, y, jmax (0, L - halfWidth - 6), row);
        y += row; left -= row;
        const int gap2 = jmin (left, 6);
        y += gap2; left -= gap2;
        // In a full band of 196 the items above use 118 + 10 + 28 + 6, which leaves 34, so the bar
        // gets its 26.
        detectBar.setBounds (x0 + 3, y, jmax (0, L - 6), jmin (left, 26));
    }

    // Right column: console, the history, the readout.
    {
        const int xr = x0 + c - R;
        int y = y0, left = f;
        const int knobRows = jmin (left, 100);
        consoleKnob.setBounds (xr + (R - 96) / 2, y + (knobRows - 100) / 2, 96, 100);
        y += knobRows; left -= knobRows;
        const int gap1 = jmin (left, 18);
        y += gap1; left -= gap1;
        const int historyHeight = jmin (left, 40);
        history.setBounds (xr + 20, y, jmax (0, R - 40), historyHeight);
        y += historyHeight; left -= historyHeight;
        const int gap2 = jmin (left, 6);
        y += gap2; left -= gap2;
        readout.setBounds (xr + 8, y, jmax (0, R - 16), jmin (left, 24));
    }

    // The knob row under the band: threshold and makeup at the ends, the small knobs between.
    const int gap = jmin (e - f, 14);
    const int rowY = y0 + f + gap;
    const int hb = e - f - gap;
    threshKnob.setBounds (x0 + 6, rowY, jmax (0, jmin (c, 170) - 12), hb);
    makeupKnob.setBounds (x0 + c - jmin (c, 170) + 6, rowY, jmax (0, jmin (c, 170) - 12), hb);

    juce::Component* small[4] = { &ratioKnob, &attackKnob, &releaseKnob, mixKnob.get() };
    const int count = mixKnob != nullptr ? 4 : 3;
    // Threshold and makeup reserve 170 at either end. With c at 804 the remaining 464 gives slots
    // of 116 for four knobs or 154 for three; the knob is capped at 112 and centred in its slot.
    const int slot = jmax (0, c - 340) / count;
    const int knobWidth = jmin (slot, 112), knobHeight = jmin (hb, 136);
    for (int k = 0; k < count; ++k)
        small[k]->setBounds (x0 + 170 + k * slot + (slot - knobWidth) / 2, rowY + (hb - knobHeight) / 2, knobWidth, knobHeight);
}

// The needle takes 45 % of the inner height and one row of knobs the rest. At 300 by 230, e is 226
// and f is 101, so the needle ends at 101 and the row runs from 103 to 228.
void BusPanel::layoutCompact()
{
    using juce::jmax;
    using juce::jmin;
    const int c = jmax (0, getWidth() - 8);
    const int e = jmax (0, getHeight() - 4);
    const int f = e * 45 / 100;

    const int needleWidth = jmax (0, jmin (c, 178) - 8);
    needle.setBounds (4 + (c - needleWidth) / 2, 4, needleWidth, jmax (0, f - 4));

    juce::Component* row[6] = { &threshKnob, &ratioKnob, &attackKnob, &releaseKnob, &makeupKnob, mixKnob.get() };
    const int count = mixKnob != nullptr ? 6 : 5;
    int x = 4;
    for (int k = 0; k < count; ++k)
    {
        // Integer division leaves a few pixels unused at the right: a width of 292 gives six knobs
        // 48 each, 288 in total.
        const int w = jmin (c - (x - 4), c / count);
        row[k]->setBounds (x, f + 2, w, e - f);
        x += w;
    }
}

std::unique_ptr<juce::Component> BusComp::createPanel (ModuleUIContext& context)
{
    return std::make_unique<BusPanel> (*this, context);
}

juce::Point<int> BusComp::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 860, 380 };
}

} // namespace vh
