/*
 * Builds the editor panels of the transient shaper and the sub generator without a plugin window
 * and inspects their child components. A BassModuleRig supplies a module with a bound parameter
 * tree, a ModuleUIContext passes on the state, colours and flags, and createPanel returns the
 * component to examine. The tests check child order and type, labels, parameter ranges, live meter
 * sources and exact or non-negative bounds. Rig and context are declared before the panel, so the
 * panel is destroyed first, while the module and tree it refers to still exist.
 */
#include "modules/bass/SubGenerator.h"
#include "modules/bass/TransientShaper.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/bass/BassModuleRig.h"
#include "ui/ChoiceBar.h"
#include "ui/GRHistory.h"
#include "ui/Knob.h"
#include "ui/StackPanel.h"
#include "ui/ToneKit.h"

namespace
{
// Expected child bounds for one panel size, in panel coordinates.
struct TransientLayout
{
    bool compact;
    int width, height;
    juce::Rectangle<int> history, attack, sustain, focus, output;
};
} // namespace

// The children come in the order attack, sustain, output, focus, history; the layouts put the
// history on top, the two large knobs below it and the output knob under the focus selector.
TEST (TransientPanel, ChildrenAndLayouts)
{
    vh::uitest::StyleScope style (false);
    // In the full panel the history takes 720 - 2 * 16 = 688 px, and the output knob is centred
    // under the focus selector: 536 + 164 / 2 = 563 + 110 / 2 = 618. The compact panel turns the
    // focus selector into a strip of full width between history and knobs, and the three knobs
    // share one row: 116 + 116 + 60 = 292, the width of the history. A change to margins or
    // proportions in the panel has to be carried over here by hand.
    const TransientLayout layouts[] = {
        { false, 720, 360, { 16, 14, 688, 162 }, { 80, 180, 129, 170 }, { 313, 180, 180, 170 }, { 536, 180, 164, 32 }, { 563, 220, 110, 130 } },
        { true, 300, 230, { 4, 2, 292, 63 }, { 4, 93, 116, 135 }, { 120, 93, 116, 135 }, { 4, 69, 292, 22 }, { 236, 93, 60, 135 } },
    };
    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.compact ? "compact" : "full");
        vh::test::BassModuleRig<vh::TransientShaper> rig ("punch", "Attack");
        vh::ModuleUIContext context;
        context.state = &rig.tree->state;
        context.accent = juce::Colour (0xffe0a030u);
        context.heritage = true;
        context.compact = l.compact;
        auto panel = rig.module->createPanel (context);
        ASSERT_NE (panel, nullptr);
        ASSERT_EQ (panel->getNumChildComponents(), 5);

        auto* attack = dynamic_cast<vh::ui::Knob*> (panel->getChildComponent (0));
        auto* sustain = dynamic_cast<vh::ui::Knob*> (panel->getChildComponent (1));
        auto* output = dynamic_cast<vh::ui::Knob*> (panel->getChildComponent (2));
        auto* focus = dynamic_cast<vh::ui::ChoiceBar*> (panel->getChildComponent (3));
        auto* history = dynamic_cast<vh::ui::GRHistory*> (panel->getChildComponent (4));
        // A child of another type or in another position makes its cast null, so this has to stop
        // the test before the pointers are used.
        ASSERT_TRUE (attack != nullptr && sustain != nullptr && output != nullptr && focus != nullptr && history != nullptr);

        EXPECT_EQ (attack->labelText, "Attack");
        EXPECT_EQ (sustain->labelText, "Sustain");
        EXPECT_EQ (output->labelText, "Output");
        EXPECT_EQ (attack->compact, l.compact);
        EXPECT_EQ (sustain->compact, l.compact);
        // The output knob is compact in both layouts, unlike the two large knobs, which follow the
        // context.
        EXPECT_TRUE (output->compact);
        EXPECT_TRUE (attack->heritage && sustain->heritage && output->heritage);
        // These limits come from the declared parameters, so they show that each slider took over
        // the range of its own parameter.
        EXPECT_EQ (attack->slider.getMinimum(), -100.0);
        EXPECT_EQ (output->slider.getMaximum(), 12.0);
        ASSERT_NE (focus->param, nullptr);
        EXPECT_EQ (focus->param->choices, juce::StringArray ({ "Tight", "Medium", "Wide" }));
        EXPECT_TRUE (focus->label.isEmpty());
        EXPECT_EQ (focus->accent, context.accent);
        EXPECT_EQ (history->colour, context.accent);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (panel->getChildComponent (i)->isVisible()) << i;

        // The history shows the size of the gain change, cut or boost.
        rig.module->peakChangeDb.store (-7.5f);
        // The source is called again after each store, which shows that it reads the module's
        // atomic live and is no copy made when the panel was built. The sign is dropped: -7.5
        // reads as 7.5.
        EXPECT_EQ (history->source(), 7.5f);
        rig.module->peakChangeDb.store (4.0f);
        EXPECT_EQ (history->source(), 4.0f);

        // In JUCE, setBounds lays out the children before it returns when the size changes, so
        // their bounds can be read right away.
        panel->setBounds (0, 0, l.width, l.height);
        EXPECT_EQ (history->getBounds(), l.history);
        EXPECT_EQ (attack->getBounds(), l.attack);
        EXPECT_EQ (sustain->getBounds(), l.sustain);
        EXPECT_EQ (focus->getBounds(), l.focus);
        EXPECT_EQ (output->getBounds(), l.output);
        vh::uitest::expectDrawsInsideBounds (*panel, "transient panel");
    }
}

