/*
 * Tests the SCAN overlay without a running engine. A helper writes the scan session's fields
 * directly, a fixture puts an overlay on a prepared processor, and the tests read back button
 * states, texts, bounds or rendered pixels. State travels from the session to the overlay through
 * update() or a hand-called timerCallback(), and from the overlay back to the session and the
 * parameters through the buttons' onClick. Texts and painting must also follow session fields that
 * change after the last update.
 */
#include "UiTestUtil.h"
#include "scan/ScanSession.h"

#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "ui/ScanOverlay.h"

#include <cmath>

using namespace vh;
using namespace vh::ui;
using vh::uitest::FilmClockScope;
using vh::uitest::StyleScope;

namespace
{
// The editor body of an 860 × 520 product in the normal style: 520 - 58 - 66.
constexpr int overlayWidth = 860, overlayHeight = 396;

enum class View { idle, listening, analysing, resultWithProposals, resultWithout };

// Puts the processor into one of the states the overlay shows, by hand.
void setView (VHProcessor& p, View view)
{
    // Both result views end in the last branch as state 3; resultShown and lastAnalysis.valid tell
    // them apart further down. A new View value would count as a result here unless it gets its
    // own case.
    scanSessionOf (p).engine.state = view == View::listening ? 1 : view == View::analysing ? 2 : view == View::idle ? 0 : 3;
    scanSessionOf (p).engine.progress = 0.4f;
    scanSessionOf (p).engine.inputPeakDb = -20.0f;
    // One overlay is taken through several views in a row, so whatever the previous view left in
    // the session has to go before the new content is filled in.
    scanSessionOf (p).suggestion.clear();
    scanSessionOf (p).summary = {};
    scanSessionOf (p).resultShown = view == View::resultWithProposals || view == View::resultWithout;
    scanSessionOf (p).lastAnalysis.valid = view == View::resultWithProposals;
    if (view == View::resultWithProposals)
    {
        scanSessionOf (p).summary = "Vocal - A minor";
        scanSessionOf (p).suggestion.set ("gain_gain", 6.0f);
        scanSessionOf (p).suggestion.note ("Lifted the level by 6 dB.");
    }
    else if (view == View::resultWithout)
    {
        scanSessionOf (p).summary = "Not enough audio";
        scanSessionOf (p).suggestion.note ("SCAN needs at least 2 seconds of playing audio. Press play and try again.");
    }
}

// Member order carries the lifetimes: the style is in force before the processor and overlay are
// built and ends after both, and the overlay is destroyed before the processor it was built from.
struct OverlayFixture
{
    explicit OverlayFixture (bool alternate) : style (alternate)
    {
        overlay = std::make_unique<ScanOverlay> (*processor);
        overlay->setBounds (0, 0, overlayWidth, overlayHeight);
    }

    // Calls update() directly, so the new view shows without a timer tick. Session fields that a
    // test sets by hand must come after this call, because setView overwrites them.
    void show (View view)
    {
        setView (*processor, view);
        overlay->update();
    }

    StyleScope style;
    std::unique_ptr<VHProcessor> processor = test::makePrepared (48000.0, 512, 2, 2);
    std::unique_ptr<ScanOverlay> overlay;
};

// JUCE returns transparent black for a point outside the image, so a misplaced point reads as
// uncoloured instead of failing.
juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}
} // namespace

TEST (UiOverlay, ButtonsCarryTheAccentAndTheOverlayTakesTheClicks)
{
    OverlayFixture f (false);
    for (auto* b : { &f.overlay->applyButton, &f.overlay->closeButton, &f.overlay->finishButton, &f.overlay->cancelButton })
        EXPECT_EQ (b->getProperties()["vh_accent"].toString(), "ff3d6bff") << b->getButtonText();
    EXPECT_TRUE (f.overlay->applyButton.getToggleState());
    EXPECT_EQ (f.overlay->finishButton.getButtonText(), "Finish now");
    EXPECT_EQ (f.overlay->cancelButton.getButtonText(), "Cancel");

    bool self = false, children = false;
    // Both flags matter: self catches clicks that land between the buttons, children lets the
    // buttons still receive theirs.
    f.overlay->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children) << "the editor underneath must get no clicks while the overlay shows";
}

