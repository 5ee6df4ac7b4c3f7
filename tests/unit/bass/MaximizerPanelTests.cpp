/*
 * Builds real maximizer panels from a module in a test rig and compares their child bounds,
 * visibility, z-order and painted pixels with fixed numbers. PanelFixture fills a UI context from
 * the rig's state, has the module create the panel and gives it bounds, which runs the layout
 * before a test looks at it. Most checks only read the finished panel. The Reset test also plays
 * audio through the same rig, because the click only leaves a request in the module that the next
 * processed audio carries out.
 */
#include "modules/bass/MaximizerPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/bass/MaximizerRig.h"
#include "ui/Palette.h"
#include "ui/VHLookAndFeel.h"

#include <gtest/gtest.h>

// The maximizer's panel, off-screen: both layouts at their sizes, smaller and wider panels, the
// Reset button (in front, its accent, one request however often it is clicked) and the captions.
using vh::MaximizerPanel;
using R = juce::Rectangle<int>;

namespace
{
// The Reset test expects this same colour as the string "ff5a8cff", so the two must change
// together.
const juce::Colour accent (0xff5a8cffu);

// The member order matters: the panel is destroyed first, while the context and the rig whose
// state the context points to still exist.
struct PanelFixture
{
    explicit PanelFixture (bool compact, juce::Point<int> size = {})
    {
        context.state = &rig.tree->state;
        context.accent = accent;
        context.heritage = true;   // the panel's knobs ignore it
        context.compact = compact;
        auto made = rig.module->createPanel (context);
        panel.reset (dynamic_cast<MaximizerPanel*> (made.release()));
        // A zero width stands for "no size given" and selects the module's own size for the
        // layout; the height is not looked at.
        if (size.x == 0)
            size = rig.module->getPanelSize (compact);
        // If the cast gave null, skipping this call lets the test's ASSERT_NE report it.
        if (panel != nullptr)
            panel->setBounds (0, 0, size.x, size.y);
    }
    vh::test::MaximizerRig rig;
    vh::ModuleUIContext context;
    std::unique_ptr<MaximizerPanel> panel;
};

std::vector<juce::Component*> onlyInTheFullPanel (MaximizerPanel& p)
{
    // The loudness display is left out because it is a null pointer in the compact panel; the
    // tests check it separately.
    return { &p.lookKnob, &p.linkKnob, &p.ditherBar, &p.targetBar, &p.previewBar, &p.autoReleaseToggle,
             &p.truePeakToggle, &p.unityToggle, &p.autoTargetToggle, &p.lockToggle, &p.resetButton };
}
} // namespace

