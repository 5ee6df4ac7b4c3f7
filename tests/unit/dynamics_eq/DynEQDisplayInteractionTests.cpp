/*
 * Feeds hand-made mouse, wheel and key events to the dynamic EQ graph and reads the parameter tree
 * back to see what each one did. Events go straight to the display's handlers, so a test issues
 * press, drags and release in that order for the drag state and the parameter gestures to open and
 * close. No menu appears on screen: the rig's presenter keeps the menu and its callback, and a
 * test picks an item by calling that callback or by applying a result id directly. Click positions
 * mostly come from the display's own frequency and gain mapping, so they follow the size the rig
 * was built with.
 */
#include "tests/unit/dynamics_eq/DynEQDisplayRig.h"

#include <cmath>

using vh::BandType;
using vh::DynEQDisplay;
using vh::test::DisplayRig;
using vh::test::GestureCounter;

namespace
{
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);   // the command key on Linux
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// True when v is a whole number of tenths, give or take 0.0002 dB for float rounding. 7.3 scales
// to about 73 and passes; 7.35 scales to 73.5, half a step from the nearest integer, and fails.
bool onTenthStep (float v) { return std::abs (v * 10.0f - std::round (v * 10.0f)) < 2e-3f; }

// Looks through the top level of the menu and matches by prefix, so a label may carry a count or
// value after its name. The enabled flag is written just when a submenu is found and otherwise
// keeps the caller's value. The returned pointer belongs to the menu, so it must not be used once
// that menu is destroyed or reassigned.
const juce::PopupMenu* subMenuStartingWith (const juce::PopupMenu& menu, const juce::String& name, bool* enabled = nullptr)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text.startsWith (name))
        {
            if (enabled != nullptr)
                *enabled = it.getItem().isEnabled;
            return it.getItem().subMenu.get();
        }
    return nullptr;
}

// The iterator is told to descend into submenus, so an id is found at whatever depth it sits. The
// result points into the given menu and is null when the id is absent, which some tests use to
// prove that an item was left out.
const juce::PopupMenu::Item* itemWithId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}
} // namespace

// The first two values say where the double-click lands; the rest are the parameters expected in
// slot 0 afterwards.
struct DoubleClickCase
{
    double hz, gainDb;
    int type;
    float freq, gain, q;
};

class DynEQDoubleClick : public ::testing::TestWithParam<DoubleClickCase> {};

TEST_P (DynEQDoubleClick, AddsACutAtTheEdgesAndABellOnHalfDecibelsElsewhere)
{
    const auto c = GetParam();
    DisplayRig r;
    int selectionChanges = 0;
    r.d().onSelectionChange = [&] { ++selectionChanges; };
    // Listens to the "use" parameter before the click, so that a begin without an end, or a second
    // gesture for the same click, shows up in the counts.
    GestureCounter use (r.rig.holder->state.getParameter (r.id (0, "use")));

    r.doubleClick (r.at (c.hz, c.gainDb));

    EXPECT_EQ (r.band (0, "use"), 1.0f);
    EXPECT_EQ (use.begins, 1);
    EXPECT_EQ (use.ends, 1) << "every write is a whole gesture";
    EXPECT_EQ (r.band (0, "type"), (float) c.type);
    EXPECT_NEAR (r.band (0, "freq"), c.freq, c.freq * 1e-3f);
    EXPECT_NEAR (r.band (0, "gain"), c.gain, 1e-4f);
    EXPECT_NEAR (r.band (0, "q"), c.q, 1e-4f);
    EXPECT_EQ (r.band (0, "slope"), 3.0f);
    EXPECT_EQ (r.band (0, "on"), 1.0f);
    EXPECT_EQ (r.eq().selectedBand, 0);
    EXPECT_EQ (selectionChanges, 1);
}

// The two edge rows become cuts, whose gain is stored as 0 whatever the height of the click, with
// Q 0.71 instead of the bell's 1. The bell rows show rounding to half decibels: 3.3 doubled is
// 6.6, which rounds to 7 and halves to 3.5; -3.3 mirrors it.
INSTANTIATE_TEST_SUITE_P (Table, DynEQDoubleClick, ::testing::Values (
    DoubleClickCase { 25.0, 5.0, BandType::lowCut, 25.0f, 0.0f, 0.71f },
    DoubleClickCase { 18000.0, -4.0, BandType::highCut, 18000.0f, 0.0f, 0.71f },
    DoubleClickCase { 1000.0, 3.3, BandType::bell, 1000.0f, 3.5f, 1.0f },
    DoubleClickCase { 2000.0, -3.3, BandType::bell, 2000.0f, -3.5f, 1.0f }));

