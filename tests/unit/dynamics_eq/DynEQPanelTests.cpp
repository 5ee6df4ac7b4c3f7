/*
 * Checks the dynamic EQ's editor: the full layout with a graph over a strip of controls, the
 * compact card with four knobs, and the link between them and the EQ's parameters. Each test
 * builds a PanelRig, sets parameters, calls open() to create the panel, then acts on it and reads
 * back child components, parameters or the EQ object. The selected and soloed band live on the EQ,
 * so display, strip and test all see the same values. open() stops the display and strip timers,
 * so a parameter changed afterwards reaches the strip only when the test calls timerCallback() or
 * a refresh itself.
 */
#include "modules/dynamics_eq/DynEQPanel.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "tests/unit/dynamics_eq/DynEQDisplayRig.h"

#include <cstdlib>

using vh::BandType;
using vh::DynEQPanel;
using vh::DynEQStrip;
using vh::test::GestureCounter;

namespace
{
// A dynamic EQ with its tree and processor and its panel, off screen, the timers driven by hand.
struct PanelRig
{
    explicit PanelRig (bool compact = false, int bands = 4) : rig (bands)
    {
        context.processor = &processor;
        context.state = &rig.holder->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
    }

    // Builds the panel from the current state of the EQ, so bands and selection set before this
    // call are what it first shows. The reference holds until the next open() or the end of the
    // rig.
    DynEQPanel& open()
    {
        panel = std::make_unique<DynEQPanel> (rig.eq(), context);
        panel->display.stopTimer();
        // The compact panel has no strip, hence the null check.
        if (panel->strip != nullptr)
            panel->strip->stopTimer();
        // The size comes from the module itself, so the layout tests check its declared panel size
        // along with the placement of the children.
        const auto size = rig.eq().getPanelSize (context.compact);
        panel->setBounds (0, 0, size.x, size.y);
        return *panel;
    }

    vh::DynEQ& eq() { return rig.eq(); }
    // Dereferences without a check: call it only after open() on a rig that is not compact.
    DynEQStrip& strip() { return *panel->strip; }
    juce::String id (int band, const char* key) { return vh::bandParamId (eq(), band, key); }
    void setBand (int band, const char* key, float value) { rig.set (id (band, key), value); }
    float band (int band, const char* key) { return rig.holder->state.getRawParameterValue (id (band, key))->load(); }
    void useBand (int b, int type, float freq)
    {
        setBand (b, "type", (float) type);
        setBand (b, "freq", freq);
        // Use is switched on last, so the band already has its type and frequency when it comes
        // into use.
        setBand (b, "use", 1.0f);
    }
    // Paints the strip once (which lays out its chips) and returns the caption it shows.
    void paintStrip() { vh::uitest::render (strip()); }

    juce::StringArray knobLabels (const std::vector<std::unique_ptr<vh::ui::Knob>>& knobs)
    {
        // Labels keep the order of the knobs, so comparing two lists also checks the order on
        // screen controls are made in.
        juce::StringArray labels;
        for (auto& k : knobs)
            labels.add (k->labelText);
        return labels;
    }

    juce::MouseEvent event (juce::Component& c, juce::Point<float> p)
    {
        // A single click without modifiers or drag: the press position equals the current position
        // and both times are the same.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p, now, 1, false);
    }

    vh::VHProcessor processor;
    vh::test::EqRig rig;
    vh::ModuleUIContext context;
    // Declared last so that it is destroyed first, while the EQ, processor and context it was
    // built from still exist.
    std::unique_ptr<DynEQPanel> panel;
};
} // namespace

TEST (DynEQPanel, FullLayoutPutsTheGraphOverTheStripAndCompactOverFourKnobs)
{
    PanelRig full;
    auto& p = full.open();
    EXPECT_EQ (p.getWidth(), 1000);
    EXPECT_EQ (p.getHeight(), 480);
    ASSERT_NE (p.strip, nullptr);
    // The strip fills the bottom 128 of 480 pixels (352 + 128 = 480). The display ends at 344,
    // which leaves a gap of 8.
    EXPECT_EQ (p.strip->getBounds(), juce::Rectangle<int> (0, 352, 1000, 128));
    EXPECT_EQ (p.display.getBounds(), juce::Rectangle<int> (0, 0, 1000, 344));

    auto panel = full.eq().createPanel (full.context);
    EXPECT_NE (dynamic_cast<DynEQPanel*> (panel.get()), nullptr);

    PanelRig card (true);
    auto& c = card.open();
    EXPECT_EQ (c.strip, nullptr);
    EXPECT_TRUE (c.knobRow.empty());
    // A margin of 2 on either side makes the card 300 wide: 2 + 296 + 2.
    EXPECT_EQ (c.display.getBounds(), juce::Rectangle<int> (2, 2, 296, 148));
}

