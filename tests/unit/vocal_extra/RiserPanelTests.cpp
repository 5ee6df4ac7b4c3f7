/*
 * Checks the riser's panel in its full and compact forms, down to the pixel positions of its
 * children, and the meter inside it. The fixture builds the panel through the module and gives it
 * the size the module asks for. For the readouts, audio blocks make the riser publish its values,
 * then hand-called timer ticks ease them into the meter, so a block has to run before the tick
 * that shows it. The card and glow are compared with a reference image painted here, and a context
 * without a tree must end in the generic panel.
 */
#include "modules/vocal_extra/RiserPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/vocal_extra/RiserRig.h"
#include "ui/GenericModulePanel.h"
#include "ui/ModuleRack.h"
#include "ui/Palette.h"
#include "ui/SpaceKit.h"

namespace vh::test
{
namespace
{

using R = juce::Rectangle<int>;

struct PanelFixture
{
    explicit PanelFixture (bool compact)
    {
        context.state = &rig.hosted.tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
        panel.reset (dynamic_cast<RiserPanel*> (rig.riser().createPanel (context).release()));
        const auto size = rig.riser().getPanelSize (compact);
        // A panel of another type leaves the pointer null; the constructor then skips the sizing
        // so that the test's own assertion can report it.
        if (panel != nullptr)
            panel->setBounds (0, 0, size.x, size.y);
    }

