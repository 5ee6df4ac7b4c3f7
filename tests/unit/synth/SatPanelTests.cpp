#include "modules/synth/SatPainters.h"
#include "modules/synth/SatPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/synth/SaturatorRig.h"
#include "ui/Palette.h"

#include <cmath>

using vh::test::SaturatorRig;

namespace
{
// Panels set the process-wide accent; each test puts the default back.
struct AccentScope
{
    ~AccentScope() { vh::saturatorUiAccent = juce::Colour (0xffe040fbu); }
};

vh::ModuleUIContext contextFor (SaturatorRig& rig, bool compact, bool heritage = false)
{
    vh::ModuleUIContext context;
    context.state = &rig.tree->state;
    context.accent = juce::Colour (0xff40a0e0u);
    context.compact = compact;
    context.heritage = heritage;
    return context;
}

juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, { x, y }, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 1, false);
}

// Counts a parameter's gestures and value changes.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter* p) : param (p) { param->addListener (this); }
    ~GestureCounter() override { param->removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter* param;
    int begins = 0, ends = 0, changes = 0;
};

float raw (SaturatorRig& rig, const juce::String& key)
{
    return rig.tree->state.getRawParameterValue ("sat_" + key)->load();
}
} // namespace

// The band colours come from the accent (0xffe040fb until a panel sets its own): the accent, its
// partner colour, then two fixed colours, by band & 3.
TEST (SatPainters, BandColoursFollowTheAccent)
{
    AccentScope scope;
    EXPECT_EQ (vh::saturatorUiAccent, juce::Colour (0xffe040fbu));
    const juce::Colour accent (0xffe040fbu);
    EXPECT_EQ (vh::satBandColour (0), accent);
    EXPECT_EQ (vh::satBandColour (1), vh::ui::partnerColour (accent));
    EXPECT_EQ (vh::satBandColour (1).getAlpha(), 255);
    EXPECT_EQ (vh::satBandColour (2), juce::Colour (0xff3fd0ffu));
    EXPECT_EQ (vh::satBandColour (3), juce::Colour (0xff2fd3b5u));
    EXPECT_EQ (vh::satBandColour (5), vh::satBandColour (1));

    SaturatorRig rig (4);
    auto context = contextFor (rig, true);
    auto panel = rig.sat->createPanel (context);
    EXPECT_EQ (vh::satBandColour (0), context.accent);
    EXPECT_EQ (vh::satStyleName (7), "Warm Clip");
    EXPECT_EQ (vh::satStyleName (8), "");
}

