/*
 * Builds the bus compressor's panel around a hosted module and checks its layout, visibility,
 * painting and readout texts. The fixture asks the module for a panel through createPanel, then
 * sizes it with the module's own getPanelSize, so the expected rectangles depend on both. Tests
 * change parameters or atomics and then call timerCallback, paint or the text functions directly,
 * so no result depends on waiting for a timer.
 */
#include "modules/mixbus/BusComp.h"
#include "modules/mixbus/BusPanel.h"
#include "core/VHProcessor.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

using vh::BusComp;
using vh::BusPanel;
using R = juce::Rectangle<int>;

namespace
{
// Members are destroyed in reverse order, so the panel goes first, while the context and the
// hosted module it was built from still exist. Keep hosted declared first and panel last.
struct BusPanelFixture
{
    // The processor may be null; only the loudness test supplies one.
    BusPanelFixture (bool compact, bool mix, vh::VHProcessor* processor = nullptr)
        : hosted (std::make_unique<BusComp> ("Glue", mix))
    {
        context.processor = processor;
        // A pointer into the hosted tree, valid only as long as hosted lives.
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xff3a8dffu);
        context.compact = compact;
        auto made = hosted.module->createPanel (context);
        panel.reset (dynamic_cast<BusPanel*> (made.release()));
        const auto size = hosted.module->getPanelSize (compact);
        panel->setBounds (0, 0, size.x, size.y);
    }
    vh::test::HostedModule<BusComp> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<BusPanel> panel;
};

// Shared by both layout tests, which expect opposite visibility for the same list. The mix knob
// and the free knobs are left out because their presence depends on the mix flag or the free
// parameter.
std::vector<juce::Component*> hiddenInTheCard (BusPanel& p)
{
    return { &p.schpfKnob, &p.consoleKnob, &p.extscToggle, &p.freeToggle, &p.detectBar, &p.history, &p.readout };
}
} // namespace

TEST (BusPanelLayout, FullPanelWithAndWithoutMix)
{
    vh::uitest::StyleScope style (false);
    for (bool mix : { true, false })
    {
        BusPanelFixture f (false, mix);
        ASSERT_NE (f.panel, nullptr);
        auto& p = *f.panel;
        EXPECT_EQ (p.getBounds(), R (0, 0, 860, 380));
        EXPECT_EQ (p.needle.getBounds(), R (242, 20, 376, 184));
        EXPECT_EQ (p.schpfKnob.getBounds(), R (73, 14, 100, 118));
        EXPECT_EQ (p.extscToggle.getBounds(), R (31, 142, 89, 28));
        EXPECT_EQ (p.freeToggle.getBounds(), R (126, 142, 89, 28));
        EXPECT_EQ (p.detectBar.getBounds(), R (31, 176, 184, 26));
        EXPECT_EQ (p.consoleKnob.getBounds(), R (689, 14, 96, 100));
        EXPECT_EQ (p.history.getBounds(), R (662, 132, 150, 40));
        EXPECT_EQ (p.readout.getBounds(), R (650, 178, 174, 24));
        EXPECT_EQ (p.threshKnob.getBounds(), R (34, 224, 158, 128));
        EXPECT_EQ (p.makeupKnob.getBounds(), R (668, 224, 158, 128));
        // Threshold and makeup are the only knobs here that change style between layouts; the
        // three between them are compact even in the full panel.
        EXPECT_TRUE (p.threshKnob.compact == false && p.makeupKnob.compact == false);
        EXPECT_TRUE (p.ratioKnob.compact && p.attackKnob.compact && p.releaseKnob.compact);

        // Slots of (804 - 340) / 4 = 116 with the mix knob, / 3 = 154 without; knobs 112 wide.
        const int slot = mix ? 116 : 154;
        // Without mix the last entry is null; the loop below stops at three and never dereferences
        // it.
        juce::Component* small[] = { &p.ratioKnob, &p.attackKnob, &p.releaseKnob, p.mixKnob.get() };
        EXPECT_EQ (p.mixKnob != nullptr, mix);
        // Each knob is centred in its slot. For k = 1 the left edge is 198 + 116 + 2 = 316 with
        // mix and 198 + 154 + 21 = 373 without. Three slots end at 660 rather than 662 because 464
        // / 3 is truncated.
        for (int k = 0; k < (mix ? 4 : 3); ++k)
            EXPECT_EQ (small[k]->getBounds(), R (198 + k * slot + (slot - 112) / 2, 224, 112, 128)) << k;
        // Both pairs share the same rectangles, so a swap needs only visibility changes and no new
        // layout.
        EXPECT_EQ (p.freeAttackKnob.getBounds(), p.attackKnob.getBounds());
        EXPECT_EQ (p.freeReleaseKnob.getBounds(), p.releaseKnob.getBounds());

        for (auto* c : hiddenInTheCard (p))
            EXPECT_TRUE (c->isVisible());
        EXPECT_FALSE (p.freeAttackKnob.isVisible());
        EXPECT_FALSE (p.freeReleaseKnob.isVisible());
        vh::uitest::expectDrawsInsideBounds (p, "bus panel");
    }
}

