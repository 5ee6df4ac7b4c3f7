/*
 * Hosts a real glue module, has it create its own panel, and checks that panel's public state:
 * bounds, visibility, label texts, returned strings and painted pixels. Inputs arrive by two
 * routes: role, link and look are set as parameters, while link state and meter values are stored
 * straight into the module, so no audio has to run. Texts and painting are checked right after
 * such a change. Knob placement after a role change is checked only once the test has called
 * timerCallback by hand.
 */
#include "modules/glue/GluePanel.h"
#include "modules/glue/WendalGlue.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <gtest/gtest.h>

// The vocal glue's panel: its two layouts, the knobs of each role (laid out again when the role
// changes), the link status texts and the readouts.
using vh::GluePanel;
using vh::WendalGlue;
using R = juce::Rectangle<int>;

namespace
{
// Fully opaque, so that the pixel read back in the dot test can equal it exactly instead of coming
// back blended.
const juce::Colour accent (0xff2fd3b5u);

struct GluePanelFixture
{
    // The role is set before the panel exists, as a restored session would have it.
    GluePanelFixture (bool compact, float role = 0.0f)
        : hosted (std::make_unique<WendalGlue>())
    {
        hosted.set ("role", role);
        context.state = &hosted.tree->state;
        context.accent = accent;
        context.compact = compact;
        auto made = hosted.module->createPanel (context);
        // The factory hands back a more general pointer; ownership moves into a typed one so that
        // the tests can reach GluePanel's own members.
        panel.reset (dynamic_cast<GluePanel*> (made.release()));
        const auto size = hosted.module->getPanelSize (compact);
        // Setting a non-empty size makes JUCE call resized() at once, so the layout is ready when
        // the constructor returns.
        panel->setBounds (0, 0, size.x, size.y);
    }
    WendalGlue& glue() { return *hosted.module; }

    // Declared before the panel because members are destroyed in reverse order: the panel goes
    // first, while the module and the parameter tree it was built on still exist.
    vh::test::HostedModule<WendalGlue> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<GluePanel> panel;
};

// The grid cells in order: three columns, two rows.
std::vector<R> cells (int x0, int y0, int w, int h)
{
    std::vector<R> out;
    // Cells run row by row. With the full panel's numbers, n = 4 is column 1 of row 1: x = 501 +
    // 127 = 628, y = 20 + 120 = 140.
    for (int n = 0; n < 6; ++n)
        out.push_back ({ x0 + (n % 3) * w, y0 + (n / 3) * h, w, h });
    return out;
}

// Indices 0 to 5 are the Vocal knobs in grid order and index 6 is Pocket, which must be hidden
// here; its bounds don't matter then.
void expectVocalKnobsIn (GluePanel& p, const std::vector<R>& grid, const char* what)
{
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE (p.knobs[(size_t) i]->isVisible()) << what << " " << i;
        EXPECT_EQ (p.knobs[(size_t) i]->getBounds(), grid[(size_t) i]) << what << " " << i;
    }
    EXPECT_FALSE (p.knobs[6]->isVisible()) << what;
}

// Pocket takes the cell that knob 0 has in the Vocal role, so the six others must be hidden or
// they would overlap it. Both toggles are hidden in this role, whatever the layout.
void expectBeatKnobIn (GluePanel& p, R first, const char* what)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (p.knobs[(size_t) i]->isVisible()) << what << " " << i;
    EXPECT_TRUE (p.knobs[6]->isVisible()) << what;
    EXPECT_EQ (p.knobs[6]->getBounds(), first) << what;
    EXPECT_FALSE (p.autoSpaceToggle->isVisible()) << what;
    EXPECT_FALSE (p.lookToggle->isVisible()) << what;
}
} // namespace

