/*
 * Builds the two context menus of the graph, one for empty space and one for a band, and carries
 * out the chosen item. Each menu has three steps: a build method that makes the items without
 * changing anything, a show method that presents them, and an apply method that receives the
 * chosen number. The numbers are the only link between build and apply, so their ranges must be
 * changed in both together. Choices act on band parameters, on display settings in the module, or
 * on shownOthers.
 */
#include "modules/dynamics_eq/DynEQDisplay.h"

#include "core/FrequencyText.h"
#include "core/VHProcessor.h"
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/DynEQ.h"

#include <algorithm>
#include <cmath>
#include "ui/SidechainInput.h"

namespace vh
{

namespace
{
constexpr const char* placementNames[5] = { "Stereo", "Left", "Right", "Mid", "Side" };
constexpr const char* airNames[5] = { "2.5 kHz", "5.0 kHz", "10 kHz", "20 kHz", "40 kHz" };
constexpr float airHz[5] = { 2500.0f, 5000.0f, 10000.0f, 20000.0f, 40000.0f };
} // namespace

// If menuPresenter is set it takes over the menu and the callback; otherwise the menu opens at the
// mouse. The asynchronous call returns at once, so nothing after it may assume a choice was made.
void DynEQDisplay::presentMenu (juce::PopupMenu menu, std::function<void (int)> callback)
{
    if (menuPresenter)
        menuPresenter (menu, std::move (callback));
    else
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(), std::move (callback));
}

// ---------------------------------------------------------------------------------------------
// The graph menu

juce::PopupMenu DynEQDisplay::buildDisplayMenu (juce::Point<float> position) const
{
    // Item numbers: 10 upwards for band types, 20 to 23 for single actions, 30 to 33 for ranges,
    // and 1000 plus the serial number for other EQs. Zero stays unused because the menu reports it
    // when dismissed.
    const double f = frequencyAtX (position.x);
    juce::PopupMenu menu;
    menu.addSectionHeader ("Add at " + formatFrequency (f));
    for (int t = 0; t < numBandTypes; ++t)
        menu.addItem (10 + t, bandTypeNames[t]);
    menu.addSeparator();

    juce::PopupMenu ranges;
    const char* rangeNames[4] = { "+/- 6 dB", "+/- 12 dB", "+/- 18 dB", "+/- 30 dB" };
    for (int i = 0; i < 4; ++i)
        ranges.addItem (30 + i, rangeNames[i], true, module.rangeMode == i);
    menu.addSubMenu ("Display range", ranges);

    juce::PopupMenu others;
    int count = 0;
    {
        // Held for the whole walk, since the list and the instances in it are shared. Only the
        // serial number and name go into the menu, so no pointer is kept once the lock is
        // released.
        const juce::ScopedLock hold (DynEQRegistry::lock());
        for (auto* other : DynEQRegistry::instances())
        {
            if (other == nullptr || other->serialNumber == module.serialNumber)
                continue;
            const int serial = other->serialNumber;
            const auto name = other->trackName.get();
            const bool shown = std::find (shownOthers.begin(), shownOthers.end(), serial) != shownOthers.end();
            // An instance without a track name is listed by serial number, for instance as "EQ 3"
            // with item number 1003.
            others.addItem (1000 + serial, name.isNotEmpty() ? name : "EQ " + juce::String (serial), true, shown);
            ++count;
        }
    }
    menu.addSubMenu (count >= 1 ? "Show other EQs (" + juce::String (count) + ")" : juce::String ("Show other EQs"), others,
                     count >= 1);

    // The compact graph paints no spectra, so it gets no analyser items.
    if (! compact)
    {
        menu.addItem (20, "Analyzer: input", true, module.showInputSpectrum);
        menu.addItem (21, "Analyzer: output", true, module.showOutputSpectrum);
        menu.addSeparator();
        menu.addItem (22, "Match the sidechain reference (SCAN)", processor != nullptr && processor->sidechainConnected.load());
        // Permanently disabled: it tells the user about the gesture and cannot be chosen.
        menu.addItem (23, "Sketch a curve: Cmd/Ctrl-drag on the graph", false);
    }
    return menu;
}

void DynEQDisplay::showDisplayMenu (juce::Point<float> position)
{
    // Frequency and gain are fixed when the menu opens, because the mouse has moved by the time an
    // item is picked.
    const double f = frequencyAtX (position.x);
    const double g = std::round (gainAtY (position.y) * 2.0) / 2.0;   // nearest 0.5 dB, halves away from zero
    // The display may be deleted while the menu is open, so the callback goes through a pointer
    // that turns null in that case.
    juce::Component::SafePointer<DynEQDisplay> safe (this);
    presentMenu (buildDisplayMenu (position), [safe, f, g] (int result) {
        if (safe != nullptr && result != 0)
            safe->applyDisplayMenuResult (result, f, g);
    });
}

void DynEQDisplay::applyDisplayMenuResult (int result, double freqHz, double gainDb)
{
    if (result >= 10 && result <= 17)
    {
        const int type = result - 10;
        // Types in this list start at the clicked height; the others start at 0 dB, with -1 asking
        // addBand for the type's default Q.
        const bool takesHeight = type == BandType::bell || type == BandType::lowShelf || type == BandType::highShelf
                              || type == BandType::tilt;
        addBand (type, freqHz, takesHeight ? gainDb : 0.0, -1.0);
    }
    else if (result == 18)
        addBand (BandType::air, 10000.0, 3.0, -1.0);
    else if (result == 20)
        module.showInputSpectrum = ! module.showInputSpectrum;
    else if (result == 21)
        module.showOutputSpectrum = ! module.showOutputSpectrum;
    else if (result == 22)
    {
        if (processor != nullptr)
            processor->startScan();
    }
    else if (result >= 30 && result <= 33)
        module.rangeMode = result - 30;
    else if (result >= 1000)
    {
        // Choosing a listed EQ switches its overlay on or off. The serial may belong to an
        // instance that has gone since the menu opened; paintOtherInstances skips those.
        const int serial = result - 1000;
        const auto at = std::find (shownOthers.begin(), shownOthers.end(), serial);
        if (at != shownOthers.end())
            shownOthers.erase (at);
        else
            shownOthers.push_back (serial);
    }
    repaint();
}

