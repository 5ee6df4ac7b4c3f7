/*
 * Builds the delay's panel, full or compact, on a module with a parameter tree of its own, and
 * checks its controls, tap editor and echo display without a window or a running message loop.
 * Layout and refresh tests write parameters through the rig, call settle() so the panel catches
 * up, then read bounds, visibility, labels and enablement. Mouse tests go the other way: hand-made
 * events are passed straight to the editor and the parameter values they leave behind are read
 * back. The display tests call its text and echo-train functions directly, then feed it levels
 * from audio run through the module.
 */
#include "tests/unit/amp_space/DelayRig.h"
#include "modules/amp_space/DelayPanel.h"
#include "ui/DelayTimeText.h"
#include "ui/ModuleUIContext.h"

namespace vh::test
{
namespace
{

const juce::Colour accent (0xff8c7bffu);

// Members are destroyed in reverse order, so the panel goes before the context and the rig it was
// built from. Keep it declared last.
struct PanelFixture
{
    explicit PanelFixture (bool compact)
    {
        // The panel works on the same tree that rig.set() writes and rig.get() reads, so both
        // sides see one set of values.
        context.state = &rig.tree->state;
        context.accent = accent;
        context.compact = compact;
        panel = std::make_unique<DelayPanel> (*rig.module, context);
        const auto size = rig.module->getPanelSize (compact);
        // Setting the bounds lays the children out at once, so tests can read their rectangles as
        // soon as the constructor returns.
        panel->setBounds (0, 0, size.x, size.y);
    }

    // Lets the watcher run its refresh, as the message loop would.
    void settle()
    {
        panel->watcher->handleUpdateNowIfNeeded();
    }

    DelayRig rig;
    ModuleUIContext context;
    std::unique_ptr<DelayPanel> panel;
};

// Each event gives its own position as the press position as well, so its distance from the drag
// start is 0. A drag built from these events can only be measured against what the editor kept
// from mouseDown.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false);
}

TEST (DelayPanel, FullLayoutPlacesEachControlAtItsRectangle)
{
    PanelFixture f (false);
    auto& p = *f.panel;
    EXPECT_EQ (f.rig.module->getPanelSize (false), juce::Point<int> (956, 488));
    EXPECT_EQ (f.rig.module->getPanelSize (true), juce::Point<int> (300, 230));
    // The display and the tap editor share one rectangle because only one of them shows at a time.
    // Each note combo likewise lies centred on its time knob: 10 + 102 / 2 and 16 + 90 / 2 both
    // give x 61.
    const std::pair<juce::Component*, juce::Rectangle<int>> table[] = {
        { p.modeBar.get(), { 6, 4, 400, 32 } },
        { p.styleCombo.get(), { 466, 6, 210, 28 } },
        { p.pingPongToggle.get(), { 710, 6, 120, 28 } },
        { p.freezeToggle.get(), { 840, 6, 110, 28 } },
        { p.display.get(), { 6, 44, 944, 196 } },
        { p.tapEditor.get(), { 6, 44, 944, 196 } },
        { p.timeL.get(), { 10, 278, 102, 144 } },
        { p.timeR.get(), { 120, 278, 102, 144 } },
        { p.feedback.get(), { 230, 278, 102, 144 } },
        { p.mix.get(), { 340, 278, 102, 144 } },
        { p.noteL.get(), { 16, 336, 90, 28 } },
        { p.noteR.get(), { 126, 336, 90, 28 } },
        { p.syncToggle.get(), { 18, 428, 86, 26 } },
        { p.linkToggle.get(), { 128, 428, 86, 26 } },
        { p.patternCombo.get(), { 468, 439, 146, 28 } },
        { p.tapMainKnob.get(), { 622, 408, 81, 74 } },
        { p.styleAmount.get(), { 703, 408, 81, 74 } },
        { p.duckSourceBar.get(), { 792, 423, 150, 44 } },
    };
    for (const auto& [c, r] : table)
    {
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getBounds(), r) << c->getName();
    }
    EXPECT_EQ (p.styleCaption, juce::Rectangle<int> (420, 4, 46, 32));
    EXPECT_EQ (p.patternCaption, juce::Rectangle<int> (468, 408, 146, 74));
    // Six knobs share the 490 px from 460 to 950, which is 81.67 px each and no whole number, so
    // only the row and its outer limits are pinned here.
    for (auto* k : { p.lowCut.get(), p.highCut.get(), p.drive.get(), p.character.get(), p.loFi.get(), p.width.get() })
    {
        EXPECT_EQ (k->getY(), 252);
        EXPECT_EQ (k->getHeight(), 74);
        EXPECT_GE (k->getX(), 460);
        EXPECT_LE (k->getRight(), 950);
    }
    EXPECT_EQ (p.lowCut->getX(), 460);
    // Rows are 74 px high with 4 px between them: 252, then 330, then 408 for the row holding the
    // pattern combo's caption.
    EXPECT_EQ (p.modDepth->getY(), 330);
}

