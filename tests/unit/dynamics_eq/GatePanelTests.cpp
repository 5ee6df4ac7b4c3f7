/*
 * Checks where the gate panel places its parts and how its lamp is drawn. A fixture hosts a gate
 * module, asks it for its panel in the full or the compact form and keeps both alive; the tests
 * then set bounds and compare the children's rectangles with expected pixels. The lamp test sets
 * the module's flag, calls the timer callback by hand and compares images rendered before and
 * after it.
 */
#include "HostedModule.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "modules/dynamics_eq/GatePanel.h"
#include "tests/unit/UiTestUtil.h"

using vh::GateExpander;
using vh::GatePanel;

namespace
{
// Members are destroyed in reverse order, so the panel goes first, while the context it was
// created from and the module and tree behind it still exist. Keep gate last.
struct GatePanelFixture
{
    explicit GatePanelFixture (bool compact)
        : hosted (std::make_unique<GateExpander> ("gate", "Gate"))
    {
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
        auto panel = hosted.module->createPanel (context);
        // The cast gives null if the module made another kind of panel; the full-layout test
        // asserts on that before it uses the pointer.
        gate.reset (dynamic_cast<GatePanel*> (panel.release()));
    }
    vh::test::HostedModule<GateExpander> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<GatePanel> gate;
};
} // namespace

// Full layout: the meter strip takes all but 170 px of what is left below the top row, at least
// 60 px; the knob row gets the rest after a 10 px gap.
struct FullLayoutCase { int width, height, middleHeight; };

class GatePanelFull : public ::testing::TestWithParam<FullLayoutCase> {};

TEST_P (GatePanelFull, PlacesTopRowMeterStripAndSixColumns)
{
    vh::uitest::StyleScope style (false);
    const auto c = GetParam();
    GatePanelFixture f (false);
    ASSERT_NE (f.gate, nullptr);
    auto& p = *f.gate;
    p.setBounds (0, 0, c.width, c.height);

    EXPECT_EQ (p.lampBounds, juce::Rectangle<int> (16, 10, 24, 30));
    EXPECT_EQ (p.modeBar.getBounds(), juce::Rectangle<int> (40, 10, 220, 30));
    EXPECT_EQ (p.extscToggle.getBounds(), juce::Rectangle<int> (c.width - 16 - 110, 10, 110, 30));
    // schpfBar stretches between fixed neighbours: it starts 12 px after modeBar (40 + 220 + 12 =
    // 272) and ends 12 px before extscToggle. At a width of 720 that leaves 310 px.
    EXPECT_EQ (p.schpfBar.getBounds(), juce::Rectangle<int> (272, 10, c.width - 16 - 110 - 12 - 272, 30));
    EXPECT_EQ (p.grMeter.getBounds(), juce::Rectangle<int> (c.width - 28, 50, 12, c.middleHeight));
    // The history ends 8 px before the meter: at a width of 720 it stops at 16 + 668 = 684 and the
    // meter starts at 692.
    EXPECT_EQ (p.grHistory.getBounds(), juce::Rectangle<int> (16, 50, c.width - 32 - 20, c.middleHeight));
    EXPECT_TRUE (p.grHistory.isVisible());

    // At a height of 110 the sum 50 + 50 + 10 passes the bottom margin at 100, so the row starts
    // at 100 and the knobs get zero height.
    const int rowY = juce::jmin (50 + c.middleHeight + 10, c.height - 10);   // the gap never takes more than is left
    const int column = (c.width - 32) / 6;
    int i = 0;
    for (auto* knob : { &p.threshKnob, &p.rangeKnob, &p.hystKnob, &p.attackKnob, &p.holdKnob, &p.releaseKnob })
    {
        // A knob is at most 130 px wide and centred in its column. At 900 the column is 868 / 6 =
        // 144, so the knob is inset by 7; at 720 the column is 114 and the knob fills it.
        const int w = juce::jmin (130, column);
        EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (16 + i * column + (column - w) / 2, rowY, w, c.height - 10 - rowY))
            << "column " << i;
        ++i;
    }
    vh::uitest::expectDrawsInsideBounds (p, "gate panel");
}

