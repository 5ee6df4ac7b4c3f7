/*
 * Checks module panels, the card rack, the chain view and small layout helpers against exact pixel
 * figures. Typically a parameter tree or a processor is handed to a component through a
 * ModuleUIContext, setBounds triggers the layout, and the child bounds are compared with numbers
 * that follow from margins, gaps and integer division. Some tests go the other way: they work a
 * control and then read the parameter behind it. Where time or threads matter, the tests tick
 * timers, move the film clock or pump messages themselves. The context holds plain pointers, so
 * the tree or processor must be declared before the component that uses it.
 */
#include "UiTestUtil.h"
#include "tests/unit/ProcessorTestUtil.h"

#include "core/VHProcessor.h"
#include "ui/ChainView.h"
#include "ui/ChoiceBar.h"
#include "ui/GenericModulePanel.h"
#include "ui/Knob.h"
#include "ui/ModuleRack.h"
#include "ui/SpaceKit.h"
#include "ui/StackPanel.h"
#include "ui/Toggle.h"
#include "ui/BarMeter.h"

#include <thread>

using namespace vh;
using namespace vh::ui;
using vh::uitest::StyleScope;

namespace
{
// The gate-like module of the panel examples: two choices, one switch and six floats, declared
// in an order that mixes them.
struct GateFixture
{
    // Of the 11 ids listed for the module, gate_on is its own switch and gate_missing has no
    // parameter. Neither may become a control, which leaves nine.
    GateFixture()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (vh::uitest::boolParam ("gate_on", "Gate On", true));
        layout.add (vh::uitest::choiceParam ("gate_mode", "Gate Mode", { "Gate", "Expand" }));
        layout.add (vh::uitest::floatParam ("gate_thresh", "Gate Threshold", -80.0f, 0.0f, -40.0f));
        layout.add (vh::uitest::choiceParam ("gate_side", "Gate Side", { "Off", "On" }));
        layout.add (vh::uitest::floatParam ("gate_range", "Gate Range", -80.0f, 0.0f, -20.0f));
        layout.add (vh::uitest::boolParam ("gate_link", "Gate Link", false));
        for (auto key : { "attack", "hold", "release", "lookahead" })
            layout.add (vh::uitest::floatParam (juce::String ("gate_") + key, juce::String ("Gate ") + key, 0.0f, 100.0f, 10.0f));
        tree = std::make_unique<vh::uitest::TreeHolder> (std::move (layout));

        module = std::make_unique<vh::uitest::ListedModule> ("gate", "Gate", juce::StringArray {
            "gate_on", "gate_mode", "gate_thresh", "gate_side", "gate_range", "gate_link",
            "gate_attack", "gate_hold", "gate_release", "gate_lookahead", "gate_missing" });
        // Points into the tree held by the unique_ptr, so the fixture has to outlive every panel
        // built from this context.
        context.state = &tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
    }

    std::unique_ptr<vh::uitest::TreeHolder> tree;
    std::unique_ptr<vh::uitest::ListedModule> module;
    ModuleUIContext context;
};

// Filters by dynamic type and keeps the order of panel.controls, so index 0 is the first control
// of that kind. The panel still owns what the pointers refer to.
template <typename T>
std::vector<T*> controlsOfType (GenericModulePanel& panel)
{
    std::vector<T*> found;
    for (auto* c : panel.controls)
        if (auto* t = dynamic_cast<T*> (c))
            found.push_back (t);
    return found;
}