// Runs the five views in order on one fixture, so each step also checks that the previous view is
// undone. After the result with proposals, for example, the close button must turn from Discard
// back to Close.
TEST (UiOverlay, VisibilityButtonsAndTheirPlacesFollowTheScan)
{
    struct Case
    {
        View view;
        bool visible;
        bool apply, close, finish, cancel;
        const char* closeText;
    };
    const Case cases[] {
        { View::idle,                false, false, false, false, false, "Close" },
        { View::listening,           true,  false, false, true,  true,  "Close" },
        { View::analysing,           true,  false, false, true,  true,  "Close" },
        { View::resultWithProposals, true,  true,  true,  false, false, "Discard" },
        { View::resultWithout,       true,  false, true,  false, false, "Close" },
    };

    for (bool alternate : { false, true })
    {
        OverlayFixture f (alternate);
        auto& o = *f.overlay;
        // W = 812, H = 348: buttons 170 wide, 190 apart, centred over W; the row sits at the bottom.
        const int span = alternate ? 380 : 360, height = alternate ? 42 : 36;
        // Gives 24 + (812 - 360) / 2 = 250 in the normal style and 240 in the alternate one; the
        // row's y below comes to 334 and 328. W and H are the overlay's size less 24 on each side.
        const int firstX = 24 + (812 - span) / 2;
        const int rowY = alternate ? 24 + 348 - 46 + 2 : 24 + 348 - 40 + 2;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "alternate " << alternate << ", view " << (int) c.view);
            f.show (c.view);
            EXPECT_EQ (o.isVisible(), c.visible);
            EXPECT_EQ (o.applyButton.isVisible(), c.apply);
            EXPECT_EQ (o.closeButton.isVisible(), c.close);
            EXPECT_EQ (o.finishButton.isVisible(), c.finish);
            EXPECT_EQ (o.cancelButton.isVisible(), c.cancel);
            EXPECT_EQ (o.closeButton.getButtonText(), juce::String (c.closeText));

            if (c.finish)
            {
                EXPECT_EQ (o.finishButton.getBounds(), juce::Rectangle<int> (firstX, rowY, 170, height));
                EXPECT_EQ (o.cancelButton.getBounds(), juce::Rectangle<int> (firstX + 190, rowY, 170, height));
            }
            else if (c.apply)
            {
                EXPECT_EQ (o.applyButton.getBounds(), juce::Rectangle<int> (firstX, rowY, 170, height));
                EXPECT_EQ (o.closeButton.getBounds(), juce::Rectangle<int> (firstX + 190, rowY, 170, height));
            }
            else if (c.close)
            {
                // Close alone: 170 × 36, centred under the view.
                EXPECT_EQ (o.closeButton.getBounds(),
                           juce::Rectangle<int> (firstX + (span - 170) / 2, rowY + (height - 36) / 2, 170, 36));
                // Both styles put the lone button at x 345, from 250 + 95 or 240 + 105, so its
                // centre is 430, the middle of the overlay.
                EXPECT_EQ (o.closeButton.getBounds().getCentreX(), 24 + 812 / 2);
            }
        }
    }
}

// Calls onClick directly, which runs each handler synchronously. The order of the steps matters:
// discard is checked while gain_gain is still 0, before apply moves it to 6.
TEST (UiOverlay, ButtonsActOnTheProcessor)
{
    OverlayFixture f (false);
    auto& p = *f.processor;
    auto& o = *f.overlay;

    // Discard hides the result and applies nothing.
    f.show (View::resultWithProposals);
    o.closeButton.onClick();
    EXPECT_FALSE (scanSessionOf (p).resultShown);
    EXPECT_EQ (test::getParam (p, "gain_gain"), 0.0f);
    EXPECT_FALSE (p.preScanState.isValid());
    // The click only clears resultShown in the session; the component hides on the next tick,
    // which is made by hand because no message loop runs here.
    o.timerCallback();
    EXPECT_FALSE (o.isVisible()) << "the timer catches up with a hidden result";

    // Apply sets the proposals and names the preset after the summary.
    f.show (View::resultWithProposals);
    o.applyButton.onClick();
    EXPECT_EQ (test::getParam (p, "gain_gain"), 6.0f);
    EXPECT_EQ (p.getCurrentPresetName(), "SCAN: Vocal - A minor");
    EXPECT_FALSE (scanSessionOf (p).resultShown);

    // Finish now lets the engine analyse what it has.
    f.show (View::listening);
    // Reset first, so that a true afterwards can only come from the click.
    scanSessionOf (p).engine.finishRequested = false;
    o.finishButton.onClick();
    EXPECT_TRUE (scanSessionOf (p).engine.finishRequested.load());

    // Cancel stops without analysis and forgets everything of the SCAN.
    f.show (View::listening);
    // show() has just emptied these fields. Unless they are filled again, the checks on suggestion
    // and summary would pass even if cancel cleared nothing.
    scanSessionOf (p).suggestion.set ("gain_gain", 3.0f);
    scanSessionOf (p).suggestion.note ("A note.");
    scanSessionOf (p).summary = "Half done";
    o.cancelButton.onClick();
    EXPECT_EQ (scanSessionOf (p).engine.state.load(), 0);
    EXPECT_EQ (scanSessionOf (p).engine.progress.load(), 0.0f);
    EXPECT_TRUE (scanSessionOf (p).suggestion.proposals.empty());
    EXPECT_EQ (scanSessionOf (p).suggestion.notes.size(), 0);
    EXPECT_TRUE (scanSessionOf (p).summary.isEmpty());
    EXPECT_FALSE (scanSessionOf (p).resultShown);
    o.timerCallback();
    EXPECT_FALSE (o.isVisible());
}