TEST (GluePanelLayout, FullPanelAt900By420)
{
    vh::uitest::StyleScope style (false);
    GluePanelFixture f (false);
    auto& p = *f.panel;
    EXPECT_EQ (f.glue().getPanelSize (false), juce::Point<int> (900, 420));
    EXPECT_EQ (p.roleBar->getBounds(), R (18, 10, 230, 48));
    EXPECT_EQ (p.linkBar->getBounds(), R (18, 66, 230, 48));
    EXPECT_EQ (p.autoSpaceToggle->getBounds(), R (18, 122, 110, 28));
    // The two toggles share the 230 width of the bars above: 110 + a gap of 8 + 112, ending at x =
    // 248.
    EXPECT_EQ (p.lookToggle->getBounds(), R (136, 122, 112, 28));
    EXPECT_EQ (p.statusArea, R (18, 160, 230, 240));
    EXPECT_EQ (p.heroKnob->getBounds(), R (259, 75, 230, 270));
    // As wide as the three knob columns (3 * 127 = 381), and 10 below the second row, which ends
    // at 20 + 2 * 120 = 260.
    EXPECT_EQ (p.readoutArea, R (501, 270, 381, 140));
    expectVocalKnobsIn (p, cells (501, 20, 127, 120), "vocal");
    EXPECT_TRUE (p.autoSpaceToggle->isVisible() && p.lookToggle->isVisible());
    EXPECT_FALSE (p.heroKnob->compact);
    for (auto& k : p.knobs)
        EXPECT_TRUE (k->compact);
    EXPECT_FALSE (p.heroKnob->heritage);

    EXPECT_EQ (p.heroKnob->labelText, "WEND");
    // The order is the knob index order that the helpers above rely on: Pocket has to stay last.
    const char* labels[] = { "Sit", "Ride Range", "Tone Match", "808 Room", "Glue", "Space", "Pocket" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (p.knobs[(size_t) i]->labelText, labels[i]);
    EXPECT_EQ (GluePanel::paramLabels().size(), 7u);
    EXPECT_EQ (p.roleBar->label, "Role");
    EXPECT_EQ (p.linkBar->label, "Beat Link");
    EXPECT_EQ (p.autoSpaceToggle->label, "Auto Space");
    EXPECT_EQ (p.lookToggle->label, "Look-Ahead");
    EXPECT_EQ (p.getTimerInterval(), 50);
    vh::uitest::expectDrawsInsideBounds (p, "glue panel");
}

TEST (GluePanelLayout, CompactCardAt320By240PaintsNothing)
{
    vh::uitest::StyleScope style (false);
    GluePanelFixture f (true);
    auto& p = *f.panel;
    EXPECT_EQ (f.glue().getPanelSize (true), juce::Point<int> (320, 240));
    EXPECT_EQ (p.roleBar->getBounds(), R (6, 2, 152, 44));
    EXPECT_EQ (p.linkBar->getBounds(), R (162, 2, 152, 44));
    EXPECT_EQ (p.heroKnob->getBounds(), R (4, 46, 124, 192));
    EXPECT_TRUE (p.heroKnob->compact);
    // The grid starts where the hero knob ends (4 + 124 = 128) and finishes level with it: 46 + 2
    // * 96 = 238 = 46 + 192.
    expectVocalKnobsIn (p, cells (128, 46, 62, 96), "compact vocal");
    EXPECT_FALSE (p.autoSpaceToggle->isVisible());
    EXPECT_FALSE (p.lookToggle->isVisible());

    f.glue().linkState.store (1);
    juce::Image image (juce::Image::ARGB, 320, 240, true);
    juce::Graphics g (image);
    // Calling paint directly draws the panel alone, without its child components, so knobs and
    // bars cannot add to the count.
    p.paint (g);
    EXPECT_EQ (vh::uitest::countPainted (image, R (0, 0, 320, 240)), 0);
}

// A panel opened on a Beat instance places Pocket in the first cell at once; a role change later
// lays the knobs out again, whichever way it goes.
TEST (GluePanelRole, PocketTakesTheFirstCellAndTheLayoutFollowsTheRole)
{
    for (bool compact : { false, true })
    {
        const auto first = compact ? R (128, 46, 62, 96) : R (501, 20, 127, 120);
        const auto grid = compact ? cells (128, 46, 62, 96) : cells (501, 20, 127, 120);

        // No timer call follows: the very first layout has to take the role into account.
        GluePanelFixture beat (compact, 1.0f);
        expectBeatKnobIn (*beat.panel, first, "opened as Beat");

        GluePanelFixture f (compact);
        auto& p = *f.panel;
        f.hosted.set ("role", 1.0f);
        // Stands in for the 50 ms timer tick, since no message loop runs in the test.
        p.timerCallback();
        expectBeatKnobIn (p, first, "switched to Beat");
        EXPECT_TRUE (p.heroKnob->isVisible() && p.roleBar->isVisible() && p.linkBar->isVisible());

        f.hosted.set ("role", 0.0f);
        p.timerCallback();
        expectVocalKnobsIn (p, grid, "back to Vocal");
        // Returning to Vocal brings the toggles back in the full layout only; the compact card
        // keeps them hidden in both roles.
        EXPECT_EQ (p.autoSpaceToggle->isVisible(), ! compact);
        EXPECT_EQ (p.lookToggle->isVisible(), ! compact);
    }
}

struct StatusCase
{
    float role, link;
    // 0 is no link, 1 a partner on the link channel, 2 a sidechain. The link value counts from
    // zero, so 2 reads as channel C.
    int linkState;
    float beatLufs;
    const char* title;
    const char* detail;
};

TEST (GluePanelTexts, StatusTitleAndDetailForEachRoleAndLinkState)
{
    const StatusCase cases[] = {
        { 0, 0, 0, -70.0f, "No beat yet", "Add WENDAL to your beat track and set Role: Beat" },
        { 0, 1, 1, -12.3f, "Linked to beat", "-12.3 LUFS on channel B" },
        { 0, 3, 2, -8.04f, "Sidechain beat", "-8.0 LUFS" },
        { 1, 2, 0, -9.0f, "Waiting for a vocal", "Publishing this beat on channel C" },
        { 1, 2, 1, -9.0f, "Vocal linked", "Publishing this beat on channel C" },
        { 1, 0, 2, -9.0f, "Waiting for a vocal", "Publishing this beat on channel A" },
    };
    // One panel serves all the rows, so a text left over from an earlier row would show up as a
    // failure.
    GluePanelFixture f (false);
    for (const auto& c : cases)
    {
        f.hosted.set ("role", c.role);
        f.hosted.set ("link", c.link);
        f.glue().linkState.store (c.linkState);
        f.glue().beatLufs.store (c.beatLufs);
        EXPECT_EQ (f.panel->statusTitle(), c.title) << c.role << " " << c.linkState;
        EXPECT_EQ (f.panel->statusDetail(), c.detail) << c.role << " " << c.linkState;
    }
}

// The dot sits at (statusArea x + 1, y + 6): grey until something is linked, then the accent.
TEST (GluePanelPainting, StatusDotTurnsToTheAccentOnceLinked)
{
    vh::uitest::StyleScope style (false);
    GluePanelFixture f (false);
    auto dotColour = [&f]
    {
        juce::Image image (juce::Image::ARGB, 900, 420, true);
        juce::Graphics g (image);
        f.panel->paint (g);
        // Four pixels in from the dot's corner both ways, away from its antialiased edge, where
        // colours would be mixed.
        return image.getPixelAt (f.panel->statusArea.getX() + 5, f.panel->statusArea.getY() + 10);
    };
    EXPECT_EQ (dotColour(), vh::ui::Palette::textDim);
    f.glue().linkState.store (1);
    EXPECT_EQ (dotColour(), accent);
}

TEST (GluePanelTexts, ReadoutRowsAndTheLookAheadRowOnlyWhileOn)
{
    vh::uitest::StyleScope style (false);
    GluePanelFixture f (false);
    using Rows = std::vector<std::pair<juce::String, juce::String>>;
    EXPECT_EQ (f.panel->readoutRows(), (Rows { { "Vocal", "-70.0 LUFS" }, { "Ride", "0.0 dB" }, { "Tone", "0.0 dB air" },
                                               { "Space", "0 %" } }));

    // Values are chosen to show the rounding to one decimal: -18.25 becomes -18.3 and 1.04 becomes
    // 1.0. The space amount is a fraction, so 0.5 reads 50 %.
    f.glue().vocalLufs.store (-18.25f);
    f.glue().rideDb.store (-2.5f);
    f.glue().airDb.store (1.04f);
    f.glue().spaceAmount.store (0.5f);
    f.hosted.set ("look", 1.0f);
    EXPECT_EQ (f.panel->readoutRows(), (Rows { { "Vocal", "-18.3 LUFS" }, { "Ride", "-2.5 dB" }, { "Tone", "1.0 dB air" },
                                               { "Space", "50 %" }, { "Look-ahead", "250 ms (mixing)" } }));

    // The rows are 20 high from y 274: the fifth, from 354, is painted only while look-ahead is on.
    auto fifthRowPixels = [&f]
    {
        juce::Image image (juce::Image::ARGB, 900, 420, true);
        juce::Graphics g (image);
        f.panel->paint (g);
        // The fifth row starts at 274 + 4 * 20 = 354, and the strip is the readout area inset by 8
        // on each side: 501 + 8 = 509, 381 - 16 = 365.
        return vh::uitest::countPainted (image, R (509, 354, 365, 20));
    };
    EXPECT_GT (fifthRowPixels(), 20);
    f.hosted.set ("look", 0.0f);
    EXPECT_EQ (fifthRowPixels(), 0);

    // The vocal values stored above stay in place, yet a Beat lists its pocket depth and nothing
    // else.
    f.hosted.set ("role", 1.0f);
    f.glue().pocketDb.store (-5.5f);
    EXPECT_EQ (f.panel->readoutRows(), (Rows { { "Pocket", "-5.5 dB" } }));
}
