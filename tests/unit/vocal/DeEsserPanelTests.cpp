/*
 * Builds the de-esser's panel on a hosted module, without a window, and checks its layout, mouse
 * handling and texts. Parameters set on the host show up in what the display reports, and a click
 * on the display travels the other way, into the frequency parameter. Meter readings are written
 * straight into the module and reach the display only when a test calls its timer callback by
 * hand. The expected bounds are literal pixels, so a change to the layout has to be matched here.
 */
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/DeEsserPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

using vh::DeEsser;
using vh::DeEsserDisplay;
using vh::DeEsserPanel;
using R = juce::Rectangle<int>;

namespace
{
// Members are destroyed in reverse order, so the panel goes first, while the context and the
// hosted module with its parameter tree still exist. Keep hosted declared before panel.
struct PanelFixture
{
    // A longest lookahead over 10 ms also selects the build whose latency follows the setting; of
    // the values used here that is 15 ms, while 3 and 0 ms give fixed latency.
    PanelFixture (bool compact, float maxLookaheadMs)
        : hosted (std::make_unique<DeEsser> (maxLookaheadMs, maxLookaheadMs > 10.0f))
    {
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xff5fb8ffu);
        context.compact = compact;
        panel.reset (dynamic_cast<DeEsserPanel*> (hosted.module->createPanel (context).release()));
        const auto size = hosted.module->getPanelSize (compact);
        // A null panel gets through the constructor, so that the test's own ASSERT_NE can report
        // it.
        if (panel != nullptr)
            panel->setBounds (0, 0, size.x, size.y);
    }

    // Reads the plain value in Hz, not the normalised one. The full id is needed here, while
    // hosted.set takes the name without the "ds_" prefix.
    float frequency() { return hosted.tree->state.getRawParameterValue ("ds_freq")->load(); }

    // Calls the mouse handlers directly with a made-up event, x in the display's own coordinates
    // and y fixed at 20. Down and up share one position, so this is a click without a drag.
    void click (DeEsserDisplay& d, float x)
    {
        const juce::Point<float> at (x, 20.0f);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &d, &d, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        d.mouseDown (e);
        d.mouseUp (e);
    }

    vh::test::HostedModule<DeEsser> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<DeEsserPanel> panel;
};
} // namespace

TEST (SibeloPanelLayout, FullWithAndWithoutLookahead)
{
    vh::uitest::StyleScope style (false);
    // Two builds with a lookahead knob and one without, which changes the number of knob slots.
    for (float maxMs : { 15.0f, 3.0f, 0.0f })
    {
        PanelFixture f (false, maxMs);
        ASSERT_NE (f.panel, nullptr);
        auto& p = *f.panel;
        EXPECT_EQ (f.hosted.module->getPanelSize (false), juce::Point<int> (860, 400));
        // The upper row spans 14 to 846: the display ends at 824, then come a gap of 8 and the 14
        // px reduction bar.
        EXPECT_EQ (p.display->getBounds(), R (14, 8, 810, 110));
        EXPECT_EQ (p.reductionHistory->getBounds(), R (14, 124, 810, 54));
        EXPECT_EQ (p.reductionBar->getBounds(), R (832, 12, 14, 162));
        EXPECT_EQ (p.modeBar->getBounds(), R (566, 204, 280, 30));
        EXPECT_EQ (p.bandBar->getBounds(), R (566, 252, 280, 30));
        EXPECT_EQ (p.stereoBar->getBounds(), R (566, 290, 280, 28));
        // The toggles share the bars' 280 px as two columns of 136 with 8 between them: 566 + 136
        // + 8 = 710.
        EXPECT_EQ (p.listenToggle->getBounds(), R (566, 326, 136, 28));
        EXPECT_EQ (p.deltaToggle->getBounds(), R (710, 326, 136, 28));
        EXPECT_EQ (p.linkToggle->getBounds(), R (566, 360, 136, 28));
        EXPECT_EQ (p.triggerToggle->getBounds(), R (710, 360, 136, 28));

        // Four slots of 134 px, or three of 178.7 px; knobs 120 wide, centred.
        EXPECT_EQ (p.lookaheadKnob != nullptr, maxMs > 0.0f) << maxMs;
        if (maxMs > 0.0f)
        {
            // The slots start at x = 14 and a knob sits (134 - 120) / 2 = 7 px into its slot: 14 +
            // 7 = 21 for the first, 14 + 2 * 134 + 7 = 289 for the third.
            EXPECT_EQ (p.frequencyKnob->getBounds(), R (21, 190, 120, 202));
            EXPECT_EQ (p.rangeKnob->getBounds(), R (289, 190, 120, 202));
            EXPECT_EQ (p.lookaheadKnob->getBounds(), R (423, 190, 120, 202));
            EXPECT_TRUE (p.lookaheadKnob->compact);
            EXPECT_EQ (p.getChildren().getLast(), p.lookaheadKnob.get()) << "added last";
        }
        else
        {
            // With three slots the inset is 29.3 px, so the exact positions 43.3, 222 and 400.7
            // round to 43, 222 and 401.
            EXPECT_EQ (p.frequencyKnob->getBounds(), R (43, 190, 120, 202));
            EXPECT_EQ (p.thresholdKnob->getBounds(), R (222, 190, 120, 202));
            EXPECT_EQ (p.rangeKnob->getBounds(), R (401, 190, 120, 202));
        }
        for (auto* c : p.getChildren())
            EXPECT_TRUE (c->isVisible());
    }
    // Painting is checked on a build that has the lookahead knob, so the fullest set of controls
    // is drawn.
    PanelFixture f (false, 15.0f);
    vh::uitest::expectDrawsInsideBounds (*f.panel, "de-esser panel");
}