// One band: one tab over the whole width, no handle and no solo button; a click anywhere selects
// band 1 and the readout shows the drive.
TEST (SatBandStrip, SingleBand)
{
    AccentScope scope;
    SaturatorRig rig (4);
    vh::SatBandStrip strip (*rig.sat, contextFor (rig, false));
    strip.setBounds (0, 0, 908, 112);
    EXPECT_FLOAT_EQ (strip.edge (1), 904.0f);
    EXPECT_EQ (strip.bandTitle (0), "1  Tape");
    EXPECT_EQ (strip.bandReadout (0), "+6.0 dB");
    int selections = 0;
    strip.onBandSelected = [&] { ++selections; };
    strip.mouseDown (mouseAt (strip, 890, 18));   // where a solo button would sit
    EXPECT_EQ (rig.sat->soloMask.load(), 0);
    EXPECT_EQ (selections, 1);
    strip.mouseMove (mouseAt (strip, 904, 50));
    EXPECT_EQ (strip.hoverCrossover, -1);

    // The hint sits at the bottom right, and only with one band.
    const auto brightPixels = [&] {
        const auto image = vh::uitest::render (strip, 1.0f, 0);
        int count = 0;
        for (int y = 86; y < 100; ++y)
            for (int x = 500; x < 900; ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return count;
    };
    EXPECT_GT (brightPixels(), 20);
    rig.set ("bands", 1).set ("x1", 100);
    EXPECT_EQ (brightPixels(), 0);
}

// Two bands, crossover at 1 kHz on a 908-pixel strip: the handle at x = 513.7; within 7 pixels it
// highlights with the left-right cursor and a click grabs it, even inside the solo button; a drag
// is one host gesture and stops at 30 Hz and 16 kHz.
TEST (SatBandStrip, CrossoverHandle)
{
    AccentScope scope;
    SaturatorRig rig (4);
    rig.set ("bands", 1).set ("x1", 1000);
    vh::SatBandStrip strip (*rig.sat, contextFor (rig, false));
    strip.setBounds (0, 0, 908, 112);
    EXPECT_NEAR (strip.edge (1), 4.0f + 900.0f * std::log (50.0f) / std::log (1000.0f), 1e-3f);
    EXPECT_NEAR (strip.edge (1), 513.7f, 0.05f);

    strip.mouseMove (mouseAt (strip, 519.5f, 60));
    EXPECT_EQ (strip.hoverCrossover, 0);
    EXPECT_EQ (strip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    strip.mouseMove (mouseAt (strip, 521.0f, 60));
    EXPECT_EQ (strip.hoverCrossover, -1);
    EXPECT_EQ (strip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    auto* x1 = rig.tree->state.getParameter ("sat_x1");
    GestureCounter counter (x1);
    strip.mouseDown (mouseAt (strip, 508.0f, 18));   // inside band 1's solo button, near the handle
    EXPECT_EQ (strip.dragCrossover, 0);
    EXPECT_EQ (rig.sat->soloMask.load(), 0);
    strip.mouseDrag (mouseAt (strip, 2000.0f, 18));
    EXPECT_FLOAT_EQ (raw (rig, "x1"), 16000.0f);
    strip.mouseDrag (mouseAt (strip, -500.0f, 18));
    EXPECT_NEAR (raw (rig, "x1"), 30.0f, 0.01f);
    strip.mouseUp (mouseAt (strip, -500.0f, 18));
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (strip.dragCrossover, -1);
    EXPECT_EQ (strip.dragParameter, nullptr);
}

// Crossover 2 of three bands stops at 1.25 x crossover 1; crossover 1 stops at crossover 2 / 1.25.
TEST (SatBandStrip, CrossoversKeepApart)
{
    AccentScope scope;
    SaturatorRig rig (4);
    rig.set ("bands", 2).set ("x1", 200).set ("x2", 2000);
    vh::SatBandStrip strip (*rig.sat, contextFor (rig, false));
    strip.setBounds (0, 0, 908, 112);
    strip.mouseDown (mouseAt (strip, strip.edge (2), 60));
    EXPECT_EQ (strip.dragCrossover, 1);
    strip.mouseDrag (mouseAt (strip, 10.0f, 60));
    EXPECT_NEAR (raw (rig, "x2"), 250.0f, 0.01f);
    strip.mouseUp (mouseAt (strip, 10.0f, 60));

    rig.set ("x2", 2000);
    strip.mouseDown (mouseAt (strip, strip.edge (1), 60));
    EXPECT_EQ (strip.dragCrossover, 0);
    strip.mouseDrag (mouseAt (strip, 900.0f, 60));
    EXPECT_NEAR (raw (rig, "x1"), 1600.0f, 0.01f);
    strip.mouseUp (mouseAt (strip, 900.0f, 60));
}

// "S" twice leaves the solo mask as it was, and while set the button shows the band colour; a
// bypassed band reads "BYPASS"; crossover labels are pinned at 4 near the left edge and at w - 68
// near the right edge; a tab click selects its band.
TEST (SatBandStrip, SoloReadoutsLabelsAndSelection)
{
    AccentScope scope;
    vh::uitest::StyleScope style (false);
    SaturatorRig rig (4);
    rig.set ("bands", 1).set ("x1", 1000).set ("b1_byp", 1);
    vh::SatBandStrip strip (*rig.sat, contextFor (rig, false));
    strip.setBounds (0, 0, 908, 112);
    EXPECT_EQ (strip.bandReadout (0), "BYPASS");
    EXPECT_EQ (strip.bandReadout (1), "+6.0 dB");
    EXPECT_EQ (strip.bandTitle (1), "2  Tube");

    rig.sat->soloMask.store (0b1000);
    strip.mouseDown (mouseAt (strip, 885, 18));   // band 2's button: 878..896 drawn
    EXPECT_EQ (rig.sat->soloMask.load(), 0b1010);
    const auto image = vh::uitest::render (strip, 1.0f, 0);
    EXPECT_EQ (vh::uitest::countDiffering (image, { 880, 13, 3, 3 }, vh::satBandColour (1), 8), 0);
    strip.mouseDown (mouseAt (strip, 885, 18));
    EXPECT_EQ (rig.sat->soloMask.load(), 0b1000);
    const auto after = vh::uitest::render (strip, 1.0f, 0);
    EXPECT_GT (vh::uitest::countDiffering (after, { 880, 13, 3, 3 }, vh::satBandColour (1), 8), 0);

    EXPECT_EQ (strip.labelBox (20.0f).getX(), 4.0f);
    EXPECT_EQ (strip.labelBox (900.0f).getX(), 908.0f - 68.0f);
    EXPECT_EQ (strip.labelBox (500.0f), juce::Rectangle<float> (468.0f, 88.0f, 64.0f, 16.0f));

    int selections = 0;
    strip.onBandSelected = [&] { ++selections; };
    strip.mouseDown (mouseAt (strip, 700, 60));
    EXPECT_EQ (rig.sat->selectedBand, 1);
    strip.mouseDown (mouseAt (strip, 100, 60));
    EXPECT_EQ (rig.sat->selectedBand, 0);
    EXPECT_EQ (selections, 2);
}

// A strip 8 pixels wide or narrower has no inner width: it ignores the mouse rather than writing a
// non-finite frequency to the host.
TEST (SatBandStrip, NarrowStripIgnoresTheMouse)
{
    AccentScope scope;
    SaturatorRig rig (4);
    rig.set ("bands", 1).set ("x1", 1000);
    vh::SatBandStrip strip (*rig.sat, contextFor (rig, false));
    strip.setBounds (0, 0, 6, 112);
    strip.mouseDown (mouseAt (strip, 4, 60));
    strip.mouseDrag (mouseAt (strip, 5, 60));
    strip.mouseUp (mouseAt (strip, 5, 60));
    EXPECT_EQ (raw (rig, "x1"), 1000.0f);
    EXPECT_EQ (rig.sat->soloMask.load(), 0);
}

// The transfer view at 300 x 314: curve box, text row and bars where they belong; the curve's
// middle point on the centre line at any drive; the first paint reads the -12 dBFS test level, a
// default band gives "THD 2.3 %" with no even harmonics and 0 dB drive "THD 0.61 %"; a -6 dBFS peak
// moves the level a quarter of the way per paint; a steady signal analyses no more.
TEST (SatTransferView, GeometryCurveAndHarmonics)
{
    AccentScope scope;
    const auto geo = vh::SatTransferView::geometry (300, 314, false);
    EXPECT_NEAR (geo.box.getX(), 34.0f, 1e-4f);
    EXPECT_NEAR (geo.box.getY(), 12.0f, 1e-4f);
    EXPECT_NEAR (geo.box.getWidth(), 232.0f, 1e-4f);
    EXPECT_NEAR (geo.box.getHeight(), 185.6f, 1e-4f);
    EXPECT_EQ (geo.textRow.toNearestInt(), juce::Rectangle<int> (12, 208, 276, 14));
    EXPECT_NEAR (geo.barTop, 225.6f, 1e-3f);
    EXPECT_NEAR (geo.barHeight, 58.4f, 1e-3f);
    EXPECT_FLOAT_EQ (geo.slotWidth, 34.0f);
    EXPECT_NEAR (geo.barWidth, 21.76f, 1e-4f);
    EXPECT_NEAR (geo.firstBarX, 20.12f, 1e-4f);

    for (int s : { 0, 1, 4, 6 })
        for (float drive : { 1.0f, 4.0f, 63.0f })
        {
            float yScale = 0.0f;
            const auto path = vh::SatTransferView::curvePath (geo.box, s, drive, yScale);
            juce::Path::Iterator it (path);
            for (int i = 0; i <= 80; ++i)   // the 81st point: input 0
                ASSERT_TRUE (it.next());
            EXPECT_NEAR (it.x1, 34.0f + 116.0f, 1e-3f);
            EXPECT_NEAR (it.y1, 12.0f + 92.8f, 1e-3f) << s << " " << drive;
        }

    SaturatorRig rig (4);
    vh::SatTransferView view (*rig.sat, false);
    view.setBounds (0, 0, 300, 314);
    vh::uitest::render (view);
    EXPECT_EQ (view.levelText(), "HARMONICS  @ -12.0 dBFS");
    EXPECT_EQ (view.thdText(), "THD 2.3 %");
    for (int i = 0; i < 8; i += 2)
        EXPECT_LE (view.harmonicsDb[i], -90.0f) << "H" << i + 2;
    EXPECT_GT (view.harmonicsDb[1], -90.0f);   // H3

    rig.set ("b1_drive", 0);
    vh::uitest::render (view);
    EXPECT_EQ (view.thdText(), "THD 0.61 %");

    rig.set ("b1_drive", 6);
    rig.sat->bandPeakDb[0].store (0.0f);   // a -6 dBFS input peak, driven by 6 dB
    const float target = 20.0f * std::log10 (1.0f / std::pow (10.0f, 0.3f));
    vh::uitest::render (view);
    EXPECT_NEAR (view.analysisLevelDb, -12.0f + 0.25f * (target + 12.0f), 1e-3f);
    for (int i = 0; i < 40; ++i)
        vh::uitest::render (view);
    EXPECT_NEAR (view.analysisLevelDb, target, 0.5f);
    const int analyses = view.analysisCount;
    for (int i = 0; i < 10; ++i)
        vh::uitest::render (view);
    EXPECT_EQ (view.analysisCount, analyses);
}

// Compact: a 6-pixel margin, the curve over the whole inner height, no harmonics analysed.
TEST (SatTransferView, Compact)
{
    AccentScope scope;
    const auto geo = vh::SatTransferView::geometry (106, 146, true);
    EXPECT_EQ (geo.margin, 6.0f);
    EXPECT_EQ (geo.box, juce::Rectangle<float> (6.0f, 6.0f, 94.0f, 134.0f));
    EXPECT_TRUE (geo.harmonics.isEmpty());
    SaturatorRig rig (4);
    vh::SatTransferView view (*rig.sat, true);
    view.setBounds (0, 0, 106, 146);
    vh::uitest::render (view);
    EXPECT_EQ (view.analysisCount, 0);
}

// The full and compact layouts, with and without the band-count choice.
TEST (SatPanel, Layouts)
{
    AccentScope scope;
    vh::uitest::StyleScope style (false);
    {
        SaturatorRig rig (2);
        auto context = contextFor (rig, false);
        auto owner = rig.sat->createPanel (context);
        auto* panel = dynamic_cast<vh::SatPanel*> (owner.get());
        ASSERT_NE (panel, nullptr);
        panel->setBounds (0, 0, 940, 460);
        using R = juce::Rectangle<int>;
        EXPECT_EQ (panel->bandStrip->getBounds(), R (16, 10, 908, 112));
        EXPECT_EQ (panel->transferView.getBounds(), R (16, 136, 300, 314));
        EXPECT_EQ (panel->headerArea, R (336, 136, 318, 24));
        EXPECT_EQ (panel->bypassToggle->getBounds(), R (558, 136, 96, 24));
        EXPECT_EQ (panel->styleGrid->getBounds(), R (336, 166, 318, 70));
        EXPECT_EQ (panel->driveKnob->getBounds(), R (336, 258, 143, 179));
        EXPECT_EQ (panel->toneKnob->getBounds(), R (479, 246, 87, 102));
        EXPECT_EQ (panel->dynKnob->getBounds(), R (566, 246, 87, 102));
        EXPECT_EQ (panel->mixKnob->getBounds(), R (479, 348, 87, 102));
        EXPECT_EQ (panel->levelKnob->getBounds(), R (566, 348, 87, 102));
        EXPECT_EQ (panel->meter->getBounds(), R (674, 136, 250, 104));
        EXPECT_EQ (panel->bandsChoice->getBounds(), R (674, 250, 250, 30));
        EXPECT_EQ (panel->stereoChoice->getBounds(), R (674, 288, 250, 26));
        EXPECT_EQ (panel->autoGainToggle->getBounds(), R (674, 322, 93, 28));
        EXPECT_EQ (panel->hqToggle->getBounds(), R (771, 322, 75, 28));
        EXPECT_EQ (panel->deltaToggle->getBounds(), R (850, 322, 74, 28));
        EXPECT_EQ (panel->transportCaptionArea, R (674, 358, 250, 16));
        EXPECT_EQ (panel->bumpKnob->getBounds(), R (674, 374, 125, 76));
        EXPECT_EQ (panel->wowKnob->getBounds(), R (799, 374, 125, 76));
        EXPECT_EQ (panel->meter->caption, "SATURATION");
        EXPECT_TRUE (panel->meter->gainReduction);
        EXPECT_EQ (panel->deltaToggle->accent, juce::Colour (0xff8c7bffu));
        EXPECT_EQ (panel->bypassToggle->accent, juce::Colour (0xffff3b30u));
        EXPECT_TRUE (panel->driveKnob->compact == false && panel->toneKnob->compact && panel->bumpKnob->compact);
        vh::uitest::expectDrawsInsideBounds (*panel, "saturator panel");

        auto compactContext = contextFor (rig, true);
        auto compactOwner = rig.sat->createPanel (compactContext);
        auto* compact = dynamic_cast<vh::SatPanel*> (compactOwner.get());
        compact->setBounds (0, 0, 300, 230);
        EXPECT_EQ (compact->bandsChoice->getBounds(), R (34, 2, 232, 22));
        EXPECT_EQ (compact->styleGrid->getBounds(), R (4, 24, 292, 54));
        EXPECT_EQ (compact->transferView.getBounds(), R (6, 80, 106, 146));
        EXPECT_EQ (compact->driveKnob->getBounds(), R (114, 78, 60, 150));
        EXPECT_EQ (compact->toneKnob->getBounds(), R (174, 78, 60, 150));
        EXPECT_EQ (compact->mixKnob->getBounds(), R (234, 78, 62, 150));
        EXPECT_TRUE (compact->bandStrip == nullptr && compact->meter == nullptr && compact->stereoChoice == nullptr);
        EXPECT_FALSE (compact->dynKnob->isVisible() || compact->levelKnob->isVisible() || compact->bypassToggle->isVisible());
        EXPECT_TRUE (compact->driveKnob->isVisible());
    }
    {
        // One band allowed: no band-count choice; the compact layout moves up 22 and its knobs are
        // 172 high, and the full right column goes from the meter straight to the stereo choice.
        SaturatorRig rig (1);
        auto context = contextFor (rig, true);
        auto owner = rig.sat->createPanel (context);
        auto* compact = dynamic_cast<vh::SatPanel*> (owner.get());
        compact->setBounds (0, 0, 300, 230);
        EXPECT_EQ (compact->bandsChoice, nullptr);
        EXPECT_EQ (compact->styleGrid->getBounds(), juce::Rectangle<int> (4, 2, 292, 54));
        EXPECT_EQ (compact->driveKnob->getBounds(), juce::Rectangle<int> (114, 56, 60, 172));

        auto fullContext = contextFor (rig, false);
        auto fullOwner = rig.sat->createPanel (fullContext);
        auto* full = dynamic_cast<vh::SatPanel*> (fullOwner.get());
        full->setBounds (0, 0, 940, 460);
        EXPECT_EQ (full->bandsChoice, nullptr);
        EXPECT_EQ (full->stereoChoice->getBounds(), juce::Rectangle<int> (674, 250, 250, 26));
    }
}

// Lowering four bands to two while band 4 shows: within one tick band 2 is selected and its
// controls are rebuilt; the tape-transport knobs dim to 40 % without a Tape band and stay operable.
TEST (SatPanel, SelectionFollowsTheBandCountAndTapeDims)
{
    AccentScope scope;
    SaturatorRig rig (4);
    rig.set ("bands", 3);
    auto* drive2 = rig.tree->state.getParameter ("sat_b2_drive");
    drive2->setValueNotifyingHost (drive2->convertTo0to1 (17.5f));
    rig.sat->selectedBand = 3;
    auto context = contextFor (rig, false);
    auto owner = rig.sat->createPanel (context);
    auto* panel = dynamic_cast<vh::SatPanel*> (owner.get());
    panel->setBounds (0, 0, 940, 460);
    EXPECT_EQ (panel->shownBand, 3);
    EXPECT_EQ (panel->headerText(), "BAND 4  -  Warm Clip");

    rig.set ("bands", 1);
    panel->timerCallback();
    EXPECT_EQ (rig.sat->selectedBand, 1);
    EXPECT_EQ (panel->shownBand, 1);
    EXPECT_EQ (panel->driveKnob->slider.getValue(), 17.5);
    EXPECT_EQ (panel->headerText(), "BAND 2  -  Tube");
    EXPECT_EQ (panel->bumpKnob->getAlpha(), 1.0f);   // band 1 is Tape

    rig.set ("b1_style", 4);
    panel->timerCallback();
    EXPECT_NEAR (panel->bumpKnob->getAlpha(), 0.4f, 1e-6f);
    EXPECT_NEAR (panel->wowKnob->getAlpha(), 0.4f, 1e-6f);
    EXPECT_TRUE (panel->bumpKnob->isEnabled() && panel->wowKnob->isEnabled());
    rig.set ("b2_style", 0);
    panel->timerCallback();
    EXPECT_EQ (panel->bumpKnob->getAlpha(), 1.0f);
}

// The style grid: a click on a cell's left edge selects it, one on its right edge or in the 3-pixel
// margin does nothing; each click is one complete gesture. A missing id shows style 0 and ignores
// clicks.
TEST (SatStyleGrid, ClicksAndGestures)
{
    SaturatorRig rig (4);
    vh::SatStyleGrid grid (rig.tree->state, "sat_b2_style", juce::Colours::red, 4);
    grid.setBounds (0, 0, 318, 70);
    EXPECT_EQ (grid.selected, 1);   // band 2 starts on Tube
    const auto cell = grid.cellBounds (6);   // row 1, column 2
    EXPECT_EQ (cell, juce::Rectangle<float> (162.0f, 38.0f, 73.5f, 29.0f));

    GestureCounter counter (rig.tree->state.getParameter ("sat_b2_style"));
    grid.mouseDown (mouseAt (grid, cell.getRight(), 50));   // right edge: cell 7's margin
    grid.mouseDown (mouseAt (grid, 160.5f, 50));            // the margin between cells 5 and 6
    EXPECT_EQ (counter.begins, 0);
    EXPECT_EQ (raw (rig, "b2_style"), 1.0f);
    grid.mouseDown (mouseAt (grid, cell.getX(), 50));
    EXPECT_EQ (raw (rig, "b2_style"), 6.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (grid.selected, 6);

    vh::SatStyleGrid missing (rig.tree->state, "sat_b9_style", juce::Colours::red, 4);
    missing.setBounds (0, 0, 318, 70);
    EXPECT_EQ (missing.selected, 0);
    missing.mouseDown (mouseAt (missing, 10, 10));
    EXPECT_EQ (missing.attachment, nullptr);
}

// The heritage look: the header text pure white and the transport caption white at 0xb8.
TEST (SatPanel, HeritageTextColours)
{
    AccentScope scope;
    vh::uitest::StyleScope style (false);
    SaturatorRig rig (2);
    auto context = contextFor (rig, false, true);
    auto owner = rig.sat->createPanel (context);
    auto* panel = dynamic_cast<vh::SatPanel*> (owner.get());
    panel->setBounds (0, 0, 940, 460);
    juce::Image image (juce::Image::ARGB, 940, 460, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        panel->paint (g);
    }
    const auto strongest = [&] (juce::Rectangle<int> area) {
        juce::Colour best (0x00000000u);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };
    const auto header = strongest ({ 354, 136, 200, 24 });
    EXPECT_EQ (header.getAlpha(), 255);
    EXPECT_EQ (header.withAlpha ((juce::uint8) 255), juce::Colours::white);
    const auto caption = strongest (panel->transportCaptionArea);
    EXPECT_NEAR (caption.getAlpha(), 0xb8, 2);
    EXPECT_NEAR (caption.getRed(), 255, 3);   // white, up to the rounding of a translucent fill
    EXPECT_NEAR (caption.getBlue(), 255, 3);
}