TEST (DynEQDisplayInput, DoubleClickOnAHandleSwitchesTheBandOffAndOn)
{
    DisplayRig r;
    r.useBand (1, BandType::bell, 500.0f, 4.0f);
    // One position serves both clicks, because switching a band off must leave its handle where it
    // can be clicked again. Slot 0 stays free, so a click that missed the handle and added a band
    // would be caught there.
    const auto handle = r.d().handlePosition (1);
    r.doubleClick (handle);
    EXPECT_EQ (r.band (1, "on"), 0.0f);
    r.doubleClick (handle);
    EXPECT_EQ (r.band (1, "on"), 1.0f);
    EXPECT_EQ (r.band (1, "use"), 1.0f);
    EXPECT_EQ (r.band (0, "use"), 0.0f) << "no band added";
}

// The offsets are pixels from the press point, with y growing downwards, so a negative dy raises
// the gain. The range mode sets how many decibels a pixel is worth.
struct DragCase
{
    const char* what;
    juce::ModifierKeys mods;
    int rangeMode;
    float dx, dy;
};

class DynEQHandleDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P (DynEQHandleDrag, MovesByTheFineFactorOnTenthDecibelStepsInsideOneGesture)
{
    const auto c = GetParam();
    DisplayRig r;
    r.eq().rangeMode = c.rangeMode;
    r.useBand (0, BandType::bell, 1000.0f, 0.0f);
    auto& d = r.d();
    GestureCounter freq (r.rig.holder->state.getParameter (r.id (0, "freq")));
    GestureCounter gain (r.rig.holder->state.getParameter (r.id (0, "gain")));

    const auto start = d.handlePosition (0);
    r.press (start, c.mods);
    EXPECT_EQ (d.dragBand, 0);
    EXPECT_EQ (d.dragPart, DynEQDisplay::mainHandle);
    // Both drags give the same press point and the second goes twice as far. The expected result
    // depends on the total offset alone, so rounding at the halfway point must not build up, and
    // the second drag must not open another gesture.
    r.drag (start, start + juce::Point<float> (c.dx * 0.5f, c.dy * 0.5f), c.mods);
    r.drag (start, start + juce::Point<float> (c.dx, c.dy), c.mods);
    EXPECT_EQ (freq.begins, 1);
    EXPECT_EQ (gain.begins, 1);
    EXPECT_EQ (freq.ends + gain.ends, 0) << "the gestures stay open while dragging";

    // The pixel offset is scaled before it is mapped, then the gain is rounded to tenths and
    // limited to 30 dB either way. In the first row 12 dB spans 0.44 of a 326 px plot, 143.44 px,
    // so 50 px up is 4.18 dB, stored as 4.2. With shift the same move counts as 7.5 px, or 0.63
    // dB, stored as 0.6.
    const double k = c.mods.isShiftDown() ? 0.15 : 1.0;
    const double expectedFreq = d.frequencyAtX (d.xOfFrequency (1000.0) + c.dx * k);
    const double expectedGain = juce::jlimit (-30.0, 30.0, std::round (d.gainAtY (d.yOfGain (0.0) + c.dy * k) * 10.0) / 10.0);
    EXPECT_NEAR (r.band (0, "freq"), expectedFreq, expectedFreq * 1e-3) << c.what;
    EXPECT_NEAR (r.band (0, "gain"), expectedGain, 1e-4) << c.what;
    EXPECT_TRUE (onTenthStep (r.band (0, "gain"))) << r.band (0, "gain");

    // Release has to close both gestures and drop the drag state. A band index or parameter
    // pointer left behind would let a later drag write to the old band.
    r.release (start + juce::Point<float> (c.dx, c.dy));
    EXPECT_EQ (freq.ends, 1);
    EXPECT_EQ (gain.ends, 1);
    EXPECT_EQ (d.dragBand, -1);
    EXPECT_EQ (d.freqParam, nullptr);
}