TEST (SibeloPanelLayout, CompactKeepsTheDisplayModeListenAndThreeKnobs)
{
    vh::uitest::StyleScope style (false);
    PanelFixture f (true, 15.0f);
    auto& p = *f.panel;
    EXPECT_EQ (p.getBounds(), R (0, 0, 300, 230));
    EXPECT_EQ (p.display->getBounds(), R (4, 2, 292, 90));
    // The mode bar ends at 179, and after 4 px the listen toggle runs to 296, the display's right
    // edge.
    EXPECT_EQ (p.modeBar->getBounds(), R (4, 95, 175, 22));
    EXPECT_EQ (p.listenToggle->getBounds(), R (183, 95, 113, 22));
    EXPECT_EQ (p.frequencyKnob->getBounds(), R (4, 117, 97, 111));
    EXPECT_EQ (p.rangeKnob->getBounds(), R (198, 117, 97, 111));
    // These controls exist but are hidden. The lookahead knob is created only when the longest
    // lookahead is above 0, so this loop relies on the 15 ms build; otherwise it would call
    // through a null pointer.
    for (juce::Component* c : { (juce::Component*) p.bandBar.get(), (juce::Component*) p.linkToggle.get(),
                                (juce::Component*) p.deltaToggle.get(), (juce::Component*) p.triggerToggle.get(),
                                (juce::Component*) p.stereoBar.get(), (juce::Component*) p.reductionBar.get(),
                                (juce::Component*) p.reductionHistory.get(), (juce::Component*) p.lookaheadKnob.get() })
        EXPECT_FALSE (c->isVisible());
    for (juce::Component* c : { (juce::Component*) p.display.get(), (juce::Component*) p.modeBar.get(),
                                (juce::Component*) p.listenToggle.get(), (juce::Component*) p.thresholdKnob.get() })
        EXPECT_TRUE (c->isVisible());

    // No texts and no detector meter: the status, the readout and the detector level change nothing.
    auto& d = *p.display;
    // The compact display is 292 wide and gives up only 6 px, with no meter strip taken off.
    EXPECT_EQ (d.plotWidth(), 286.0f);
    // On the full panel, listen and stereo alter the status text. The detector level is set on the
    // display itself, so no timer tick is needed before the second render.
    const auto before = vh::uitest::render (d);
    f.hosted.set ("listen", 1.0f);
    f.hosted.set ("stereo", 2.0f);
    d.shownDetectorDb = 15.0f;
    EXPECT_TRUE (vh::uitest::sameImage (before, vh::uitest::render (d)));
}

