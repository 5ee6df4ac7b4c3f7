/*
 * Builds the compressor's panel from a bound rig and checks its child order, parameter links,
 * pixel layout and tab clicks. Each test takes a StyleScope first and then a fixture, which fills
 * the context and asks the module for the panel. Children are reached by index, so the index
 * arithmetic in the fixture and the panel's child order must change together. Layout and clicks
 * run synchronously, so bounds and visibility can be read straight after.
 */
#include "tests/unit/mastering/MultibandCompRig.h"
#include "tests/unit/UiTestUtil.h"
#include "ui/GRBars.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"

// The three-band compressor's panel: crossover knobs, five knobs per band, the gain-reduction bars
// and, in the compact card, the band tabs. Children in the order tabs, x1, x2, the fifteen band
// knobs (low, mid, high; Thresh, Ratio, Attack, Release, Gain), bars.
namespace vh::test
{
namespace
{

struct MbPanelFixture
{
    MbPanelFixture (bool compact, int width, int height)
    {
        // The context has to be filled before createPanel, which builds the children from it;
        // setBounds then lays them out before it returns.
        context.state = &rig.tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
        panel = rig.module->createPanel (context);
        panel->setBounds (0, 0, width, height);
    }

    juce::Component& tabs() { return *panel->getChildComponent (0); }
    // index must be 1 to 17: for the tabs at 0 or the bars at 18 the cast gives null, and the
    // result is dereferenced at once.
    ui::Knob& knob (int index) { return *dynamic_cast<ui::Knob*> (panel->getChildComponent (index)); }
    // Tabs and crossovers take 0 to 2, then come five per band: mid Gain (1, 4) is child 12, high
    // Thresh (2, 0) is 13 and high Gain (2, 4) is 17.
    ui::Knob& bandKnob (int band, int k) { return knob (3 + 5 * band + k); }
    dynui::GRBars& bars() { return *dynamic_cast<dynui::GRBars*> (panel->getChildComponent (18)); }

    void clickTabs (float x)
    {
        auto& c = tabs();
        const juce::Point<float> at (x, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        // Calls the handler directly with a single undragged click; x is in the tabs' own
        // coordinates, not the panel's, and may lie outside their width.
        c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                       0.0f, &c, &c, now, at, now, 1, false));
    }

    // The band whose knobs show (-1 when none or several do).
    int visibleBand()
    {
        int shown = -1;
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 5; ++k)
                if (bandKnob (b, k).isVisible())
                {
                    if (shown != -1 && shown != b)
                        return -1;
                    shown = b;
                }
        return shown;
    }

    // Members are destroyed in reverse order, so the rig stands first: the panel goes while the
    // tree and module it was built from still exist.
    MultibandCompRig rig;
    ModuleUIContext context;
    std::unique_ptr<juce::Component> panel;
};

TEST (MultibandCompPanel, ChildrenAndBindings)
{
    vh::uitest::StyleScope style (false);
    MbPanelFixture f (false, 720, 360);
    ASSERT_EQ (f.panel->getNumChildComponents(), 19);
    for (int i = 1; i < 18; ++i)
        ASSERT_NE (dynamic_cast<ui::Knob*> (f.panel->getChildComponent (i)), nullptr) << i;
    ASSERT_NE (dynamic_cast<dynui::GRBars*> (f.panel->getChildComponent (18)), nullptr);

    EXPECT_EQ (f.knob (1).labelText, "Low/Mid");
    EXPECT_EQ (f.knob (1).slider.getMaximum(), 1000.0);
    EXPECT_EQ (f.knob (2).labelText, "Mid/High");
    EXPECT_EQ (f.knob (2).slider.getMinimum(), 1000.0);
    const char* labels[5] { "Thresh", "Ratio", "Attack", "Release", "Gain" };
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ (f.bandKnob (b, k).labelText, labels[k]);
            EXPECT_TRUE (f.bandKnob (b, k).compact);
        }
    EXPECT_TRUE (f.knob (1).compact && f.knob (2).compact);

    // Each band's knobs move their own band's parameters.
    f.bandKnob (1, 4).slider.setValue (-4.5, juce::sendNotificationSync);
    // The synchronous notification writes the parameter before setValue returns; the tolerance
    // allows for the trip through the 0 to 1 range.
    EXPECT_NEAR (f.rig.tree->state.getRawParameterValue ("mb_mid_gain")->load(), -4.5f, 1.0e-4f);
    f.bandKnob (2, 0).slider.setValue (-33.0, juce::sendNotificationSync);
    EXPECT_NEAR (f.rig.tree->state.getRawParameterValue ("mb_hi_thresh")->load(), -33.0f, 1.0e-4f);

    auto& bars = f.bars();
    EXPECT_EQ (bars.labels, juce::StringArray ({ "LOW", "MID", "HIGH" }));
    EXPECT_EQ (bars.accent, f.context.accent);
    EXPECT_EQ (bars.fullScaleDb, 12.0f);
    ASSERT_EQ (bars.getters.size(), 3u);
    // Stored after the panel was built, so the getters must read the module when called; three
    // different values would expose swapped bands.
    f.rig.module->bandGr[0].store (1.0f);
    f.rig.module->bandGr[1].store (5.0f);
    f.rig.module->bandGr[2].store (9.0f);
    EXPECT_EQ (bars.getters[0](), 1.0f);
    EXPECT_EQ (bars.getters[1](), 5.0f);
    EXPECT_EQ (bars.getters[2](), 9.0f);
}

