/*
 * Builds a reverb panel on a rig of module and parameter tree, without a window, and checks how it
 * follows its parameters. Changes reach the controls through an asynchronous update, which
 * settle() delivers at once; the display is checked by painting it into an image and reading a
 * pixel. The last test calls buildDecayPath directly and needs no panel.
 */
#include "tests/unit/amp_space/ReverbRig.h"
#include "modules/amp_space/ReverbPanel.h"
#include "dsp/NoteDivisions.h"
#include "ui/ModuleUIContext.h"

namespace vh::test
{
namespace
{

struct PanelFixture
{
    explicit PanelFixture (bool compact)
    {
        context.state = &rig.tree->state;
        context.accent = juce::Colour (0xff7fe3ffu);
        context.compact = compact;
        panel = std::make_unique<ReverbPanel> (*rig.module, context);
        const auto size = rig.module->getPanelSize (compact);
        panel->setBounds (0, 0, size.x, size.y);
    }

    // Runs the pending update on the spot; the test does not return to a message loop that would
    // deliver it, so without this call the controls would still show the old state.
    void settle() { panel->watcher->handleUpdateNowIfNeeded(); }

    // Paints the display into an image and returns it.
    juce::Image paintDisplay()
    {
        // Keeps at least one pixel each way, since an image cannot be empty, and starts cleared so
        // that two paintings can be compared.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, panel->display->getWidth()), juce::jmax (1, panel->display->getHeight()), true);
        juce::Graphics g (image);
        panel->display->paintEntireComponent (g, true);
        return image;
    }

    // The context points into the rig's tree and the panel is built on both, so the panel is
    // declared last and destroyed first.
    ReverbRig rig;
    ModuleUIContext context;
    std::unique_ptr<ReverbPanel> panel;
};

TEST (ReverbPanel, SyncSwapsTheKnobForTheDivisionCombo)
{
    PanelFixture f (false);
    EXPECT_TRUE (f.panel->predelay->isVisible());
    EXPECT_FALSE (f.panel->divisionCombo->isVisible());
    f.rig.set ("presync", 1);
    f.settle();
    EXPECT_FALSE (f.panel->predelay->isVisible());
    EXPECT_TRUE (f.panel->divisionCombo->isVisible());
    EXPECT_EQ (f.panel->divisionCombo->getBounds().getCentreY(), f.panel->predelay->getBounds().getCentreY());
}

TEST (ReverbPanel, OnlyShimmerLightsTheShimmerControls)
{
    PanelFixture f (false);
    for (int algo = 0; algo < 6; ++algo)
    {
        f.rig.set ("algo", (float) algo);
        f.settle();
        const bool shimmer = algo == 5;
        EXPECT_EQ (f.panel->shimmer->isEnabled(), shimmer) << algo;
        // JUCE keeps a component's alpha in 8 bits, steps of about 0.004, so 0.35 does not come
        // back exactly.
        EXPECT_NEAR (f.panel->shimmer->getAlpha(), shimmer ? 1.0f : 0.35f, 0.005f) << algo;
        EXPECT_EQ (f.panel->shimmerIntervalBar->isVisible(), shimmer) << algo;
    }
}

TEST (ReverbPanel, FullAndCompactFormsHoldTheirControls)
{
    PanelFixture full (false);
    EXPECT_EQ (full.panel->display->getBounds(), juce::Rectangle<int> (6, 44, 944, 196));
    EXPECT_EQ (full.panel->freezeToggle->getBounds(), juce::Rectangle<int> (840, 6, 110, 28));
    EXPECT_EQ (full.panel->algorithmCombo, nullptr);

    PanelFixture compact (true);
    EXPECT_NE (compact.panel->algorithmCombo, nullptr);
    // Controls without a place in the compact form are null, not hidden, so code that touches them
    // must test the pointer first.
    EXPECT_EQ (compact.panel->algorithmBar, nullptr);
    EXPECT_EQ (compact.panel->diffusion, nullptr);
    EXPECT_EQ (compact.panel->syncToggle, nullptr);
    EXPECT_LE (compact.panel->display->getHeight(), 54);
}

// The badge fills its corner of the envelope with the accent while frozen, in both forms.
TEST (ReverbPanel, FrozenBadgeShowsInBothForms)
{
    for (bool compact : { false, true })
    {
        PanelFixture f (compact);
        const auto e = f.panel->display->envelopeArea;
        const int bx = (int) e.getRight() - 3, by = (int) e.getY() + 2;
        const auto before = f.paintDisplay().getPixelAt (bx, by);
        // No settle() follows: the badge must show in the next painting without waiting for the
        // pending update.
        f.rig.set ("freeze", 1);
        const auto after = f.paintDisplay().getPixelAt (bx, by);
        EXPECT_NE (before.getARGB(), after.getARGB()) << (compact ? "compact" : "full");
    }
}

TEST (ReverbPanel, DecayPathSpansAndFreezes)
{
    DecayEnvelope e;
    e.area = { 0, 0, 200, 66 };
    e.span = 2.0f;
    e.onset = 0.1f;
    e.rise = 0.05f;
    e.lateLevelDb = -3.0f;
    ReverbParams p;
    juce::Path decaying, frozen;
    buildDecayPath (decaying, e, p, true, 1.0f);
    p.freeze = true;
    buildDecayPath (frozen, e, p, false, 1.0f);
    EXPECT_NEAR (decaying.getBounds().getBottom(), 66.0f, 1e-3f);
    EXPECT_NEAR (decaying.getBounds().getRight(), 200.0f, 1e-3f);
    // Frozen: the tail stays at its late level once risen (about 3 px below the top here).
    EXPECT_LT (frozen.getBounds().getY(), 3.5f);
    // For a line element y1 belongs to its end point, so after the walk lastY is the height where
    // the tail ends: -3 dB is expected about 3 px down in this 66 px area.
    juce::Path::Iterator it (frozen);
    float lastY = 0.0f;
    while (it.next())
        lastY = it.y1;
    EXPECT_NEAR (lastY, 3.0f, 0.1f);
}

} // namespace
} // namespace vh::test