TEST (DynEQPanel, CompactCardShowsItsFourKnobsOnceABandIsAdded)
{
    PanelRig card (true);
    auto& c = card.open();
    ASSERT_TRUE (c.knobRow.empty());

    // The return value is the index of the band taken, 0 on an empty EQ. No timer tick follows, so
    // the knobs must appear as a direct result of adding the band.
    EXPECT_EQ (c.display.addBand (BandType::bell, 1000.0, 3.0, 0.0), 0);
    ASSERT_EQ (c.knobRow.size(), 4u);
    EXPECT_EQ (card.knobLabels (c.knobRow), juce::StringArray ("Freq", "Gain", "Q", "Range"));
    // Last of four equal columns over 300 pixels: 3 * 75 = 225.
    EXPECT_EQ (c.knobRow[3]->getBounds(), juce::Rectangle<int> (225, 152, 75, 78));

    // A card opened on an EQ with bands in use selects the lowest of them.
    PanelRig second (true);
    second.useBand (2, BandType::notch, 500.0f);
    second.useBand (3, BandType::bell, 900.0f);
    auto& s = second.open();
    EXPECT_EQ (second.eq().selectedBand, 2);
    EXPECT_EQ (s.knobRow.size(), 4u);
}

TEST (DynEQStrip, WithNoBandInUseShowsTheEmptyListAndHidesListenAndRemove)
{
    PanelRig r;
    r.open();
    r.paintStrip();
    EXPECT_TRUE (r.strip().bandChips.empty());
    EXPECT_EQ (r.strip().captionText(), "No bands yet");
    EXPECT_TRUE (DynEQStrip::hintText().startsWith ("Double-click the display to add a band."));
    EXPECT_FALSE (r.strip().listenButton.isVisible());
    EXPECT_FALSE (r.strip().removeButton.isVisible());

    // -5 is neither a band nor the -1 that means no selection, so a callback with either would be
    // noticed. The click falls where the first chip would lie if there were one, as chips start at
    // (20, 46).
    int selected = -5;
    r.strip().onSelectBand = [&] (int b) { selected = b; };
    r.strip().mouseDown (r.event (r.strip(), { 30.0f, 55.0f }));
    EXPECT_EQ (selected, -5);
}

TEST (DynEQStrip, FourBandsGiveFourChipsAndAClickSelectsThatBand)
{
    PanelRig r;
    r.useBand (0, BandType::bell, 1000.0f);
    r.useBand (1, BandType::lowCut, 80.0f);
    r.useBand (2, BandType::highShelf, 12000.0f);
    r.useBand (3, BandType::notch, 440.0f);
    auto& p = r.open();
    r.paintStrip();

    std::vector<juce::String> texts;
    const auto chips = r.strip().layoutChips (&texts);
    ASSERT_EQ (chips.size(), 4u);
    ASSERT_EQ (r.strip().bandChips.size(), 4u);
    // Chips number bands from 1, while parameters and selectedBand count from 0.
    EXPECT_EQ (texts[0], "1  Bell  1.00 kHz");
    EXPECT_EQ (texts[1], "2  Low Cut  80.0 Hz");
    EXPECT_EQ (r.strip().captionText(), "Bands");
    EXPECT_FLOAT_EQ (chips[0].x, 20.0f);
    EXPECT_FLOAT_EQ (chips[0].y, 46.0f);

    // With all four bands in use, chip index and band index agree. The paint above must come
    // first, since it fills bandChips.
    const auto& second = r.strip().bandChips[1];
    r.strip().mouseDown (r.event (r.strip(), { second.x + 5.0f, second.y + 5.0f }));
    EXPECT_EQ (r.eq().selectedBand, 1);
    EXPECT_NE (r.strip().typeRow, nullptr);
    EXPECT_EQ (r.strip().typeRow->band, 1);
    EXPECT_TRUE (r.strip().listenButton.isVisible());
    EXPECT_EQ (p.display.validSelectedBand(), 1);
}