// A failed ASSERT leaves only this helper, not the calling test; it keeps the null pointer from
// being used on the next line. setValueNotifyingHost takes the normalised range, where a switch is
// 0 or 1.
void setOn (VHProcessor& p, const char* moduleId, bool on)
{
    auto* param = p.parameters.getParameter (paramId (moduleId, "on"));
    ASSERT_NE (param, nullptr) << moduleId;
    param->setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace

TEST (UiGenericPanel, OneControlPerParameterLaidOutInRows)
{
    StyleScope style (false);
    GateFixture f;
    GenericModulePanel panel (*f.module, f.context);
    panel.setBounds (0, 0, 720, 360);

    ASSERT_EQ (panel.controls.size(), 9) << "no switch control, nothing for the missing id";
    const auto bars = controlsOfType<ChoiceBar> (panel);
    const auto toggles = controlsOfType<Toggle> (panel);
    const auto knobs = controlsOfType<Knob> (panel);
    ASSERT_EQ (bars.size(), 2u);
    ASSERT_EQ (toggles.size(), 1u);
    ASSERT_EQ (knobs.size(), 6u);

    // Rows stack with a margin of 6 and gaps of 4: bars of 40 at y 6 and 50, the toggle of 26 at
    // 94, the knobs at 94 + 26 + 4 = 124. Six knobs share the width of 696 at 116 each. The panel
    // groups the kinds itself, although the module lists them mixed.
    EXPECT_EQ (bars[0]->getBounds(), juce::Rectangle<int> (6, 6, 696, 40));
    EXPECT_EQ (bars[1]->getBounds(), juce::Rectangle<int> (6, 50, 696, 40));
    EXPECT_EQ (toggles[0]->getBounds(), juce::Rectangle<int> (6, 94, 150, 26));
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ (knobs[(size_t) j]->getBounds(), juce::Rectangle<int> (6 + 116 * j, 124, 116, 146)) << j;
    // The meter stands 6 pixels right of the controls, at 6 + 696 + 6 = 708, and its width of 6
    // leaves the right margin in a panel of 720.
    EXPECT_EQ (panel.meter->getBounds(), juce::Rectangle<int> (708, 6, 6, 348));

    EXPECT_EQ (knobs[0]->labelText, juce::String ("Threshold")) << "module name stripped from the label";
    EXPECT_EQ (bars[0]->label, juce::String ("Mode"));

    // The meter shows the module's meter value as gain reduction.
    f.module->meterValue = 9.0f;
    auto* meter = dynamic_cast<BarMeter*> (panel.meter.get());
    ASSERT_NE (meter, nullptr);
    EXPECT_TRUE (meter->gainReduction);
    // One tick must bring the full 9.0 to the display, so a rising value is not smoothed.
    meter->timerCallback();
    EXPECT_FLOAT_EQ (meter->shownLevel, 9.0f);
}

// In the 300 by 230 panel, the width less 24 for margins and meter is 276, three columns of 92.
// The height less 12 is 218, which gives three rows of 72 after integer division. Knob 5, for
// example, is in column 2 of row 1, at (190, 78).
TEST (UiGenericPanel, CompactAndNarrowKnobGrids)
{
    StyleScope style (false);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    juce::StringArray ids;
    for (int i = 0; i < 9; ++i)
    {
        layout.add (vh::uitest::floatParam ("k_p" + juce::String (i), "P" + juce::String (i), 0.0f, 1.0f, 0.5f));
        ids.add ("k_p" + juce::String (i));
    }
    vh::uitest::TreeHolder tree (std::move (layout));
    vh::uitest::ListedModule module ("k", "Nine", ids);
    ModuleUIContext context;
    context.state = &tree.state;
    context.compact = true;

    GenericModulePanel panel (module, context);
    panel.setBounds (0, 0, 300, 230);
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ (panel.controls[j]->getBounds(), juce::Rectangle<int> (6 + 92 * (j % 3), 6 + 72 * (j / 3), 92, 72)) << j;

    // Only 60 - 24 = 36 pixels remain for knobs, less than one column of the grid above. The
    // column count must stay at one instead of falling to zero.
    panel.setBounds (0, 0, 60, 230);
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ (panel.controls[j]->getX(), 6) << "one column";

    // A module without parameters gets only its meter.
    vh::uitest::ListedModule bare ("bare", "Bare", {});
    GenericModulePanel empty (bare, context);
    EXPECT_EQ (empty.controls.size(), 0);
    EXPECT_NE (empty.meter, nullptr);
}

TEST (UiModuleRack, GridOfCardsForTheTestProduct)
{
    StyleScope style (false);
    VHProcessor processor;
    ModuleUIContext context { &processor, &processor.parameters, juce::Colour (processor.product.accent), false, false };

    // Up to four cards stay in one row. From five on they wrap: 5 and 6 use three columns, 7 and 8
    // use four, and 9 to 12 use five, so 11 and 12 cards need a third row.
    const int expectedColumns[] { 1, 2, 3, 4, 3, 3, 4, 4, 5, 5, 5, 5 };
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ (ModuleRack::columnsFor (n), expectedColumns[n - 1]) << n;

    ModuleRack rack (processor, context);
    rack.setBounds (0, 0, 860, 520);
    ASSERT_EQ (rack.cards.size(), 6);
    EXPECT_FALSE (rack.single);
    // Both flags went in as false, so the rack itself turns compact on when it holds several
    // cards. The single-module test below expects it off.
    EXPECT_TRUE (rack.context.compact);

    // Six cards: a 3 + 3 grid of 274 x 246 cells.
    EXPECT_EQ (rack.cards[0]->getBounds(), juce::Rectangle<int> (10, 10, 274, 246));
    // Margins of 10 and gaps of 8 leave (860 - 20 - 16) / 3 = 274 by (520 - 20 - 8) / 2 = 246.
    // Card 4 is column 1 of row 1, so it starts at x 10 + 274 + 8 = 292 and y 10 + 246 + 8 = 264.
    EXPECT_EQ (rack.cards[2]->getBounds(), juce::Rectangle<int> (574, 10, 274, 246));
    EXPECT_EQ (rack.cards[4]->getBounds(), juce::Rectangle<int> (292, 264, 274, 246));

    auto& card = *rack.cards[0];
    EXPECT_TRUE (card.framed);
    ASSERT_NE (card.enableToggle, nullptr);
    EXPECT_EQ (card.enableToggle->getBounds(), juce::Rectangle<int> (6, 5, 22, 20));
    // The panel starts under a title strip of 32 and keeps 4 pixels at each side and 2 at the
    // bottom: 274 - 8 = 266 and 246 - 34 = 212.
    EXPECT_EQ (card.panel->getBounds(), juce::Rectangle<int> (4, 32, 266, 212));

    // The card's switch is the module's enable parameter.
    card.enableToggle->attachment->setValueAsCompleteGesture (0.0f);
    EXPECT_FALSE (processor.chain[0].module->isOn());

    // Tiny cards: a narrow switch and an empty panel, never negative sizes.
    card.setSize (30, 26);
    // The width of 30 less 12 leaves 18 for the switch instead of 22. The height of 26 less 34
    // would give the panel -8, which has to be held at 0.
    EXPECT_EQ (card.enableToggle->getWidth(), 18);
    EXPECT_EQ (card.panel->getHeight(), 0);
    // The drawing checks below look for the title of this card, so it gets its grid size back
    // first.
    card.setSize (274, 246);

    for (bool alternate : { false, true })
    {
        StyleScope s (alternate);
        vh::uitest::expectDrawsInsideBounds (rack, "module rack");
        const auto image = vh::uitest::render (rack, 1.0f, 0);
        // The area starts 40 pixels into the first card, clear of the switch that ends at 28, so
        // the pixels that differ from the panel colour belong to the title.
        EXPECT_GT (vh::uitest::countDiffering (image, { 10 + 40, 10 + 6, 120, 18 }, Palette::panel), 20) << "card title";
    }
}

TEST (UiModuleRack, SingleModuleFillsTheRackWithoutFrame)
{
    StyleScope style (false);
    VHProcessor processor;
    // Must happen before the rack is built, as the rack makes its cards from the chain. A lone
    // card drops its title strip, switch and margins, so its panel gets the whole 700 by 400.
    processor.chain.erase (processor.chain.begin() + 1, processor.chain.end());
    ModuleUIContext context { &processor, &processor.parameters, juce::Colour (processor.product.accent), true, false };

    ModuleRack rack (processor, context);
    rack.setBounds (0, 0, 700, 400);
    ASSERT_EQ (rack.cards.size(), 1);
    EXPECT_TRUE (rack.single);
    EXPECT_FALSE (rack.context.compact);
    EXPECT_EQ (rack.cards[0]->getBounds(), juce::Rectangle<int> (0, 0, 700, 400));
    EXPECT_EQ (rack.cards[0]->enableToggle, nullptr);
    EXPECT_EQ (rack.cards[0]->panel->getBounds(), juce::Rectangle<int> (0, 0, 700, 400));
}

TEST (UiChainView, TabsSelectionAndGeometry)
{
    StyleScope style (false);
    VHProcessor processor;
    ModuleUIContext context { &processor, &processor.parameters, juce::Colour (processor.product.accent), false, false };
    // Switched off before the view exists, because the view picks its first selection when it is
    // constructed. With gain off, that has to be index 1.
    setOn (processor, "gain", false);
    processor.chain.pop_back();   // the five modules this geometry is measured for

    ChainView view (processor, context);
    view.setBounds (0, 0, 1000, 500);
    EXPECT_EQ (view.selected, 1) << "first module that is on";
    EXPECT_EQ (view.stripHeight, 58);
    EXPECT_EQ (view.frameRate, 10);
    ASSERT_EQ (view.toggles.size(), 5);

    // Five tabs share 1000 - 2 * 12 - 4 * 6 = 952 pixels, 190 each after rounding down, so they
    // start 196 apart and tab 2 is at 12 + 2 * 196 = 404. Its switch sits 3 pixels further in, and
    // the panel begins 12 below the strip of 58.
    EXPECT_EQ (view.tabBounds (0), juce::Rectangle<int> (12, 9, 190, 40));
    EXPECT_EQ (view.tabBounds (2), juce::Rectangle<int> (404, 9, 190, 40));
    EXPECT_EQ (view.toggles[2]->getBounds(), juce::Rectangle<int> (407, 19, 20, 20));
    EXPECT_EQ (view.panel->getBounds(), juce::Rectangle<int> (14, 70, 972, 424));

    // Hands a made-up event straight to the view's mouseDown, in the view's own coordinates. No
    // hit test takes place, so a press over a switch reaches the view too, and the view itself has
    // to ignore that part of the tab.
    const auto click = [&] (int x, int y)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> p ((float) x, (float) y);
        view.mouseDown (juce::MouseEvent (source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, p, now, 1, false));
    };
    click (404 + 20, 20);
    EXPECT_EQ (view.selected, 1) << "the first 26 pixels belong to the switch";
    click (404 + 30, 20);
    EXPECT_EQ (view.selected, 2);
    // Tab 0 ends at 12 + 190 = 202 and tab 1 starts at 208, so x 203 falls into the gap. In the
    // next click, y 55 lies below the tabs, which end at 49.
    click (203, 20);
    EXPECT_EQ (view.selected, 2) << "between tabs";
    click (500, 55);
    EXPECT_EQ (view.selected, 2) << "below the tabs";

    auto* before = view.panel.get();
    // Indexes out of range are clamped rather than ignored: -3 selects the first module and 10 the
    // last of the five. A new selection brings a new panel, which must again be a child of the
    // view.
    view.selectModule (-3);
    EXPECT_EQ (view.selected, 0);
    view.selectModule (5 + 5);
    EXPECT_EQ (view.selected, 4);
    view.selectModule (4);
    EXPECT_NE (view.panel.get(), before);
    EXPECT_EQ (view.panel->getParentComponent(), &view);

    for (auto id : { "gain", "lat", "skip", "nan", "eq" })
        setOn (processor, id, false);
    // With no module on there is nothing to prefer, so the selection falls back to index 0.
    ChainView allOff (processor, context);
    EXPECT_EQ (allOff.selected, 0);

    allOff.setBounds (0, 0, 1000, 500);
    processor.chain[1].module->meterValue = 4.5f;
    vh::uitest::expectDrawsInsideBounds (allOff, "chain view");
}