TEST (DelayPanel, CompactCardHoldsOnlyTheMainControls)
{
    PanelFixture f (true);
    auto& p = *f.panel;
    juce::Array<juce::Component*> visible;
    for (auto* c : p.getChildren())
        if (c->isVisible())
            visible.add (c);
    // Sync is on by default: the left note combo stands in for Time L.
    const juce::Array<juce::Component*> expected { p.display.get(), p.feedback.get(), p.mix.get(), p.noteL.get(),
                                                    p.freezeToggle.get(), p.modeCombo.get(), p.highCut.get() };
    // Equal counts together with every expected control being found mean that nothing else is
    // visible.
    EXPECT_EQ (visible.size(), expected.size());
    for (auto* c : expected)
        EXPECT_TRUE (visible.contains (c));
    EXPECT_EQ (p.tapEditor, nullptr);
    EXPECT_EQ (p.modeCombo->getBounds(), juce::Rectangle<int> (4, 2, 208, 24));
    EXPECT_EQ (p.freezeToggle->getBounds(), juce::Rectangle<int> (218, 2, 78, 24));
    EXPECT_EQ (p.display->getBounds(), juce::Rectangle<int> (4, 30, 292, 54));
    // High Cut and Mix are adjoining 73 px columns, 150 to 223 and 223 to 296, and end at the
    // display's right edge (4 + 292).
    EXPECT_EQ (p.highCut->getBounds(), juce::Rectangle<int> (150, 86, 73, 142));
    EXPECT_EQ (p.mix->getBounds(), juce::Rectangle<int> (223, 86, 73, 142));
    EXPECT_EQ (p.noteL->getBounds(), juce::Rectangle<int> (7, 145, 67, 24));

    // With sync off the time knob takes the note combo's place. The right time stays hidden, since
    // the compact card shows the left side only.
    f.rig.set ("sync", 0);
    f.settle();
    EXPECT_TRUE (p.timeL->isVisible());
    EXPECT_FALSE (p.noteL->isVisible());
    EXPECT_FALSE (p.timeR->isVisible());
}