TEST (DynEQStrip, StripLowerThan84PixelsHasNoRoomForAChip)
{
    PanelRig r;
    r.useBand (0, BandType::bell, 1000.0f);
    r.open();
    // layoutChips() works from the current size and needs no paint, so one pixel either side of
    // the limit can be tried directly.
    r.strip().setSize (1000, 83);
    EXPECT_TRUE (r.strip().layoutChips().empty());
    r.strip().setSize (1000, 84);
    EXPECT_EQ (r.strip().layoutChips().size(), 1u);
}

// One band type and the controls expected for it: main holds the knob labels in order, dynamics
// and toggles are counts, and pill tells whether a slope selector exists.
struct ControlsCase
{
    int type;
    int slope;
    std::vector<const char*> main;
    size_t dynamics, toggles;
    bool pill;
};

class DynEQStripControls : public ::testing::TestWithParam<ControlsCase> {};

TEST_P (DynEQStripControls, FollowTheBandType)
{
    const auto c = GetParam();
    PanelRig r;
    r.useBand (0, c.type, 1000.0f);
    r.setBand (0, "slope", (float) c.slope);
    // Selected before open(), so the strip must build the right controls at once, without a timer
    // tick.
    r.eq().selectedBand = 0;
    r.open();
    auto& s = r.strip();
    juce::StringArray expected;
    for (auto* m : c.main)
        expected.add (m);
    EXPECT_EQ (r.knobLabels (s.mainKnobs), expected);
    EXPECT_EQ (s.dynamicsKnobs.size(), c.dynamics);
    EXPECT_EQ (s.dynamicsToggles.size(), c.toggles);
    EXPECT_EQ (s.slopePill != nullptr, c.pill);
    EXPECT_NE (s.bandToggle, nullptr);
    EXPECT_NE (s.placeBar, nullptr);
    EXPECT_EQ (s.bandToggle->label, "Band 1");
}

// Bell, tilt and air carry a slope value of 3 and still expect no pill: the type decides, not the
// stored slope. The two cuts differ in Q because slope 0 has none. Cuts and band pass have no
// dynamics controls.
INSTANTIATE_TEST_SUITE_P (Types, DynEQStripControls,
                          ::testing::Values (ControlsCase { BandType::bell, 3, { "Freq", "Gain", "Q" }, 4, 2, false },
                                             ControlsCase { BandType::tilt, 3, { "Freq", "Gain", "Q" }, 4, 2, false },
                                             ControlsCase { BandType::air, 3, { "Freq", "Gain" }, 4, 2, false },
                                             ControlsCase { BandType::lowCut, 0, { "Freq" }, 0, 0, true },
                                             ControlsCase { BandType::highCut, 2, { "Freq", "Q" }, 0, 0, true },
                                             ControlsCase { BandType::bandPass, 0, { "Freq", "Q" }, 0, 0, false }));

TEST (DynEQStrip, ALowCutGetsItsQKnobOnlyOnceItsSlopeLeavesSixDbPerOctave)
{
    PanelRig r;
    r.useBand (0, BandType::lowCut, 100.0f);
    r.setBand (0, "slope", 0.0f);
    r.eq().selectedBand = 0;
    r.open();
    auto& s = r.strip();
    s.timerCallback();
    EXPECT_EQ (r.knobLabels (s.mainKnobs), juce::StringArray ("Freq"));

    r.setBand (0, "slope", 1.0f);
    s.timerCallback();
    EXPECT_EQ (r.knobLabels (s.mainKnobs), juce::StringArray ("Freq", "Q"));

    // Between two slopes that both have a Q the controls are not made again.
    const auto* before = s.mainKnobs[1].get();
    // Slope 1 to 5 leaves the set of knobs unchanged. Keeping the same knob object matters because
    // a rebuild would destroy a control the user may be dragging.
    r.setBand (0, "slope", 5.0f);
    s.timerCallback();
    EXPECT_EQ (s.mainKnobs[1].get(), before);

    r.setBand (0, "slope", 0.0f);
    s.timerCallback();
    EXPECT_EQ (r.knobLabels (s.mainKnobs), juce::StringArray ("Freq"));
}

