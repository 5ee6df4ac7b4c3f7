/*
 * Has an exciter build its own panel and checks the stack row by row: a thin meter row, then three
 * knobs, then two. The meter follows the module through its source callback, the knobs through
 * attachments to parameters. Finally the panel takes the size the module asks for and is drawn to
 * see that nothing leaves its bounds.
 */
#include "modules/vocal_extra/Exciter.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/vocal_extra/AirExciterRig.h"
#include "ui/Knob.h"
#include "ui/StackPanel.h"
#include "ui/ToneKit.h"

TEST (ExciterPanel, MeterOverTwoRowsOfKnobs)
{
    vh::uitest::StyleScope style (false);
    vh::test::ToneRig<vh::Exciter> rig ("exc", "Harmonics");
    vh::ModuleUIContext context;
    context.state = &rig.tree->state;
    context.accent = juce::Colour (0xffff8a3du);
    auto made = rig.module->createPanel (context);
    // made keeps ownership; panel is a plain view of the same object, valid while made lives.
    auto* panel = dynamic_cast<vh::toneui::StackPanel*> (made.get());
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->rows.size(), 3u);

    const auto& meterRow = panel->rows[0];
    EXPECT_EQ (meterRow.kind, 0);
    EXPECT_FLOAT_EQ (meterRow.weight, 0.28f);
    ASSERT_EQ (meterRow.components.size(), 1u);
    auto* meter = dynamic_cast<vh::toneui::MiniMeter*> (meterRow.components[0]);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->caption, "HARMONICS");
    EXPECT_EQ (meter->colour, context.accent);
    // Stored after the panel was built, so the meter has to read the module's live value.
    rig.module->harmonicsMeter.store (0.625f);
    EXPECT_EQ (meter->source(), 0.625f);

    // Labels and maxima pair up by index. The row's size is checked against the labels alone, so
    // both lists need the same length.
    struct KnobRow
    {
        std::vector<const char*> labels;
        std::vector<float> maxima;
    };
    const KnobRow expected[] = { { { "Freq", "Amount", "Odd / Even" }, { 16000.0f, 100.0f, 100.0f } },
                                 { { "Body", "Mix" }, { 100.0f, 100.0f } } };
    for (int r = 0; r < 2; ++r)
    {
        const auto& row = panel->rows[(size_t) r + 1];
        EXPECT_TRUE (row.knobRow);
        EXPECT_FLOAT_EQ (row.weight, 1.0f);
        ASSERT_EQ (row.components.size(), expected[r].labels.size());
        for (size_t i = 0; i < row.components.size(); ++i)
        {
            auto* knob = dynamic_cast<vh::ui::Knob*> (row.components[i]);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->labelText, expected[r].labels[i]);
            EXPECT_NE (knob->attachment, nullptr) << knob->labelText;
            // The slider takes its maximum from the bound parameter's range, so 16000 under Freq
            // ties that knob to exc_freq.
            EXPECT_EQ (knob->slider.getMaximum(), expected[r].maxima[i]) << knob->labelText;
        }
    }
    // "Odd / Even" is the character control: it runs from -100.
    EXPECT_EQ (dynamic_cast<vh::ui::Knob*> (panel->rows[1].components[2])->slider.getMinimum(), -100.0);

    const auto size = rig.module->getPanelSize (false);
    made->setBounds (0, 0, size.x, size.y);
    vh::uitest::expectDrawsInsideBounds (*made, "exciter panel");
}
