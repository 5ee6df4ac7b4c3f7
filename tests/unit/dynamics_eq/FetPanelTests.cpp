/*
 * Builds the FET compressor's panel on a hosted module and checks its layout, painting, needle
 * swap and ratio buttons. FetPanelFixture creates the module, has it make the panel and sizes that
 * as the module asks; tests then set parameters through the host and read the panel's children.
 * Needles and stripe follow a parameter at timerCallback, which the timer test calls by hand,
 * while the ratio buttons are read straight after a set. Two button tests use a bare state with an
 * empty layout instead, and the last test draws tracked text on plain images.
 */
#include "HostedModule.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/FetPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "ui/TrackedText.h"

using vh::FetComp;
using vh::FetPanel;
using vh::FetRatioButtons;
using R = juce::Rectangle<int>;

namespace
{
// Owns module, context and panel in that order. Members are destroyed in reverse, so the panel
// goes before the context and the parameter state it was created from; keep fet declared last.
struct FetPanelFixture
{
    FetPanelFixture (bool compact, bool mix) : hosted (std::make_unique<FetComp> ("FET", mix))
    {
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
        auto panel = hosted.module->createPanel (context);
        fet.reset (dynamic_cast<FetPanel*> (panel.release()));
        const auto size = hosted.module->getPanelSize (compact);
        fet->setBounds (0, 0, size.x, size.y);
    }
    vh::test::HostedModule<FetComp> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<FetPanel> fet;
};
} // namespace

TEST (FetPanelLayout, FullAtItsOwnSizeWithoutAndWithMix)
{
    vh::uitest::StyleScope style (false);
    for (bool mix : { false, true })
    {
        FetPanelFixture f (false, mix);
        ASSERT_NE (f.fet, nullptr);
        auto& p = *f.fet;
        EXPECT_EQ (p.getBounds(), R (0, 0, 880, 400));
        // Knobs in a column share a centre: attack's is 73 + 48 = 121, the same as input's 34 +
        // 87. Output ends at 846, which leaves the 34 px that input has on the left.
        EXPECT_EQ (p.inputKnob.getBounds(), R (34, 16, 174, 196));
        EXPECT_EQ (p.attackKnob.getBounds(), R (73, 226, 96, 110));
        EXPECT_EQ (p.outputKnob.getBounds(), R (672, 16, 174, 196));
        // With a mix knob the release knob gives up 10 px of height, even though at 400 px the mix
        // knob itself still gets none.
        EXPECT_EQ (p.releaseKnob.getBounds(), R (711, 226, 96, mix ? 100 : 110));
        EXPECT_EQ (p.mixKnob != nullptr, mix);
        if (mix)
        {
            EXPECT_EQ (p.mixKnob->getHeight(), 0) << "the mix knob only gets height on taller panels";
        }
        EXPECT_EQ (p.ratioButtons.getBounds(), R (582, 34, 64, 178));
        EXPECT_EQ (p.grNeedle.getBounds(), R (234, 34, 334, 148));
        EXPECT_EQ (p.outputNeedle.getBounds(), p.grNeedle.getBounds());
        EXPECT_EQ (p.meterBar.getBounds(), R (316, 190, 170, 26));
        EXPECT_EQ (p.revBar.getBounds(), R (236, 246, 160, 30));
        EXPECT_EQ (p.schpfBar.getBounds(), R (412, 246, 232, 30));
        EXPECT_EQ (p.extscToggle.getBounds(), R (234, 288, 110, 28));
        EXPECT_EQ (p.linkToggle.getBounds(), R (354, 288, 90, 28));
        EXPECT_TRUE (p.grNeedle.isVisible());
        EXPECT_FALSE (p.outputNeedle.isVisible());
        vh::uitest::expectDrawsInsideBounds (p, "FET panel");
    }
}

