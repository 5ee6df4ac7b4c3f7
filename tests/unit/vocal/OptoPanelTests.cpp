/*
 * Builds the optical compressor's panel on a real module and checks its layout, labels, caption,
 * needle choice and value sources. The fixture creates the module and its parameter tree first,
 * then the panel, which it sizes from the module's own answer. A change of "meter" reaches an open
 * panel only through its timer, so the needle tests set the parameter and then either call the
 * tick by hand or let the message loop deliver it. The rectangles are exact pixels, so a change to
 * the layout code has to be matched by new numbers here.
 */
#include "modules/vocal/OptoComp.h"
#include "modules/vocal/OptoPanel.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/vocal/OptoCompRig.h"
#include "ui/Fonts.h"

using vh::OptoPanel;
using R = juce::Rectangle<int>;

namespace
{
// A panel on a bound optical compressor, sized as the module asks.
struct OptoPanelFixture
{
    // The panel stays null if the module hands out a panel of another class. The bounds come from
    // getPanelSize, so the rectangles expected below hold only for the sizes pinned in the size
    // test.
    OptoPanelFixture (bool compact, int ironFlavour) : rig (ironFlavour)
    {
        context.state = &rig.tree->state;
        context.accent = juce::Colour (0xff18c8ffu);
        context.heritage = true;
        context.compact = compact;
        auto made = rig.opto->createPanel (context);
        panel.reset (dynamic_cast<OptoPanel*> (made.release()));
        if (panel != nullptr)
        {
            const auto size = rig.opto->getPanelSize (compact);
            panel->setBounds (0, 0, size.x, size.y);
        }
    }

    // As a host automates it: through the parameter, with its listeners told.
    void automate (const juce::String& key, float raw)
    {
        // The ASSERT leaves only this helper, not the calling test. setValueNotifyingHost takes a
        // 0 to 1 value, so the raw one is converted first: a raw 2 for "meter" means choice 2, not
        // twice full scale.
        auto* p = rig.param (key);
        ASSERT_NE (p, nullptr) << key;
        p->setValueNotifyingHost (p->convertTo0to1 (raw));
    }

    // Members are destroyed in reverse order: the panel first, then the context, then the rig. The
    // tree whose state the context points at therefore outlives the panel; keep rig declared
    // first.
    vh::test::OptoRig rig;
    vh::ModuleUIContext context;
    std::unique_ptr<OptoPanel> panel;
};

// The order is fixed, because the needle test compares saved bounds by position in this list. A
// control added to the panel has to be added here too, or the visibility, tiny-size and
// no-movement checks pass over it.
std::vector<juce::Component*> children (OptoPanel& p)
{
    return { &p.gainKnob, &p.peakKnob, &p.emphasisKnob, &p.colourKnob, &p.memoryKnob, &p.modeBar, &p.meterBar,
             &p.linkToggle, &p.extscToggle, &p.grNeedle, &p.vuNeedle, &p.history };
}
} // namespace

TEST (OptoPanelSize, FullAndCompact)
{
    // No parameter tree or panel is needed: the size depends on the compact flag alone.
    vh::OptoComp opto (1, "Amplifier");
    EXPECT_EQ (opto.getPanelSize (false), juce::Point<int> (760, 380));
    EXPECT_EQ (opto.getPanelSize (true), juce::Point<int> (300, 230));
}