TEST (DynEQStrip, TimerRebuildsOnlyWhenTheSelectionOrTypeChanges)
{
    PanelRig r;
    r.useBand (0, BandType::bell, 1000.0f);
    r.useBand (1, BandType::bell, 3000.0f);
    r.eq().selectedBand = 0;
    r.open();
    auto& s = r.strip();
    // The address serves as a marker: a rebuild makes a new row, so an equal pointer after the
    // gain change shows that the controls were left alone.
    const auto* row = s.typeRow.get();
    r.setBand (0, "gain", 4.0f);
    s.timerCallback();
    EXPECT_EQ (s.typeRow.get(), row);

    r.eq().selectedBand = 1;   // chosen elsewhere
    s.timerCallback();
    ASSERT_NE (s.typeRow, nullptr);
    EXPECT_EQ (s.typeRow->band, 1);

    // The selection stays on band 1, so only the change of type can trigger this rebuild. A notch
    // has no gain, and that knob goes.
    r.setBand (1, "type", (float) BandType::notch);
    s.timerCallback();
    EXPECT_EQ (r.knobLabels (s.mainKnobs), juce::StringArray ("Freq", "Q"));

    // A selection that stops naming a band in use is cleared on the next tick.
    r.setBand (1, "use", 0.0f);
    s.timerCallback();
    EXPECT_EQ (r.eq().selectedBand, -1);
    EXPECT_EQ (s.typeRow, nullptr);
    EXPECT_FALSE (s.removeButton.isVisible());
}

TEST (DynEQStrip, DynamicsKnobsDimWithoutRangeAndThresholdDimsMoreWithAuto)
{
    PanelRig r;
    r.useBand (0, BandType::bell, 1000.0f);
    r.eq().selectedBand = 0;
    r.open();
    auto& s = r.strip();
    s.timerCallback();
    // JUCE stores a component's alpha in 8 bits, so 0.45 comes back as 115 / 255 = 0.451. The
    // tolerance covers that rounding.
    for (auto& k : s.dynamicsKnobs)
        EXPECT_NEAR (k->getAlpha(), 0.45f, 0.003f);
    r.setBand (0, "dyn", -6.0f);
    r.setBand (0, "auto", 1.0f);
    s.timerCallback();
    EXPECT_NEAR (s.dynamicsKnobs[0]->getAlpha(), 1.0f, 0.003f);
    // Auto dims the threshold to 0.3 even though the band now has a range, while the knobs around
    // it return to full alpha.
    EXPECT_NEAR (s.dynamicsKnobs[1]->getAlpha(), 0.3f, 0.003f);
    EXPECT_NEAR (s.dynamicsKnobs[3]->getAlpha(), 1.0f, 0.003f);
}

TEST (DynEQStrip, RangeButtonCyclesTwelveEighteenThirtyAndSix)
{
    PanelRig r;
    r.open();
    auto& s = r.strip();
    ASSERT_EQ (r.eq().rangeMode, 1);
    // The plus-minus sign as UTF-8 bytes. CharPointer_UTF8 is needed because juce::String expects
    // plain char literals to be ASCII.
    const juce::String pm (juce::CharPointer_UTF8 ("\xc2\xb1"));
    EXPECT_EQ (s.rangeButton.getButtonText(), pm + "12");
    for (const char* expected : { "18", "30", "6", "12" })
    {
        // triggerClick() only posts a message, so the click takes effect while the message loop
        // runs on the next line.
        s.rangeButton.triggerClick();
        vh::test::runMessagesFor (20);
        EXPECT_EQ (s.rangeButton.getButtonText(), pm + expected);
    }
    EXPECT_EQ (r.eq().rangeMode, 1);
}

TEST (DynEQStrip, ResolutionMaxToLowIsOneHostGesture)
{
    PanelRig r;
    r.open();
    auto& s = r.strip();
    const auto id = vh::paramId (r.eq().id, "linres");
    // 3 is the highest resolution, so the next step must wrap round to 0.
    r.rig.set (id, 3.0f);
    s.refreshButtons();
    EXPECT_EQ (s.resolutionButton.getButtonText(), "MAX");
    // The button is dimmed while linear phase is off, but the resolution can still be changed.
    EXPECT_NEAR (s.resolutionButton.getAlpha(), 0.45f, 0.003f);

    // Attached after the parameter was set above, so it counts only the gesture of the cycle. One
    // begin and one end let a host record the step as a single edit.
    GestureCounter gestures (r.rig.holder->state.getParameter (id));
    s.cycleResolution();
    EXPECT_EQ (r.rig.holder->state.getRawParameterValue (id)->load(), 0.0f);
    EXPECT_EQ (s.resolutionButton.getButtonText(), "LOW");
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    r.rig.set (vh::paramId (r.eq().id, "linear"), 1.0f);
    s.refreshButtons();
    EXPECT_NEAR (s.resolutionButton.getAlpha(), 1.0f, 0.003f);
}