// The engine state decides before the level does: state 2 reads as analysing even at -120 dB,
// while state 1 changes its text somewhere between -57.5 and -56.5 dB. A NaN level must count as
// no audio.
TEST (UiOverlay, StateLineFollowsTheInputLevel)
{
    struct Case { int state; float peakDb; const char* normal; const char* alternate; };
    const Case cases[] {
        { 2, -120.0f, "Analysing...", "ANALYSING" },
        { 1, -120.0f, "Waiting for audio - press play", "PRESS PLAY" },
        { 1, -57.5f, "Waiting for audio - press play", "PRESS PLAY" },
        { 1, -56.5f, "Listening", "LISTENING" },
        { 1, 0.0f, "Listening", "LISTENING" },
        { 1, std::nanf (""), "Waiting for audio - press play", "PRESS PLAY" },
    };
    for (bool alternate : { false, true })
    {
        OverlayFixture f (alternate);
        for (const auto& c : cases)
        {
            scanSessionOf (*f.processor).engine.state = c.state;
            scanSessionOf (*f.processor).engine.inputPeakDb = c.peakDb;
            EXPECT_EQ (f.overlay->stateText(), alternate ? c.alternate : c.normal) << c.peakDb;
        }
    }
}

// The text depends on the age of lastSidechainMs. An age of 100 ms counts as connected and 1600 ms
// as silent, so the limit lies between them.
TEST (UiOverlay, BeatLineTellsWhetherTheSidechainCarriesABeat)
{
    OverlayFixture f (true);
    auto& p = *f.processor;
    const auto now = juce::Time::getMillisecondCounter();

    p.lastSidechainMs = now - 100;
    EXPECT_EQ (f.overlay->beatText(), juce::String (juce::CharPointer_UTF8 ("Beat connected \xe2\x9c\x93  key and tempo from the beat")));

    p.lastSidechainMs = now - 1600;   // fell silent 1.6 s ago
    EXPECT_EQ (f.overlay->beatText(), "No beat on the sidechain - key from the voice alone");

    p.lastSidechainMs = 0;            // never heard one
    EXPECT_EQ (f.overlay->beatText(), "No beat on the sidechain - key from the voice alone");
}

// Twelve notes are on offer, one from setView and eleven added here, so the space sets the count.
// With H = height - 48, the normal 396 view leaves 322 - 84 = 238 pixels, 9 whole rows of 24. At
// height 200 the alternate style has 122 - 98 = 24 pixels, less than one row of 27.
TEST (UiOverlay, NotesThatDoNotFitAreLeftOut)
{
    struct Case { bool alternate; int height; int rows; };
    // Normal: rows of 24 from y 84 down to max(H, 50) - 26; alternate: rows of 27 from y 98 to max(H, 54) - 30.
    const Case cases[] { { false, overlayHeight, 9 }, { true, overlayHeight, 8 }, { false, 200, 1 }, { true, 200, 0 },
                         { false, 40, 0 }, { true, 0, 0 } };
    // Heights 40 and 0 make H negative. The floor of 50 or 54 then puts the lower edge at 24,
    // above the first row, and the count must be 0 rather than negative.
    for (const auto& c : cases)
    {
        OverlayFixture f (c.alternate);
        f.show (View::resultWithProposals);
        for (int i = 0; i < 11; ++i)
            scanSessionOf (*f.processor).suggestion.note ("Note " + juce::String (i));
        f.overlay->setSize (overlayWidth, c.height);
        EXPECT_EQ (f.overlay->notesShown(), c.rows) << "alternate " << c.alternate << ", height " << c.height;
    }
}