TEST (UiChainView, AlternateStyleInsetLabelsAndScanFlash)
{
    StyleScope style (true);
    vh::uitest::FilmClockScope clock (5000.0);
    VHProcessor processor;
    ModuleUIContext context { &processor, &processor.parameters, juce::Colour (processor.product.accent), false, false };
    processor.chain.pop_back();   // the five modules this geometry is measured for

    ChainView view (processor, context);
    // Set before setBounds, so that the layout it triggers already sees the inset. Only the panel
    // moves in, to 48 + 12 = 60 on both sides, which leaves 880; the tabs still start at 10.
    view.sideInset = 48;
    view.setBounds (0, 0, 1000, 600);
    EXPECT_EQ (view.stripHeight, 74);
    EXPECT_EQ (view.frameRate, 20);
    EXPECT_EQ (view.panel->getBounds(), juce::Rectangle<int> (60, 84, 880, 510));
    EXPECT_EQ (view.tabBounds (0).getX(), 10);
    // Tabs are (1000 - 2 * 10 - 4 * 8) / 5 = 189 wide in this style, 197 apart with the gap, so
    // the second switch lands at x 211 and y 26.
    EXPECT_EQ (view.toggles[1]->getBounds(), juce::Rectangle<int> (14 + 1 * (189 + 8), 12 + 25 - 11, 22, 22));

    view.noteScanApplied();
    EXPECT_EQ (view.lastScanFlashMs, 5000.0);
    EXPECT_EQ (view.frameRate, 60);
    // A flash lasts 2200 ms and pushes the frame rate to 60. It began at 5000, so 7199 is still
    // inside it, while at exactly 7200 the rate drops back to 20.
    clock.set (7199.0);
    view.timerCallback();
    EXPECT_EQ (view.frameRate, 60);
    clock.set (7200.0);
    view.timerCallback();
    EXPECT_EQ (view.frameRate, 20);

    // The short labels ignore case but need the whole name: SATURATION becomes DRIVE, while
    // Saturation Plus is not matched by its first word. A name without a short label, such as
    // Gate, is only put in capitals.
    const struct { const char* name; const char* label; } labels[] {
        { "Harmonics", "EXCITE" }, { "SATURATION", "DRIVE" }, { "De-Esser", "DE-ESS" }, { "Expander", "EXPAND" },
        { "Resonance", "RESO" }, { "Doubler", "DOUBLE" }, { "Gate", "GATE" }, { "Saturation Plus", "SATURATION PLUS" },
    };
    for (const auto& c : labels)
        EXPECT_EQ (chainTabLabel (c.name), juce::String (c.label)) << c.name;

    processor.chain[0].module->meterValue = 20.0f;
    clock.set (5100.0);   // mid-flash
    // Starts a second flash at 5100, so the drawing at 5300 happens 200 ms into it.
    view.noteScanApplied();
    clock.set (5300.0);
    vh::uitest::expectDrawsInsideBounds (view, "alternate chain view");
}

