/*
 * Sends hand-built mouse events to the type row and the choice pill, then reads the outcome from
 * the parameter tree, the components' own fields and their callbacks. A rig owns the EQ and its
 * state, and the components reach a parameter through an id made by bandParamId. A GestureCounter
 * on a parameter shows whether a click arrived as one begin and one end. The pill's menu is not
 * put on screen: a replacement presenter keeps the answer callback, so a test decides when, and
 * with which item, the menu is answered.
 */
#include "modules/dynamics_eq/DynEQChoicePill.h"
#include "modules/dynamics_eq/DynEQTypeRow.h"
#include "tests/unit/dynamics_eq/DynEQDisplayRig.h"

using vh::BandType;
using vh::DynEQChoicePill;
using vh::DynEQTypeRow;
using vh::test::GestureCounter;

namespace
{
// Member order matters: the row is declared last, so it is destroyed first, while the context and
// the state it was given still exist.
struct RowRig
{
    RowRig()
    {
        context.state = &rig.holder->state;
        context.accent = juce::Colour (0xff3d6bffu);
        // Band index 1 is zero-based, so the ids made by id() belong to the second band, as in
        // "eq_b2_type".
        row = std::make_unique<DynEQTypeRow> (rig.eq(), context, 1);
        row->setBounds (0, 0, 320, 30);
        rig.set (id ("type"), (float) BandType::bell);
        rig.set (id ("freq"), 120.0f);
        rig.set (id ("q"), 2.0f);
        rig.set (id ("use"), 1.0f);
    }
    juce::String id (const char* key) { return vh::bandParamId (rig.eq(), 1, key); }
    float value (const char* key) { return rig.holder->state.getRawParameterValue (id (key))->load(); }
    // The row is both the event's component and its originator, so p is in row coordinates. The
    // press position equals the current one, with a click count of 1 and no drag.
    juce::MouseEvent event (juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 row.get(), row.get(), now, p, now, 1, false);
    }
    juce::Point<float> centreOf (int cell) { return row->cellBounds (cell).getCentre(); }

    vh::test::EqRig rig;
    vh::ModuleUIContext context;
    std::unique_ptr<DynEQTypeRow> row;
};
} // namespace

// freq and q are the values expected after the click. A value equal to RowRig's start value, 120
// Hz or Q 2, means the type must leave it alone.
struct PictureCase
{
    int type;
    float freq, q;
};

class DynEQTypeRowClick : public ::testing::TestWithParam<PictureCase> {};

TEST_P (DynEQTypeRowClick, SetsTheTypeAndTheTypesFrequencyOrQ)
{
    const auto c = GetParam();
    RowRig r;
    int chosen = 0;
    r.row->onTypeChosen = [&] { ++chosen; };
    // Attached after RowRig has set its start values, so only the click's own gesture is counted.
    GestureCounter type (r.rig.holder->state.getParameter (r.id ("type")));

    // The type number doubles as the cell index, so this holds only while the cells stand in
    // BandType order.
    r.row->mouseDown (r.event (r.centreOf (c.type)));

    EXPECT_EQ (r.value ("type"), (float) c.type);
    EXPECT_EQ (type.begins, 1);
    EXPECT_EQ (type.ends, 1);
    EXPECT_NEAR (r.value ("freq"), c.freq, 0.5f);
    EXPECT_NEAR (r.value ("q"), c.q, 1e-3f);
    EXPECT_EQ (chosen, 1);
}

// Air moves only the frequency, 120 to 10000 Hz; the two cuts move only Q, 2 to 0.71; notch moves
// neither.
INSTANTIATE_TEST_SUITE_P (Pictures, DynEQTypeRowClick,
                          ::testing::Values (PictureCase { BandType::air, 10000.0f, 2.0f },
                                             PictureCase { BandType::lowCut, 120.0f, 0.71f },
                                             PictureCase { BandType::highCut, 120.0f, 0.71f },
                                             PictureCase { BandType::notch, 120.0f, 2.0f }));

TEST (DynEQTypeRow, CellsTileTheRowAndGapsChooseNothing)
{
    RowRig r;
    // The first cell's left edge lies between x = 1 and x = 2, hence one hit and one miss a pixel
    // apart.
    EXPECT_EQ (r.row->cellAt ({ 2.0f, 5.0f }), 0);
    EXPECT_EQ (r.row->cellAt ({ 1.0f, 5.0f }), -1);                 // left of the first cell
    const auto gap = r.row->cellBounds (0).getRight() + 1.0f;        // between two cells
    EXPECT_EQ (r.row->cellAt ({ gap, 5.0f }), -1);
    EXPECT_EQ (r.row->cellAt (r.centreOf (8)), 8);
    int chosen = 0;
    r.row->onTypeChosen = [&] { ++chosen; };
    // The press must leave the bell that RowRig set and must not reach the callback.
    r.row->mouseDown (r.event ({ gap, 5.0f }));
    EXPECT_EQ (chosen, 0);
    EXPECT_EQ (r.value ("type"), (float) BandType::bell);
}

