/*
 * Builds the gate's editor and keeps its display live. Knobs, bars and toggle are tied to the
 * parameter state through ids made from the module's id, while the two meters fetch the module's
 * atomic through callbacks. The timer compares gateOpen with the state last drawn and repaints the
 * lamp when it changes. Both layouts set lampBounds, which paint and the timer then rely on. The
 * panel keeps a reference to the module, so the module must outlive it.
 */
#include "modules/dynamics_eq/GatePanel.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "ui/Palette.h"
#include "ui/SidechainInput.h"

namespace vh
{

namespace
{
    juce::String gateId (const GateExpander& m, const char* key) { return paramId (m.id, key); }
}

GatePanel::GatePanel (GateExpander& m, ModuleUIContext& context)
    : module (m),
      compact (context.compact),
      accent (context.accent),
      threshKnob (*context.state, gateId (m, "thresh"), "Threshold", context.heritage, context.accent, true),
      rangeKnob (*context.state, gateId (m, "range"), "Range", context.heritage, context.accent, true),
      attackKnob (*context.state, gateId (m, "attack"), "Attack", context.heritage, context.accent, true),
      holdKnob (*context.state, gateId (m, "hold"), "Hold", context.heritage, context.accent, true),
      releaseKnob (*context.state, gateId (m, "release"), "Release", context.heritage, context.accent, true),
      hystKnob (*context.state, gateId (m, "hyst"), "Hyst", context.heritage, context.accent, true),
      modeBar (*context.state, gateId (m, "mode"), {}, context.accent),
      schpfBar (*context.state, gateId (m, "schpf"), {}, context.accent),
      extscToggle (*context.state, gateId (m, "extsc"), "Key", context.accent),
      grMeter ([&m] { return m.meterValue.load(); }, context.accent, true),
      grHistory ([&m] { return 0.25f * m.meterValue.load(); }, context.accent)
{
    addChildComponent (grHistory);
    grHistory.setVisible (! compact);
    // The list type is spelled out because the addresses have different types, from which a plain
    // braced list could not deduce a common one.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &threshKnob, &rangeKnob, &attackKnob, &holdKnob, &releaseKnob, &hystKnob,
             &modeBar, &schpfBar, &extscToggle, &grMeter })
        addAndMakeVisible (c);
    if (! ui::hasSidechainInput (context))
        extscToggle.setUnavailable (ui::noSidechainReason);
    startTimer (50);
}

GatePanel::~GatePanel()
{
    // The Timer base is destroyed only after the members, so the callbacks are stopped here while
    // everything they touch still exists.
    stopTimer();
}

void GatePanel::paint (juce::Graphics& g)
{
    // Centres a 9 pixel lamp. In the full layout's 24 x 30 area it sits 7.5 from the left and 10.5
    // from the top; the 15 pixel halo starts 3 pixels earlier and stays inside lampBounds, so the
    // timer's partial repaint covers it.
    const auto r = lampBounds.toFloat();
    const float px = r.getX() + (r.getWidth() - 9.0f) / 2.0f;
    const float py = r.getY() + (r.getHeight() - 9.0f) / 2.0f;
    if (lastOpen)
    {
        // 0x59 is 89 of 255, about 35% opacity. The cast selects the 8-bit overload; a plain int
        // would be ambiguous with the float one.
        g.setColour (accent.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (px - 3.0f, py - 3.0f, 15.0f, 15.0f);
        g.setColour (accent);
        g.fillEllipse (px, py, 9.0f, 9.0f);
    }
    else
    {
        g.setColour (ui::Palette::panelHigh);
        g.fillEllipse (px, py, 9.0f, 9.0f);
    }
}

void GatePanel::timerCallback()
{
    // Loaded once, so the value compared is the value stored. An opening that starts and ends
    // between two polls is not shown.
    const bool open = module.gateOpen.load();
    if (open != lastOpen)
    {
        lastOpen = open;
        repaint (lampBounds.getIntersection (getLocalBounds()));
    }
}

void GatePanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void GatePanel::layoutFull()
{
    auto area = getLocalBounds().reduced (16, 10);

    auto top = area.removeFromTop (30);
    area.removeFromTop (10);
    lampBounds = top.removeFromLeft (24);
    modeBar.setBounds (top.removeFromLeft (220));
    top.removeFromLeft (12);
    extscToggle.setBounds (top.removeFromRight (110));
    top.removeFromRight (12);
    schpfBar.setBounds (top);

    const int left = area.getHeight();
    // Leaves 170 pixels for the gap and the knobs, but gives the meters at least 60 and never more
    // than there is: 300 left gives 130, 200 gives 60, 40 gives 40.
    auto middle = area.removeFromTop (juce::jmin (left, juce::jmax (60, left - 170)));
    grMeter.setBounds (middle.removeFromRight (12));
    middle.removeFromRight (8);
    grHistory.setBounds (middle);

    area.removeFromTop (10);
    const int columnWidth = area.getWidth() / 6;
    for (auto* knob : { &threshKnob, &rangeKnob, &hystKnob, &attackKnob, &holdKnob, &releaseKnob })
    {
        const auto column = area.removeFromLeft (columnWidth);
        const int w = juce::jmin (130, column.getWidth());
        knob->setBounds (column.getX() + (column.getWidth() - w) / 2, column.getY(), w, column.getHeight());
    }
}

void GatePanel::layoutCompact()
{
    grHistory.setVisible (false);
    auto area = getLocalBounds().reduced (4, 2);

    grMeter.setBounds (area.removeFromRight (8).reduced (0, 4));
    area.removeFromRight (6);

    auto top = area.removeFromTop (24);
    lampBounds = top.removeFromLeft (20);
    modeBar.setBounds (top.removeFromLeft (top.getWidth() / 2 - 2));
    top.removeFromLeft (4);
    extscToggle.setBounds (top);

    area.removeFromTop (3);
    schpfBar.setBounds (area.removeFromTop (22));
    area.removeFromTop (2);

    auto row1 = area.removeFromTop (area.getHeight() / 2);
    // The last knob takes the rounding remainder: a width of 200 splits into 66, 67 and 67 here,
    // and into 66, 66 and 68 in the second row.
    const int third1 = row1.getWidth() / 3;
    threshKnob.setBounds (row1.removeFromLeft (third1));
    rangeKnob.setBounds (row1.removeFromLeft (row1.getWidth() / 2));
    hystKnob.setBounds (row1);

    auto row2 = area;
    const int third2 = row2.getWidth() / 3;
    attackKnob.setBounds (row2.removeFromLeft (third2));
    holdKnob.setBounds (row2.removeFromLeft (third2));
    releaseKnob.setBounds (row2);
}

std::unique_ptr<juce::Component> GateExpander::createPanel (ModuleUIContext& context)
{
    return std::make_unique<GatePanel> (*this, context);
}

} // namespace vh