// Samples the middle of each quarter of the ring, with angles measured clockwise from the top.
// Progress 0.25 is an arc of 90 degrees and covers only the point at 45; 0.75 reaches 270 and
// covers 45, 135 and 225.
TEST (UiOverlay, ProgressArcRunsClockwiseFromTheTop)
{
    OverlayFixture f (false);
    f.show (View::listening);
    scanSessionOf (*f.processor).engine.inputPeakDb = -120.0f;

    // H2 = 298: a ring of radius 75 around (430, 149).
    const juce::Point<float> centre (430.0f, 149.0f);
    const auto onRing = [&] (float degrees) { return centre.getPointOnCircumference (75.0f, juce::degreesToRadians (degrees)); };
    // The accent 3d6bff has blue 255 and green 107, a difference of 148. Greys and white fail
    // because their channels lie close together.
    const auto coloured = [] (juce::Colour c) { return c.getBlue() > 150 && c.getBlue() - c.getGreen() > 60; };

    for (float progress : { 0.25f, 0.75f })
    {
        scanSessionOf (*f.processor).engine.progress = progress;
        // A fresh image per round keeps the first arc out of the second. The Graphics object has
        // its own block, so drawing is over before pixels are read.
        juce::Image image (juce::Image::ARGB, overlayWidth, overlayHeight, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            f.overlay->paintEntireComponent (g, true);
        }
        EXPECT_TRUE (coloured (pixelAt (image, onRing (45.0f)))) << progress;
        EXPECT_EQ (coloured (pixelAt (image, onRing (135.0f))), progress > 0.5f) << progress;
        EXPECT_EQ (coloured (pixelAt (image, onRing (225.0f))), progress > 0.5f) << progress;
        EXPECT_FALSE (coloured (pixelAt (image, onRing (315.0f)))) << progress;
    }
}

TEST (UiOverlay, RadarEchoesNeedSignalAndStayBounded)
{
    OverlayFixture f (true);
    FilmClockScope clock (1000.0);
    f.overlay->setSize (300, 300);
    f.show (View::listening);

    juce::Image image (juce::Image::ARGB, 300, 300, true, juce::SoftwareImageType());
    // One frame moves the clock by 100 ms, ticks the timer and paints, in that order, so that the
    // tick sees the new time. The 80 frames below are eight seconds of film time.
    const auto frames = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            clock.set (vh::filmClockMs + 100.0);
            f.overlay->timerCallback();
            juce::Graphics g (image);
            f.overlay->paint (g);
        }
    };

    scanSessionOf (*f.processor).engine.inputPeakDb = -120.0f;
    frames (20);
    EXPECT_TRUE (f.overlay->blips.empty()) << "no echoes without input";

    scanSessionOf (*f.processor).engine.inputPeakDb = -6.0f;
    frames (10);
    EXPECT_GE (f.overlay->blips.size(), 5u);
    frames (80);
    EXPECT_EQ (f.overlay->blips.size(), ScanOverlay::maxBlips);
    for (const auto& b : f.overlay->blips)
    {
        EXPECT_GE (b.radius, 0.0f);
        // The limit is 0.96 * 0.5 * 0.62 * 198, about 58.9, plus 0.01 for rounding.
        EXPECT_LE (b.radius, 0.96f * 0.5f * juce::jmin (0.62f * (float) (300 - 48 - 54), 300.0f) + 0.01f);
    }

    // Analysing draws the radar but adds no echoes.
    scanSessionOf (*f.processor).engine.state = 2;
    // The input is still at -6 dB, so the state alone must stop new echoes. One appended at the
    // end would change the last born time.
    const auto before = f.overlay->blips.back().born;
    frames (5);
    EXPECT_EQ (f.overlay->blips.back().born, before);
}

// Idle is left out because the overlay is hidden then. The long texts are added after show(),
// which would clear them, and the notes outnumber the 9 or 8 rows that fit.
TEST (UiOverlay, EveryViewDrawsInsideItsBounds)
{
    for (bool alternate : { false, true })
        for (View view : { View::listening, View::analysing, View::resultWithProposals, View::resultWithout })
        {
            OverlayFixture f (alternate);
            f.show (view);
            for (int i = 0; i < 14; ++i)
                scanSessionOf (*f.processor).suggestion.note ("A long note that keeps going and going so that it has to be squeezed into its row");
            scanSessionOf (*f.processor).summary = "A summary far too long for one line of the result view, which squeezes it to fit";
            f.processor->lastSidechainMs = juce::Time::getMillisecondCounter();
            uitest::expectDrawsInsideBounds (*f.overlay, alternate ? "alternate overlay" : "overlay");
        }
}
