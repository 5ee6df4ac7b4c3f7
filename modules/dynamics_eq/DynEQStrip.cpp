/*
 * Shows controls for the selected band, or a painted list of the bands in use when none is
 * selected. The module holds the selection, the soloed band and the display settings; this class
 * remembers the selection, type and slope it last saw. rebuild() creates the controls, resized()
 * places them and paint() draws the rest. A timer polls the module about 15 times a second,
 * rebuilds when a different set of controls is needed and otherwise refreshes buttons and knob
 * alpha. Selecting a chip and removing a band go out through callbacks.
 */
#include "modules/dynamics_eq/DynEQStrip.h"

#include "core/BandParamId.h"
#include "core/FrequencyText.h"
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/BandColours.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/DynEQDisplay.h"
#include "ui/Fonts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ui/SidechainInput.h"

namespace vh
{

namespace
{
// Finds a band's parameter by the same short key that builds its parameter id. The returned
// pointer refers into p and lasts as long as p does; an unknown key gives null.
const FloatParam* bandField (const BandParams& p, const char* key) noexcept
{
    struct Entry
    {
        const char* key;
        const FloatParam BandParams::*field;
    };
    static const Entry entries[] = { { "use", &BandParams::use },     { "on", &BandParams::on },
                                     { "auto", &BandParams::autoThr }, { "sc", &BandParams::sc },
                                     { "type", &BandParams::type },   { "slope", &BandParams::slope },
                                     { "place", &BandParams::place }, { "freq", &BandParams::freq },
                                     { "gain", &BandParams::gain },   { "q", &BandParams::q },
                                     { "dyn", &BandParams::dyn },     { "thr", &BandParams::thr },
                                     { "att", &BandParams::att },     { "rel", &BandParams::rel } };
    for (const auto& e : entries)
        if (std::strcmp (e.key, key) == 0)
            return &(p.*(e.field));
    return nullptr;
}

// Hex text drops leading zeros, so an alpha of 0x0f would leave seven digits; the padding keeps
// the text at eight.
juce::String accentText (juce::Colour c) { return juce::String::toHexString ((int) c.getARGB()).paddedLeft ('0', 8); }

bool isCut (int type) noexcept { return type == BandType::lowCut || type == BandType::highCut; }

// A stored frequency without the noise of the float round trip through the host's 0..1 value, so a
// band set to 1 kHz (stored as 999.99994) reads "1.00 kHz" and not "1000 Hz". Seven significant
// digits is what a float holds; values that really lie below a range edge keep their place.
double cleanFrequency (float hz)
{
    // Printing six significant digits turns 999.99994 into 1000 and 1234.567 into 1234.57. Writing
    // and reading follow the same locale, so its decimal separator does not matter.
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", (double) hz);
    return std::strtod (text, nullptr);
}

// Both tables have four entries, which the modulo 4 in the cycle methods relies on.
constexpr int rangeDbByMode[4] = { 6, 12, 18, 30 };
constexpr const char* resolutionNames[4] = { "LOW", "MED", "HIGH", "MAX" };
} // namespace

DynEQStrip::DynEQStrip (DynEQ& moduleToUse, ModuleUIContext& contextToUse)
    : module (moduleToUse), context (contextToUse)
{
    // Without a parameter state these three toggles stay null, and resized() tests for that before
    // it places them.
    if (context.state != nullptr)
    {
        auto& state = *context.state;
        autoGainToggle = std::make_unique<ui::Toggle> (state, paramId (module.id, "autogain"), "Auto Gain", context.accent);
        deltaToggle = std::make_unique<ui::Toggle> (state, paramId (module.id, "delta"), "Delta", juce::Colour (0xff8c7bffu));
        linearToggle = std::make_unique<ui::Toggle> (state, paramId (module.id, "linear"), "Linear Phase", juce::Colour (0xff3fd0ffu));
        for (auto* t : { autoGainToggle.get(), deltaToggle.get(), linearToggle.get() })
            addAndMakeVisible (*t);
    }

    addAndMakeVisible (resolutionButton);
    resolutionButton.getProperties().set ("vh_accent", accentText (juce::Colour (0xff3fd0ffu)));
    resolutionButton.setTooltip ("Linear-phase resolution: longer filters keep narrow low bands exact, at the cost of latency");
    resolutionButton.onClick = [this] { cycleResolution(); };

    for (auto* b : { &inButton, &outButton, &rangeButton })
    {
        addAndMakeVisible (*b);
        b->getProperties().set ("vh_accent", accentText (context.accent));
    }
    // These two buttons flip themselves on a click, so their handlers read the new state and copy
    // it to the module.
    inButton.setClickingTogglesState (true);
    outButton.setClickingTogglesState (true);
    inButton.setToggleState (module.showInputSpectrum, juce::dontSendNotification);
    outButton.setToggleState (module.showOutputSpectrum, juce::dontSendNotification);
    inButton.onClick = [this] { module.showInputSpectrum = inButton.getToggleState(); };
    outButton.onClick = [this] { module.showOutputSpectrum = outButton.getToggleState(); };
    inButton.setTooltip ("Input spectrum");
    outButton.setTooltip ("Output spectrum");
    rangeButton.setTooltip ("Display range");
    rangeButton.onClick = [this] { cycleRange(); };
    // Listen does not flip itself. Its lit state is derived from soloBand in refreshButtons(), so
    // it stays right when the selection changes.
    listenButton.setClickingTogglesState (false);
    listenButton.onClick = [this] { toggleListen(); };
    removeButton.onClick = [this] { removeSelected(); };
    // Added hidden; rebuild() shows both while a band is selected.
    addChildComponent (listenButton);
    addChildComponent (removeButton);

    // The first build runs before the timer starts, so the callback finds the remembered selection
    // and type already set.
    rebuild();
    startTimer (66);
}

DynEQStrip::~DynEQStrip()
{
    // Ends the callbacks before the members they use are destroyed.
    stopTimer();
}

bool DynEQStrip::validBand (int band) const noexcept
{
    // The count and the vector are tested separately, so a parameter vector shorter than bandCount
    // cannot be read past its end.
    return band >= 0 && band < module.bandCount && band < (int) module.bandParams.size();
}

float DynEQStrip::bandValue (int band, const char* key) const noexcept
{
    // An invalid band or an unknown key reads as 0, which makes bandInUse() false for a selection
    // of -1.
    if (! validBand (band))
        return 0.0f;
    const auto* field = bandField (module.bandParams[(size_t) band], key);
    return field != nullptr ? field->get() : 0.0f;
}

bool DynEQStrip::bandInUse (int band) const noexcept
{
    return bandValue (band, "use") > 0.5f;
}

void DynEQStrip::rebuild()
{
    // addedControls holds plain pointers to objects owned by the members reset below, so they are
    // detached and forgotten before their owners delete them.
    for (auto* c : addedControls)
        removeChildComponent (c);
    addedControls.clear();
    typeRow.reset();
    bandToggle.reset();
    slopePill.reset();
    placeBar.reset();
    while (! mainKnobs.empty())
        mainKnobs.pop_back();
    while (! dynamicsKnobs.empty())
        dynamicsKnobs.pop_back();
    while (! dynamicsToggles.empty())
        dynamicsToggles.pop_back();

    const int index = module.selectedBand;
    // Remembering what was built lets the timer notice a change. The type is a float parameter,
    // hence the rounding, and -1 stands for no valid band.
    lastSelected = index;
    lastType = validBand (index) ? (int) std::lround (bandValue (index, "type")) : -1;
    listenButton.setVisible (index >= 0);
    removeButton.setVisible (index >= 0);

    // A selected band that is not in use gets no controls; the next timer tick then clears the
    // selection.
    if (validBand (index) && bandInUse (index) && context.state != nullptr)
    {
        auto& state = *context.state;
        const auto c = bandColour (index);
        const int t = lastType;
        const auto id = [this, index] (const char* key) { return bandParamId (module, index, key); };
        // Shows a control and records it, so that the next rebuild can detach it.
        const auto add = [this] (juce::Component& comp) {
            addAndMakeVisible (comp);
            addedControls.push_back (&comp);
        };

        typeRow = std::make_unique<DynEQTypeRow> (module, context, index);
        typeRow->onTypeChosen = [this] { rebuild(); };
        add (*typeRow);
        bandToggle = std::make_unique<ui::Toggle> (state, id ("on"), "Band " + juce::String (index + 1), c);
        add (*bandToggle);
        // The slope control exists for cuts alone, so a change of type calls for a rebuild.
        if (isCut (t))
        {
            slopePill = std::make_unique<DynEQChoicePill> (state, id ("slope"), "Slope", c);
            add (*slopePill);
        }
        placeBar = std::make_unique<ui::ChoiceBar> (state, id ("place"), juce::String(), c);
        add (*placeBar);

        // Bit t of the mask tells whether the type has a gain. The range check comes first because
        // a shift by a negative or too large count is undefined.
        const bool gainType = t >= 0 && t < numBandTypes && ((bandGainTypesMask >> t) & 1) != 0;
        // The air type and cuts at slope index 0 get no Q knob.
        const bool hasQ = t != BandType::air && ! (isCut (t) && (int) std::lround (bandValue (index, "slope")) == 0);
        const auto knob = [&] (std::vector<std::unique_ptr<ui::Knob>>& into, const char* key, const char* label) {
            into.push_back (std::make_unique<ui::Knob> (state, id (key), label, false, c, true));
            add (*into.back());
        };
        knob (mainKnobs, "freq", "Freq");
        if (gainType)
            knob (mainKnobs, "gain", "Gain");
        if (hasQ)
            knob (mainKnobs, "q", "Q");
        if (gainType)
        {
            // The order is relied on: timerCallback() treats index 1 as the threshold knob.
            knob (dynamicsKnobs, "dyn", "Range");
            knob (dynamicsKnobs, "thr", "Threshold");
            knob (dynamicsKnobs, "att", "Attack");
            knob (dynamicsKnobs, "rel", "Release");
            // resized() places the toggles by index, with "auto" above "sc".
            for (auto [key, label] : { std::pair<const char*, const char*> { "auto", "Auto" }, { "sc", "Ext SC" } })
            {
                dynamicsToggles.push_back (std::make_unique<ui::Toggle> (state, id (key), label, c));
                // Without a sidechain input the toggle is still shown, but marked unavailable with
                // a reason.
                if (juce::String (key) == "sc" && ! ui::hasSidechainInput (context))
                    dynamicsToggles.back()->setUnavailable (ui::noSidechainReason);
                add (*dynamicsToggles.back());
            }
        }
    }

    refreshButtons();
    // A rebuild does not change the panel's size, so JUCE would not call this by itself and the
    // new controls would be left without bounds.
    resized();
    repaint();
}

void DynEQStrip::refreshButtons()
{
    const int sel = module.selectedBand;
    // Lit while the soloed band is the selected one; a solo on another band leaves the button
    // dark.
    listenButton.setToggleState (sel >= 0 && module.soloBand.load() == sel, juce::dontSendNotification);
    listenButton.getProperties().set ("vh_accent", accentText (sel >= 0 ? bandColour (sel) : context.accent));

    // The double modulo brings a negative mode into 0..3: -1 becomes 3 and shows 30.
    const juce::String range = juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (rangeDbByMode[((module.rangeMode % 4) + 4) % 4]);
    if (rangeButton.getButtonText() != range)
        rangeButton.setButtonText (range);

    // A parameter without a value pointer shows as index 0, and the limit keeps the table index
    // within 0..3.
    const int res = module.linresParam.value != nullptr ? juce::jlimit (0, 3, (int) std::lround (module.linresParam.get())) : 0;
    if (resolutionButton.getButtonText() != resolutionNames[res])
        resolutionButton.setButtonText (resolutionNames[res]);

    // The button is dimmed, not disabled, while linear phase is off, so the resolution can still
    // be changed.
    const float alpha = module.linearParam.get() > 0.5f ? 1.0f : 0.45f;
    // An alpha of 0.45 reads back as 115/255, about 0.451. The tolerance treats that as unchanged,
    // so timer ticks do not set it again.
    if (std::abs (resolutionButton.getAlpha() - alpha) > 0.003f)
        resolutionButton.setAlpha (alpha);

    inButton.setToggleState (module.showInputSpectrum, juce::dontSendNotification);
    outButton.setToggleState (module.showOutputSpectrum, juce::dontSendNotification);
}

void DynEQStrip::timerCallback()
{
    const int sel = module.selectedBand;
    if (validBand (sel) && bandInUse (sel))
    {
        const int t = (int) std::lround (bandValue (sel, "type"));
        const int s = (int) std::lround (bandValue (sel, "slope"));
        // A new selection or type changes which controls exist, so refreshing the present ones
        // would not be enough.
        if (sel != lastSelected || t != lastType)
        {
            lastSlope = s;
            rebuild();
        }
        else if (isCut (t) && (s == 0) != (lastSlope == 0))
        {
            // Crossing slope index 0 in either direction adds or removes the Q knob. A step
            // between two other slopes keeps the controls.
            lastSlope = s;
            rebuild();
        }
        lastSlope = s;

        if (dynamicsKnobs.size() > 1)
        {
            // A range within 0.05 of zero leaves the band practically static, so its dynamics
            // knobs fade to 0.45. The threshold knob fades further, to 0.3, while the auto
            // threshold is on.
            const float base = std::abs (bandValue (sel, "dyn")) > 0.05f ? 1.0f : 0.45f;
            for (size_t i = 0; i < dynamicsKnobs.size(); ++i)
            {
                const float a = (i == 1 && bandValue (sel, "auto") > 0.5f) ? 0.3f : base;
                if (std::abs (dynamicsKnobs[i]->getAlpha() - a) > 0.003f)   // alphas are kept in 1/255 steps
                    dynamicsKnobs[i]->setAlpha (a);
            }
        }
    }
    else if (lastSelected != -1)
    {
        // The selected band has gone or is no longer in use, so the selection is cleared and the
        // rebuild returns to the band list.
        if (module.selectedBand >= 0)
            module.selectedBand = -1;
        lastSlope = -1;
        rebuild();
    }
    else
    {
        lastSlope = -1;
    }

    refreshButtons();
    const int x = juce::jmax (getWidth() - 170, 0);
    const juce::Rectangle<int> corner (x, 0, getWidth() - x, juce::jmin (getHeight(), 40));
    if (! corner.isEmpty())
        repaint (corner);
}

void DynEQStrip::resized()
{
    const int W = getWidth(), H = getHeight();
    juce::Rectangle<int> a (10, 6, juce::jmax (W - 20, 0), juce::jmax (H - 12, 0));
    // The right column has four rows of 25 pixels with gaps of 4, 112 in total. It is taken first,
    // so a narrow panel shrinks the band area before the column.
    auto column = a.removeFromRight (juce::jmin (a.getWidth(), 170));
    auto c = column;
    // The row is used up even without a toggle, so the rows below keep their places.
    if (autoGainToggle != nullptr)
        autoGainToggle->setBounds (c.removeFromTop (25));
    else
        c.removeFromTop (25);
    c.removeFromTop (4);
    if (deltaToggle != nullptr)
        deltaToggle->setBounds (c.removeFromTop (25));
    else
        c.removeFromTop (25);
    c.removeFromTop (4);
    {
        auto row = c.removeFromTop (25);
        resolutionButton.setBounds (row.removeFromRight (48));
        row.removeFromRight (4);
        if (linearToggle != nullptr)
            linearToggle->setBounds (row);
    }
    c.removeFromTop (4);
    {
        auto row = c.removeFromTop (25);
        const int third = column.getWidth() / 3;
        inButton.setBounds (row.removeFromLeft (third).withTrimmedRight (3));
        outButton.setBounds (row.removeFromLeft (third).withTrimmedRight (3));
        rangeButton.setBounds (row);
    }

    const int v = juce::jmax (a.getWidth() - 14, 0);
    juce::Rectangle<int> b (a.getX(), a.getY(), v, a.getHeight());
    // The line runs in the middle of the 14 pixel gap: at a width of 800 the gap covers 606 to 620
    // and the line is at 613.
    dividerX = 10 + v + 7;

    // The band list has no child controls to place; paint() draws it.
    if (lastSelected < 0 || typeRow == nullptr)
        return;

    // Pieces are cut from both ends in turn, so the order sets who gets space first. The placement
    // bar comes last and takes what is left, up to 220 pixels.
    auto r = b.removeFromTop (juce::jmin (b.getHeight(), 30));
    // Trims 2 pixels above and below; a strip lower than 4 pixels collapses to zero height
    // instead.
    const auto inset = [] (juce::Rectangle<int> x) { return x.getHeight() < 4 ? x.withHeight (0) : x.reduced (0, 2); };
    if (bandToggle != nullptr)
        bandToggle->setBounds (inset (r.removeFromLeft (96)));
    r.removeFromLeft (8);
    typeRow->setBounds (r.removeFromLeft (juce::jmin (r.getWidth() / 2, 320)));
    r.removeFromLeft (8);
    removeButton.setBounds (inset (r.removeFromRight (74)));
    r.removeFromRight (6);
    listenButton.setBounds (inset (r.removeFromRight (70)));
    r.removeFromRight (8);
    if (slopePill != nullptr)
    {
        slopePill->setBounds (inset (r.removeFromLeft (150)));
        r.removeFromLeft (8);
    }
    if (placeBar != nullptr)
        placeBar->setBounds (inset (r.removeFromRight (juce::jmin (r.getWidth(), 220))));

    b.removeFromTop (4);
    auto k = b;
    for (auto& knob : mainKnobs)
        knob->setBounds (k.removeFromLeft (66));
    // Centres the divider in the 20 pixel gap. With three main knobs it falls at 10 + 198 + 10 =
    // 218 and the dynamics knobs start at 228.
    dynamicsDividerX = k.getX() + 10;
    k.removeFromLeft (20);
    for (auto& knob : dynamicsKnobs)
        knob->setBounds (k.removeFromLeft (66));

    if (! dynamicsToggles.empty())
    {
        const int x0 = k.getX();
        const int w = juce::jmax (juce::jmin (k.getWidth() - 12, 80), 0);
        const int top = b.getY() + 10;
        const int h1 = juce::jmin (juce::jmax (b.getHeight() - 20, 0), 24);
        dynamicsToggles[0]->setBounds (x0 + 6, top, w, h1);
        if (dynamicsToggles.size() > 1)
        {
            const int y2 = top + h1 + 6;
            // The second toggle gets the height left below the first, down to 0 in a low panel.
            const int h2 = juce::jmax (juce::jmin (24, b.getBottom() - y2), 0);
            dynamicsToggles[1]->setBounds (x0 + 6, y2, w, h2);
        }
    }
}

// Flows the bands in use into rows of chips and returns their rectangles in this component's
// coordinates. When texts is given, it receives one label per chip at the same index. The painted
// title and captionText() both depend on this layout, so they agree.
std::vector<DynEQStrip::Chip> DynEQStrip::layoutChips (std::vector<juce::String>* texts) const
{
    std::vector<Chip> chips;
    const float lw = (float) juce::jmax (getWidth() - 220, 0);
    const float lh = (float) juce::jmax (getHeight() - 24, 0);
    const auto font = ui::uiFont (false, 11.5f);
    float x = 20.0f, y = 46.0f;
    for (int band = 0; band < module.bandCount && band < (int) module.bandParams.size(); ++band)
    {
        if (! bandInUse (band))
            continue;
        // The type is limited to the table's range before it is used as an index for the name.
        const int type = juce::jlimit (0, numBandTypes - 1, (int) std::lround (bandValue (band, "type")));
        const auto text = juce::String (band + 1) + "  " + bandTypeNames[type] + "  " + formatFrequency (cleanFrequency (bandValue (band, "freq")));
        // The extra 26 pixels are 21 before the text, where the dot sits, and 5 after it. The font
        // has to match the one in paintBandList(), or labels may not fit.
        const float width = font.getStringWidthFloat (text) + 26.0f;
        if (x + width > lw + 20.0f)
        {
            x = 20.0f;
            y += 30.0f;
        }
        // Stops at the first chip that would pass the bottom limit. At a height of 140 the limit
        // is 116 + 12 = 128, so rows at 46 and 76 fit and a row at 106 does not.
        if (y + 26.0f > juce::jmax (lh, 34.0f) - 34.0f + 46.0f)
            break;
        chips.push_back ({ band, x, y, width, 26.0f });
        if (texts != nullptr)
            texts->push_back (text);
        x += width + 8.0f;
    }
    return chips;
}

void DynEQStrip::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (juce::Colour (0xff15171bu));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    g.setColour (juce::Colour (0xff30343bu));
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 8.0f, 1.0f);
    // Uses the border colour set above. At a height of 20 or less the line would have no length,
    // so it is left out.
    if (H - 10.0f > 10.0f)
        g.fillRect ((float) dividerX, 10.0f, 1.0f, H - 20.0f);

    // With band controls in place the children draw themselves, and the second divider is what
    // remains to paint.
    if (lastSelected >= 0 && typeRow != nullptr)
    {
        if (! dynamicsKnobs.empty() && H - 10.0f > 44.0f)
            g.fillRect ((float) dynamicsDividerX, 44.0f, 1.0f, H - 10.0f - 44.0f);
        return;
    }
    paintBandList (g);
}