TEST (UiStackPanel, FullLayoutScalesRowsToFit)
{
    StyleScope style (false);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (vh::uitest::choiceParam ("tone_mode", "Mode", { "A", "B", "C" }));
    layout.add (vh::uitest::choiceParam ("tone_shape", "Shape", { "Soft", "Hard" }));
    for (auto key : { "a", "b", "c", "d" })
        layout.add (vh::uitest::floatParam (juce::String ("tone_") + key, key, 0.0f, 1.0f, 0.5f));
    vh::uitest::TreeHolder tree (std::move (layout));
    // The id list is empty because the rows come from the add calls below, not from the module's
    // parameters. The module's id completes their short keys, so "mode" finds tone_mode.
    vh::uitest::ListedModule module ("tone", "Tone", {});
    ModuleUIContext context;
    context.state = &tree.state;

    toneui::StackPanel panel (module, context);
    auto display = std::make_unique<juce::Component>();
    // Taken before the move, which hands the display to the panel and leaves the local unique_ptr
    // empty. The pointer is good for as long as the panel lives.
    auto* displayPtr = display.get();
    panel.addRow (std::move (display), 0.42f);
    panel.addChoice ("mode");
    panel.addKnobs ({ { "a", "A" }, { "b", "B" }, { "c", "C" }, { "d", "D" } }, 1.0f);
    panel.addChoice ("shape");
    ASSERT_EQ (panel.rows.size(), 4u);
    // One display, two choice bars and four knobs.
    ASSERT_EQ (panel.owned.size(), 7u);

    panel.setBounds (0, 0, 720, 360);
    // The figures fit rows 11 apart with each choice bar 4 pixels inside a row of 25: 16 + 132 +
    // 11 + 4 = 163, then 163 + 17 + 4 + 11 = 195, then 195 + 110 + 11 + 4 = 320. The second
    // arguments of the add calls are not proportional shares, as 0.42 yields a height of 132 and
    // 1.0 one of 110.
    EXPECT_EQ (displayPtr->getBounds(), juce::Rectangle<int> (24, 16, 672, 132));
    EXPECT_EQ (panel.rows[1].components[0]->getBounds(), juce::Rectangle<int> (100, 163, 520, 17)) << "gap 11";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.rows[2].components[(size_t) i]->getBounds(), juce::Rectangle<int> (60 + 150 * i, 195, 150, 110)) << i;
    EXPECT_EQ (panel.rows[3].components[0]->getBounds(), juce::Rectangle<int> (100, 320, 520, 17));

    // The footer shows in the full layout only.
    panel.footer = "Drive before tone";
    const auto withFooter = vh::uitest::render (panel, 1.0f, 0);
    // The strip from y 338 to 352 lies just under the last choice bar, which ends at 337, so what
    // is painted there is the footer.
    EXPECT_GT (vh::uitest::countPainted (withFooter, { 24, 338, 672, 14 }), 30);
}