TEST (OptoPanelLayout, FullPanelAtItsOwnSize)
{
    vh::uitest::StyleScope style (false);
    OptoPanelFixture f (false, 1);
    ASSERT_NE (f.panel, nullptr);
    auto& p = *f.panel;
    // The layout mirrors around x = 380, half of 760. The big knobs leave 24 px at either side
    // (558 + 178 = 736), the bars span 222 to 538 with an 8 px gap, and the three small knobs
    // touch edge to edge from 218 to 542. The history ends at y = 358, above the caption strip
    // that starts at 366.
    EXPECT_EQ (p.gainKnob.getBounds(), R (24, 81, 178, 218));
    EXPECT_EQ (p.peakKnob.getBounds(), R (558, 81, 178, 218));
    EXPECT_EQ (p.grNeedle.getBounds(), R (230, 18, 300, 151));
    EXPECT_EQ (p.vuNeedle.getBounds(), p.grNeedle.getBounds());
    EXPECT_EQ (p.modeBar.getBounds(), R (222, 175, 154, 26));
    EXPECT_EQ (p.meterBar.getBounds(), R (384, 175, 154, 26));
    EXPECT_EQ (p.linkToggle.getBounds(), R (222, 205, 154, 24));
    EXPECT_EQ (p.extscToggle.getBounds(), R (384, 205, 154, 24));
    EXPECT_EQ (p.emphasisKnob.getBounds(), R (218, 235, 108, 96));
    EXPECT_EQ (p.colourKnob.getBounds(), R (326, 235, 108, 96));
    EXPECT_EQ (p.memoryKnob.getBounds(), R (434, 235, 108, 96));
    EXPECT_EQ (p.history.getBounds(), R (222, 335, 316, 23));

    EXPECT_FALSE (p.gainKnob.compact);
    EXPECT_FALSE (p.peakKnob.compact);
    for (auto* k : { &p.emphasisKnob, &p.colourKnob, &p.memoryKnob })
        EXPECT_TRUE (k->compact) << k->labelText;
    for (auto* k : { &p.gainKnob, &p.peakKnob, &p.emphasisKnob, &p.colourKnob, &p.memoryKnob })
        EXPECT_TRUE (k->heritage) << k->labelText;
    EXPECT_EQ (p.gainKnob.labelText, "Gain");
    EXPECT_EQ (p.peakKnob.labelText, "Peak Reduction");
    EXPECT_EQ (p.linkToggle.label, "Link");
    EXPECT_EQ (p.extscToggle.label, "Ext SC");
    EXPECT_EQ (p.grNeedle.caption, "GAIN REDUCTION");
    EXPECT_TRUE (p.grNeedle.gainReduction);
    EXPECT_EQ (p.vuNeedle.caption, "OUTPUT VU");
    EXPECT_FALSE (p.vuNeedle.gainReduction);

    // isVisible reads the component's own flag, so no window is needed. The VU needle passes here
    // in either state; the next expectation settles it.
    for (auto* c : children (p))
        EXPECT_TRUE (c->isVisible() || c == &p.vuNeedle);
    EXPECT_FALSE (p.vuNeedle.isVisible()) << "at \"GR\" only the gain-reduction needle shows";
    vh::uitest::expectDrawsInsideBounds (p, "opto panel");
}

// The panel's own paint is the caption only: white at 60 %, bold 10 pt, centred in the bottom 14 px.
TEST (OptoPanelLayout, FullPanelPaintsTheCaptionAlongTheBottom)
{
    vh::uitest::StyleScope style (false);
    OptoPanelFixture f (false, 0);
    auto& p = *f.panel;

    juce::Image painted (juce::Image::ARGB, 760, 380, true, juce::SoftwareImageType());
    juce::Image expected (juce::Image::ARGB, 760, 380, true, juce::SoftwareImageType());
    {
        juce::Graphics g (painted);
        // Calling paint directly draws the panel without its children, so the knobs and needles
        // cannot cover or add to the caption.
        p.paint (g);
    }
    {
        juce::Graphics g (expected);
        g.setColour (juce::Colour (0x99ffffffu));
        g.setFont (vh::ui::uiFont (true, 10.0f));
        g.drawText ("ELECTRO-OPTICAL ATTENUATOR", R (0, 366, 760, 14), juce::Justification::centred, true);
    }
    // Two blank images would also compare equal, so this first proves that text was drawn.
    EXPECT_GT (vh::uitest::countPainted (painted, R (0, 366, 760, 14)), 100);
    EXPECT_EQ (vh::uitest::countPainted (painted, R (0, 366, 760, 14), true), 0);
    EXPECT_TRUE (vh::uitest::sameImage (painted, expected));
}