INSTANTIATE_TEST_SUITE_P (Table, DynEQHandleDrag, ::testing::Values (
    DragCase { "plain", {}, 1, 100.0f, -50.0f },
    DragCase { "shift: 0.15 of the pointer", shift, 1, 100.0f, -50.0f },
    DragCase { "shift, downwards", shift, 0, -37.0f, 61.0f },
    DragCase { "far past the top: +30 dB at most", {}, 3, 0.0f, -4000.0f }));

// The frequency under the pointer at the end of the drag, and the value the parameter must then
// hold.
struct AirCase { double pointerHz; float expectedHz; };

class DynEQAirDrag : public ::testing::TestWithParam<AirCase> {};

TEST_P (DynEQAirDrag, SnapsToTheAirFrequencies)
{
    DisplayRig r;
    r.useBand (0, BandType::air, 10000.0f, 3.0f);
    auto& d = r.d();
    const auto start = d.handlePosition (0);
    r.press (start);
    // Only x changes, so the drag tests the frequency snap without a gain change mixed in.
    r.drag (start, { d.xOfFrequency (GetParam().pointerHz), start.y });
    r.release (start);
    // 40 kHz is beyond the parameter's range, which ends at 30 kHz.
    EXPECT_NEAR (r.band (0, "freq"), GetParam().expectedHz, 0.5f) << GetParam().pointerHz;
}

// 200 Hz lies below the lowest step and still gives 2500. 4000 Hz is 1.6 times 2500 but only a
// factor of 1.25 under 5000, so it goes up, while 3000 Hz stays down at 2500.
INSTANTIATE_TEST_SUITE_P (Table, DynEQAirDrag, ::testing::Values (
    AirCase { 200.0, 2500.0f }, AirCase { 3000.0, 2500.0f }, AirCase { 4000.0, 5000.0f }, AirCase { 12000.0, 10000.0f },
    AirCase { 18000.0, 20000.0f }, AirCase { 24000.0, 30000.0f }));

TEST (DynEQDisplayInput, RangeRingAndQBarsDragTheirOwnParameters)
{
    DisplayRig r;
    r.useBand (0, BandType::bell, 1000.0f, 4.0f, 2.0f);
    r.setBand (0, "dyn", -6.0f);
    auto& d = r.d();
    d.selectBand (0);

    // The ring sits at gain plus range, here 4 - 6 = -2 dB, on the same x as the main handle. Hit
    // testing must tell the two apart by height, since the press decides which parameter the drag
    // writes.
    const auto ring = juce::Point<float> (d.handlePosition (0).x, d.yOfGain (-2.0));
    EXPECT_EQ (d.bandAtPoint (ring), std::make_pair (0, DynEQDisplay::dynHandle));
    r.press (ring);
    // In the 12 dB range, 0.44 of the plot height stands for 12 dB, so a twelfth of that times
    // three is a 3 dB move. Going up raises the range from -6 to -3 while the band's own gain is
    // not involved.
    r.drag (ring, ring + juce::Point<float> (0.0f, -d.plotArea.getHeight() * 0.44f / 12.0f * 3.0f));
    r.release (ring);
    EXPECT_NEAR (r.band (0, "dyn"), -3.0f, 1e-4f);

    const auto bar = d.qHandlePosition (0, 1);
    EXPECT_EQ (d.bandAtPoint (bar), std::make_pair (0, DynEQDisplay::qHandle));
    r.press (bar);
    r.drag (bar, { d.xOfFrequency (2000.0), bar.y });
    // The bar marks one side of the bandwidth. From 1 kHz to 2 kHz is one octave, so the full
    // width is two octaves and Q = 1 / (2 sinh(ln 2)) = 1 / 1.5, about 0.667.
    EXPECT_NEAR (r.band (0, "q"), 1.0f / (2.0f * std::sinh (2.0f * std::log (2.0f) / 2.0f)), 1e-3f) << "the bar lands at the pointer";
    // Dropping the bar on the centre frequency would mean zero width and an infinite Q. The floor
    // of 0.02 octaves alone would still give about 72, so the cap of 40 decides the result.
    r.drag (bar, { d.xOfFrequency (1000.0), bar.y });
    EXPECT_NEAR (r.band (0, "q"), 40.0f, 1e-3f) << "0.02 octaves at least, Q at most 40";
    r.release (bar);
}