INSTANTIATE_TEST_SUITE_P (Table, GatePanelFull, ::testing::Values (
    FullLayoutCase { 720, 360, 130 },   // 300 left: 300 - 170
    FullLayoutCase { 720, 280, 60 },    // 220 left: the 60 px floor
    FullLayoutCase { 900, 290, 60 },    // exactly 230 left
    FullLayoutCase { 600, 110, 50 }));  // 50 left: all of it

TEST (GatePanelCompact, HistoryStaysHiddenAndKnobsFillTwoRows)
{
    vh::uitest::StyleScope style (false);
    GatePanelFixture f (true);
    auto& p = *f.gate;
    p.setBounds (0, 0, 300, 230);
    EXPECT_FALSE (p.grHistory.isVisible());
    // A second resize must not bring the history back.
    p.setBounds (0, 0, 320, 250);
    EXPECT_FALSE (p.grHistory.isVisible());

    EXPECT_EQ (p.grMeter.getBounds(), juce::Rectangle<int> (308, 6, 8, 238));
    EXPECT_EQ (p.lampBounds, juce::Rectangle<int> (4, 2, 20, 24));
    EXPECT_EQ (p.modeBar.getBounds(), juce::Rectangle<int> (24, 2, 137, 24));
    EXPECT_EQ (p.extscToggle.getBounds(), juce::Rectangle<int> (165, 2, 137, 24));
    EXPECT_EQ (p.schpfBar.getBounds(), juce::Rectangle<int> (4, 29, 298, 22));
    // Three columns share the 298 px from x = 4 as 99, 99 and 100, the last taking the remainder
    // so the row ends at 302. The two rows share the 195 px from y = 53 to 248 as 97 and 98.
    EXPECT_EQ (p.threshKnob.getBounds(), juce::Rectangle<int> (4, 53, 99, 97));
    EXPECT_EQ (p.hystKnob.getBounds().getRight(), 302);
    EXPECT_EQ (p.releaseKnob.getBounds(), juce::Rectangle<int> (202, 150, 100, 98));
    vh::uitest::expectDrawsInsideBounds (p, "compact gate panel");
}

TEST (GatePanelLamp, FollowsTheModuleAtTheTimerTickAndKeepsItsSizeInATinyArea)
{
    vh::uitest::StyleScope style (false);
    GatePanelFixture f (false);
    auto& p = *f.gate;
    p.setBounds (0, 0, 720, 360);
    // Grown by 6 px on each side, so that pixels painted round the lamp's own bounds are counted
    // too.
    const auto lampArea = p.lampBounds.expanded (6).translated (12, 12);

    // The picture follows lastOpen, which the panel takes from the module in timerCallback, so a
    // write to gateOpen shows only after a tick.
    f.hosted.module->gateOpen = false;
    p.timerCallback();
    const auto closed = vh::uitest::render (p);
    f.hosted.module->gateOpen = true;
    EXPECT_TRUE (vh::uitest::sameImage (closed, vh::uitest::render (p))) << "nothing changes before the tick";
    p.timerCallback();
    EXPECT_TRUE (p.lastOpen);
    const auto open = vh::uitest::render (p);
    EXPECT_GT (vh::uitest::countDiffering (open, lampArea, juce::Colours::transparentBlack),
               vh::uitest::countDiffering (closed, lampArea, juce::Colours::transparentBlack))
        << "the open lamp has its halo";

    p.lampBounds = { 30, 30, 3, 3 };   // smaller than the lamp: still 9 px, centred on the area
    juce::Image image (juce::Image::ARGB, 60, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        p.paint (g);
    }
    // A 9 px disc covers about 64 pixels, hence more than 50. The second count is of pixels
    // outside its square; the lamp is still open here, and the 15 px square leaves 3 px on each
    // side for what is drawn round it.
    EXPECT_GT (vh::uitest::countPainted (image, { 27, 27, 9, 9 }), 50);
    EXPECT_EQ (vh::uitest::countPainted (image, { 24, 24, 15, 15 }, true), 0);
}