// ---------------------------------------------------------------------------------------------
// The band menu

juce::PopupMenu DynEQDisplay::buildBandMenu (int band) const
{
    // Choice parameters are stored as floats, so they are rounded before being compared with item
    // indices.
    const int type = juce::roundToInt (bandValue (band, "type"));
    const int slope = juce::roundToInt (bandValue (band, "slope"));
    const int place = juce::roundToInt (bandValue (band, "place"));
    const float freq = bandValue (band, "freq");
    // Amounts up to 0.05 dB count as static. applyBandMenuResult uses the same limit, so the
    // wording of item 1 agrees with what it does.
    const bool dynamic = std::abs (bandValue (band, "dyn")) > 0.05f;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Band " + juce::String (band + 1));

    juce::PopupMenu types, slopes, places;
    for (int t = 0; t < numBandTypes; ++t)
        types.addItem (100 + t, bandTypeNames[t], true, t == type);
    menu.addSubMenu ("Type", types);
    for (int s = 0; s < numBandSlopes; ++s)
        slopes.addItem (200 + s, bandSlopeNames[s], true, s == slope);
    // Slope applies to the two cut types and is greyed out for the rest.
    menu.addSubMenu ("Slope", slopes, type == BandType::lowCut || type == BandType::highCut);
    for (int p = 0; p < 5; ++p)
        places.addItem (300 + p, placementNames[p], true, p == place);
    menu.addSubMenu ("Placement", places);
    if (type == BandType::air)
    {
        juce::PopupMenu air;
        for (int i = 0; i < 5; ++i)
            air.addItem (400 + i, airNames[i], true, std::abs (freq - airHz[i]) <= 1.0f);
        menu.addSubMenu ("Air frequency", air);
    }
    menu.addSeparator();

    menu.addItem (1, dynamic ? "Make static" : "Make dynamic", isGainType (type));
    menu.addItem (2, "Auto threshold", dynamic, bandValue (band, "auto") > 0.5f);
    // Without a sidechain the item stays visible but disabled and gives the reason. Its tick still
    // shows the stored setting.
    if (sidechainAvailable)
        menu.addItem (3, "External sidechain", dynamic, bandValue (band, "sc") > 0.5f);
    else
        menu.addItem (3, juce::String ("External sidechain (") + ui::noSidechainReason + ")", false, bandValue (band, "sc") > 0.5f);
    menu.addSeparator();
    menu.addItem (4, "Listen (solo)", true, module.soloBand.load() == band);
    menu.addItem (5, bandValue (band, "on") > 0.5f ? "Disable band" : "Enable band");
    menu.addItem (6, "Reset gain");
    menu.addItem (7, "Remove band");
    return menu;
}

void DynEQDisplay::showBandMenu (int band)
{
    // Guards against the display being deleted while the menu is open. The band is remembered by
    // index, and applyBandMenuResult checks that index again.
    juce::Component::SafePointer<DynEQDisplay> safe (this);
    presentMenu (buildBandMenu (band), [safe, band] (int result) {
        if (safe != nullptr && result != 0)
            safe->applyBandMenuResult (result, band);
    });
}

void DynEQDisplay::applyBandMenuResult (int result, int band)
{
    if (band < 0 || band >= numBands())
        return;
    if (result >= 100 && result <= 108)
    {
        const int type = result - 100;
        setBandParam (band, "type", (float) type);
        // Some types bring a value along: cuts get Q 0.71 and air goes to 10 kHz. For the others
        // the remaining settings carry over from the old type.
        if (type == BandType::lowCut || type == BandType::highCut)
            setBandParam (band, "q", 0.71f);
        else if (type == BandType::air)
            setBandParam (band, "freq", 10000.0f);
    }
    else if (result >= 200 && result <= 208)
        setBandParam (band, "slope", (float) (result - 200));
    else if (result >= 300 && result <= 304)
        setBandParam (band, "place", (float) (result - 300));
    else if (result >= 400 && result <= 404)
        setBandParam (band, "freq", airHz[result - 400]);
    else if (result == 1)
    {
        if (std::abs (bandValue (band, "dyn")) > 0.05f)
            setBandParam (band, "dyn", 0.0f);
        else
        {
            // The first amount depends on the gain. A band at +6 dB gets +3, so its target is +9;
            // a band at 0 dB gets -6. Going back to static clears dyn but leaves the auto setting
            // as it is.
            setBandParam (band, "dyn", bandValue (band, "gain") > 3.0f ? 3.0f : -6.0f);
            setBandParam (band, "auto", 1.0f);
        }
    }
    else if (result == 2)
        toggleBandParam (band, "auto");
    else if (result == 3)
        toggleBandParam (band, "sc");
    else if (result == 4)
        module.soloBand.exchange (module.soloBand.load() == band ? -1 : band);
    else if (result == 5)
        toggleBandParam (band, "on");
    else if (result == 6)
        setBandParam (band, "gain", 0.0f);
    else if (result == 7)
        removeBand (band);
    else
        return;
    // Reached after every recognised choice, even if the selected index is the same, so listeners
    // can refresh band values. Removing the selected band notifies twice, here and in removeBand,
    // so a listener must cope with repeats.
    fireSelectionChange();
    repaint();
}

} // namespace vh