TEST (DynEQDisplayInput, WithEverySlotInUseNothingIsAdded)
{
    DisplayRig r (4);
    for (int b = 0; b < 4; ++b)
        r.useBand (b, BandType::bell, 100.0f * (float) (b + 1), 0.0f);
    auto& d = r.d();
    d.selectBand (2);
    // Sixteen values are kept, four for each slot, so that a refused add which overwrote part of
    // an existing band would be noticed.
    std::vector<float> before;
    for (int b = 0; b < 4; ++b)
        for (const char* key : { "type", "freq", "gain", "q" })
            before.push_back (r.band (b, key));

    // Four routes to a new band meet a full set of slots: a direct call, a double-click and two
    // menu results. Each must leave the parameters and the selection of band 2 alone, and the
    // direct call reports the refusal as -1.
    EXPECT_EQ (d.addBand (BandType::bell, 5000.0, 3.0, -1.0), -1);
    r.doubleClick (r.at (5000.0, 3.0));
    d.applyDisplayMenuResult (10, 5000.0, 3.0);
    d.applyDisplayMenuResult (18, 5000.0, 3.0);
    EXPECT_EQ (r.eq().selectedBand, 2);
    std::vector<float> after;
    for (int b = 0; b < 4; ++b)
        for (const char* key : { "type", "freq", "gain", "q" })
            after.push_back (r.band (b, key));
    EXPECT_EQ (after, before);

    // A press on a peak hint that finds no slot starts a sketch (with the command key) instead.
    d.peakHint = true;
    // The hint is set by hand, so no spectrum is needed to produce one.
    d.peakFreq = 5000.0;
    r.press (r.at (5000.0, 8.0), ctrl);
    EXPECT_TRUE (d.sketching);
    EXPECT_EQ (r.eq().selectedBand, -1);
    // With the press these four moves give at least the four points a fit needs. The release
    // therefore reaches the fitting step, which must cope with having no slot, instead of
    // discarding a sketch that is too short.
    for (int b = 0; b < 4; ++b)
        r.drag (r.at (5000.0, 8.0), r.at (6000.0 + 2000.0 * b, 8.0), ctrl);
    r.release (r.at (14000.0, 8.0));
    EXPECT_FALSE (d.sketching);
    EXPECT_TRUE (d.sketchPoints.empty());
    EXPECT_NEAR (r.band (0, "freq"), 100.0f, 0.5f) << "the fit found no free slot";
}

TEST (DynEQDisplayInput, PeakHintPressAddsANarrowCutCandidateAndAltTakesItAway)
{
    DisplayRig r;
    auto& d = r.d();
    // The tick comes before the levels are written and none follows, so the analyser cannot
    // replace the hand-made spectrum below.
    r.ticks (1);
    r.eq().showInputSpectrum = false;
    std::fill (d.outputAnalyser.levelsDb.begin(), d.outputAnalyser.levelsDb.end(), -90.0f);
    // If bin 341 is about 2 kHz, one bin is about 5.9 Hz, so the raised part runs from roughly
    // 1980 to 2016 Hz and stands 78 dB above the floor.
    for (int bin = 338; bin <= 344; ++bin)   // about 2 kHz at 48 kHz
        d.outputAnalyser.levelsDb[(size_t) bin] = -12.0f;

    // The peak's height is asked from the display over a narrow span around 2 kHz, so the test
    // does not repeat the spectrum's vertical scale. The pointer is then placed a little off the
    // peak to show that the hint has some reach.
    const float peakY = d.spectrumY (d.spectrumLevelAt (d.outputAnalyser, 2000.0, 0.966 * 2000.0, 1.035 * 2000.0));
    const auto near = juce::Point<float> (d.xOfFrequency (2000.0) + 6.0f, peakY + 10.0f);
    d.mouseMove (r.event (near));
    ASSERT_TRUE (d.peakHint);
    EXPECT_NEAR (d.peakFreq, 2000.0, 60.0);
    EXPECT_NEAR (d.peakPos.x, d.xOfFrequency (d.peakFreq), 1e-3);

    r.press (near);
    EXPECT_EQ (r.band (0, "use"), 1.0f);
    EXPECT_NEAR (r.band (0, "q"), 4.0f, 1e-4f);
    // The band takes the frequency of the peak, not of the pointer. Six pixels to the right is
    // about 2096 Hz, far outside the 1 Hz tolerance.
    EXPECT_NEAR (r.band (0, "freq"), d.peakFreq, 1.0);
    EXPECT_EQ (d.dragBand, 0) << "the new band is dragged at once";
    r.release (near);

    d.mouseMove (r.event ({ d.xOfFrequency (2000.0) - 200.0f, peakY }));
    EXPECT_FALSE (d.peakHint) << "far from the peak";
    // The move away cleared the hint, so it is raised again by hand for the alt press. The new
    // band would have gone to slot 1, because slot 0 still holds the first one.
    d.peakHint = true;
    r.press (r.at (300.0, 0.0), alt);
    EXPECT_EQ (r.band (1, "use"), 0.0f) << "alt removes the band the hint just made";
    EXPECT_EQ (r.band (0, "use"), 1.0f);
}

