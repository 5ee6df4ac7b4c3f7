/*
 * Checks the doubler's panel by building it on a real hosted module and reading its child
 * components, cells and field directly. Parameters are set on the module as a host would set them.
 * The panel reacts through its style watcher and the field through its timer, and the tests drive
 * both by hand because no message loop delivers them. The layout tests compare exact pixel bounds,
 * the cell tests send made-up mouse events, and the drawing test compares two rendered images.
 */
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/DoublerPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

using vh::Doubler;
using vh::DoublerPanel;
using vh::ValueCell;
using R = juce::Rectangle<int>;

namespace
{
// Owns a module, the context and the panel made from them, sized as the module asks. The members
// are destroyed in reverse order, so the panel goes before the parameters it is attached to; keep
// it declared last.
struct DoublerPanelFixture
{
    explicit DoublerPanelFixture (bool compact)
        : hosted (std::make_unique<Doubler> ("Doubler", 40.0f, 0))
    {
        hosted.module->prepare (48000.0, 512, 2);
        // The context has to be filled in before createPanel receives it, since the compact flag
        // decides which children the panel has.
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
        auto p = hosted.module->createPanel (context);
        // createPanel returns a pointer to a more general type. Ownership moves over to panel
        // here, so that the tests can reach DoublerPanel's own members.
        panel.reset (dynamic_cast<DoublerPanel*> (p.release()));
        const auto size = hosted.module->getPanelSize (compact);
        panel->setBounds (0, 0, size.x, size.y);
    }

    // Sets the style as a host would and delivers the watcher's update.
    void setStyle (int index)
    {
        hosted.set ("style", (float) index);
        // The watcher's update is asynchronous. Without this call the old layout would still be in
        // place when setStyle returns.
        panel->styleWatcher->handleUpdateNowIfNeeded();
    }

    vh::test::HostedModule<Doubler> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<DoublerPanel> panel;
};

// Builds a left-button event on c, with press as the place where the button went down and now as
// the current position. It counts as dragged only when the two differ.
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> press, juce::Point<float> now, bool shift)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods (juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
    return juce::MouseEvent (source, now, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, press, t, 1, press != now);
}

int changedPixels (const juce::Image& a, const juce::Image& b, R area)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    // Clipping to a's bounds lets a caller pass an area that runs past the image. b has to be at
    // least as large as a, because only a is consulted.
    area = area.getIntersection (a.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += da.getPixelColour (x, y) != db.getPixelColour (x, y) ? 1 : 0;
    return n;
}

// Keeps the order of the parent's child list, which is back to front, so a comparison with a fixed
// list also checks the stacking order.
std::vector<juce::Component*> visibleChildren (juce::Component& c)
{
    std::vector<juce::Component*> out;
    for (auto* child : c.getChildren())
        if (child->isVisible())
            out.push_back (child);
    return out;
}
} // namespace

TEST (DoublerPanelLayout, FullPlacesBarsFieldAndSevenKnobsBesideMix)
{
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (false);
    ASSERT_NE (f.panel, nullptr);
    auto& p = *f.panel;
    EXPECT_EQ (p.styleBar->getBounds(), R (10, 8, 410, 30));
    EXPECT_EQ (p.monoCheckToggle->getBounds(), R (720, 9, 130, 28));
    EXPECT_EQ (p.voicesBar->getBounds(), R (540, 10, 164, 26));
    EXPECT_EQ (p.field->getBounds(), R (10, 46, 840, 238));
    EXPECT_FALSE (p.table->isVisible());
    EXPECT_EQ (p.mixKnob->getBounds(), R (708, 292, 134, 120));
    EXPECT_FALSE (p.mixKnob->compact) << "the mix knob follows the context, the others are always compact";
    EXPECT_TRUE (p.detuneKnob->compact);
    // Seven knobs of 97 px run from 10 to 689 without gaps, which leaves 19 px before the mix knob
    // at 708.
    int x = 10;
    for (auto* k : { p.detuneKnob.get(), p.delayKnob.get(), p.humanizeKnob.get(), p.widthKnob.get(), p.monosafeKnob.get(),
                     p.toneKnob.get(), p.lowcutKnob.get() })
    {
        EXPECT_EQ (k->getBounds(), R (x, 292, 97, 120)) << k->labelText;
        x += 97;
    }
    vh::uitest::expectDrawsInsideBounds (p, "doubler panel");
}