TEST (UiStackPanel, CompactLayoutFillsTheCard)
{
    StyleScope style (false);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (vh::uitest::choiceParam ("tone_mode", "Mode", { "A", "B" }));
    for (auto key : { "a", "b", "c" })
        layout.add (vh::uitest::floatParam (juce::String ("tone_") + key, key, 0.0f, 1.0f, 0.5f));
    vh::uitest::TreeHolder tree (std::move (layout));
    vh::uitest::ListedModule module ("tone", "Tone", {});
    ModuleUIContext context;
    context.state = &tree.state;
    context.compact = true;

    toneui::StackPanel panel (module, context);
    panel.addChoice ("mode");
    panel.addKnobs ({ { "a", "A" }, { "b", "B" }, { "c", "C" } }, 1.0f);
    panel.setBounds (0, 0, 300, 230);

    // In a card the choice bar takes 22 pixels from y 2, a gap of 4 follows, and the knobs get the
    // rest down to a margin of 2: 230 - 28 - 2 = 200.
    EXPECT_EQ (panel.rows[0].components[0]->getBounds(), juce::Rectangle<int> (4, 2, 292, 22));
    EXPECT_EQ (panel.rows[1].components[0]->getBounds(), juce::Rectangle<int> (4, 28, 97, 200));
    // The width of 292 does not divide by three, so the knobs are not all equally wide. The last
    // one takes 98 instead of 97 and ends at 198 + 98 = 296, flush with the choice bar above.
    EXPECT_EQ (panel.rows[1].components[2]->getBounds(), juce::Rectangle<int> (198, 28, 98, 200));

    const auto before = vh::uitest::render (panel, 1.0f, 0);
    panel.footer = "Never in a card";
    EXPECT_TRUE (vh::uitest::sameImage (vh::uitest::render (panel, 1.0f, 0), before));
}