TEST (DelayPanel, RefreshFollowsModeSyncLinkPatternAndStyle)
{
    PanelFixture f (false);
    auto& p = *f.panel;
    // These first checks rely on the defaults: sync and link on, mode 1, style 0 and no custom
    // pattern. No settle() is needed, as the panel starts out refreshed.
    EXPECT_FALSE (p.timeL->isVisible());
    EXPECT_TRUE (p.noteR->isVisible());
    EXPECT_FALSE (p.noteR->isEnabled());   // linked
    EXPECT_EQ (p.character->labelText, "Age");
    EXPECT_EQ (p.modDepth->labelText, "Wow");
    EXPECT_TRUE (p.flutter->isEnabled());
    EXPECT_FALSE (p.styleAmount->isEnabled());
    // JUCE keeps a component's alpha in 8 bits, so 0.35 comes back as 89 / 255 = 0.349, hence the
    // tolerance.
    EXPECT_NEAR (p.styleAmount->getAlpha(), 0.35f, 0.005f);

    // Four changes are followed by a single settle(), so one refresh has to bring all the
    // dependent controls up to date.
    f.rig.set ("mode", 0);
    f.rig.set ("link", 0);
    f.rig.set ("pattern", 7);
    f.rig.set ("style", 3);
    f.settle();
    EXPECT_EQ (p.character->labelText, "Character");
    EXPECT_FALSE (p.character->isEnabled());
    EXPECT_EQ (p.modRate->labelText, "Mod Rate");
    EXPECT_FALSE (p.flutter->isEnabled());
    EXPECT_TRUE (p.noteR->isEnabled());
    // Pattern 7 is the custom one: the editor replaces the display in their shared rectangle.
    EXPECT_TRUE (p.tapEditor->isVisible());
    EXPECT_FALSE (p.display->isVisible());
    EXPECT_TRUE (p.tapMainKnob->isEnabled());
    EXPECT_TRUE (p.styleAmount->isEnabled());

    f.rig.set ("mode", 3);
    f.settle();
    EXPECT_EQ (p.character->labelText, "Diffusion");
}

// The tap editor at the panel's nominal size (944 x 196): PW 904, LH 144, baseline 168.
struct TapFixture : PanelFixture
{
    // Needs the full layout, because the compact panel has no tap editor, and pattern 7, because
    // the editor is hidden otherwise.
    TapFixture() : PanelFixture (false)
    {
        rig.set ("pattern", 7);
        settle();
        editor = panel->tapEditor.get();
    }
    float value (const char* key) { return rig.get (key); }
    // Owned by the panel, so valid only while the fixture lives.
    TapEditor* editor = nullptr;
};

TEST (TapEditor, HitTestPicksTheNearestStemWithinReach)
{
    TapFixture f;
    auto& e = *f.editor;
    ASSERT_EQ (e.getWidth(), 944);
    EXPECT_FLOAT_EQ (e.baseline(), 168.0f);
    // Tap 1 at 25 % (x 250), level 60 (stem 86.4 px), tap 2 at 50 % (x 476), tap 3 at 75 % (x 702).
    const float x1 = e.xOfPosition (25.0f);
    // 160 is 8 px above the baseline and so on the stem. The checks below bracket the reach:
    // sideways between 11 and 13 px, above the stem's top between 17 and 20 px.
    EXPECT_EQ (tapAtPoint (e, { x1, 160.0f }), 0);
    EXPECT_EQ (tapAtPoint (e, { x1, 175.0f }), -1);          // 7 px below the baseline
    EXPECT_EQ (tapAtPoint (e, { x1 + 11.0f, 160.0f }), 0);
    EXPECT_EQ (tapAtPoint (e, { x1 + 13.0f, 160.0f }), -1);
    // The stem's top is at 168 - 0.6 * 144 = 81.6.
    const float top1 = 168.0f - e.stemHeight (60.0f);
    EXPECT_EQ (tapAtPoint (e, { x1, top1 - 17.0f }), 0);
    EXPECT_EQ (tapAtPoint (e, { x1, top1 - 20.0f }), -1);

    // Two stems 10 px apart: the nearer wins; at equal distance the lower number.
    f.rig.set ("tap2pos", 26.0f);
    // Read back rather than assumed, so the test follows the value the parameter really holds. At
    // 26 % the stems are 9.04 px apart, so 0.4 of the way is 3.6 px from tap 1 and 5.4 px from tap
    // 2.
    const float x2 = e.xOfPosition (f.value ("tap2pos"));
    EXPECT_EQ (tapAtPoint (e, { x1 + 0.4f * (x2 - x1), 160.0f }), 0);
    EXPECT_EQ (tapAtPoint (e, { x1 + 0.6f * (x2 - x1), 160.0f }), 1);
    f.rig.set ("tap2pos", 25.0f);
    EXPECT_EQ (tapAtPoint (e, { x1 + 3.0f, 160.0f }), 0);
}