void DynEQStrip::paintBandList (juce::Graphics& g)
{
    const float lw = (float) juce::jmax (getWidth() - 220, 0);
    const float lh = (float) juce::jmax (getHeight() - 24, 0);
    std::vector<juce::String> chipTexts;
    // Kept in a member so that mouseDown() tests against the chips as they were last painted.
    bandChips = layoutChips (&chipTexts);

    for (size_t i = 0; i < bandChips.size(); ++i)
    {
        const auto& chip = bandChips[i];
        // A band can be in use but switched off; it keeps its chip, with a grey dot and fainter
        // outline and text.
        const bool on = bandValue (chip.band, "on") > 0.5f;
        const auto colour = bandColour (chip.band);
        g.setColour (juce::Colour (0xff1e2126u));
        g.fillRoundedRectangle (chip.x, chip.y, chip.width, chip.height, 13.0f);
        g.setColour (colour.withAlpha (on ? 0.7f : 0.25f));
        g.drawRoundedRectangle (chip.x + 0.5f, chip.y + 0.5f, juce::jmax (chip.width - 1.0f, 0.0f), 25.0f, 13.0f, 1.0f);
        g.setColour (on ? colour : juce::Colour (0xff9a9ea8u));
        g.fillEllipse (chip.x + 8.0f, chip.y + 9.0f, 8.0f, 8.0f);
        g.setColour (juce::Colour (0xfff3f4f7u).withAlpha (on ? 0.9f : 0.45f));
        g.setFont (ui::uiFont (false, 11.5f));
        g.drawText (chipTexts[i], juce::Rectangle<float> (chip.x + 21.0f, chip.y, chip.width - 21.0f, 26.0f),
                    juce::Justification::centredLeft, true);
    }

    const float c = juce::jmin (lh, 22.0f);
    g.setColour (juce::Colour (0xfff3f4f7u).withAlpha (0.85f));
    g.setFont (ui::uiFont (true, 14.0f));
    g.drawText (bandChips.empty() ? "No bands yet" : "Bands", juce::Rectangle<float> (20.0f, 12.0f, lw, c),
                juce::Justification::centredLeft, true);
    if (bandChips.empty())
    {
        g.setColour (juce::Colour (0xff9a9ea8u));
        g.setFont (ui::uiFont (false, 12.0f));
        g.drawText (hintText(), juce::Rectangle<float> (20.0f, c + 24.0f, lw, juce::jmin (juce::jmax (lh - c - 12.0f, 0.0f), 20.0f)),
                    juce::Justification::centredLeft, true);
    }
}