// Gain and range before the click, the range and "auto" value expected after it, and the label the
// item must carry.
struct MakeDynamicCase { float gain, dyn; float expectedDyn, expectedAuto; const char* item; };

class DynEQMakeDynamic : public ::testing::TestWithParam<MakeDynamicCase> {};

TEST_P (DynEQMakeDynamic, BandMenuFromAPopupClickSetsTheRange)
{
    const auto c = GetParam();
    DisplayRig r;
    r.useBand (1, BandType::bell, 800.0f, c.gain);
    r.setBand (1, "dyn", c.dyn);
    int selectionChanges = 0;
    r.d().onSelectionChange = [&] { ++selectionChanges; };

    // The right-button press selects the band and hands the menu to the rig's presenter. Nothing
    // is applied until the callback runs, so label and selection can be checked in between. The
    // final count of selection changes covers both the press and the menu result.
    r.press (r.d().handlePosition (1), rightButton);
    ASSERT_EQ (r.menusShown, 1);
    EXPECT_EQ (r.eq().selectedBand, 1) << "selected before the menu opens";
    const auto* item = itemWithId (r.shownMenu, 1);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->text, c.item);

    r.menuCallback (1);
    EXPECT_NEAR (r.band (1, "dyn"), c.expectedDyn, 1e-4f);
    EXPECT_EQ (r.band (1, "auto"), c.expectedAuto);
    EXPECT_EQ (selectionChanges, 2);
}

// A 6 dB boost gets a range of +3, while a 3 dB boost and a cut both get -6. The 0.04 dB row shows
// that a tiny range still counts as static: it is offered "Make dynamic". A band with a real range
// goes back to 0 and loses "auto".
INSTANTIATE_TEST_SUITE_P (Table, DynEQMakeDynamic, ::testing::Values (
    MakeDynamicCase { 6.0f, 0.0f, 3.0f, 1.0f, "Make dynamic" },
    MakeDynamicCase { -2.0f, 0.0f, -6.0f, 1.0f, "Make dynamic" },
    MakeDynamicCase { 3.0f, 0.04f, -6.0f, 1.0f, "Make dynamic" },
    MakeDynamicCase { 6.0f, -5.0f, 0.0f, 0.0f, "Make static" }));

TEST (DynEQDisplayMenus, ResultsAfterTheDisplayIsGoneOrADismissalChangeNothing)
{
    DisplayRig r;
    r.useBand (0, BandType::bell, 800.0f, 2.0f);
    int selectionChanges = 0;
    r.d().onSelectionChange = [&] { ++selectionChanges; };

    r.press (r.at (3000.0, 6.0), rightButton);
    ASSERT_EQ (r.menusShown, 1);
    // Copied at once, because the presenter overwrites its stored callback when the next menu is
    // shown.
    auto graphMenu = r.menuCallback;
    r.press (r.d().handlePosition (0), rightButton);
    auto bandMenu = r.menuCallback;
    // Cleared here because the right-button presses may have reported selections of their own.
    selectionChanges = 0;

    bandMenu (0);
    graphMenu (0);
    EXPECT_EQ (selectionChanges, 0) << "dismissed";
    EXPECT_EQ (r.band (1, "use"), 0.0f);

    // Both callbacks outlive the display and must notice that it is gone before acting. The
    // parameters can still be read because they belong to the rig's tree; the rig's mouse and
    // coordinate helpers would now dereference a null pointer.
    r.display.reset();
    graphMenu (10);
    bandMenu (7);
    EXPECT_EQ (r.band (1, "use"), 0.0f) << "no Bell added by a menu whose display is gone";
    EXPECT_EQ (r.band (0, "use"), 1.0f) << "no band removed";
}