// Panels smaller than their margins give no child a negative size.
TEST (TransientPanel, TinySizesGiveNoNegativeSizes)
{
    vh::uitest::StyleScope style (false);
    // An empty panel, one narrower than the 32 px of side margin in the full layout, one barely
    // wider, and a large one as the opposite extreme.
    const std::pair<int, int> sizes[] = { { 0, 0 }, { 10, 6 }, { 40, 30 }, { 1400, 700 } };
    for (bool compact : { false, true })
        for (auto [w, h] : sizes)
        {
            // A new rig and panel for each size, so no child keeps bounds from an earlier, larger
            // layout.
            vh::test::BassModuleRig<vh::TransientShaper> rig ("punch", "Punch");
            vh::ModuleUIContext context;
            context.state = &rig.tree->state;
            context.compact = compact;
            auto panel = rig.module->createPanel (context);
            panel->setBounds (0, 0, w, h);
            for (int i = 0; i < panel->getNumChildComponents(); ++i)
            {
                const auto b = panel->getChildComponent (i)->getBounds();
                EXPECT_GE (b.getWidth(), 0) << compact << " " << w << "x" << h << " child " << i;
                EXPECT_GE (b.getHeight(), 0) << compact << " " << w << "x" << h << " child " << i;
            }
        }
}

TEST (SubPanel, TwoMetersOverTwoRowsOfKnobs)
{
    vh::uitest::StyleScope style (false);
    vh::test::BassModuleRig<vh::SubGenerator> rig ("sub", "Sub");
    vh::ModuleUIContext context;
    context.state = &rig.tree->state;
    context.accent = juce::Colour (0xff7a5cffu);
    auto made = rig.module->createPanel (context);
    // A second view of the same panel for access to its rows; made keeps the ownership.
    auto* panel = dynamic_cast<vh::toneui::StackPanel*> (made.get());
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->rows.size(), 4u);

    // Points at the module's own atomic, so the test can write a level there and see whether the
    // matching meter reads it.
    struct MeterRow { const char* caption; juce::Colour colour; std::atomic<float>* level; };
    const MeterRow meters[] = { { "SUB OCTAVE", context.accent, &rig.module->subLevel },
                                { "HARMONICS", juce::Colour (0xff3fd0ffu), &rig.module->harmonicsLevel } };
    for (int r = 0; r < 2; ++r)
    {
        const auto& row = panel->rows[(size_t) r];
        EXPECT_EQ (row.kind, 0);
        EXPECT_FLOAT_EQ (row.weight, 0.22f);
        EXPECT_FALSE (row.knobRow);
        ASSERT_EQ (row.components.size(), 1u);
        auto* meter = dynamic_cast<vh::toneui::MiniMeter*> (row.components[0]);
        ASSERT_NE (meter, nullptr);
        EXPECT_EQ (meter->caption, meters[r].caption);
        EXPECT_EQ (meter->colour, meters[r].colour);
        // The two rows get different levels, 0.25 and 0.75, so meters wired to each other's source
        // would be noticed.
        meters[r].level->store (0.25f + 0.5f * (float) r);
        EXPECT_EQ (meter->source(), 0.25f + 0.5f * (float) r);
    }

    struct KnobRow { std::vector<const char*> labels; std::vector<double> maxima; };
    // Labels and maxima run in parallel, left to right. Orig. Lows ends at 0.0, so that knob
    // offers no positive value.
    const KnobRow knobs[] = { { { "Freq", "Sub", "Harmonics" }, { 250.0, 100.0, 100.0 } },
                              { { "Sub Tone", "Orig. Lows" }, { 160.0, 0.0 } } };
    for (int r = 0; r < 2; ++r)
    {
        // The knob rows follow the two meter rows, hence the offset of 2.
        const auto& row = panel->rows[(size_t) r + 2];
        EXPECT_TRUE (row.knobRow);
        EXPECT_FLOAT_EQ (row.weight, 1.0f);
        ASSERT_EQ (row.components.size(), knobs[r].labels.size());
        for (size_t i = 0; i < row.components.size(); ++i)
        {
            auto* knob = dynamic_cast<vh::ui::Knob*> (row.components[i]);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->labelText, knobs[r].labels[i]);
            // Without an attachment a knob would look right but move no parameter.
            EXPECT_NE (knob->attachment, nullptr) << knob->labelText;
            EXPECT_EQ (knob->slider.getMaximum(), knobs[r].maxima[i]) << knob->labelText;
        }
    }

    // The panel was built with the context's default compact flag and is only resized here, to
    // both sizes the module asks for, so drawing has to stay inside the bounds at either one.
    for (bool compact : { false, true })
    {
        const auto size = rig.module->getPanelSize (compact);
        made->setBounds (0, 0, size.x, size.y);
        vh::uitest::expectDrawsInsideBounds (*made, "sub panel");
    }
}
