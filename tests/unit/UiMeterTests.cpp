/*
 * Drives bar, needle and rail meters tick by tick and checks their motion, their text and the
 * pixels they paint. A test sets a Level's db, calls timerCallback() by hand, then reads the
 * meter's public state or renders it into an image. Levels must therefore be set before the tick
 * that should see them, and expected values follow from counting ticks. Several cases run under
 * both settings of StyleScope, because bar ballistics depend on it while the needle's spring does
 * not.
 */
#include "UiTestUtil.h"

#include "ui/BarMeter.h"
#include "ui/NeedleMeter.h"
#include "ui/RailMeter.h"

using namespace vh::ui;
using vh::uitest::StyleScope;

namespace
{
// A source the test moves by hand.
struct Level
{
    float db = -120.0f;
    // The lambda captures this, so the Level must outlive the meter that polls it and must stay at
    // the same address. The tests declare it before the meter for that reason.
    MeterSource source() { return [this] { return db; }; }
};
} // namespace

TEST (UiBarMeter, BallisticsFollowTheStyleAndMode)
{
    const struct Case
    {
        bool alternate, gainReduction;
        // A level falls by a fixed number of dB per tick, while gain reduction keeps a fixed share
        // of its value: 12 dB becomes 9 dB at 0.75.
        float afterStepDown;      // shown level one tick after the source drops from 0 to -120 (level) or 12 to 0 (GR)
        int holdTicks;
        float peakFall;
    } cases[] {
        { false, false, -1.2f, 40, 0.8f },
        { false, true, 12.0f * 0.75f, 40, 0.8f },
        { true, false, -0.9f, 60, 0.6f },
        { true, true, 12.0f * 0.82f, 60, 0.6f },
    };

    for (const auto& c : cases)
    {
        StyleScope style (c.alternate);
        Level level;
        BarMeter meter (level.source(), juce::Colours::green, c.gainReduction);
        meter.setBounds (0, 0, 8, 100);

        // The resting end differs by mode: silence is -120 dB for a level, but no reduction is 0
        // dB.
        const float high = c.gainReduction ? 12.0f : 0.0f;
        const float low = c.gainReduction ? 0.0f : -120.0f;
        level.db = high;
        meter.timerCallback();
        EXPECT_FLOAT_EQ (meter.shownLevel, high) << "attack is instant";
        EXPECT_FLOAT_EQ (meter.peak, high);

        level.db = low;
        meter.timerCallback();
        EXPECT_NEAR (meter.shownLevel, c.afterStepDown, 1.0e-4f) << c.alternate << c.gainReduction;

        // Starts at 1 because the step down above already used one tick of the hold. With a hold
        // of 40, the peak is still untouched after 40 ticks and falls first on the 41st, from 0 to
        // -0.8 dB.
        for (int i = 1; i < c.holdTicks; ++i)
            meter.timerCallback();
        EXPECT_FLOAT_EQ (meter.peak, high) << "peak holds for " << c.holdTicks << " ticks";
        meter.timerCallback();
        EXPECT_NEAR (meter.peak, high - c.peakFall, 1.0e-4f);
        meter.timerCallback();
        EXPECT_NEAR (meter.peak, high - 2.0f * c.peakFall, 1.0e-4f);
    }
}

TEST (UiBarMeter, EmptyAndBrokenSourcesRestAtTheFloor)
{
    StyleScope style (false);
    BarMeter empty ({}, juce::Colours::green, false);
    for (int i = 0; i < 5; ++i)
        empty.timerCallback();
    EXPECT_LE (empty.shownLevel, -120.0f);

    // NaN would otherwise stick in the gain-reduction smoothing for good.
    float value = std::numeric_limits<float>::quiet_NaN();
    BarMeter broken ([&value] { return value; }, juce::Colours::green, true);
    broken.timerCallback();
    // A finite value straight after the NaN must show in full on the next tick, which proves that
    // nothing of the NaN stayed in the shown level.
    value = 6.0f;
    broken.timerCallback();
    EXPECT_FLOAT_EQ (broken.shownLevel, 6.0f);
}