TEST (MaximizerPanel, SizesAndTheFullLayout)
{
    vh::uitest::StyleScope style (false);
    vh::test::MaximizerRig rig;
    EXPECT_EQ (rig.module->getPanelSize (false), juce::Point<int> (940, 440));
    EXPECT_EQ (rig.module->getPanelSize (true), juce::Point<int> (300, 230));

    PanelFixture f (false);
    ASSERT_NE (f.panel, nullptr);
    auto& p = *f.panel;
    ASSERT_NE (p.loudness, nullptr);
    // The side margins are 14, so 912 of the 940 pixels are usable: 640 for the history, a gap of
    // 10 and 262 for the loudness display, ending at 926.
    EXPECT_EQ (p.history.getBounds(), R (14, 8, 640, 274));
    EXPECT_EQ (p.loudness->getBounds(), R (664, 8, 262, 222));
    EXPECT_EQ (p.targetBar.getBounds(), R (664, 250, 161, 30));
    EXPECT_EQ (p.autoTargetToggle.getBounds(), R (831, 250, 46, 30));
    EXPECT_EQ (p.lockToggle.getBounds(), R (880, 250, 46, 30));
    // Lies over the loudness display's top right corner, 8 in from its right edge and 6 below its
    // top, which is why the child order matters.
    EXPECT_EQ (p.resetButton.getBounds(), R (864, 14, 54, 20));
    // The style bar takes 62 % of the usable width in whole pixels: 62 * 912 / 100 = 565. The
    // dither bar gets the rest after a gap of 10.
    EXPECT_EQ (p.styleBar.getBounds(), R (14, 292, 565, 30));
    EXPECT_EQ (p.ditherBar.getBounds(), R (589, 292, 337, 30));
    EXPECT_EQ (p.gainKnob.getBounds(), R (14, 330, 130, 102));
    // The gain knob takes 130 and the right column 150, leaving four slots of (912 - 130 - 150) /
    // 4 = 158. A 96 wide knob is centred in its slot: 144 + 31 = 175, then every 158.
    const int knobX[] = { 175, 333, 491, 649 };
    vh::ui::Knob* small[] = { &p.ceilingKnob, &p.lookKnob, &p.releaseKnob, &p.linkKnob };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (small[k]->getBounds(), R (knobX[k], 330, 96, 102)) << k;
    juce::Component* column[] = { &p.autoReleaseToggle, &p.truePeakToggle, &p.unityToggle, &p.previewBar };
    const int columnY[] = { 332, 357, 382, 407 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (column[k]->getBounds(), R (776, columnY[k], 150, 23)) << k;

    for (auto* c : onlyInTheFullPanel (p))
        EXPECT_TRUE (c->isVisible());
    EXPECT_TRUE (p.loudness->isVisible());

    // Labels, bindings and looks.
    EXPECT_EQ (p.gainKnob.labelText, "Gain");
    EXPECT_EQ (p.lookKnob.labelText, "Lookahead");
    EXPECT_EQ (p.linkKnob.labelText, "Link");
    EXPECT_FALSE (p.gainKnob.compact);
    // The fixture's context asks for heritage, so a false here shows that the panel does not pass
    // it on to its knobs.
    for (auto* k : small)
        EXPECT_TRUE (k->compact && ! k->heritage);
    EXPECT_FALSE (p.gainKnob.heritage);
    EXPECT_EQ (p.autoReleaseToggle.label, "Auto Rel");
    EXPECT_EQ (p.truePeakToggle.label, "True Peak");
    EXPECT_EQ (p.unityToggle.label, "Unity Listen");
    EXPECT_EQ (p.autoTargetToggle.label, "Auto");
    EXPECT_EQ (p.lockToggle.label, "Lock");
    ASSERT_NE (p.styleBar.param, nullptr);
    EXPECT_EQ (p.styleBar.param->paramID, "max_style");
    EXPECT_TRUE (p.styleBar.label.isEmpty() && p.previewBar.label.isEmpty());
    ASSERT_NE (p.previewBar.param, nullptr);
    EXPECT_EQ (p.previewBar.param->paramID, "max_preview");
    EXPECT_EQ (p.resetButton.getButtonText(), "Reset");
    EXPECT_EQ (p.resetButton.getTooltip(), "Reset the loudness and true-peak measurements");
}

TEST (MaximizerPanel, CompactCardKeepsHistoryStyleAndThreeKnobs)
{
    vh::uitest::StyleScope style (false);
    PanelFixture f (true);
    auto& p = *f.panel;
    EXPECT_EQ (p.loudness, nullptr);
    EXPECT_EQ (p.history.getBounds(), R (4, 2, 292, 85));
    EXPECT_EQ (p.styleBar.getBounds(), R (4, 91, 292, 24));
    EXPECT_EQ (p.gainKnob.getBounds(), R (4, 117, 97, 111));
    EXPECT_EQ (p.ceilingKnob.getBounds(), R (101, 117, 97, 111));
    // 292 does not divide by three: two knobs get 97 and the last takes the remainder, 98, to end
    // at the right margin.
    EXPECT_EQ (p.releaseKnob.getBounds(), R (198, 117, 98, 111));
    EXPECT_TRUE (p.gainKnob.compact);
    EXPECT_TRUE (p.history.compact);
    for (juce::Component* c : { (juce::Component*) &p.history, (juce::Component*) &p.styleBar,
                                (juce::Component*) &p.gainKnob, (juce::Component*) &p.ceilingKnob,
                                (juce::Component*) &p.releaseKnob })
        EXPECT_TRUE (c->isVisible());
    for (auto* c : onlyInTheFullPanel (p))
        EXPECT_FALSE (c->isVisible());
    // Hidden again on every layout pass.
    p.lookKnob.setVisible (true);
    // The size has to differ from the current 300 x 230, since JUCE runs the layout only when the
    // size changes.
    p.setSize (320, 240);
    EXPECT_FALSE (p.lookKnob.isVisible());

    // The card paints nothing itself.
    juce::Image image (juce::Image::ARGB, 320, 240, true);
    juce::Graphics g (image);
    // A direct call to paint draws the panel's own graphics without its children, so any counted
    // pixel would come from the panel itself.
    p.paint (g);
    EXPECT_EQ (vh::uitest::countPainted (image, R (0, 0, 320, 240)), 0);
}

TEST (MaximizerPanel, LowPanelsStayNonNegativeAndWidePanelsWidenTheHistory)
{
    vh::uitest::StyleScope style (false);
    // At 166 high the control rows begin at 166 - 8 - 150 = 8, the history's top, so its height is
    // exactly zero. At 10 wide the panel is narrower than its two margins.
    for (const auto& size : { juce::Point<int> (940, 120), juce::Point<int> (200, 166), juce::Point<int> (10, 40) })
    {
        PanelFixture f (false, size);
        auto& p = *f.panel;
        for (auto* c : p.getChildren())
            EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0) << size.toString() << " " << c->getBounds().toString();
        // The control rows keep their offsets from the bottom edge.
        EXPECT_EQ (p.styleBar.getBottom(), size.y - 8 - 150 + 40) << size.toString();
        EXPECT_EQ (p.gainKnob.getBottom(), size.y - 8 - 150 + 150) << size.toString();
    }
    {
        PanelFixture f (false, { 940, 120 });
        EXPECT_EQ (f.panel->history.getHeight(), 0);
        EXPECT_EQ (f.panel->loudness->getHeight(), 0);
        // Only sizes stop at zero, positions do not: 120 - 8 - 150 + 10 = -28 puts the bar above
        // the panel's top edge.
        EXPECT_EQ (f.panel->styleBar.getBounds(), R (14, -28, 565, 30));
    }

    // The 300 extra pixels go to the history; the loudness column keeps its width and moves with
    // the right edge.
    PanelFixture wide (false, { 1240, 440 });
    auto& p = *wide.panel;
    EXPECT_EQ (p.history.getBounds(), R (14, 8, 940, 274));
    EXPECT_EQ (p.loudness->getBounds(), R (964, 8, 262, 222));
    EXPECT_EQ (p.targetBar.getBounds(), R (964, 250, 161, 30));
    EXPECT_EQ (p.resetButton.getBounds(), R (1164, 14, 54, 20));
    EXPECT_EQ (p.styleBar.getWidth(), 62 * 1212 / 100);
    // Slots of (1212 - 130 - 150) / 4 = 233; the knobs stay 96 wide, centred.
    vh::ui::Knob* small[] = { &p.ceilingKnob, &p.lookKnob, &p.releaseKnob, &p.linkKnob };
    // 144 is the margin plus the gain knob, and 68 is (233 - 96) / 2 rounded down.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (small[k]->getBounds(), R (144 + k * 233 + 68, 330, 96, 102)) << k;
}