TEST (DoublerPanelLayout, CustomShowsTheTableAndDimsDetuneDelayAndVoices)
{
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (false);
    auto& p = *f.panel;
    std::vector<juce::Component*> dimmed { p.detuneKnob.get(), p.delayKnob.get(), p.voicesBar.get() };
    std::vector<juce::Component*> untouched { p.widthKnob.get(), p.mixKnob.get(), p.humanizeKnob.get(), p.styleBar.get() };

    f.setStyle (Doubler::customStyle);
    EXPECT_TRUE (p.table->isVisible());
    EXPECT_EQ (p.table->getBounds(), R (456, 46, 394, 238));
    // The field shrinks to make room: it ends at 448, the table starts 8 px later at 456, and both
    // layouts end at 850.
    EXPECT_EQ (p.field->getBounds(), R (10, 46, 438, 238));
    for (auto* c : dimmed)
    {
        // An alpha of 0.35 is kept as 89 / 255, about 0.349, so an exact comparison would fail.
        EXPECT_NEAR (c->getAlpha(), 0.35f, 0.005f);   // stored as a byte
        EXPECT_FALSE (c->isEnabled());
    }
    for (auto* c : untouched)
    {
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
        EXPECT_TRUE (c->isEnabled());
    }
    EXPECT_EQ (p.table->cell (0, 0).getBounds(), R (42, 44, 85, 46));
    // Cells are placed relative to the table: 85 px per column and 46 px per row, after 42 px on
    // the left and 44 px on top. The last cell ends at 382 by 228, inside the table's 394 by 238.
    EXPECT_EQ (p.table->cell (3, 3).getBounds(), R (42 + 3 * 85, 44 + 3 * 46, 85, 46));
    vh::uitest::expectDrawsInsideBounds (p, "doubler panel in Custom");

    // Leaving Custom has to undo all of it: the table hides, the field gets its full width back
    // and the dimmed controls work again.
    f.setStyle (Doubler::shiftStyle);
    EXPECT_FALSE (p.table->isVisible());
    EXPECT_EQ (p.field->getBounds(), R (10, 46, 840, 238));
    for (auto* c : dimmed)
    {
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
        EXPECT_TRUE (c->isEnabled());
    }
}

TEST (DoublerPanelLayout, CompactShowsOnlyStyleBarFieldAndFourKnobs)
{
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (true);
    auto& p = *f.panel;
    EXPECT_EQ (p.getBounds(), R (0, 0, 300, 230));
    const auto shown = visibleChildren (p);
    const std::vector<juce::Component*> expected { p.field.get(), p.styleBar.get(), p.detuneKnob.get(), p.delayKnob.get(),
                                                   p.widthKnob.get(), p.mixKnob.get() };
    // The order matters as well as the content: the field comes first, so it lies behind the
    // others.
    EXPECT_EQ (shown, expected);
    // The compact panel does not create these three at all. Code shared by both sizes has to test
    // the pointers before using them.
    EXPECT_EQ (p.table, nullptr);
    EXPECT_EQ (p.voicesBar, nullptr);
    EXPECT_EQ (p.monoCheckToggle, nullptr);

    EXPECT_EQ (p.styleBar->getBounds(), R (4, 2, 292, 24));
    EXPECT_EQ (p.field->getBounds(), R (4, 30, 292, 106));
    EXPECT_EQ (p.detuneKnob->getBounds(), R (4, 138, 73, 90));
    // Four knobs of 73 px start at 4, 77, 150 and 223 and end at 296, which leaves the same 4 px
    // margin on the right.
    EXPECT_EQ (p.mixKnob->getBounds(), R (223, 138, 73, 90));
    EXPECT_TRUE (p.mixKnob->compact) << "the mix knob follows the context";

    // Custom changes nothing but the dimming in the compact card.
    f.setStyle (Doubler::customStyle);
    EXPECT_EQ (visibleChildren (p), expected);
    EXPECT_NEAR (p.detuneKnob->getAlpha(), 0.35f, 0.005f);
    vh::uitest::expectDrawsInsideBounds (p, "compact doubler panel");
}