TEST (OptoPanelLayout, CompactCardKeepsNeedleModeBarAndFiveKnobs)
{
    vh::uitest::StyleScope style (false);
    OptoPanelFixture f (true, 1);
    auto& p = *f.panel;
    EXPECT_EQ (p.grNeedle.getBounds(), R (75, 15, 150, 43));
    EXPECT_EQ (p.vuNeedle.getBounds(), p.grNeedle.getBounds());
    EXPECT_EQ (p.modeBar.getBounds(), R (24, 89, 252, 26));
    // Five knobs of 58 px start at x = 4, 62, 120, 178 and 236 and end at 294 of 300. Their top,
    // 115, is the mode bar's bottom edge (89 + 26).
    int x = 4;
    for (auto* k : { &p.gainKnob, &p.peakKnob, &p.emphasisKnob, &p.colourKnob, &p.memoryKnob })
    {
        EXPECT_EQ (k->getBounds(), R (x, 115, 58, 113)) << k->labelText;
        EXPECT_TRUE (k->compact) << k->labelText;
        EXPECT_TRUE (k->isVisible()) << k->labelText;
        x += 58;
    }
    // These controls still exist on a card and are only hidden. The casts give the braced list a
    // single element type.
    for (juce::Component* c : { (juce::Component*) &p.linkToggle, (juce::Component*) &p.extscToggle,
                                (juce::Component*) &p.meterBar, (juce::Component*) &p.history })
        EXPECT_FALSE (c->isVisible());
    EXPECT_TRUE (p.modeBar.isVisible());
    EXPECT_TRUE (p.grNeedle.isVisible());

    juce::Image image (juce::Image::ARGB, 300, 230, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        p.paint (g);
    }
    EXPECT_EQ (vh::uitest::countPainted (image, image.getBounds()), 0) << "no caption strip on a card";
    vh::uitest::expectDrawsInsideBounds (p, "compact opto panel");
}

// Cramped or empty bounds give no negative sizes and nothing outside the panel.
TEST (OptoPanelLayout, TinySizesPlaceNothingOutside)
{
    vh::uitest::StyleScope style (false);
    for (bool compact : { false, true })
    {
        OptoPanelFixture f (compact, 1);
        for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (3, 2), juce::Point<int> (60, 40), juce::Point<int> (200, 90) })
        {
            // The fixture has already laid the panel out at its own size, so these are resizes of
            // a live panel, down to 0 x 0 at first and then up again.
            f.panel->setBounds (0, 0, size.x, size.y);
            for (auto* c : children (*f.panel))
            {
                EXPECT_GE (c->getWidth(), 0);
                EXPECT_GE (c->getHeight(), 0);
                // A child without area draws nothing, so its position does not matter.
                if (! c->getBounds().isEmpty())
                {
                    EXPECT_TRUE (f.panel->getLocalBounds().contains (c->getBounds()))
                        << (compact ? "compact " : "full ") << size.x << "x" << size.y << " " << c->getBounds().toString();
                }
            }
        }
    }
}

TEST (OptoPanelCaption, ColourKnobIsNamedAfterTheFlavour)
{
    for (int flavour : { 1, 0 })
        for (bool compact : { false, true })
        {
            OptoPanelFixture f (compact, flavour);
            EXPECT_EQ (f.panel->colourKnob.labelText, flavour == 1 ? "Iron" : "Tube");
            EXPECT_EQ (f.panel->emphasisKnob.labelText, "Emphasis");
            EXPECT_EQ (f.panel->memoryKnob.labelText, "Memory");
        }
}

// "meter" is automated; the next tick of the 100 ms timer swaps the needles, full or compact
// (where the meter bar itself is hidden), and the needles keep their place.
struct NeedleCase { bool compact; float meter; bool vu; };

class OptoPanelNeedle : public ::testing::TestWithParam<NeedleCase> {};