TEST (MaximizerPanel, ResetStaysInFrontCarriesTheAccentAndTwoClicksAreOneRequest)
{
    vh::uitest::StyleScope style (false);
    PanelFixture f (false);
    auto& p = *f.panel;
    const auto indexOf = [&p] (juce::Component& c) { return p.getIndexOfChildComponent (&c); };
    // The eleven controls of the full panel only, plus the history, the loudness display, the
    // style bar and three knobs. JUCE draws the highest index last, so 16 is the front.
    EXPECT_EQ (p.getNumChildComponents(), 17);
    EXPECT_EQ (indexOf (p.history), 0);
    EXPECT_EQ (indexOf (*p.loudness), 15);
    EXPECT_EQ (indexOf (p.resetButton), 16);
    p.setSize (1000, 500);
    // getComponentAt finds nothing in an invisible component, and a new component starts out
    // invisible.
    p.setVisible (true);
    EXPECT_GT (indexOf (p.resetButton), indexOf (*p.loudness));
    EXPECT_EQ (p.getComponentAt (p.resetButton.getBounds().getCentre()), &p.resetButton);

    EXPECT_EQ (p.resetButton.getProperties()["vh_accent"].toString(), "ff5a8cff");
    EXPECT_EQ (p.resetButton.getProperties()["vh_accent"].toString(), vh::ui::accentProperty (accent));
    vh::ui::VHLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.accentOf (p.resetButton), accent);

    // Play something loud, so that the meters hold values.
    auto& rig = f.rig;
    // 12 dB is a factor of about 4, so the 0.3 noise would peak near 1.2 on the left without the
    // limiter.
    rig.set ("gain", 12.0f);
    rig.prepare();
    juce::AudioBuffer<float> loud (2, 48000 * 3);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f) * (c == 0 ? 1.0f : 0.7f));
    rig.run (loud);
    ASSERT_GT (rig.module->outputMeter.integrated.load(), -30.0f);
    ASSERT_GT (rig.module->truePeakHold.load(), -3.0f);

    // Silence long enough to leave the limiter's delay: the hold and the integrated value stay.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    // Loud samples still in the delay could otherwise come out in the block after the reset and
    // lift the hold off its -120 floor.
    rig.run (silence);
    ASSERT_GT (rig.module->truePeakHold.load(), -3.0f);

    p.resetButton.onClick();
    p.resetButton.onClick();
    // The request is a flag, not a count: a second click leaves it at 1, and one processed block
    // clears it.
    EXPECT_EQ (rig.module->resetRequested.load(), 1);
    juce::AudioBuffer<float> quiet (2, 512);
    quiet.clear();
    rig.run (quiet);
    EXPECT_EQ (rig.module->resetRequested.load(), 0);
    EXPECT_EQ (rig.module->outputMeter.integrated.load(), -70.0f);
    EXPECT_EQ (rig.module->truePeakHold.load(), -120.0f);

    // The second click asked for nothing more: a loud second now stays in the hold.
    juce::AudioBuffer<float> again (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            again.setSample (c, i, loud.getSample (c, i));
    rig.run (again);
    silence.clear();
    rig.run (silence);
    EXPECT_GT (rig.module->truePeakHold.load(), -3.0f);
}

TEST (MaximizerPanel, PaintsTheThreeCaptionsOnly)
{
    vh::uitest::StyleScope scope (false);
    PanelFixture f (false);
    auto& p = *f.panel;
    juce::Image image (juce::Image::ARGB, 940, 440, true);
    {
        juce::Graphics g (image);
        p.paint (g);
    }
    const R style (14, 279, 565, 11), dither (589, 279, 337, 11), target (664, 236, 161, 11);
    EXPECT_GT (vh::uitest::countPainted (image, style), 20);
    EXPECT_GT (vh::uitest::countPainted (image, dither), 20);
    EXPECT_GT (vh::uitest::countPainted (image, target), 40);
    const int all = vh::uitest::countPainted (image, R (0, 0, 940, 440));
    // The three strips do not overlap, so an equal sum means that nothing was painted outside
    // them.
    EXPECT_EQ (all, vh::uitest::countPainted (image, style) + vh::uitest::countPainted (image, dither)
                        + vh::uitest::countPainted (image, target));
    // Captions stay short of the bars' right ends ("STYLE" is short).
    EXPECT_EQ (vh::uitest::countPainted (image, R (120, 279, 459, 11)), 0);
}