TEST (FetPanelLayout, CompactHasNoCaptionsStripeOrSecondaryControls)
{
    vh::uitest::StyleScope style (false);
    FetPanelFixture f (true, false);
    auto& p = *f.fet;
    EXPECT_EQ (p.getBounds(), R (0, 0, 300, 230));
    EXPECT_EQ (p.grNeedle.getBounds(), R (6, 4, 156, 99));
    EXPECT_EQ (p.ratioButtons.getBounds(), R (170, 4, 126, 47));
    EXPECT_EQ (p.revBar.getBounds(), R (170, 56, 126, 46));
    EXPECT_EQ (p.inputKnob.getBounds(), R (4, 105, 73, 123));
    EXPECT_EQ (p.attackKnob.getBounds(), R (77, 105, 73, 123));
    EXPECT_EQ (p.releaseKnob.getBounds(), R (150, 105, 73, 123));
    EXPECT_EQ (p.outputKnob.getBounds(), R (223, 105, 73, 123));
    for (juce::Component* c : { (juce::Component*) &p.schpfBar, (juce::Component*) &p.meterBar,
                                (juce::Component*) &p.extscToggle, (juce::Component*) &p.linkToggle })
        EXPECT_FALSE (c->isVisible());
    EXPECT_TRUE (p.ratioButtons.compact);
    // Six cells share the 126 px in one row, so a cell is 21 px wide and cell 1 starts at 21.
    EXPECT_EQ (p.ratioButtons.cellBounds (1), juce::Rectangle<float> (21.0f, 0.0f, 21.0f, 47.0f));

    // Blue or not, nothing of the panel's own is painted in compact mode.
    juce::Image image (juce::Image::ARGB, 300, 230, true, juce::SoftwareImageType());
    {
        // paint is called directly rather than through render, so the child components stay out of
        // the image and a painted pixel could only be the panel's own.
        juce::Graphics g (image);
        p.paint (g);
    }
    EXPECT_EQ (vh::uitest::countPainted (image, image.getBounds()), 0);
}

TEST (FetPanelTimer, SwapsNeedlesAndDrawsTheBlueStripeAtTheTick)
{
    vh::uitest::StyleScope style (false);
    FetPanelFixture f (false, false);
    auto& p = *f.fet;
    // Less the margin this is y 8 to 16 of the panel, above the knobs and needles, so the needle
    // swap cannot change the count taken here.
    const R stripe (52, 20, 776, 8);   // the stripe's rows in the rendered image (12 px margin)

    f.hosted.set ("rev", 1.0f);
    p.timerCallback();
    const auto black = vh::uitest::render (p);
    f.hosted.set ("rev", 0.0f);
    f.hosted.set ("meter", 1.0f);
    EXPECT_FALSE (p.outputNeedle.isVisible()) << "nothing before the tick";
    p.timerCallback();
    EXPECT_TRUE (p.outputNeedle.isVisible());
    EXPECT_FALSE (p.grNeedle.isVisible());
    const auto blue = vh::uitest::render (p);
    EXPECT_GT (vh::uitest::countDiffering (blue, stripe, juce::Colours::transparentBlack),
               vh::uitest::countDiffering (black, stripe, juce::Colours::transparentBlack) + 1000);

    f.hosted.set ("meter", 0.0f);
    p.timerCallback();
    EXPECT_TRUE (p.grNeedle.isVisible());
    EXPECT_FALSE (p.outputNeedle.isVisible());
}

// Which buttons light for each ratio choice (cells in display order 2, 4, 8, 12, 20, ALL).
struct LitCase { int choice; std::array<bool, 6> lit; };

class FetRatioLit : public ::testing::TestWithParam<LitCase> {};

// The choices run 4, 8, 12, 20, ALL, 2 while the cells start with 2, so a single ratio n lights
// cell n + 1 and choice 5 wraps to cell 0: choice 3 (20:1) lights cell 4. ALL, choice 4, lights
// its own cell 5 and the four before it. No tick is run before isLit, so the buttons have to
// follow the parameter themselves.
TEST_P (FetRatioLit, LightsTheChosenButtonAndAllButTwoForAll)
{
    FetPanelFixture f (false, false);
    f.hosted.set ("ratio", (float) GetParam().choice);
    for (int cell = 0; cell < 6; ++cell)
        EXPECT_EQ (f.fet->ratioButtons.isLit (cell), GetParam().lit[(size_t) cell]) << "cell " << cell;
}

INSTANTIATE_TEST_SUITE_P (Table, FetRatioLit, ::testing::Values (
    LitCase { 0, { false, true, false, false, false, false } },
    LitCase { 4, { false, true, true, true, true, true } },
    LitCase { 5, { true, false, false, false, false, false } },
    LitCase { 3, { false, false, false, false, true, false } }));