juce::String DynEQStrip::hintText()
{
    return "Double-click the display to add a band. Drag to move, scroll for Q, right-click for type, slope and placement.";
}

juce::String DynEQStrip::captionText() const
{
    // Works out the layout afresh instead of reading bandChips, so the answer does not depend on
    // an earlier paint.
    return layoutChips().empty() ? "No bands yet" : "Bands";
}

void DynEQStrip::mouseDown (const juce::MouseEvent& e)
{
    // bandChips still holds the last painted list while band controls are shown, so clicks must
    // not be tested against it.
    if (lastSelected >= 0)
        return;
    for (const auto& chip : bandChips)
        if (e.position.x >= chip.x && e.position.x < chip.x + chip.width && e.position.y >= chip.y && e.position.y < chip.y + chip.height)
        {
            // The strip reports the band and does not select it here; once the module's selection
            // changes, the timer rebuilds the panel.
            if (onSelectBand)
                onSelectBand (chip.band);
            return;
        }
}

void DynEQStrip::cycleResolution()
{
    // Steps 0, 1, 2, 3 and back to 0. A parameter without a value pointer counts as 0, as in
    // refreshButtons(), so the step gives 1.
    const int n = module.linresParam.value != nullptr ? ((int) std::lround (module.linresParam.get()) + 1) % 4 : 1;
    setParamWithGesture (context.state, paramId (module.id, "linres"), (float) n);
    refreshButtons();
}

void DynEQStrip::cycleRange()
{
    // The mode is a plain field of the module, so it changes without a parameter gesture.
    module.rangeMode = (module.rangeMode + 1) % 4;
    refreshButtons();
}

void DynEQStrip::toggleListen()
{
    const int sel = module.selectedBand;
    if (sel < 0)
        return;
    // A press on the soloed band ends the solo with -1. If another band is soloed, the press moves
    // the solo to the selected one.
    module.soloBand.store (module.soloBand.load() == sel ? -1 : sel);
    refreshButtons();
}

void DynEQStrip::removeSelected()
{
    // The callback does the removal. Once the band is no longer in use, the timer clears the
    // selection and shows the list.
    if (onRemoveBand && module.selectedBand >= 0)
        onRemoveBand (module.selectedBand);
}

} // namespace vh