TEST (UiBarMeter, DrawsWhatTheLevelSays)
{
    StyleScope style (false);
    Level level;
    const juce::Colour barColour (0xff20c020u);

    BarMeter gr (level.source(), barColour, true);
    gr.setBounds (0, 0, 10, 100);
    // Renders one gain-reduction value and returns the pixel at mid-width. The bar hangs from the
    // top, 5 pixels per dB at this height, so 10 dB ends at row 50, between the two rows probed
    // below.
    const auto grPixel = [&] (float db, int y)
    {
        level.db = db;
        // Without this reset, a smaller value would only decay from the previous call's reading
        // instead of being shown at once.
        gr.shownLevel = -120.0f;
        gr.timerCallback();
        return vh::uitest::render (gr, 1.0f, 0).getPixelAt (5, y);
    };
    EXPECT_EQ (grPixel (25.0f, 97), barColour) << "25 dB fills the 20 dB scale";
    EXPECT_EQ (grPixel (10.0f, 45), barColour);
    EXPECT_NE (grPixel (10.0f, 55), barColour) << "10 dB reaches half way down";
    EXPECT_NE (grPixel (-3.0f, 2), barColour) << "no reduction, no bar";

    BarMeter meter (level.source(), barColour, false);
    meter.setBounds (0, 0, 10, 132);
    // Draws the peak marker alone, with the bar parked at the floor. No tick runs, so the peak set
    // here is what gets painted. The scale spans -60 to +6 dB over 132 pixels, 2 pixels per dB.
    const auto peakMarker = [&] (float db)
    {
        meter.peak = db;
        meter.shownLevel = -120.0f;
        // Both -0.2 dB (12.4) and -0.3 dB (12.6) round up to row 13, so the checks below differ
        // only in colour: the marker turns red between these two levels.
        const int y = (int) std::ceil (132.0f - (db + 60.0f) / 66.0f * 132.0f);
        return vh::uitest::render (meter, 1.0f, 0).getPixelAt (5, y);
    };
    const auto red = peakMarker (-0.2f);
    EXPECT_GT (red.getRed(), 120);
    EXPECT_LT (red.getBlue(), 60);
    const auto light = peakMarker (-0.3f);
    EXPECT_GT (light.getRed(), 120);
    EXPECT_GT (light.getBlue(), 120);

    // Above -1 dB the top of the bar turns red; below it stays in the meter's colour family.
    const auto topOfBar = [&] (float db)
    {
        meter.shownLevel = db;
        meter.peak = -120.0f;
        // Two rows below the bar's upper edge, to land inside the fill: -0.5 dB has its edge at
        // row 13 and is sampled at 15.
        const int y = (int) (132.0f - (db + 60.0f) / 66.0f * 132.0f) + 2;
        return vh::uitest::render (meter, 1.0f, 0).getPixelAt (5, y);
    };
    EXPECT_GT (topOfBar (-0.5f).getRed(), 200);
    EXPECT_LT (topOfBar (-3.0f).getRed(), 200);
}

TEST (UiNeedleMeter, SpringOvershootsAndSettles)
{
    for (bool alternate : { false, true })
    {
        StyleScope style (alternate);
        Level level;
        NeedleMeter vu (level.source(), false, "VU");
        level.db = 0.0f;
        // The VU scale runs from -20 to +3 dB, so 0 dB lies 20/23 of the way along, about 0.87.
        const float target = 20.0f / 23.0f;

        float highest = 0.0f;
        int highestTick = 0;
        for (int tick = 1; tick <= 120; ++tick)
        {
            vu.timerCallback();
            if (vu.position > highest)
            {
                highest = vu.position;
                highestTick = tick;
            }
        }
        // The needle swings about 4.4 % past its target, to roughly 0.908, near the 12th tick. A
        // change to the spring constants or the tick's time step would move one of these two
        // figures.
        EXPECT_NEAR (highest / target, 1.044f, 0.003f);
        EXPECT_NEAR (highestTick, 12, 1);
        EXPECT_NEAR (vu.position, target, 1.0e-3f);
    }

    // Rest positions: an empty VU needle rests on -20 dB, a gain-reduction needle at 0 dB.
    NeedleMeter empty ({}, true, "GR");
    for (int i = 0; i < 50; ++i)
        empty.timerCallback();
    EXPECT_NEAR (empty.position, 0.0f, 1.0e-6f);

    Level reduction;
    NeedleMeter gr (reduction.source(), 1, "GR");
    // Twice full scale, so the needle has to stop at the end of its range and not at 2.0.
    reduction.db = 40.0f;
    for (int i = 0; i < 200; ++i)
        gr.timerCallback();
    EXPECT_NEAR (gr.position, 1.0f, 1.0e-3f) << "20 dB is full scale";
}