TEST (SibeloDisplayMouse, ClicksSetTheFrequencyWithinItsRange)
{
    PanelFixture f (false, 15.0f);
    auto& d = *f.panel->display;
    EXPECT_EQ (d.plotWidth(), 760.0f);   // 810 - 16, less the 34 px meter strip
    // The plot runs from x = 8 to 768, so 2 lies before it and 788 beyond it; both clicks are held
    // to the ends of the range, 2 and 16 kHz.
    f.click (d, 2.0f);
    EXPECT_NEAR (f.frequency(), 2000.0f, 0.5f) << "left of the plot";
    f.click (d, 8.0f + 760.0f + 20.0f);
    EXPECT_NEAR (f.frequency(), 16000.0f, 0.5f) << "in the meter strip";
    // A round trip: xOf turns the frequency into a position and the click must turn it back.
    f.click (d, d.xOf (6500.0f));
    EXPECT_NEAR (f.frequency(), 6500.0f, 2.0f);

    // With no plot width there is no axis: the mouse changes nothing.
    d.setSize (16, 110);
    // The margins alone use up the 16 px, and the width must stop at 0 instead of going negative
    // with the strip.
    EXPECT_EQ (d.plotWidth(), 0.0f);
    f.click (d, 10.0f);
    EXPECT_NEAR (f.frequency(), 6500.0f, 2.0f);
    vh::uitest::render (d);   // and painting copes
}

TEST (SibeloDisplayTexts, BandStatusAndReadout)
{
    PanelFixture f (false, 15.0f);
    auto& d = *f.panel->display;
    f.hosted.set ("freq", 6500.0f);
    // In Single Vocal the band reaches a factor of 1.6 to either side: 6500 / 1.6 = 4062.5 and
    // 6500 * 1.6 = 10400. Allround runs from the frequency itself up to 20 kHz.
    EXPECT_NEAR (d.bandEdges().x, 4062.5f, 0.5f);
    EXPECT_NEAR (d.bandEdges().y, 10400.0f, 0.5f);
    f.hosted.set ("mode", 1.0f);
    EXPECT_EQ (d.bandEdges(), juce::Point<float> (6500.0f, 20000.0f));

    struct Case { float mode, listen, delta, stereo; const char* text; };
    // Listen takes precedence over delta, and both replace the mode's name; a mid or side choice
    // is appended after the bar. The four parameters are set again for each case, so nothing
    // carries over from the one before.
    for (const auto& c : { Case { 0, 1, 1, 0, "LISTENING TO THE DETECTOR" },
                           Case { 0, 0, 1, 0, "DELTA - HEARING WHAT IS REMOVED" },
                           Case { 0, 0, 0, 2, "SINGLE VOCAL  |  SIDE ONLY" },
                           Case { 1, 1, 0, 1, "LISTENING TO THE DETECTOR  |  MID ONLY" },
                           Case { 1, 0, 0, 0, "ALLROUND" } })
    {
        f.hosted.set ("mode", c.mode);
        f.hosted.set ("listen", c.listen);
        f.hosted.set ("delta", c.delta);
        f.hosted.set ("stereo", c.stereo);
        EXPECT_EQ (d.statusText(), juce::String (c.text));
    }

    // Readings rise at once and fall by a quarter (reduction) or 15 % (detector) of the way per tick.
    EXPECT_EQ (d.reductionText(), "0.0 dB");
    // No audio runs here, so the readings are planted in the module and one call of the timer
    // callback stands for one tick.
    f.hosted.module->meterValue = 6.0f;
    f.hosted.module->detectorLevel = 3.0f;
    d.timerCallback();
    EXPECT_EQ (d.shownReductionDb, 6.0f);
    EXPECT_EQ (d.shownDetectorDb, 3.0f);
    EXPECT_EQ (d.reductionText(), "-6.0 dB");
    f.hosted.module->meterValue = 2.0f;
    f.hosted.module->detectorLevel = -60.0f;
    d.timerCallback();
    // Reduction falls from 6 towards 2 by a quarter of 4 dB, giving 5. The detector falls from 3
    // towards -60 by 15 % of 63 dB, giving -6.45.
    EXPECT_FLOAT_EQ (d.shownReductionDb, 5.0f);
    EXPECT_FLOAT_EQ (d.shownDetectorDb, 3.0f - 63.0f * 0.15f);
    // A fall starts from the value already shown, so a NaN stored once could stay there for good.
    f.hosted.module->meterValue = std::numeric_limits<float>::quiet_NaN();
    d.timerCallback();
    EXPECT_TRUE (std::isfinite (d.shownReductionDb));
}