TEST (BusPanelLayout, CompactCardKeepsTheNeedleAndTheMainKnobs)
{
    vh::uitest::StyleScope style (false);
    for (bool mix : { true, false })
    {
        BusPanelFixture f (true, mix);
        auto& p = *f.panel;
        EXPECT_EQ (p.getBounds(), R (0, 0, 300, 230));
        EXPECT_EQ (p.needle.getBounds(), R (65, 4, 170, 97));
        juce::Component* row[] = { &p.threshKnob, &p.ratioKnob, &p.attackKnob, &p.releaseKnob, &p.makeupKnob, p.mixKnob.get() };
        // Whole-pixel shares of the 292 left inside 4-pixel side margins: 292 / 6 gives 48 and 292
        // / 5 gives 58. The remainder stays empty at the right, the row ending at 292 or 294.
        const int count = mix ? 6 : 5, width = mix ? 48 : 58;
        for (int k = 0; k < count; ++k)
        {
            EXPECT_EQ (row[k]->getBounds(), R (4 + k * width, 103, width, 125)) << k;
            EXPECT_TRUE (row[k]->isVisible()) << k;
        }
        EXPECT_TRUE (p.threshKnob.compact && p.makeupKnob.compact);
        for (auto* c : hiddenInTheCard (p))
            EXPECT_FALSE (c->isVisible());
        // Nothing painted by the card itself: no title, no caption.
        juce::Image image (juce::Image::ARGB, 300, 230, true);
        juce::Graphics g (image);
        // Calling paint directly leaves out the child components, so knobs and needle cannot add
        // to the count.
        p.paint (g);
        EXPECT_EQ (vh::uitest::countPainted (image, R (0, 0, 300, 230)), 0);
    }
}

TEST (BusPanelFreeTiming, SwapsTheTimingKnobsInTheFullPanelOnly)
{
    for (bool compact : { false, true })
    {
        BusPanelFixture f (compact, false);
        auto& p = *f.panel;
        EXPECT_EQ (p.getTimerInterval(), 100);
        f.hosted.set ("free", 1.0f);
        // Stands in for the 100 ms tick, which is where the panel picks up the changed parameter.
        p.timerCallback();
        // The full panel exchanges the pairs, while the card keeps the ordinary attack and release
        // knobs whatever the parameter says.
        EXPECT_EQ (p.freeAttackKnob.isVisible(), ! compact);
        EXPECT_EQ (p.freeReleaseKnob.isVisible(), ! compact);
        EXPECT_EQ (p.attackKnob.isVisible(), compact);
        EXPECT_EQ (p.releaseKnob.isVisible(), compact);
        EXPECT_EQ (p.freeAttackKnob.labelText, "Attack");
        EXPECT_EQ (p.freeReleaseKnob.labelText, "Release");
        EXPECT_EQ (p.freeAttackKnob.getBounds(), p.attackKnob.getBounds());

        // The way back matters too: a panel that only ever revealed the free knobs would pass the
        // first half.
        f.hosted.set ("free", 0.0f);
        p.timerCallback();
        EXPECT_FALSE (p.freeAttackKnob.isVisible());
        EXPECT_FALSE (p.freeReleaseKnob.isVisible());
        EXPECT_TRUE (p.attackKnob.isVisible());
        EXPECT_TRUE (p.releaseKnob.isVisible());
    }
}

TEST (BusPanelPainting, TitleAndHistoryCaptionInTheFullPanel)
{
    vh::uitest::StyleScope style (false);
    EXPECT_STREQ (BusPanel::title, "VCA BUS COMPRESSOR  -  VH-04");
    BusPanelFixture f (false, false);
    auto& p = *f.panel;
    juce::Image image (juce::Image::ARGB, 860, 380, true);
    juce::Graphics g (image);
    p.paint (g);
    // The lower limits ask for visible text without fixing exact glyph pixels, which can vary with
    // font rendering.
    EXPECT_GT (vh::uitest::countPainted (image, R (300, 364, 260, 16)), 50) << "the title strip";
    EXPECT_GT (vh::uitest::countPainted (image, R (662, 118, 150, 12)), 10) << "the history caption";
    // The needle and upper knobs lie in this area but are children, so the panel's own paint must
    // leave it empty.
    EXPECT_EQ (vh::uitest::countPainted (image, R (0, 0, 860, 110)), 0);
}

TEST (BusReadoutTexts, LoudnessFromTheProcessorAndTheModulesCrest)
{
    vh::VHProcessor processor;
    BusPanelFixture f (false, false, &processor);
    auto& r = f.panel->readout;
    EXPECT_EQ (r.getTimerInterval(), 125);

    // Silence: the meter's floor and no crest.
    processor.outputLoudness.shortTermLufs.store (-70.0f);
    // At or near the floor a dash replaces the number; -69 is still treated as silence below.
    EXPECT_EQ (r.loudnessText(), "-- LUFS");
    EXPECT_EQ (r.crestText(), "CREST 0.0 dB");

    processor.outputLoudness.shortTermLufs.store (-69.0f);
    EXPECT_EQ (r.loudnessText(), "-- LUFS");
    processor.outputLoudness.shortTermLufs.store (-14.25f);
    // 14.25 is exact in binary, so this is a true tie and pins rounding away from zero, as 8.25
    // does for the crest.
    EXPECT_EQ (r.loudnessText(), "-14.3 LUFS");
    processor.outputLoudness.shortTermLufs.store (-8.04f);
    EXPECT_EQ (r.loudnessText(), "-8.0 LUFS");
    // The crest comes from the module's atomic, not from the processor that supplies the loudness.
    f.hosted.module->crestDb.store (8.25f);
    EXPECT_EQ (r.crestText(), "CREST 8.3 dB");

    // A fresh processor and a module that has heard silence read as silence.
    BusPanelFixture quiet (false, false);
    // This fixture passes no processor at all, so the text must also cope with a null one.
    EXPECT_EQ (quiet.panel->readout.loudnessText(), "-- LUFS");
    vh::uitest::expectDrawsInsideBounds (r, "bus readout");
}