TEST (DoublerField, CustomKeepsSilentTableVoicesFaintlyVisible)
{
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (false);
    f.hosted.set ("v2level", 0.0f);
    f.setStyle (Doubler::customStyle);
    auto& field = *f.panel->field;
    // Presence is read after 200 ticks, when it has come within 0.001 of its target.
    for (int i = 0; i < 200; ++i)
        field.timerCallback();
    EXPECT_NEAR (field.presence[0], 1.0f, 1e-3f);
    EXPECT_NEAR (field.presence[1], 0.25f, 1e-3f);
    // In Custom a table voice gets 0.25 + 0.75 * level: a level of 0 leaves 0.25 and a level of 70
    // % gives 0.775. The table has four voices, so index 4 is a fifth one and stays at 0.
    EXPECT_NEAR (field.presence[2], 0.25f + 0.75f * 0.7f, 1e-3f);
    EXPECT_NEAR (field.presence[4], 0.0f, 1e-3f);

    f.setStyle (Doubler::doubleStyle);
    f.hosted.set ("voices", 2.0f);   // six voices
    for (int i = 0; i < 200; ++i)
        field.timerCallback();
    // Indices count from 0, so 5 is the sixth and last voice that is on, and 6 must have faded
    // out.
    EXPECT_NEAR (field.presence[5], 1.0f, 1e-3f);
    EXPECT_NEAR (field.presence[6], 0.0f, 1e-3f);
}

// Dragging a cell: right or up raises it; 200 px sweep the whole range, 1200 px with Shift.
struct DragCase { int column; float dx, dy; bool shift; float startNormalised, endNormalised; };
class DoublerValueCellDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P (DoublerValueCellDrag, SweepsItsRange)
{
    const auto c = GetParam();
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (false);
    f.setStyle (Doubler::customStyle);
    auto& cell = f.panel->table->cell (1, c.column);
    // The start value is set before the press, so the drag is measured from it.
    cell.param->setValueNotifyingHost (c.startNormalised);

    const juce::Point<float> press (20.0f, 20.0f);
    // The events follow the order of a real gesture. The release repeats the last drag position,
    // so it adds no movement of its own.
    cell.mouseDown (dragEvent (cell, press, press, c.shift));
    cell.mouseDrag (dragEvent (cell, press, press + juce::Point<float> (c.dx, c.dy), c.shift));
    cell.mouseUp (dragEvent (cell, press, press + juce::Point<float> (c.dx, c.dy), c.shift));
    EXPECT_NEAR (cell.param->getValue(), c.endNormalised, 1e-6f);
}

// The change is (dx - dy) / 200, or / 1200 with Shift, because y grows downwards. 200 px with
// Shift gives 0.1667. 600 px right and 600 px up add up to 1200 and sweep the full range, so both
// axes count together.
INSTANTIATE_TEST_SUITE_P (
    Drags, DoublerValueCellDrag,
    ::testing::Values (DragCase { 0, 200.0f, 0.0f, false, 0.0f, 1.0f },      // delay, right
                       DragCase { 3, 0.0f, -200.0f, false, 0.0f, 1.0f },     // level, up
                       DragCase { 2, -200.0f, 0.0f, false, 1.0f, 0.0f },     // pan, left
                       DragCase { 1, 100.0f, 0.0f, false, 0.0f, 0.5f },      // pitch, half way
                       DragCase { 0, 200.0f, 0.0f, true, 0.0f, 200.0f / 1200.0f },
                       DragCase { 0, 600.0f, -600.0f, true, 0.0f, 1.0f },
                       DragCase { 3, 0.0f, 1200.0f, true, 1.0f, 0.0f }));

