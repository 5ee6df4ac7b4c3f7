/*
 * Builds the amp's panel on a hosted module, without a window, and checks what it contains and
 * shows. The fixture prepares the module, points the UI context at its state and asks it for a
 * panel in full or compact size. The tests then change parameters or state properties and read
 * captions, bounds or rendered pixels.
 */
#include "modules/amp_space/AmpPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/amp_space/AmpTestRig.h"

using namespace vh;
using namespace vh::test;

namespace
{
struct AmpPanelFixture
{
    explicit AmpPanelFixture (bool compact) : hosted (std::make_unique<AmpCab>())
    {
        hosted.module->prepare (48000.0, 512, 2);
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
        auto p = hosted.module->createPanel (context);
        // createPanel returns a base pointer; the cast gives the tests access to curve, loader and
        // rows, and the fixture takes over ownership.
        panel.reset (dynamic_cast<AmpPanel*> (p.release()));
        panel->setBounds (0, 0, compact ? 300 : 720, compact ? 230 : 360);
    }

    juce::Image render() { return panel->createComponentSnapshot (panel->getLocalBounds()); }

    HostedAmp hosted;
    ModuleUIContext context;
    // Declared last so that it is destroyed first, while the module and the state it was built on
    // still exist.
    std::unique_ptr<AmpPanel> panel;
};
} // namespace

TEST (AmpPanel, FullHasCurveAndLoaderAndCompactLeavesThemOut)
{
    AmpPanelFixture full (false);
    ASSERT_NE (full.panel, nullptr);
    ASSERT_NE (full.panel->curve, nullptr);
    ASSERT_NE (full.panel->loader, nullptr);
    EXPECT_EQ (full.panel->rows.size(), 7u);
    EXPECT_EQ (full.panel->rows.back().kind, 1);
    EXPECT_EQ (full.panel->rows.back().fixedHeight, 24);
    EXPECT_GT (full.panel->curve->getHeight(), 0);
    EXPECT_EQ (full.panel->loader->loadButton.getButtonText(), "Load cabinet IR...");
    auto image = full.render();
    EXPECT_TRUE (image.isValid());

    AmpPanelFixture compact (true);
    EXPECT_EQ (compact.panel->curve, nullptr);
    EXPECT_EQ (compact.panel->loader, nullptr);
    EXPECT_EQ (compact.panel->rows.size(), 5u);
    // Nothing is compared here; painting just has to get through without a curve or loader.
    compact.render();
}

TEST (AmpPanel, CaptionFollowsTheCabinetAndTheLoadedResponse)
{
    AmpPanelFixture f (false);
    auto& curve = *f.panel->curve;
    EXPECT_EQ (curve.caption(), "TONE STACK + CABINET");
    f.hosted.set ("cab", 3.0f);
    EXPECT_EQ (curve.caption(), "TONE STACK");
    f.hosted.set ("cab", 4.0f);
    EXPECT_EQ (curve.caption(), "TONE STACK (load an IR)");
    const auto before = f.render();
    f.hosted.tree->state.state.setProperty ("amp_userir", "48000.0 2 AACAPwAAAAA=", nullptr);
    // Read straight after the property change with no message loop run, so the caption cannot rely
    // on a queued update.
    EXPECT_EQ (curve.caption(), "TONE STACK + YOUR CABINET IR");
    f.render();
}

TEST (AmpPanel, LoaderShowsANameWhoseResponseDidNotLoad)
{
    AmpPanelFixture f (false);
    auto& loader = *f.panel->loader;
    // Fixes the snapshot at the 400 x 30 pixels the loops below scan, and the button height at 30
    // - 2 * 2 = 26.
    loader.setSize (400, 30);
    const auto empty = loader.createComponentSnapshot (loader.getLocalBounds());
    f.hosted.tree->state.state.setProperty ("amp_userirname", "gone.wav", nullptr);
    const auto named = loader.createComponentSnapshot (loader.getLocalBounds());
    // Only the name was set, not a response. Text cannot be read back from an image, so any
    // differing pixel counts as the name being drawn.
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 400; ++x)
            changed += empty.getPixelAt (x, y) != named.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 0);
    EXPECT_EQ (f.hosted.module->activeIrLength(), 0);   // shown with " (not loaded)"
    EXPECT_EQ (loader.loadButton.getBounds(), juce::Rectangle<int> (4, 2, 170, 26));
}