TEST (DynEQStrip, ListenSolosTheSelectedBandAndTogglesItOff)
{
    PanelRig r;
    r.useBand (0, BandType::bell, 1000.0f);
    r.useBand (1, BandType::bell, 3000.0f);
    r.open();
    auto& s = r.strip();
    s.toggleListen();
    EXPECT_EQ (r.eq().soloBand.load(), -1);   // nothing selected: nothing happens

    r.eq().selectedBand = 0;
    // Another band is soloed first: listening must move the solo to the selected band, not just
    // switch it off.
    r.eq().soloBand = 1;
    s.toggleListen();
    EXPECT_EQ (r.eq().soloBand.load(), 0);
    EXPECT_TRUE (s.listenButton.getToggleState());
    s.toggleListen();
    EXPECT_EQ (r.eq().soloBand.load(), -1);
    EXPECT_FALSE (s.listenButton.getToggleState());
}

TEST (DynEQStrip, RemoveOnASoloedBandClearsSoloUseDynAndSelection)
{
    PanelRig r;
    r.useBand (0, BandType::bell, 1000.0f);
    r.setBand (0, "dyn", -6.0f);
    r.eq().selectedBand = 0;
    r.eq().soloBand = 0;
    r.open();
    auto& s = r.strip();
    ASSERT_TRUE (s.removeButton.isVisible());

    s.removeButton.triggerClick();
    vh::test::runMessagesFor (20);
    EXPECT_EQ (r.eq().soloBand.load(), -1);
    EXPECT_EQ (r.band (0, "use"), 0.0f);
    // The range is reset along with use, so the removed band does not keep its dynamics.
    EXPECT_EQ (r.band (0, "dyn"), 0.0f);
    // The strip's timer is stopped, so the selection and controls are cleared by the removal
    // itself and not by a later tick.
    EXPECT_EQ (r.eq().selectedBand, -1);
    EXPECT_EQ (s.typeRow, nullptr);
    EXPECT_FALSE (s.removeButton.isVisible());
}

TEST (DynEQStrip, InAndOutButtonsSwitchTheSpectra)
{
    PanelRig r;
    r.open();
    auto& s = r.strip();
    s.inButton.triggerClick();
    vh::test::runMessagesFor (20);
    // Each button flips its own flag: the output spectrum is still shown after the first click.
    EXPECT_FALSE (r.eq().showInputSpectrum);
    EXPECT_TRUE (r.eq().showOutputSpectrum);
    s.outButton.triggerClick();
    vh::test::runMessagesFor (20);
    EXPECT_FALSE (r.eq().showOutputSpectrum);
}

TEST (DynEQPanel, EqSelectFromTheEnvironmentIsReadStrictly)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Spaces around the number are accepted, but the whole text must be an integer from 0 to 3 for
    // four bands. "4" is one too many, and the 20-digit number must give -1 instead of wrapping
    // into range.
    for (const auto& c : { Case { "2", 2 }, Case { " 3 ", 3 }, Case { "0", 0 }, Case { "4", -1 }, Case { "-1", -1 },
                           Case { "2abc", -1 }, Case { "1.5", -1 }, Case { "", -1 }, Case { "nan", -1 },
                           Case { "99999999999999999999", -1 } })
        EXPECT_EQ (DynEQPanel::bandFromEnvironmentText (c.text, 4), c.expected) << c.text;
}

TEST (DynEQPanel, EqSelectNamesTheBandTheStripShows)
{
    PanelRig r;
    r.useBand (2, BandType::bell, 1000.0f);
    r.eq().selectedBand = -1;
    ::setenv ("VH_EQ_SELECT", "2", 1);
    r.open();
    // The tick would clear a selection that names no band in use, so band 2 was put in use above.
    r.strip().timerCallback();
    EXPECT_EQ (r.eq().selectedBand, 2);
    ASSERT_NE (r.strip().typeRow, nullptr);
    EXPECT_EQ (r.strip().typeRow->band, 2);

    // A fresh rig with four bands, for which 7 is out of range: the selection must stay at -1, and
    // a tick with nothing selected must do no harm.
    PanelRig bad;
    bad.eq().selectedBand = -1;
    ::setenv ("VH_EQ_SELECT", "7", 1);
    bad.open();
    EXPECT_EQ (bad.eq().selectedBand, -1);
    bad.strip().timerCallback();
    ::unsetenv ("VH_EQ_SELECT");
}