TEST (DoublerValueCell, DoubleClickRestoresTheDefault)
{
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (false);
    auto& cell = f.panel->table->cell (0, 2);   // voice 1 pan, default -80
    // Moves the pan away from its default first; otherwise the test would pass without the double
    // click doing anything.
    cell.param->setValueNotifyingHost (cell.param->convertTo0to1 (30.0f));
    const juce::Point<float> at (10.0f, 10.0f);
    cell.mouseDown (dragEvent (cell, at, at, false));
    // The double click arrives while the button is still down, between press and release. The
    // gesture begun for the host must be closed by the end, whichever handler does it.
    cell.mouseDoubleClick (dragEvent (cell, at, at, false));
    cell.mouseUp (dragEvent (cell, at, at, false));
    EXPECT_FLOAT_EQ (cell.value, -80.0f);
    EXPECT_FALSE (cell.gestureOpen);
}

// What a cell reads: pan as C, L or R; bipolar values with a sign; others as the value text.
struct CellTextCase { int column; float value; const char* text; };
class DoublerValueCellText : public ::testing::TestWithParam<CellTextCase> {};

TEST_P (DoublerValueCellText, ShowsTheValue)
{
    const auto c = GetParam();
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (false);
    auto& cell = f.panel->table->cell (2, c.column);
    // The parameter takes values from 0 to 1, so the real-world value has to be converted first.
    cell.param->setValueNotifyingHost (cell.param->convertTo0to1 (c.value));
    EXPECT_EQ (cell.valueText(), juce::String (c.text));
}

// A pan of 0.4 reads C because it rounds to 0, and -80 reads L80 because the letter replaces the
// sign. Pitch shows its plus sign, while delay and level have none.
INSTANTIATE_TEST_SUITE_P (Texts, DoublerValueCellText,
                          ::testing::Values (CellTextCase { 2, 0.0f, "C" }, CellTextCase { 2, -80.0f, "L80" },
                                             CellTextCase { 2, 45.0f, "R45" }, CellTextCase { 2, 0.4f, "C" },
                                             CellTextCase { 1, 12.0f, "+12.0 cents" }, CellTextCase { 1, -8.0f, "-8.0 cents" },
                                             CellTextCase { 0, 23.0f, "23.0 ms" }, CellTextCase { 3, 70.0f, "70 %" }));

TEST (DoublerField, DrawsItsVoicesAndTheMonoCheckBadge)
{
    vh::uitest::StyleScope style (false);
    DoublerPanelFixture f (false);
    auto& field = *f.panel->field;
    for (int i = 0; i < 50; ++i)
        field.timerCallback();
    vh::uitest::expectDrawsInsideBounds (field, "doubler field");

    const auto area = field.fieldArea().toNearestInt();
    const R badge (area.getX() + 12, area.getY() + 12, 110, 20);   // in the rendered image (12 px margin)
    const auto before = vh::uitest::render (field);
    // No timer tick runs between the two renders, so the voices cannot have moved and a difference
    // must come from this parameter.
    f.hosted.set ("monocheck", 1.0f);
    const auto after = vh::uitest::render (field);
    // The badge area holds 2200 pixels, so over 300 changed ones mean that something was really
    // drawn there.
    EXPECT_GT (changedPixels (before, after, badge), 300);
    // The area starts 40 px below the badge to leave out the header line. Its height runs past the
    // image and is clipped by changedPixels.
    EXPECT_LT (changedPixels (before, after, R (0, badge.getBottom() + 40, after.getWidth(), after.getHeight())), 50)
        << "only the badge and the header line change";

    // A voice's dot sits at its pan: voice 1 (table pan -1) left of the centre, voice 2 right.
    const auto left = field.voicePosition (0), right = field.voicePosition (1);
    // Only the side is checked, not the distance, so the test does not depend on how far the field
    // spreads its voices.
    EXPECT_LT (left.x, field.fieldArea().getCentreX());
    EXPECT_GT (right.x, field.fieldArea().getCentreX());
}
