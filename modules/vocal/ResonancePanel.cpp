/*
 * Builds the suppressor's control panel and lays it out by hand in integer pixels. The compact
 * form creates only the display and four knobs, and the full form adds the remaining knobs, the
 * choice bars and the switches. The compact flag, fixed at construction, therefore decides which
 * layout may run, because the full one dereferences controls the compact form never creates. The
 * module's own factory and size functions at the end are what connect the panel to its slot.
 */
#include "modules/vocal/ResonancePanel.h"
#include "modules/vocal/ResonanceSuppressor.h"
#include "ui/KnobHelpers.h"
#include "ui/SidechainInput.h"

namespace vh
{

ResonancePanel::ResonancePanel (ResonanceSuppressor& m, ModuleUIContext& context) : compact (context.compact)
{
    // The state must not be null here. createPanel checks it before building this class.
    auto& state = *context.state;
    const auto accent = context.accent;
    auto id = [&m] (const char* key) { return paramId (m.id, key); };

    display = std::make_unique<ResonanceDisplay> (m, context);
    // The display does not start its own timer. 33 ms gives about 30 updates a second.
    display->startTimer (33);
    addAndMakeVisible (*display);

    depth = std::make_unique<ui::Knob> (state, id ("depth"), "Depth", false, accent, compact);
    addAndMakeVisible (*depth);
    const KnobBundle bundle { state, m, *this, accent, compact };
    addCompactKnob (sharpness, bundle, "sharpness", "Sharpness");
    addCompactKnob (selectivity, bundle, "selectivity", "Selectivity");
    addCompactKnob (mix, bundle, "mix", "Mix");

    // The controls made in this block stay null in the compact form, so code outside the full
    // layout must not touch them.
    if (! compact)
    {
        addCompactKnob (attack, bundle, "attack", "Attack");
        addCompactKnob (release, bundle, "release", "Release");
        addCompactKnob (tilt, bundle, "tilt", "Tilt");
        addCompactKnob (lowFreq, bundle, "lowfreq", "Range Low");
        addCompactKnob (highFreq, bundle, "highfreq", "Range High");
        addCompactKnob (protect, bundle, "protect", "Protect");
        addCompactKnob (protectLow, bundle, "protlo", "Protect Low");
        addCompactKnob (protectHigh, bundle, "prothi", "Protect High");
        modeBar = std::make_unique<ui::ChoiceBar> (state, id ("mode"), juce::String(), accent);
        latencyBar = std::make_unique<ui::ChoiceBar> (state, id ("latency"), juce::String(), accent);
        stereoBar = std::make_unique<ui::ChoiceBar> (state, id ("stereo"), juce::String(), accent);
        deltaToggle = std::make_unique<ui::Toggle> (state, id ("delta"), "Delta", accent);
        sidechainToggle = std::make_unique<ui::Toggle> (state, id ("sc"), "Sidechain", accent);
        // Without a sidechain input the switch stays in place but is marked unavailable, with the
        // reason.
        if (! ui::hasSidechainInput (context))
            sidechainToggle->setUnavailable (ui::noSidechainReason);
        // The casts give the list a single element type, which the loop needs to deduce it.
        for (juce::Component* c : { (juce::Component*) modeBar.get(), (juce::Component*) latencyBar.get(),
                                    (juce::Component*) stereoBar.get(), (juce::Component*) deltaToggle.get(),
                                    (juce::Component*) sidechainToggle.get() })
            addAndMakeVisible (c);
    }

    // The module takes the new latency a moment later; the display's timer catches that, the
    // repaint here shows the change being asked for at once.
    watcher = std::make_unique<spaceui::ParamWatcher> (state, juce::StringArray { id ("latency") }, [this] {
        repaint();
        display->repaint();
    });
}

ResonancePanel::~ResonancePanel() = default;

void ResonancePanel::paint (juce::Graphics& g)
{
    if (compact)
        return;
    // The line depends on the display's bounds, so it is right only after resized has run. It is
    // left out when there is no height for it.
    const int top = display->getBottom() + 18;
    const int bottom = getHeight() - 10;
    if (bottom > top)
    {
        g.setColour (juce::Colour (0xff30343bu).withAlpha ((juce::uint8) 0x99));
        g.fillRect (separatorX, top, 1, bottom - top);
    }
}

void ResonancePanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void ResonancePanel::layoutFull()
{
    using juce::jmax;
    using juce::jmin;
    // At 956 x 470 the content is c = 944 wide, b = 462 high and the top row r = 32. Small panels
    // give 0 rather than negative sizes.
    const int w = getWidth(), h = getHeight();
    const int c = w < 13 ? 0 : w - 12;
    const int b = jmax (h - 8, 0);
    const int r = jmin (b, 32);

    // Top row: bars from the left, switches from the right, each as wide as what is left allows.
    int left = c;
    // Hands out width from one shared budget, so the order of calls is the order of priority. With
    // 400 available, the first two bars and their gaps use 372, the third bar gets 28 and the
    // switches nothing.
    auto take = [&left] (int wanted) { const int got = jmin (wanted, left); left -= got; return got; };
    const int barHeight = jmax (r - 2, 0), toggleHeight = jmax (r - 4, 0);
    int x = 6;
    const int modeWidth = take (170);
    modeBar->setBounds (x, 5, modeWidth, barHeight);
    x += modeWidth + take (16);
    const int latencyWidth = take (170);
    latencyBar->setBounds (x, 5, latencyWidth, barHeight);
    x += latencyWidth + take (16);
    stereoBar->setBounds (x, 5, take (220), barHeight);

    // The switches are placed from the right edge but draw on the same budget, so they cannot run
    // into the bars. At full size sidechain spans 820 to 950 and delta 700 to 810, while the bars
    // end at 598.
    int right = 6 + c;
    const int sidechainWidth = take (130);
    right -= sidechainWidth;
    sidechainToggle->setBounds (right, 6, sidechainWidth, toggleHeight);
    right -= take (10);
    const int deltaWidth = take (110);
    deltaToggle->setBounds (right - deltaWidth, 6, deltaWidth, toggleHeight);

    // The display, then the depth knob and two rows of small knobs beside it.
    const int g = jmin (b - r, 8);
    // At full size 422 is left: the display takes 240 from y = 44, the gap 10, and R = 172 remains
    // for the knobs from t = 294.
    int remaining = b - r - g;
    const int displayY = r + g + 4;
    const int displayHeight = jmin (remaining, 240);
    display->setBounds (6, displayY, c, displayHeight);
    remaining -= displayHeight;
    const int gap = jmin (remaining, 10);
    const int R = remaining - gap;
    const int t = displayY + displayHeight + gap;

    const int depthWidth = jmin (c, 200);
    const int depthHeight = jmin (R, 190);
    // Centred in the space left, since the knob stops growing at 190.
    depth->setBounds (6, t + (R - depthHeight) / 2, depthWidth, depthHeight);

    const int knobGap = jmin (c - depthWidth, 16);
    const int rowX = 6 + depthWidth + knobGap;
    const int rowWidth = c - depthWidth - knobGap;
    // An odd R gives its spare pixel to the second row. With R = 172 both rows are 82 high, at 296
    // and 382.
    const int half = R / 2;
    juce::Component* const first[6] = { sharpness.get(), selectivity.get(), tilt.get(), mix.get(), attack.get(), release.get() };
    // The empty last entry makes this row six long like the first.
    juce::Component* const second[6] = { lowFreq.get(), highFreq.get(), protect.get(), protectLow.get(), protectHigh.get(), nullptr };
    spaceui::layoutRow (juce::Rectangle<int> (rowX, t + 2, rowWidth, half < 5 ? 0 : half - 4), first);
    spaceui::layoutRow (juce::Rectangle<int> (rowX, t + half + 2, rowWidth, jmax (R - half - 4, 0)), second);
}

void ResonancePanel::layoutCompact()
{
    using juce::jmax;
    using juce::jmin;
    const int c = getWidth() < 9 ? 0 : getWidth() - 8;
    const int b = jmax (getHeight() - 4, 0);
    // The display gets a little under half: at 300 x 230, b = 226 gives 105, and after a gap of 4
    // the knob row has 117 from y = 111.
    const int displayHeight = jmax (jmin (b, b / 2 - 8), 0);
    display->setBounds (4, 2, c, displayHeight);
    const int gap = jmin (b - displayHeight, 4);
    juce::Component* const row[4] = { depth.get(), sharpness.get(), selectivity.get(), mix.get() };
    spaceui::layoutRow (juce::Rectangle<int> (4, 2 + displayHeight + gap, c, b - displayHeight - gap), row);
}

// ---- Module slots ---------------------------------------------------------------------------------

std::unique_ptr<juce::Component> ResonanceSuppressor::createPanel (ModuleUIContext& context)
{
    // The panel's constructor dereferences the state, so without one the base class supplies the
    // panel.
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<ResonancePanel> (*this, context);
}

juce::Point<int> ResonanceSuppressor::getPanelSize (bool compact) const
{
    // Both layouts work from the actual bounds, so these sizes can change without touching them,
    // though the full top row needs 842 pixels of content before its controls shrink.
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 956, 470 };
}

} // namespace vh