TEST (FetRatioButtons, ClickOnTheFirstCellSelectsTwoToOne)
{
    FetPanelFixture f (false, false);
    auto& b = f.fet->ratioButtons;
    const auto centre = b.cellBounds (0).getCentre();
    // The handler gets a hand-made event, so no real mouse is needed; the position is in the
    // component's own coordinates, the ones cellBounds uses.
    b.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                   0.0f, &b, &b, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false));
    // Cell 0 is 2:1, which sits last in the choice list, so the click has to write 5 and not 0.
    EXPECT_FLOAT_EQ (f.hosted.module->ratio.get(), 5.0f);
    EXPECT_EQ (b.cellAt ({ -1.0f, 5.0f }), -1);
}

TEST (FetRatioButtons, WithoutARatioParameterFourStaysLitAndClicksDoNothing)
{
    vh::uitest::StyleScope style (false);
    vh::uitest::TreeHolder tree ({});
    FetRatioButtons b (tree.state, "fet_ratio", juce::Colour (0xff3d6bffu), true);
    b.setBounds (0, 0, 240, 40);
    // An empty layout leaves nothing to attach to. index then stays at 0, the choice 4:1, which is
    // shown in cell 1.
    EXPECT_EQ (b.attachment, nullptr);
    EXPECT_TRUE (b.isLit (1));
    const auto centre = b.cellBounds (3).getCentre();
    b.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                   0.0f, &b, &b, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (b.index, 0);
    // The lit glow reaches half a pixel past the cell; the panel clips its children.
    EXPECT_GT (vh::uitest::countPainted (vh::uitest::render (b), { 12, 12, 240, 40 }), 0);
}

TEST (FetRatioButtons, LitBodyRunsFromTheAccentToItsPartnerColour)
{
    vh::uitest::StyleScope style (false);
    vh::uitest::TreeHolder tree ({});
    const juce::Colour accent (0xff3d6bffu);
    FetRatioButtons b (tree.state, "fet_ratio", accent, true);
    b.setBounds (0, 0, 600, 100);
    // Margin 0 makes image and component coordinates the same, so the cell's bounds can address
    // pixels directly. Cell 1 is lit without a click because there is no ratio parameter.
    const auto image = vh::uitest::render (b, 1.0f, 0);
    const auto cell = b.cellBounds (1).reduced (2.0f).toNearestInt();
    const auto corner = image.getPixelAt (cell.getRight() - 6, cell.getBottom() - 6);
    const auto partner = vh::ui::partnerColour (accent);
    auto distance = [] (juce::Colour a, juce::Colour c) {
        return std::abs (a.getRed() - c.getRed()) + std::abs (a.getGreen() - c.getGreen()) + std::abs (a.getBlue() - c.getBlue());
    };
    // Comparing two distances asks only which end colour the far corner is nearer to, so the exact
    // blend does not matter.
    EXPECT_LT (distance (corner, partner), distance (corner, accent));
}

TEST (TrackedText, DrawsInsideItsAreaAndShortensWhatDoesNotFit)
{
    juce::Image wide (juce::Image::ARGB, 400, 20, true, juce::SoftwareImageType());
    // The image is as wide as the first although the text area is 40 px, so text running over
    // would land on it and be counted instead of being cut off at the image's edge.
    juce::Image narrow (juce::Image::ARGB, 400, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (wide);
        vh::drawTrackedText (g, "SIDECHAIN HIGH-PASS", juce::Colours::white, juce::Justification::centredLeft,
                             { 0.0f, 0.0f, 400.0f, 20.0f }, 9.5f);
    }
    {
        juce::Graphics g (narrow);
        vh::drawTrackedText (g, "SIDECHAIN HIGH-PASS", juce::Colours::white, juce::Justification::centredLeft,
                             { 0.0f, 0.0f, 40.0f, 20.0f }, 9.5f);
    }
    EXPECT_GT (vh::uitest::countPainted (wide, { 0, 0, 400, 20 }), 0);
    // With true the count covers what lies outside the rectangle, whose 41 px allow one column of
    // antialiasing past the area. The next check makes sure that something was drawn at all.
    EXPECT_EQ (vh::uitest::countPainted (narrow, { 0, 0, 41, 20 }, true), 0);
    EXPECT_GT (vh::uitest::countPainted (narrow, { 0, 0, 41, 20 }), 0);
}