TEST (TapEditor, DraggingSnapsToTheNearerGrid)
{
    TapFixture f;
    auto& e = *f.editor;
    // 40 % lies 1.67 from 5/12 (41.667) but 2.5 from 3/8 (37.5), so the twelfth wins.
    EXPECT_NEAR (e.positionAt (24.0f + 0.4f * 904.0f, true), 41.6667f, 1e-3f);
    EXPECT_NEAR (e.positionAt (24.0f + 0.5f * 904.0f, true), 50.0f, 1e-4f);
    // A position this close to the start keeps its 2 % even with snapping on.
    EXPECT_NEAR (e.positionAt (24.0f + 0.02f * 904.0f, true), 2.0f, 1e-3f);
    EXPECT_NEAR (e.positionAt (24.0f + 0.4f * 904.0f, false), 40.0f, 1e-3f);
    // Points outside the plot are clamped to 0.5 % and 100 %, so a tap never lands at time 0.
    EXPECT_FLOAT_EQ (e.positionAt (0.0f, true), 0.5f);
    EXPECT_FLOAT_EQ (e.positionAt (2000.0f, true), 100.0f);

    // Drag tap 1 to 40 % of the echo time at half height: snapped, level follows.
    const float x1 = e.xOfPosition (25.0f);
    // The press only picks the tap; the drag moves it. 72 px above the baseline is half of the 144
    // px height, hence level 50.
    e.mouseDown (mouseAt (e, { x1, 160.0f }));
    EXPECT_EQ (e.dragTap, 0);
    e.mouseDrag (mouseAt (e, { 24.0f + 0.4f * 904.0f, 168.0f - 72.0f }));
    e.mouseUp (mouseAt (e, { 24.0f + 0.4f * 904.0f, 168.0f - 72.0f }));
    EXPECT_NEAR (f.value ("tap1pos"), 41.67f, 0.01f);
    EXPECT_NEAR (f.value ("tap1lvl"), 50.0f, 0.01f);
    EXPECT_EQ (e.dragTap, -1);

    // Alt keeps it free.
    const float x = e.xOfPosition (f.value ("tap1pos"));
    e.mouseDown (mouseAt (e, { x, 160.0f }));
    // Alt is set on the drag event alone, so the modifier has to be read while dragging and not at
    // the press.
    e.mouseDrag (mouseAt (e, { 24.0f + 0.4f * 904.0f, 168.0f - 72.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    // Released far from the drag's last point: the value must stay where the drag left it, so
    // mouseUp may not apply its own position.
    e.mouseUp (mouseAt (e, { 0.0f, 0.0f }));
    EXPECT_NEAR (f.value ("tap1pos"), 40.0f, 0.01f);

    // A shift-drag of 50 px pans by +40 and moves nothing else.
    const float pan = f.value ("tap1pan");
    e.mouseDown (mouseAt (e, { e.xOfPosition (40.0f), 160.0f }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)));
    e.mouseDrag (mouseAt (e, { e.xOfPosition (40.0f) + 50.0f, 100.0f }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)));
    e.mouseUp (mouseAt (e, { 0.0f, 0.0f }));
    // 50 px for 40 units of pan is 0.8 per pixel.
    EXPECT_NEAR (f.value ("tap1pan"), pan + 40.0f, 0.01f);
    EXPECT_NEAR (f.value ("tap1pos"), 40.0f, 0.01f);
}

TEST (TapEditor, DoubleClicksAddAndRemoveTaps)
{
    TapFixture f;
    auto& e = *f.editor;
    // Empty ground: tap 4 (the first free one) is filled, centred, at least 5 % high, and selected.
    e.mouseDoubleClick (mouseAt (e, { 24.0f + 0.88f * 904.0f, 167.0f }, {}, 2));
    // 88 % snaps to 7/8. The click is 1 px above the baseline, a level of about 0.7 %, which is
    // raised to 5 so the new tap can be seen and grabbed.
    EXPECT_NEAR (f.value ("tap4pos"), 87.5f, 0.01f);
    EXPECT_FLOAT_EQ (f.value ("tap4lvl"), 5.0f);
    EXPECT_EQ (f.value ("tap4pan"), 0.0f);
    EXPECT_EQ (e.selectedTap, 3);

    // On a tap: its level goes to 0, position and pan stay; the selection clears.
    e.mouseDoubleClick (mouseAt (e, { e.xOfPosition (87.5f), 166.0f }, {}, 2));
    // Level 0 is what marks a tap as free, so removing one needs no other change.
    EXPECT_EQ (f.value ("tap4lvl"), 0.0f);
    EXPECT_NEAR (f.value ("tap4pos"), 87.5f, 0.01f);
    EXPECT_EQ (e.selectedTap, -1);

    // With all eight in use nothing changes.
    for (int k = 4; k <= 8; ++k)
        f.rig.set ("tap" + juce::String (k) + "lvl", 10.0f);
    const float before = f.value ("tap8pos");
    e.mouseDoubleClick (mouseAt (e, { 24.0f + 0.03f * 904.0f, 100.0f }, {}, 2));
    EXPECT_EQ (f.value ("tap8pos"), before);
}

TEST (TapEditor, WithoutAPlotItIgnoresTheMouse)
{
    TapFixture f;
    auto& e = *f.editor;
    // The margins take 40 px of width and 52 px of height, so these sizes leave a plot of zero
    // width, of zero height, and of negative size.
    for (auto size : { juce::Point<int> (40, 196), juce::Point<int> (944, 52), juce::Point<int> (0, 0) })
    {
        e.setSize (size.x, size.y);
        // Collects all 24 tap values, so a change to a tap other than the one aimed at is noticed
        // too.
        auto values = [&f]
        {
            std::vector<float> v;
            for (int k = 0; k < 8; ++k)
                for (const char* s : { "pos", "lvl", "pan" })
                    v.push_back (tapParamValue (*f.rig.module, f.rig.tree->state, k, s));
            return v;
        };
        const auto before = values();
        e.mouseDoubleClick (mouseAt (e, { 10.0f, 10.0f }, {}, 2));
        e.mouseDown (mouseAt (e, { 24.0f, 24.0f }));
        e.mouseDrag (mouseAt (e, { 30.0f, 10.0f }));
        e.mouseUp (mouseAt (e, { 30.0f, 10.0f }));
        e.mouseWheelMove (mouseAt (e, { 24.0f, 24.0f }), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
        EXPECT_EQ (values(), before) << size.x << " x " << size.y;
        juce::Image image (juce::Image::ARGB, 1000, 300, true);
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);   // and paints without trouble
    }
}

TEST (TapEditor, PanTextAndParameters)
{
    EXPECT_EQ (formatRounded (-30.0f), "L30");
    EXPECT_EQ (formatRounded (100.0f), "R100");
    // The value is rounded before the side is chosen, so 0.4 counts as centre and not as R0.
    EXPECT_EQ (formatRounded (0.4f), "C");
    TapFixture f;
    auto* p = tapParam (*f.rig.module, f.rig.tree->state, 2, "lvl");
    ASSERT_NE (p, nullptr);
    // Tap indices count from 0 while the parameter names count from 1, so index 2 is tap 3 and
    // index 8 is past the end.
    EXPECT_EQ (p->paramID, "dly_tap3lvl");
    EXPECT_EQ (tapParam (*f.rig.module, f.rig.tree->state, 8, "lvl"), nullptr);
    EXPECT_EQ (tapParamValue (*f.rig.module, f.rig.tree->state, 2, "pan"), -30.0f);
}

TEST (DelayDisplay, TimeTextsAndTheEchoTrain)
{
    EXPECT_EQ (delayTimeText (375.0f, false, true, 10, 9, 0), "375 ms");
    // The last argument is 1, yet division 9 (1/8D) is named and not 3: with the third argument
    // true, the first division serves both sides.
    EXPECT_EQ (delayTimeText (281.25f, true, true, 9, 3, 1), "1/8D  281 ms");
    EXPECT_EQ (delayTimeText (1500.0f, false, false, 0, 0, 1), "1.50 s");
    // The unit is chosen before rounding, so 999.6 still reads in milliseconds, as 1000 ms.
    EXPECT_EQ (delayTimeText (999.6f, false, false, 0, 0, 0), "1000 ms");
    EXPECT_EQ (delayTimeText (1000.0f, false, false, 0, 0, 0), "1.00 s");

    DelayParams p;
    p.feedback = 0.0f;
    auto echoes = DelayDisplay::echoesOf (p);
    EXPECT_EQ (echoes.size(), 2u);   // the first repeat, on each side
    p.feedback = 1.0f;
    // At full feedback the echoes never fade, so the train is cut off at 64. Freeze meets the same
    // limit below.
    EXPECT_EQ (DelayDisplay::echoesOf (p).size(), 64u);
    p.freeze = true;
    p.timeLMs = p.timeRMs = 2000.0f;
    echoes = DelayDisplay::echoesOf (p);
    EXPECT_EQ (echoes.size(), 64u);
    // Echoes 2 s apart run far past 8 s, where the shown span stops growing. The 10 ms case below
    // meets its lower limit of 0.25 s.
    EXPECT_FLOAT_EQ (DelayDisplay::spanOf (p, echoes), 8.0f);
    p.freeze = false;
    p.timeLMs = p.timeRMs = 10.0f;
    p.feedback = 0.3f;
    EXPECT_FLOAT_EQ (DelayDisplay::spanOf (p, DelayDisplay::echoesOf (p)), 0.25f);

    // Ping-pong: the first main echo on the left at TL, the second on the right at TL + TR.
    p.pingPong = true;
    p.timeLMs = 300.0f;
    p.timeRMs = 200.0f;
    echoes = DelayDisplay::echoesOf (p);
    ASSERT_GE (echoes.size(), 2u);
    EXPECT_EQ (echoes[0].side, 0);
    EXPECT_NEAR (echoes[0].time, 0.3f, 1e-6f);
    EXPECT_EQ (echoes[1].side, 1);
    EXPECT_NEAR (echoes[1].time, 0.5f, 1e-6f);

    // Custom taps appear in the train.
    p.pingPong = false;
    p.pattern = 7;
    // Levels and positions are fractions from 0 to 1 here, where the parameters use percent. Half
    // of the left time of 300 ms gives 0.15 s, ahead of the main echo.
    p.tapLevel[0] = 0.5f;
    p.tapPos[0] = 0.5f;
    echoes = DelayDisplay::echoesOf (p);
    EXPECT_NEAR (echoes[0].time, 0.15f, 1e-6f);
}

TEST (DelayDisplay, DrainsTheLevelRingsAndPaints)
{
    PanelFixture f (false);
    f.rig.module->prepare (48000.0, 512, 2);
    auto b = noiseBuffer (2, 48000, 0.5f);
    f.rig.run (b, 512);
    auto& d = *f.panel->display;
    // Called by hand because no message loop runs the timer. One call must empty the ring, even
    // after a whole second of audio.
    d.timerCallback();
    EXPECT_EQ (f.rig.module->inputPeaks.getNumReady(), 0);
    EXPECT_GT (d.historyWrite, 200);
    float peak = 0.0f;
    for (float v : d.historyLeft)
        peak = std::max (peak, v);
    EXPECT_GT (peak, 0.01f);
    juce::Image image (juce::Image::ARGB, 956, 488, true);
    juce::Graphics g (image);
    f.panel->paintEntireComponent (g, true);
}

} // namespace
} // namespace vh::test