TEST (DynEQDisplayMenus, GraphMenuItemsAndTheirResults)
{
    DisplayRig r;
    auto& d = r.d();
    auto menu = d.buildDisplayMenu (r.at (1000.0, 0.0));
    juce::PopupMenu::MenuItemIterator first (menu);
    ASSERT_TRUE (first.next());
    EXPECT_TRUE (first.getItem().isSectionHeader);
    EXPECT_EQ (first.getItem().text, "Add at 1.00 kHz");
    bool enabled = true;
    ASSERT_NE (subMenuStartingWith (menu, "Show other EQs", &enabled), nullptr);
    EXPECT_FALSE (enabled) << "no other instance";
    EXPECT_EQ (itemWithId (menu, 22)->isEnabled, false) << "no sidechain seen";
    EXPECT_EQ (itemWithId (menu, 23)->isEnabled, false);
    // The range items are 30 plus the range mode, as 33 giving mode 3 further down shows, so this
    // tick reflects the default mode 1.
    EXPECT_TRUE (itemWithId (menu, 31)->isTicked);

    // Each further rig is another live EQ that the menu must list. The count is 2 with three in
    // existence, as the graph leaves out its own.
    vh::test::EqRig other (4);
    other.eq().trackName = "Drums";
    vh::test::EqRig unnamed (4);
    r.processor.sidechainConnected = true;
    // Built again because a finished menu is a snapshot: the new EQs and the sidechain flag do not
    // reach the old one. The assignment also destroys the old submenus.
    menu = d.buildDisplayMenu (r.at (1000.0, 0.0));
    const auto* others = subMenuStartingWith (menu, "Show other EQs (2)", &enabled);
    ASSERT_NE (others, nullptr);
    EXPECT_TRUE (enabled);
    EXPECT_EQ (itemWithId (*others, 1000 + other.eq().serialNumber)->text, "Drums");
    EXPECT_EQ (itemWithId (*others, 1000 + unnamed.eq().serialNumber)->text, "EQ " + juce::String (unnamed.eq().serialNumber));
    EXPECT_TRUE (itemWithId (menu, 22)->isEnabled);

    // An id of 1000 plus a serial number toggles that EQ. The unnamed one is switched on and off
    // again around the other, which leaves a single entry.
    d.applyDisplayMenuResult (1000 + unnamed.eq().serialNumber, 0.0, 0.0);
    d.applyDisplayMenuResult (1000 + other.eq().serialNumber, 0.0, 0.0);
    d.applyDisplayMenuResult (1000 + unnamed.eq().serialNumber, 0.0, 0.0);
    EXPECT_EQ (d.shownOthers, std::vector<int> { other.eq().serialNumber });
    d.applyDisplayMenuResult (33, 0.0, 0.0);
    EXPECT_EQ (r.eq().rangeMode, 3);
    d.applyDisplayMenuResult (20, 0.0, 0.0);
    EXPECT_FALSE (r.eq().showInputSpectrum);

    d.applyDisplayMenuResult (13, 60.0, 9.0);   // Low Cut ignores the height
    EXPECT_EQ (r.band (0, "type"), (float) BandType::lowCut);
    EXPECT_EQ (r.band (0, "gain"), 0.0f);
    d.applyDisplayMenuResult (18, 60.0, 9.0);   // Air always at 10 kHz, +3 dB
    EXPECT_NEAR (r.band (1, "freq"), 10000.0f, 1.0f);
    EXPECT_NEAR (r.band (1, "gain"), 3.0f, 1e-4f);

    DisplayRig compact (4, true, 300, 152);
    EXPECT_EQ (itemWithId (compact.d().buildDisplayMenu ({ 100.0f, 50.0f }), 20), nullptr) << "no analyser items in a card";
}