    // Declared before the panel and so destroyed after it: the panel's meter reads this riser, and
    // the context points into the rig's tree.
    RiserRig rig;
    ModuleUIContext context;
    std::unique_ptr<RiserPanel> panel;
};

TEST (RiserPanel, FullLayout)
{
    uitest::StyleScope style (false);
    PanelFixture f (false);
    ASSERT_NE (f.panel, nullptr);
    auto& p = *f.panel;
    EXPECT_EQ (p.getBounds(), R (0, 0, 760, 400));
    // The left column and the meter end on the same line: 191 + 28 = 219 for the combo and 8 + 211
    // = 219 for the meter. The knob row starts 8 pixels lower.
    EXPECT_EQ (p.riseKnob->getBounds(), R (10, 12, 190, 175));
    EXPECT_EQ (p.syncCombo->getBounds(), R (20, 191, 170, 28));
    EXPECT_EQ (p.meter->getBounds(), R (210, 8, 540, 211));
    ui::Knob* row[] = { p.curveKnob.get(), p.filterKnob.get(), p.spaceKnob.get(), p.echoKnob.get(),
                        p.phaserKnob.get(), p.driveKnob.get(), p.widthKnob.get(), p.noiseKnob.get() };
    const char* labels[] = { "Curve", "Filter", "Space", "Echo", "Phaser", "Drive", "Width", "Noise" };
    for (int k = 0; k < 8; ++k)
    {
        ASSERT_NE (row[k], nullptr) << labels[k];
        // The row has 760 - 2 x 10 = 740 pixels for eight knobs; 92.5 is cut to 92, so a few
        // pixels stay free on the right.
        EXPECT_EQ (row[k]->getBounds(), R (10 + 92 * k, 227, 92, 165)) << labels[k];
        EXPECT_EQ (row[k]->labelText, labels[k]);
        EXPECT_TRUE (row[k]->compact) << labels[k] << " always takes the small face";
        EXPECT_TRUE (row[k]->isVisible());
    }
    EXPECT_EQ (p.riseKnob->labelText, "Rise");
    EXPECT_FALSE (p.riseKnob->compact);
    EXPECT_EQ (p.syncCombo->getNumItems(), 6);
    EXPECT_EQ (p.syncCombo->getItemText (3), "4 bars");
    EXPECT_EQ (p.riseKnob->slider.getMaximum(), 100.0) << "bound to rise_rise";

    // With a knob hidden the rest share the row.
    p.noiseKnob->setVisible (false);
    // Hiding a child does not by itself call the parent's resized, so the layout is asked for by
    // hand. Seven knobs get 740 / 7, cut to 105, and the seventh starts at 10 + 6 x 105 = 640.
    p.resized();
    EXPECT_EQ (p.curveKnob->getBounds(), R (10, 227, 105, 165));
    EXPECT_EQ (p.widthKnob->getBounds(), R (640, 227, 105, 165));
    p.noiseKnob->setVisible (true);
    p.resized();
    uitest::expectDrawsInsideBounds (p, "riser panel");
}

TEST (RiserPanel, CompactKeepsRiseSyncAndTheMeter)
{
    uitest::StyleScope style (false);
    PanelFixture f (true);
    ASSERT_NE (f.panel, nullptr);
    auto& p = *f.panel;
    EXPECT_EQ (p.getBounds(), R (0, 0, 300, 230));
    EXPECT_EQ (p.riseKnob->getBounds(), R (4, 4, 116, 198));
    EXPECT_EQ (p.syncCombo->getBounds(), R (4, 204, 116, 24));
    EXPECT_EQ (p.meter->getBounds(), R (126, 2, 170, 226));
    EXPECT_TRUE (p.riseKnob->compact);
    // The other knobs are not created at all, rather than hidden; the child count of 3 leaves room
    // for just the rise knob, the combo and the meter.
    EXPECT_EQ (p.curveKnob, nullptr);
    EXPECT_EQ (p.noiseKnob, nullptr);
    EXPECT_EQ (p.getNumChildComponents(), 3);

    // No readout rows: what they would show changes nothing on the compact meter.
    auto& m = *p.meter;
    const auto before = uitest::render (m);
    f.rig.riser().shownCutoffHz = 2500.0f;
    f.rig.riser().shownDecaySeconds = 6.1f;
    f.rig.riser().shownFeedback = 0.55f;
    EXPECT_TRUE (uitest::sameImage (before, uitest::render (m)));
    uitest::expectDrawsInsideBounds (p, "compact riser panel");
}

TEST (RiserMeter, Readouts)
{
    // The unit is chosen before rounding: 999.6 is still below 1000, so it stays in Hz although it
    // prints as 1000.
    EXPECT_EQ (RiserMeter::cutoffText (999.6f), "1000 Hz");
    EXPECT_EQ (RiserMeter::cutoffText (1000.0f), "1.0 kHz");
    EXPECT_EQ (RiserMeter::cutoffText (3000.0f), "3.0 kHz");
    EXPECT_EQ (RiserMeter::cutoffText (10.0f), "10 Hz");

    PanelFixture f (false);
    auto& m = *f.panel->meter;
    auto& riser = f.rig.riser();

    // Idle: 0 %, 10 Hz with an empty bar.
    riser.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // The riser has to process a block to publish its idle values; silence will do, because the
    // readouts follow the rise and not the signal level.
    f.rig.run (block, 512);
    m.timerCallback();
    EXPECT_EQ (m.percentText(), "0 %");
    auto rows = m.readouts();
    const char* labels[] = { "Highpass", "Space", "Echo", "Phaser", "Noise" };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (rows[(size_t) k].label, labels[k]);
    EXPECT_EQ (rows[0].value, "10 Hz");
    EXPECT_EQ (rows[0].fraction, 0.0f);
    EXPECT_EQ (rows[1].value, "0.0 s");
    EXPECT_EQ (rows[2].value, "0 % fb");
    EXPECT_EQ (rows[3].value, "0 %");
    EXPECT_EQ (rows[4].value, "0 %");

    // Full rise at the defaults; the shown rise eases in by 0.3 a tick.
    f.rig.set ("rise", 100);
    // Three blocks are 1536 samples; the ramp (1200 at 48 kHz) and the delay together take 1267.
    for (int k = 0; k < 3; ++k)   // past the 25 ms ramp and the 67-sample delay
        f.rig.run (block, 512);
    m.timerCallback();
    // Each tick covers 0.3 of what is left: 0.3 first, then 0.3 + 0.3 x 0.7 = 0.51. After the 80
    // further ticks the remainder is far too small to show.
    EXPECT_NEAR (m.shownRise, 0.3f, 1e-6f);
    m.timerCallback();
    EXPECT_NEAR (m.shownRise, 0.51f, 1e-6f);
    for (int k = 0; k < 80; ++k)
        m.timerCallback();
    EXPECT_EQ (m.percentText(), "100 %");
    rows = m.readouts();
    EXPECT_EQ (rows[0].value, "3.0 kHz");
    EXPECT_NEAR (rows[0].fraction, 1.0f, 1e-4f);
    EXPECT_EQ (rows[1].value, "6.1 s");
    EXPECT_NEAR (rows[1].fraction, 0.7f, 1e-4f);
    EXPECT_EQ (rows[2].value, "55 % fb");
    // Text and bar need not carry the same number: 55 % feedback goes with a half-filled bar, and
    // 6.1 s with one at 0.7.
    EXPECT_NEAR (rows[2].fraction, 0.5f, 1e-4f);
    EXPECT_EQ (rows[3].value, "40 %");
    EXPECT_EQ (rows[4].value, "35 %");

    // Half way: the noise follows the square of the rise.
    m.shownRise = 0.5f;
    rows = m.readouts();
    EXPECT_EQ (rows[3].value, "20 %");
    EXPECT_EQ (rows[4].value, "9 %");   // 8.75
    EXPECT_NEAR (rows[4].fraction, 0.0875f, 1e-6f);

    // A broken published value never reaches the display.
    riser.shownRise = std::numeric_limits<float>::quiet_NaN();
    m.timerCallback();
    EXPECT_TRUE (std::isfinite (m.shownRise));
}

// The card is the space kit's, and the marker's glow the accent's partner at alpha 0x4c.
TEST (RiserMeter, CardAndGlow)
{
    uitest::StyleScope style (false);
    PanelFixture f (false);
    auto& m = *f.panel->meter;
    f.rig.set ("curve", 0);   // a straight law: at full rise the marker sits at the top right of the curve
    m.shownRise = 1.0f;
    // The image has this border around the meter, so the reference card and the pixel positions
    // below are shifted by the same amount.
    const int margin = 12;
    const auto image = uitest::render (m, 1.0f, margin);

    juce::Image card (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (card);
        g.addTransform (juce::AffineTransform::translation ((float) margin, (float) margin));
        spaceui::paintCard (g, f.context.accent, m.getLocalBounds().toFloat());
    }
    // The lower right corner holds no row (the rows shrink towards the bottom): only the card.
    const juce::Rectangle<int> corner (margin + m.getWidth() - 60, margin + m.getHeight() - 14, 40, 4);
    for (int y = corner.getY(); y < corner.getBottom(); ++y)
        for (int x = corner.getX(); x < corner.getRight(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), card.getPixelAt (x, y)) << x << ", " << y;

    // Seven pixels right of the marker: inside the glow, outside the dot, nothing else drawn there.
    const float iw = (float) m.getWidth() - 28.0f;
    // With the meter 540 wide, iw is 512 and the marker sits at x = 14 + 0.48 x 512 = 259.76; the
    // pixel read is 267 across and 10 down, before the margin is added.
    const juce::Point<float> marker (14.0f + 0.48f * iw, 10.0f);
    const int px = margin + juce::roundToInt (marker.x + 7.0f), py = margin + juce::roundToInt (marker.y);
    // The glow is translucent, so it is painted over a copy of the card to blend with the same
    // background. Its radius is 10, which takes in the pixel 7 to the right.
    juce::Image expected = card.createCopy();
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::translation ((float) margin, (float) margin));
        g.setColour (ui::partnerColour (f.context.accent).withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (marker));
    }
    const auto got = image.getPixelAt (px, py), want = expected.getPixelAt (px, py);
    // One step per channel is allowed for rounding in the blend.
    EXPECT_NEAR (got.getRed(), want.getRed(), 1);
    EXPECT_NEAR (got.getGreen(), want.getGreen(), 1);
    EXPECT_NEAR (got.getBlue(), want.getBlue(), 1);
    EXPECT_NE (got, card.getPixelAt (px, py)) << "the glow is drawn";
    uitest::expectDrawsInsideBounds (m, "riser meter");
}

TEST (RiserPanel, WithoutATreeFallsBackToTheGenericPanel)
{
    RiserRig rig;
    // The state stays unset, so there is no tree to bind knobs to: the riser answers with null,
    // and createModulePanel puts the generic panel in its place.
    ModuleUIContext context;
    EXPECT_EQ (rig.riser().createPanel (context), nullptr);
    auto panel = ui::createModulePanel (rig.riser(), context);
    EXPECT_NE (dynamic_cast<ui::GenericModulePanel*> (panel.get()), nullptr);
}

} // namespace
} // namespace vh::test