TEST (UiSpaceKit, WatcherCoalescesChangesOnTheMessageThread)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (vh::uitest::floatParam ("sp_a", "A", 0.0f, 1.0f, 0.0f));
    layout.add (vh::uitest::floatParam ("sp_b", "B", 0.0f, 1.0f, 0.0f));
    layout.add (vh::uitest::choiceParam ("sp_c", "C", { "One", "Two", "Three" }));
    vh::uitest::TreeHolder tree (std::move (layout));

    int calls = 0;
    {
        // The watcher has its own block so that its destruction can be tested as well. Its
        // callback waits for the message loop: the writes to sp_a and sp_b below, one of them from
        // another thread, add up to a single call once messages run.
        spaceui::ParamWatcher watcher (tree.state, { "sp_a", "sp_b" }, [&calls] { ++calls; });
        std::thread other ([&] { vh::uitest::setRaw (tree.state, "sp_a", 0.3f); });
        // Joined at once, so this write is complete before the next ones and before the count is
        // checked.
        other.join();
        vh::uitest::setRaw (tree.state, "sp_b", 0.4f);
        vh::uitest::setRaw (tree.state, "sp_a", 0.5f);
        vh::uitest::setRaw (tree.state, "sp_c", 1.0f);   // not watched
        EXPECT_EQ (calls, 0) << "never called synchronously";
        vh::test::runMessagesFor (50);
        EXPECT_EQ (calls, 1);

        vh::uitest::setRaw (tree.state, "sp_c", 2.0f);
        vh::test::runMessagesFor (30);
        EXPECT_EQ (calls, 1);

        // Leaves a notification pending when the block ends. The watcher's destruction has to drop
        // it, or the callback would still run while messages are pumped below.
        vh::uitest::setRaw (tree.state, "sp_b", 0.9f);
    }
    vh::test::runMessagesFor (30);
    EXPECT_EQ (calls, 1) << "a destroyed watcher calls nothing";

    spaceui::ParamCombo combo (tree.state, "sp_c");
    EXPECT_EQ (combo.getNumItems(), 3);
    EXPECT_EQ (combo.getItemId (0), 1);
    EXPECT_EQ (combo.getItemText (2), juce::String ("Three"));
    // Item ids are the choice index plus one, because JUCE keeps id 0 for no selection. The last
    // write to sp_c left index 2, which reads as id 3 here, and choosing id 1 writes index 0.
    EXPECT_EQ (combo.getSelectedId(), 3);
    // Notifies synchronously, so that the parameter has changed by the time the next line reads
    // it.
    combo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (tree.state.getRawParameterValue ("sp_c")->load(), 0.0f);

    // The first id belongs to a float parameter, the second to none. Both must give an empty box
    // without an attachment.
    for (auto id : { "sp_a", "missing" })
    {
        spaceui::ParamCombo unbound (tree.state, id);
        EXPECT_EQ (unbound.getNumItems(), 0);
        EXPECT_EQ (unbound.attachment, nullptr);
        EXPECT_TRUE (unbound.getText().isEmpty());
    }
}