TEST (DynEQDisplayMenus, BandMenuResultsChangeTheCapturedBand)
{
    DisplayRig r;
    auto& d = r.d();
    r.useBand (2, BandType::bell, 800.0f, 2.0f);
    // Builds a fresh menu on each call, since an item's enabled state is fixed when the menu is
    // built. The flag starts as false, so a missing submenu also reads as disabled.
    const auto slopeEnabled = [&] {
        bool enabled = false;
        subMenuStartingWith (d.buildBandMenu (2), "Slope", &enabled);
        return enabled;
    };
    EXPECT_FALSE (slopeEnabled());
    // Result ids carry a group in their hundreds: 104 and 108 change the type, 206 picks slope 6,
    // 303 picks place 3 and 400 the lowest air frequency. The band index is passed beside the id,
    // so the result applies to the band the menu was opened for and not to the current selection.
    d.applyBandMenuResult (104, 2);
    EXPECT_EQ (r.band (2, "type"), (float) BandType::highCut);
    EXPECT_NEAR (r.band (2, "q"), 0.71f, 1e-4f);
    EXPECT_TRUE (slopeEnabled());
    d.applyBandMenuResult (206, 2);
    EXPECT_EQ (r.band (2, "slope"), 6.0f);
    d.applyBandMenuResult (108, 2);
    EXPECT_NEAR (r.band (2, "freq"), 10000.0f, 1.0f);
    EXPECT_NE (subMenuStartingWith (d.buildBandMenu (2), "Air frequency"), nullptr);
    d.applyBandMenuResult (400, 2);
    EXPECT_NEAR (r.band (2, "freq"), 2500.0f, 0.5f);
    d.applyBandMenuResult (303, 2);
    EXPECT_EQ (r.band (2, "place"), 3.0f);

    d.applyBandMenuResult (4, 2);
    EXPECT_EQ (r.eq().soloBand.load(), 2);
    EXPECT_TRUE (itemWithId (d.buildBandMenu (2), 4)->isTicked);
    // The same id again lifts the solo, with -1 meaning that no band is soloed.
    d.applyBandMenuResult (4, 2);
    EXPECT_EQ (r.eq().soloBand.load(), -1);
    d.applyBandMenuResult (5, 2);
    EXPECT_EQ (r.band (2, "on"), 0.0f);
    EXPECT_EQ (itemWithId (d.buildBandMenu (2), 5)->text, "Enable band");
    d.applyBandMenuResult (6, 2);
    EXPECT_EQ (r.band (2, "gain"), 0.0f);
    d.applyBandMenuResult (7, 2);
    EXPECT_EQ (r.band (2, "use"), 0.0f);
    // Has to be ignored: an index past the last slot must not reach a parameter lookup that finds
    // nothing.
    d.applyBandMenuResult (7, 17);   // a slot this module does not have
}