TEST (UiNeedleMeter, AlternateReadoutTexts)
{
    // The sign follows the mode: VU levels below zero lose their minus, those above gain a plus,
    // and reductions get a minus. A value that rounds to zero carries no sign, as with 0.03.
    const struct { float db; bool gainReduction; const char* text; } cases[] {
        { -12.34f, false, "12.3" }, { 0.03f, false, "0.0" }, { 1.5f, false, "+1.5" }, { -20.0f, false, "20.0" },
        { 6.0f, true, "-6.0" }, { 0.0f, true, "0.0" },
    };
    for (const auto& c : cases)
    {
        // needleReadout takes a needle position and not dB, so each value is first mapped onto its
        // scale: -12.34 dB becomes 7.66 / 23, about 0.333.
        const float fraction = c.gainReduction ? c.db / 20.0f : (c.db + 20.0f) / 23.0f;
        EXPECT_EQ (needleReadout (fraction, c.gainReduction), juce::String (c.text)) << c.db;
    }
}

TEST (UiRailMeter, MaximumPeakHoldsThenFalls)
{
    Level left, right;
    RailMeter rails (left.source(), right.source(), "IN");
    EXPECT_EQ (rails.readoutText(), juce::String ("-inf"));

    left.db = -3.2f;
    right.db = -9.0f;
    rails.timerCallback();
    // The readout follows the louder of the two rails.
    EXPECT_EQ (rails.readoutText(), juce::String ("-3.2"));
    EXPECT_FLOAT_EQ (rails.shownLevel[0], -3.2f);
    EXPECT_FLOAT_EQ (rails.shownLevel[1], -9.0f);

    left.db = right.db = -120.0f;
    for (int i = 0; i < 90; ++i)
        rails.timerCallback();
    EXPECT_FLOAT_EQ (rails.maxPeak, -3.2f) << "held for 90 ticks";
    // Of the 90 ticks, 70 are hold and 20 fall, which gives -13.2 dB.
    EXPECT_NEAR (rails.peak[0], -3.2f - 0.5f * 20.0f, 1.0e-3f) << "rail peak: 70 ticks, then 0.5 dB a tick";
    rails.timerCallback();
    // The 91st tick is the first to lower the maximum, by 0.4 dB.
    EXPECT_NEAR (rails.maxPeak, -3.6f, 1.0e-4f);
    EXPECT_NEAR (rails.shownLevel[0], -3.2f - 0.9f * 91.0f, 1.0e-3f) << "levels fall 0.9 dB a tick";

    // At 0.4 dB a tick the maximum needs 291 more ticks to get from -3.6 to -120, so 400 run well
    // into the floor.
    for (int i = 0; i < 400; ++i)
        rails.timerCallback();
    EXPECT_EQ (rails.maxPeak, -120.0f) << "never below -120";
    EXPECT_EQ (rails.readoutText(), juce::String ("-inf"));
}

TEST (UiMeters, DrawInsideTheirBoundsAtBothScales)
{
    for (bool alternate : { false, true })
    {
        StyleScope style (alternate);
        Level level;
        level.db = -6.0f;

        BarMeter bar (level.source(), juce::Colour (0xff7fa2ffu), false);
        bar.setBounds (0, 0, 6, 120);
        NeedleMeter needle (level.source(), false, "OUTPUT");
        needle.setBounds (0, 0, 160, 110);
        NeedleMeter narrow (level.source(), true, "GR");
        narrow.setBounds (0, 0, 40, 120);
        RailMeter rails (level.source(), level.source(), "OUT");
        rails.setBounds (0, 0, 36, 300);

        // Lets the moving parts leave their starting positions, so that the bounds are checked
        // with the meters showing a signal.
        for (int i = 0; i < 30; ++i)
        {
            bar.timerCallback();
            needle.timerCallback();
            narrow.timerCallback();
            rails.timerCallback();
        }

        vh::uitest::expectDrawsInsideBounds (bar, "bar meter");
        vh::uitest::expectDrawsInsideBounds (needle, "needle meter");
        vh::uitest::expectDrawsInsideBounds (narrow, "narrow needle meter");
        vh::uitest::expectDrawsInsideBounds (rails, "rail meter");

        // The rail readout and caption are real text.
        const auto image = vh::uitest::render (rails, 1.0f, 0);
        // The readout occupies the top 22 rows and the caption the bottom 20 of the 300. Counting
        // painted pixels shows that something was drawn there, not that the text is right.
        EXPECT_GT (vh::uitest::countPainted (image, { 0, 0, 36, 22 }), 10) << "readout";
        EXPECT_GT (vh::uitest::countPainted (image, { 0, 280, 36, 20 }), 10) << "caption";
    }
}