TEST (UiSpaceKit, LayoutRowAndPainters)
{
    juce::Component parent, a, b, c, d;
    for (auto* x : { &a, &b, &c, &d })
        parent.addAndMakeVisible (x);
    c.setVisible (false);

    juce::Component* slots[4] { &a, nullptr, &c, &d };
    juce::Component* withB[4] { &a, &b, &c, &d };
    // Hidden components and null slots take no cell. With c hidden, a, b and d share 300 pixels at
    // 100 each. In the second call only a and d count, 301 / 2 rounds down to 150, and the odd
    // pixel stays free at the right.
    spaceui::layoutRow ({ 10, 5, 300, 40 }, withB);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (10, 5, 100, 40));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (110, 5, 100, 40));
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (210, 5, 100, 40));
    spaceui::layoutRow ({ 0, 0, 301, 20 }, slots);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 150, 20));
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (150, 0, 150, 20));

    std::array<juce::Component*, 6> six { nullptr, &c, nullptr, nullptr, nullptr, nullptr };
    d.setBounds (1, 2, 3, 4);
    // With no visible entry there are zero cells, and that zero must not reach the division of the
    // width.
    spaceui::layoutRow ({ 0, 0, 600, 20 }, six);   // nothing visible: nothing moves
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));

    // Captions: the alternate style swaps the dim grey for its own blue-grey.
    const auto captionTint = [] (bool alternate)
    {
        StyleScope style (alternate);
        juce::Image image (juce::Image::ARGB, 200, 30, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        spaceui::drawCaption (g, "Early reflections", { 0, 0, 200, 20 }, Palette::textDim, juce::Justification::centredLeft, 11.0f);
        // Looks for the most opaque pixel, because glyph edges are only partly covered while a
        // fully covered pixel carries the text colour at full strength. Its blue minus red
        // measures the tint: close to zero for a grey, clearly positive for a blue-grey.
        int best = -1, tint = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > best)
                {
                    best = image.getPixelAt (x, y).getAlpha();
                    tint = image.getPixelAt (x, y).getBlue() - image.getPixelAt (x, y).getRed();
                }
        // A fatal ASSERT cannot be used in a lambda that returns a value, so this is an EXPECT. An
        // alpha of 255 confirms that the tint came from a fully covered pixel.
        EXPECT_EQ (best, 255);
        return tint;
    };
    EXPECT_LT (captionTint (false), 20);
    EXPECT_GT (captionTint (true), 30);

    for (bool alternate : { false, true })
    {
        StyleScope style (alternate);
        juce::Image image (juce::Image::ARGB, 240, 140, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            spaceui::paintCard (g, juce::Colour (0xff3d6bffu), { 20.0f, 20.0f, 200.0f, 100.0f });
        }
        EXPECT_EQ (vh::uitest::countPainted (image, { 20, 20, 200, 100 }, true), 0);
        // The card measures 200 by 100, or 20000 pixels, and more than three quarters of them must
        // be painted. The image leaves 20 pixels free on each side, where paint outside the card
        // would show up.
        EXPECT_GT (vh::uitest::countPainted (image, { 20, 20, 200, 100 }), 15000);
    }
}
