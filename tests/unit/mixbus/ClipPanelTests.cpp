/*
 * Hosts a soft clipper, builds its panel in either size and checks the layout, the knob bindings
 * and the drawn transfer curve. The curve test sets the threshold on the hosted module, renders
 * the curve component to an image and counts accent-coloured pixels in two bands, so it checks the
 * picture rather than internal values.
 */
#include "modules/mixbus/ClipPanel.h"
#include "modules/mixbus/SoftClipper.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

using R = juce::Rectangle<int>;

namespace
{
// As members are destroyed in reverse order, the panel goes before the context and the module
// whose state it was given.
struct ClipPanelFixture
{
    explicit ClipPanelFixture (bool compact) : hosted (std::make_unique<vh::SoftClipper> ("clip", "Clipper"))
    {
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xffff5a36u);
        context.compact = compact;
        auto made = hosted.module->createPanel (context);
        panel.reset (dynamic_cast<vh::ClipPanel*> (made.release()));
        const auto size = hosted.module->getPanelSize (compact);
        // A panel of another type casts to null. Skipping the sizing lets the ASSERT_NE in each
        // test report that instead of crashing here.
        if (panel != nullptr)
            panel->setBounds (0, 0, size.x, size.y);
    }
    vh::test::HostedModule<vh::SoftClipper> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<vh::ClipPanel> panel;
};

// Pixels of the accent colour inside an area of a rendered image.
int accentPixels (const juce::Image& image, R area, juce::Colour accent)
{
    return area.getWidth() * area.getHeight() - vh::uitest::countDiffering (image, area, accent, 60);
}
} // namespace

TEST (ClipPanel, LayoutsFullAndCompact)
{
    vh::uitest::StyleScope style (false);
    struct Layout
    {
        bool compact;
        // In the card the lower three knobs run from x = 4 to 296 without gaps: 97 + 97 + 98 =
        // 292, the spare pixel going to trim.
        R curve, drive, thresh, shape, trim;
    };
    // Full: the curve in a 229-wide column, then four 109-wide slots after a 20 gap, the knobs
    // 109 x 190 centred in the 340 high area.
    const Layout layouts[] = {
        { false, R (20, 14, 221, 332), R (265, 85, 109, 190), R (374, 85, 109, 190), R (483, 85, 109, 190), R (592, 85, 109, 190) },
        { true, R (6, 4, 139, 109), R (147, 2, 149, 113), R (4, 115, 97, 113), R (101, 115, 97, 113), R (198, 115, 98, 113) },
    };
    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.compact ? "compact" : "full");
        ClipPanelFixture f (l.compact);
        ASSERT_NE (f.panel, nullptr);
        auto& p = *f.panel;
        EXPECT_EQ (p.curve.getBounds(), l.curve);
        EXPECT_EQ (p.driveKnob.getBounds(), l.drive);
        EXPECT_EQ (p.threshKnob.getBounds(), l.thresh);
        EXPECT_EQ (p.shapeKnob.getBounds(), l.shape);
        EXPECT_EQ (p.trimKnob.getBounds(), l.trim);

        const vh::ui::Knob* knobs[] = { &p.driveKnob, &p.threshKnob, &p.shapeKnob, &p.trimKnob };
        const char* labels[] = { "Drive", "Threshold", "Shape", "Trim" };
        // The slider minimum shows which parameter a knob is attached to. Drive and Shape share 0,
        // so the minimum alone cannot tell those two apart.
        const double minima[] = { 0.0, -18.0, 0.0, -12.0 };
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (knobs[k]->labelText, labels[k]);
            EXPECT_TRUE (knobs[k]->compact) << labels[k];
            EXPECT_EQ (knobs[k]->slider.getMinimum(), minima[k]);
            EXPECT_TRUE (knobs[k]->isVisible());
        }
        EXPECT_EQ (p.curve.accent, f.context.accent);
        vh::uitest::expectDrawsInsideBounds (p, "clip panel");
    }
}

TEST (ClipPanel, CurveFollowsTheThresholdAndReadsTheReduction)
{
    ClipPanelFixture f (false);
    ASSERT_NE (f.panel, nullptr);
    auto& curve = f.panel->curve;
    // The minus sign is shown even at zero, since the meter holds reduction as a positive number.
    EXPECT_EQ (curve.readoutText(), "-0.0 dB");
    f.hosted.module->meterValue.store (3.25f);
    EXPECT_EQ (curve.readoutText(), "-3.3 dB");
    f.hosted.module->meterValue.store (0.0f);

    // The plot spans 0 to 1.5 on both axes. Over its right half (input 0.75 .. 1.5) the curve at
    // threshold 0 rises from 0.75 to about 1; at -12 dB it lies flat at the ceiling, 0.25.
    const int margin = 12;
    // Six pixels of inset on each side leave a plot of 209 x 320 in the full panel's 221 x 332
    // curve.
    const int pw = curve.getWidth() - 12, ph = curve.getHeight() - 12;
    // Image rows grow downwards, so the value is subtracted from the plot's bottom: y = 0 gives
    // row 338 and y = 1.5 gives row 18. The margin is added because the same value is passed to
    // render.
    auto rowOf = [&] (double y) { return margin + 6 + ph - (int) std::lround (y * ph / 1.5); };
    // Covers rows 120 to 179, output 1.02 down to 0.74, over the right 104 columns.
    const R nearFullScale (margin + 6 + pw / 2, rowOf (1.02), pw / 2, rowOf (0.74) - rowOf (1.02));
    // A thin band, rows 280 to 288, around the -12 dB ceiling of 0.251.
    const R nearQuarter (margin + 6 + pw / 2, rowOf (0.27), pw / 2, rowOf (0.23) - rowOf (0.27));
    for (float thresh : { 0.0f, -12.0f })
    {
        f.hosted.set ("thresh", thresh);
        const auto image = vh::uitest::render (curve, 1.0f, margin);
        const int high = accentPixels (image, nearFullScale, f.context.accent);
        const int low = accentPixels (image, nearQuarter, f.context.accent);
        // Comparing two booleans checks both directions: the curve must fill its own band and stay
        // out of the other one. More than 50 pixels is about half of the 104 columns.
        EXPECT_EQ (high > 50, thresh == 0.0f) << thresh << ": " << high;
        EXPECT_EQ (low > 50, thresh < 0.0f) << thresh << ": " << low;
    }
}