TEST (DynEQTypeRow, HoverFollowsTheCellAndLeavingClearsIt)
{
    RowRig r;
    r.row->mouseMove (r.event (r.centreOf (3)));
    EXPECT_EQ (r.row->hoverIndex, 3);
    r.row->mouseExit (r.event ({ -5.0f, -5.0f }));
    EXPECT_EQ (r.row->hoverIndex, -1);
    vh::uitest::render (*r.row);   // paints every picture without trouble
}

TEST (DynEQTypeRow, ACallbackThatDestroysTheRowIsSafe)
{
    RowRig r;
    // The row is deleted while its own chooseType is still on the stack, so chooseType must not
    // touch a member once the callback has run. The value can still be read below because id() and
    // value() use the rig, not the row.
    r.row->onTypeChosen = [&] { r.row.reset(); };
    r.row->chooseType (BandType::tilt);
    EXPECT_EQ (r.row, nullptr);
    EXPECT_EQ (r.value ("type"), (float) BandType::tilt);
}

TEST (DynEQChoicePill, ListsTheSlopesAndSetsTheChosenOneAsOneGesture)
{
    vh::test::EqRig rig;
    const auto id = vh::bandParamId (rig.eq(), 0, "slope");
    rig.set (id, 3.0f);
    DynEQChoicePill pill (rig.holder->state, id, "Slope", juce::Colour (0xff3fd0ffu));
    pill.setBounds (0, 0, 150, 26);
    EXPECT_EQ (pill.index, 3);

    juce::PopupMenu shown;
    std::function<void (int)> callback;
    // Keeps a copy of the menu and the callback beyond mouseDown, which leaves the menu unanswered
    // until the test calls back.
    pill.menuPresenter = [&] (const juce::PopupMenu& m, std::function<void (int)> cb) {
        shown = m;
        callback = std::move (cb);
    };
    pill.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &pill, &pill,
                      juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false });
    ASSERT_TRUE (callback != nullptr);
    juce::StringArray items;
    // Item ids are the choice index plus one, because a popup menu reports 0 when it is dismissed.
    // Index 3 is therefore ticked as id 4, and answering 7 below selects index 6.
    int ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
    {
        items.add (it.getItem().text);
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    ASSERT_EQ (items.size(), 9);
    EXPECT_EQ (items[0], "6 dB/oct");
    EXPECT_EQ (items[8], "96 dB/oct");
    EXPECT_EQ (ticked, 4);

    GestureCounter gestures (rig.holder->state.getParameter (id));
    callback (0);   // dismissed
    EXPECT_EQ (rig.holder->state.getRawParameterValue (id)->load(), 3.0f);
    EXPECT_EQ (gestures.changes, 0);
    EXPECT_EQ (gestures.begins, 0);

    callback (7);
    EXPECT_EQ (rig.holder->state.getRawParameterValue (id)->load(), 6.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (pill.index, 6);
    vh::uitest::render (pill);
}

TEST (DynEQChoicePill, WithoutAChoiceParameterShowsOnlyItsLabelAndOpensNoMenu)
{
    vh::test::EqRig rig;
    // The first id names no parameter at all, the second a parameter that is not a choice. Both
    // must end with a null parameter and no menu.
    for (const juce::String& id : { juce::String ("eq_nothing"), vh::bandParamId (rig.eq(), 0, "freq") })
    {
        DynEQChoicePill pill (rig.holder->state, id, "Slope", juce::Colour (0xff3fd0ffu));
        int shown = 0;
        pill.menuPresenter = [&] (const juce::PopupMenu&, std::function<void (int)>) { ++shown; };
        pill.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &pill, &pill,
                          juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false });
        EXPECT_EQ (shown, 0);
        EXPECT_EQ (pill.parameter, nullptr);
        // With no parameter to write, the answer has to be ignored; getting past this call is the
        // check.
        pill.applyMenuResult (2);
    }
}

TEST (DynEQChoicePill, AMenuAnsweredAfterThePillIsGoneDoesNothing)
{
    vh::test::EqRig rig;
    const auto id = vh::bandParamId (rig.eq(), 0, "slope");
    // Declared outside the inner scope so that it outlives the pill, like a menu still open when
    // its panel closes.
    std::function<void (int)> callback;
    {
        DynEQChoicePill pill (rig.holder->state, id, "", juce::Colour (0xff3fd0ffu));
        pill.menuPresenter = [&] (const juce::PopupMenu&, std::function<void (int)> cb) { callback = std::move (cb); };
        pill.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &pill, &pill,
                          juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false });
    }
    const float before = rig.holder->state.getRawParameterValue (id)->load();
    ASSERT_TRUE (callback != nullptr);
    // 9 is a valid id, the last slope of 96 dB/oct, and differs from the 24 dB/oct default. An
    // unchanged value therefore shows that the answer was dropped.
    callback (9);
    EXPECT_EQ (rig.holder->state.getRawParameterValue (id)->load(), before);
}