TEST_P (OptoPanelNeedle, SwapsAtTheNextTickWithoutMovingAnything)
{
    const auto c = GetParam();
    OptoPanelFixture f (c.compact, 1);
    auto& p = *f.panel;
    // Together with the interval this shows that the tick would come by itself. The test runs no
    // message loop, so in between only the explicit timerCallback calls can swap the needles.
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (p.getTimerInterval(), 100);

    std::vector<R> before;
    for (auto* child : children (p))
        before.push_back (child->getBounds());

    f.automate ("meter", c.meter);
    EXPECT_TRUE (p.grNeedle.isVisible()) << "nothing changes before the tick";
    p.timerCallback();
    // Choices 1 and 2 both show the VU needle; only 0 shows gain reduction.
    EXPECT_EQ (p.vuNeedle.isVisible(), c.vu);
    EXPECT_EQ (p.grNeedle.isVisible(), ! c.vu);

    size_t i = 0;
    for (auto* child : children (p))
        EXPECT_EQ (child->getBounds(), before[i++]);

    // Going back to 0 must restore the first needle, so the swap is tested in both directions.
    f.automate ("meter", 0.0f);
    p.timerCallback();
    EXPECT_TRUE (p.grNeedle.isVisible());
    EXPECT_FALSE (p.vuNeedle.isVisible());
}

// Compact with "meter" 0 has no row of its own, but both compact rows end with the return to 0.
INSTANTIATE_TEST_SUITE_P (Table, OptoPanelNeedle, ::testing::Values (
    NeedleCase { false, 1.0f, true }, NeedleCase { false, 2.0f, true }, NeedleCase { false, 0.0f, false },
    NeedleCase { true, 1.0f, true }, NeedleCase { true, 2.0f, true }));

// The timer itself, on the message loop: the swap arrives without anyone calling the tick.
TEST (OptoPanelNeedleTimer, RunsOnTheMessageLoop)
{
    OptoPanelFixture f (true, 0);
    f.automate ("meter", 1.0f);
    // The loop polls in 20 ms slices and stops as soon as the needle shows, normally after little
    // more than one 100 ms interval. The 2 s limit leaves room for a slow machine.
    for (int waited = 0; waited < 2000 && ! f.panel->vuNeedle.isVisible(); waited += 20)
        vh::test::runMessagesFor (20);
    EXPECT_TRUE (f.panel->vuNeedle.isVisible());
    EXPECT_FALSE (f.panel->grNeedle.isVisible());
}

// A panel opened while "meter" already reads "+10" starts on the VU needle.
TEST (OptoPanelNeedleTimer, OpensOnTheNeedleTheMeterChoiceAsks)
{
    // The fixture would create the panel before the parameter could be set, so the rig and context
    // are put together by hand.
    vh::test::OptoRig rig (1);
    rig.param ("meter")->setValueNotifyingHost (rig.param ("meter")->convertTo0to1 (2.0f));
    vh::ModuleUIContext context;
    context.state = &rig.tree->state;
    auto made = rig.opto->createPanel (context);
    auto* p = dynamic_cast<OptoPanel*> (made.get());
    ASSERT_NE (p, nullptr);
    // No tick has run, so the choice must have been made while the panel was being created.
    EXPECT_TRUE (p->vuNeedle.isVisible());
    EXPECT_FALSE (p->grNeedle.isVisible());
}

// The needles and the history read the module's published values.
TEST (OptoPanelSources, NeedlesAndHistoryReadTheModule)
{
    OptoPanelFixture f (false, 1);
    // The values are stored after the panel was built and without processing audio, so the sources
    // must read the module live. Two different numbers reveal a needle wired to the wrong value;
    // the history shares the gain-reduction value.
    f.rig.opto->meterValue.store (7.5f);
    f.rig.opto->vuDb.store (-3.25f);
    EXPECT_FLOAT_EQ (f.panel->grNeedle.source(), 7.5f);
    EXPECT_FLOAT_EQ (f.panel->history.source(), 7.5f);
    EXPECT_FLOAT_EQ (f.panel->vuNeedle.source(), -3.25f);
}
