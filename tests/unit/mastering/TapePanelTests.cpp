/*
 * Hosts a tape module, asks it for its panel in the full and then the compact layout, and checks
 * the rows from top to bottom by casting each component to its concrete type. No audio runs: the
 * meters are exercised by storing decibel values into the module's two atomics and calling each
 * meter's source function. Layout and drawing come last, once the rows are known to hold the right
 * components.
 */
#include "modules/mastering/TapeColor.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/dynamics_eq/HostedModule.h"
#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/StackPanel.h"
#include "ui/ToneKit.h"

// The tape panel: two meters full at 6 dB, the speed bar in a 24-pixel row, three knobs.
TEST (TapePanel, MetersSpeedBarAndKnobs)
{
    vh::uitest::StyleScope style (false);
    for (bool compact : { false, true })
    {
        SCOPED_TRACE (compact ? "compact" : "full");
        // Declared before the panel, so it is destroyed after it: the context points into the
        // hosted state, and the meter sources read the module's atomics.
        vh::test::HostedModule<vh::TapeColor> hosted (std::make_unique<vh::TapeColor> ("tape", "Tape"));
        vh::ModuleUIContext context;
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xffe07a30u);
        context.compact = compact;
        auto made = hosted.module->createPanel (context);
        // Only a borrowed pointer for reaching the rows; ownership stays with made until this pass
        // of the loop ends.
        auto* panel = dynamic_cast<vh::toneui::StackPanel*> (made.get());
        ASSERT_NE (panel, nullptr);
        ASSERT_EQ (panel->rows.size(), 4u);

        const char* captions[] = { "COMPRESSION", "SATURATION" };
        const juce::Colour colours[] = { context.accent, juce::Colour (0xff3fd0ffu) };
        std::atomic<float>* readouts[] = { &hosted.module->compGr, &hosted.module->saturationDb };
        // Captions, colours and readouts share the index k, so the compression meter must come
        // first, in the accent colour, and saturation second.
        for (int k = 0; k < 2; ++k)
        {
            const auto& row = panel->rows[(size_t) k];
            EXPECT_EQ (row.kind, 0);
            EXPECT_FLOAT_EQ (row.weight, 0.22f);
            auto* meter = dynamic_cast<vh::toneui::MiniMeter*> (row.components.at (0));
            ASSERT_NE (meter, nullptr);
            EXPECT_EQ (meter->caption, captions[k]);
            EXPECT_EQ (meter->colour, colours[k]);
            // The fraction is the reading over 6 dB, clamped to 0..1: 3 dB gives 0.5, while 9 dB
            // stays at 1 and -1 dB at 0.
            for (auto [db, fraction] : { std::pair { 0.0f, 0.0f }, { 3.0f, 0.5f }, { 6.0f, 1.0f }, { 9.0f, 1.0f }, { -1.0f, 0.0f } })
            {
                readouts[k]->store (db);
                EXPECT_FLOAT_EQ (meter->source(), fraction) << captions[k] << " " << db;
            }
            // A NaN reading has to show as an empty meter and not pass through to the drawing.
            readouts[k]->store (std::numeric_limits<float>::quiet_NaN());
            EXPECT_EQ (meter->source(), 0.0f);
        }

        const auto& speedRow = panel->rows[2];
        EXPECT_EQ (speedRow.kind, 1);
        EXPECT_EQ (speedRow.fixedHeight, 24);
        auto* bar = dynamic_cast<vh::ui::ChoiceBar*> (speedRow.components.at (0));
        ASSERT_NE (bar, nullptr);
        ASSERT_NE (bar->param, nullptr);
        EXPECT_EQ (bar->param->choices, juce::StringArray ({ "15 ips", "30 ips" }));
        EXPECT_TRUE (bar->label.isEmpty());
        EXPECT_EQ (bar->accent, context.accent);

        const auto& knobs = panel->rows[3];
        EXPECT_TRUE (knobs.knobRow);
        EXPECT_FLOAT_EQ (knobs.weight, 1.0f);
        const char* labels[] = { "Drive", "Compress", "Bump" };
        const double maxima[] = { 24.0, 100.0, 100.0 };
        ASSERT_EQ (knobs.components.size(), 3u);
        for (int k = 0; k < 3; ++k)
        {
            auto* knob = dynamic_cast<vh::ui::Knob*> (knobs.components[(size_t) k]);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->labelText, labels[k]);
            EXPECT_EQ (knob->slider.getMaximum(), maxima[k]);
        }

        const auto size = hosted.module->getPanelSize (compact);
        panel->setBounds (0, 0, size.x, size.y);
        // fixedHeight above is what the row asks for; this is the height the bar really gets once
        // setBounds has laid out the compact panel.
        if (compact)
        {
            EXPECT_EQ (bar->getHeight(), 24);
        }
        vh::uitest::expectDrawsInsideBounds (*panel, "tape panel");
    }
}