TEST (DynEQDisplayInput, AltClickAndDeleteKeysRemoveEscapeDeselects)
{
    DisplayRig r;
    auto& d = r.d();
    r.useBand (0, BandType::bell, 300.0f, 5.0f);
    r.useBand (1, BandType::bell, 3000.0f, -5.0f);
    r.setBand (0, "dyn", 4.0f);
    r.eq().soloBand = 0;

    // Removal clears "use", the range and a solo held by this band, because a solo left on a
    // removed band would point at nothing. Gain is kept.
    r.press (d.handlePosition (0), alt);
    EXPECT_EQ (r.band (0, "use"), 0.0f);
    EXPECT_EQ (r.band (0, "dyn"), 0.0f);
    EXPECT_NEAR (r.band (0, "gain"), 5.0f, 1e-4f) << "the other settings stay";
    EXPECT_EQ (r.eq().soloBand.load(), -1);

    // The return value tells the caller whether the key was consumed. Escape and backspace are
    // passed on while nothing is selected, and so is delete when shift is held, which leaves those
    // keys to whoever handles them next.
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing selected: passed on";
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    d.selectBand (1);
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, shift, 0)));
    EXPECT_FALSE (d.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (r.eq().selectedBand, -1);
    for (int key : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
    {
        // The previous pass removed the band, so it is put back in use before the next key is
        // tried.
        r.setBand (1, "use", 1.0f);
        d.selectBand (1);
        EXPECT_TRUE (d.keyPressed (juce::KeyPress (key)));
        EXPECT_EQ (r.band (1, "use"), 0.0f);
        EXPECT_EQ (r.eq().selectedBand, -1);
    }

    // There are four slots, so 40 indexes none of them. Key handling, the timer and painting each
    // have to check the range before using the selection as an index.
    r.eq().selectedBand = 40;   // as an environment override may leave it
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    r.ticks (1);
    EXPECT_NO_THROW (vh::uitest::render (d));
}

TEST (DynEQDisplayInput, WheelChangesQOrWithShiftTheRangeOnlyOverABand)
{
    DisplayRig r;
    auto& d = r.d();
    r.useBand (0, BandType::bell, 1000.0f, 3.0f, 2.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;

    d.mouseWheelMove (r.event (r.at (100.0, 0.0)), wheel);
    EXPECT_NEAR (r.band (0, "q"), 2.0f, 1e-4f) << "empty graph: nothing";

    d.mouseWheelMove (r.event (d.handlePosition (0)), wheel);
    // Q changes by a factor of 2 to the power of 1.6 times the wheel delta: 0.25 gives 2^0.4,
    // about 1.32, so 2.0 becomes about 2.64. Scaling by a factor lets the reversed wheel undo the
    // step exactly.
    EXPECT_NEAR (r.band (0, "q"), 2.0f * std::pow (2.0f, 0.4f), 1e-3f);
    wheel.isReversed = true;
    d.mouseWheelMove (r.event (d.handlePosition (0)), wheel);
    EXPECT_NEAR (r.band (0, "q"), 2.0f, 1e-3f);

    wheel.isReversed = false;
    d.mouseWheelMove (r.event (d.handlePosition (0), shift), wheel);
    EXPECT_NEAR (r.band (0, "dyn"), 1.5f, 1e-4f) << "6 dB per unit, on 0.5 dB steps";
    wheel.deltaY = 0.1f;
    // The command key acts as shift does here. 0.1 adds 0.6 dB to 1.5, and 2.1 goes to the nearest
    // half decibel.
    d.mouseWheelMove (r.event (d.handlePosition (0), ctrl), wheel);
    EXPECT_NEAR (r.band (0, "dyn"), 2.0f, 1e-4f) << "2.1 rounds to 2.0";
}

TEST (DynEQDisplayInput, CommandDragSketchesAndReleaseFitsBands)
{
    DisplayRig r;
    auto& d = r.d();
    const auto from = r.at (1000.0, 0.0);
    r.press (from, ctrl);
    ASSERT_TRUE (d.sketching);
    // Draws a rise from 0 dB at 1 kHz to 6 dB at 4 kHz, 3 dB at 2 kHz, and then a flat line to the
    // top. That is the outline of a high shelf, which is the type the fit must choose.
    for (double hz = 1200.0; hz < 30000.0; hz *= 1.15)
        r.drag (from, r.at (hz, hz < 4000.0 ? 6.0 * std::log (hz / 1000.0) / std::log (4.0) : 6.0), ctrl);
    r.drag (from, { 5000.0f, r.at (20000.0, 6.0).y }, ctrl);   // past the edge: clamped into the graph
    EXPECT_FLOAT_EQ (d.sketchPoints.back().x, d.plotArea.getRight());
    r.release (from);

    EXPECT_FALSE (d.sketching);
    EXPECT_EQ (r.band (0, "use"), 1.0f);
    EXPECT_EQ (r.band (0, "type"), (float) BandType::highShelf);
    int added = 0;
    for (int b = 0; b < 4; ++b)
        added += r.band (b, "use") > 0.5f ? 1 : 0;
    // Slots fill from 0 upwards, so the last band added has the index of the count minus one. The
    // test does not fix how many bands the fit uses.
    EXPECT_EQ (r.eq().selectedBand, added - 1) << "the last fitted band is selected";

    // The press and two drags make three points, one short of a fit. Points computed from the
    // first rig are valid here because both graphs have the same size.
    DisplayRig shortOne;
    shortOne.press (from, ctrl);
    shortOne.drag (from, r.at (3000.0, 6.0), ctrl);
    shortOne.drag (from, r.at (9000.0, 6.0), ctrl);
    shortOne.release (from);
    EXPECT_EQ (shortOne.band (0, "use"), 0.0f) << "fewer than 4 points: discarded";

    DisplayRig compact (4, true, 300, 152);
    compact.press ({ 150.0f, 40.0f }, ctrl);
    EXPECT_FALSE (compact.d().sketching) << "no sketching in a card";
}