TEST (MultibandCompPanel, FullLayoutAt720By360)
{
    vh::uitest::StyleScope style (false);
    MbPanelFixture f (false, 720, 360);
    EXPECT_FALSE (f.tabs().isVisible());
    EXPECT_EQ (f.knob (1).getBounds(), juce::Rectangle<int> (36, 52, 110, 85));
    EXPECT_EQ (f.knob (2).getBounds(), juce::Rectangle<int> (36, 190, 110, 150));
    EXPECT_EQ (f.bars().getBounds(), juce::Rectangle<int> (170, 12, 530, 62));

    // Columns 179 wide, 163 inside, from x = 166; caption 18 high from y = 90, then two rows of 121.
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE (b);
        const int x = 166 + 179 * b + 8;
        EXPECT_EQ (f.bandKnob (b, 0).getBounds(), juce::Rectangle<int> (x, 108, 81, 121));
        // 163 does not halve evenly, so the spare pixel goes to the last knob: 81 and 82 here, and
        // 54, 54 and 55 in the row of three below.
        EXPECT_EQ (f.bandKnob (b, 1).getBounds(), juce::Rectangle<int> (x + 81, 108, 82, 121));
        EXPECT_EQ (f.bandKnob (b, 2).getBounds(), juce::Rectangle<int> (x, 229, 54, 121));
        EXPECT_EQ (f.bandKnob (b, 3).getBounds(), juce::Rectangle<int> (x + 54, 229, 54, 121));
        EXPECT_EQ (f.bandKnob (b, 4).getBounds(), juce::Rectangle<int> (x + 108, 229, 55, 121));
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE (f.bandKnob (b, k).isVisible());
    }
    vh::uitest::expectDrawsInsideBounds (*f.panel, "multiband panel (full)");
}

TEST (MultibandCompPanel, CompactLayoutAt300By230AndTabs)
{
    vh::uitest::StyleScope style (false);
    MbPanelFixture f (true, 300, 230);
    EXPECT_TRUE (f.tabs().isVisible());
    EXPECT_EQ (f.bars().getBounds(), juce::Rectangle<int> (4, 4, 169, 63));
    EXPECT_EQ (f.tabs().getBounds(), juce::Rectangle<int> (4, 72, 292, 22));
    EXPECT_EQ (f.knob (1).getBounds(), juce::Rectangle<int> (173, 2, 61, 67));
    EXPECT_EQ (f.knob (2).getBounds(), juce::Rectangle<int> (234, 2, 62, 67));
    EXPECT_EQ (f.visibleBand(), 0);

    juce::Rectangle<int> lowPlaces[5];
    for (int k = 0; k < 5; ++k)
    {
        lowPlaces[k] = f.bandKnob (0, k).getBounds();
        // Here the remainder of the division stays unused: 292 / 5 gives 58 to each knob, and the
        // fifth ends at 294 rather than 296.
        EXPECT_EQ (lowPlaces[k], juce::Rectangle<int> (4 + 58 * k, 96, 58, 132)) << k;
    }
    vh::uitest::expectDrawsInsideBounds (*f.panel, "multiband panel (compact)");

    // "Mid": only the mid knobs show, where the low ones were; bars and crossovers stay.
    f.clickTabs (146.0f);
    // 146 is half of the tabs' 292, inside the middle third, which runs from about 97.3 to 194.7.
    EXPECT_EQ (f.visibleBand(), 1);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (f.bandKnob (1, k).getBounds(), lowPlaces[k]) << k;
    EXPECT_TRUE (f.bars().isVisible() && f.knob (1).isVisible() && f.knob (2).isVisible() && f.tabs().isVisible());

    // A click at 2/3 of the width or beyond picks "High"; positions outside are clamped.
    const float w = (float) f.tabs().getWidth();
    // Mid is showing when the list starts, and no two neighbours expect the same band, so a click
    // that changed nothing fails. With a width of 292 the boundary is at 194.67: 194.68 gives High
    // and 193.67 still gives Mid.
    const struct
    {
        float x;
        int band;
    } clicks[] = { { w * 2.0f / 3.0f + 0.01f, 2 }, { 0.0f, 0 }, { w * 2.0f / 3.0f - 1.0f, 1 }, { w + 40.0f, 2 }, { -25.0f, 0 }, { w - 1.0f, 2 } };
    for (const auto& c : clicks)
    {
        f.clickTabs (c.x);
        EXPECT_EQ (f.visibleBand(), c.band) << c.x;
    }
}

// Smaller than its insets: no negative sizes anywhere, only the full layout's crossover knobs keep
// their width of 110.
TEST (MultibandCompPanel, TinyPanelsGiveNoNegativeSizes)
{
    vh::uitest::StyleScope style (false);
    for (bool compact : { false, true })
    {
        MbPanelFixture f (compact, 12, 6);
        for (int i = 0; i < f.panel->getNumChildComponents(); ++i)
        {
            // Hidden children are laid out too, so the check takes in the tabs of the full layout
            // and the bands not showing in the compact one.
            const auto r = f.panel->getChildComponent (i)->getBounds();
            EXPECT_GE (r.getWidth(), 0) << compact << " " << i;
            EXPECT_GE (r.getHeight(), 0) << compact << " " << i;
        }
        if (! compact)
        {
            EXPECT_EQ (f.knob (1).getWidth(), 110);
        }
    }
}

} // namespace
} // namespace vh::test
