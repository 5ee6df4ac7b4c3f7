/*
 * Builds and lays out the dynamic EQ's editor in one of two forms, fixed at construction. In the
 * full form the graph and the strip keep each other current through callbacks, with the module's
 * selectedBand as the shared state. In the compact form a selection change throws the knob row
 * away and builds it anew for the selected band. DynEQ creates the panel and gives the size of
 * both forms.
 */
#include "modules/dynamics_eq/DynEQPanel.h"

#include "core/BandParamId.h"
#include "core/NumberText.h"
#include "modules/dynamics_eq/BandColours.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "ui/Fonts.h"

#include <cmath>
#include <cstdlib>

namespace vh
{

// display is built from the context member, not from the argument, so context must stay declared
// before display.
DynEQPanel::DynEQPanel (DynEQ& moduleToUse, ModuleUIContext& contextToUse)
    : module (moduleToUse), context (contextToUse), compact (contextToUse.compact), display (moduleToUse, context)
{
    addAndMakeVisible (display);

    if (compact)
    {
        // A compact card has no strip to pick a band from, so it starts on the lowest band in use
        // unless one is already selected.
        if (module.selectedBand < 0)
            for (int b = 0; b < module.bandCount; ++b)
                if (bandInUse (b))
                {
                    module.selectedBand = b;
                    break;
                }
        display.onSelectionChange = [this] { rebuildKnobRow(); };
        rebuildKnobRow();
        return;
    }

    strip = std::make_unique<DynEQStrip> (module, context);
    strip->onRemoveBand = [this] (int band) {
        display.removeBand (band);
        strip->rebuild();
    };
    display.onSelectionChange = [this] { strip->rebuild(); };
    strip->onSelectBand = [this] (int band) {
        if (band != module.selectedBand)
        {
            // Written before the callback runs, because the code behind it reads selectedBand.
            module.selectedBand = band;
            if (display.onSelectionChange)
                display.onSelectionChange();
        }
        display.repaint();
    };

    // A developer and screenshot aid from outside: taken only when it names a band of this module;
    // anything else leaves the selection as it is.
    if (const char* text = std::getenv ("VH_EQ_SELECT"); text != nullptr)
    {
        const int band = bandFromEnvironmentText (juce::String::fromUTF8 (text), module.bandCount);
        if (band >= 0)
            module.selectedBand = band;
    }
    addAndMakeVisible (*strip);
}

DynEQPanel::~DynEQPanel()
{
    // The callback goes first, because it reaches into the strip or the knobs that are destroyed
    // next.
    display.onSelectionChange = nullptr;
    while (! knobRow.empty())
        knobRow.pop_back();
    strip.reset();
}

int DynEQPanel::bandFromEnvironmentText (const juce::String& text, int bandCount)
{
    double value = 0.0;
    // With 8 bands, "7" gives 7, while "8", "-1" and "2.5" give -1.
    if (! parseFiniteNumber (text, value) || value != std::floor (value) || value < 0.0 || value >= (double) bandCount)
        return -1;
    return (int) value;
}

bool DynEQPanel::bandInUse (int band) const noexcept
{
    return band >= 0 && band < module.bandCount && band < (int) module.bandParams.size()
        && module.bandParams[(size_t) band].use.get() > 0.5f;
}

void DynEQPanel::rebuildKnobRow()
{
    while (! knobRow.empty())
        knobRow.pop_back();

    const int band = module.selectedBand;
    if (bandInUse (band) && context.state != nullptr)
    {
        const auto colour = bandColour (band);
        const std::pair<const char*, const char*> keys[] = { { "freq", "Freq" }, { "gain", "Gain" }, { "q", "Q" }, { "dyn", "Range" } };
        for (const auto& [key, label] : keys)
        {
            knobRow.push_back (std::make_unique<ui::Knob> (*context.state, bandParamId (module, band, key), label, false, colour, true));
            addAndMakeVisible (*knobRow.back());
        }
    }
    // Called by hand, because adding knobs does not change the panel's size, which is what
    // normally triggers a layout.
    resized();
    repaint();
}

void DynEQPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    if (! compact)
    {
        // At 1000 x 480 the strip takes 128 and the graph 480 - 128 - 8 = 344. The jmin calls keep
        // the graph's height from going negative in a short panel.
        const int s = juce::jmin (H, 128);
        if (strip != nullptr)
            strip->setBounds (0, H - s, W, s);
        display.setBounds (0, 0, W, (H - s) - juce::jmin (H - s, 8));
        return;
    }
    // At 300 x 230 the graph gets 296 x 148 and four knobs get 75 x 78 each. The jmax calls cover
    // the constructor's rebuildKnobRow, which lays out before the panel has a size.
    const int r = juce::jmin (H, 78);
    display.setBounds (2, 2, juce::jmax (W - 4, 0), juce::jmax (H - r - 4, 0));
    if (! knobRow.empty())
    {
        const int w = W / (int) knobRow.size();
        for (size_t i = 0; i < knobRow.size(); ++i)
            knobRow[i]->setBounds ((int) i * w, H - r, w, r);
    }
}

void DynEQPanel::paint (juce::Graphics& g)
{
    if (! compact || ! knobRow.empty())
        return;
    const int r = juce::jmin (getHeight(), 78);
    g.setColour (juce::Colour (0xff9a9ea8u));
    g.setFont (ui::uiFont (false, 11.0f));
    g.drawText ("Double-click the curve to add a band", juce::Rectangle<int> (0, getHeight() - r, getWidth(), r),
                juce::Justification::centred, true);
}

std::unique_ptr<juce::Component> DynEQ::createPanel (ModuleUIContext& context)
{
    return std::make_unique<DynEQPanel> (*this, context);
}

juce::Point<int> DynEQ::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 1000, 480 };
}

} // namespace vh
