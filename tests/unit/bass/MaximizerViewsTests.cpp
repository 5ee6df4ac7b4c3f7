/*
 * Drives the two views without waiting for their timers: the tests call pull, read and paint
 * directly and look at the results. Input goes in through the module's own members, either the
 * history ring with its running count or the meter values, and through parameters set on the rig.
 * Positions, texts and colours come from static functions that are first checked with plain
 * numbers. The painting tests then use those same functions or the checked layout to choose which
 * pixels to read from an off-screen image. Each test builds what it needs, so no state passes from
 * one to the next.
 */
#include "modules/bass/MaximizerViews.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/bass/MaximizerRig.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <set>

// The maximizer's history and loudness views, off-screen: what the history takes from the
// module's ring, where levels and reductions lie, what the compact view leaves out, and the
// loudness readout's rows, texts, bar and alarms.
using vh::MaximizerHistoryView;
using vh::MaximizerLoudnessView;
using Readings = MaximizerLoudnessView::Readings;

namespace
{
// Also the colour the target bar is expected to take when loudness is too far below the target.
const juce::Colour accent (0xff5a8cffu);
// Compared as a whole colour, alpha included, so it must equal the views' fill exactly for the
// empty rows to pass.
const juce::Colour background (0xff0a0b0du);

// Publishes points into the module's history as the audio thread does: point k carries k.
void publish (vh::Maximizer& m, int howMany)
{
    for (int n = 0; n < howMany; ++n)
    {
        // The count is a running total, not a ring position. Masking it gives the slot, which
        // needs a power of two as the ring size: with 1024 slots, point 5000 goes to slot 904.
        const int k = m.historyCount.load();
        auto& p = m.history[(size_t) (k & (vh::Maximizer::historySize - 1))];
        p.inputDb.store ((float) k);
        p.outputDb.store ((float) k + 0.5f);
        p.reductionDb.store ((float) (k % 7));
        // Raised last, so that a reader who sees k + 1 finds point k already written.
        m.historyCount.store (k + 1);
    }
}

bool isFlat (const MaximizerHistoryView::Point& p)
{
    // The values of a history column that has not received a point yet: both levels at -120 dB and
    // no reduction.
    return p.inputDb == -120.0f && p.outputDb == -120.0f && p.reductionDb == 0.0f;
}

// Pixels whose every channel is bright: the grey captions and labels (nothing else of a view with
// silent levels and no reduction comes close).
int countCaptionPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // Testing the darkest channel keeps coloured pixels out. The accent has only 0x5a in
            // red, just below the limit, so even at full strength it is not counted as a caption.
            if (std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 0x60)
                ++count;
        }
    return count;
}

// Columns from x0 to x1 where the dashed red line shows at (or next to) row y.
int dashedColumns (const juce::Image& image, float y, int x0, int x1)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int x = x0; x < x1; ++x)
    {
        int best = 0;
        // An antialiased line at a fractional y can spread over neighbouring rows, so the
        // strongest of three counts. The row above and the row below must lie inside the image
        // too.
        for (int row = (int) std::floor (y) - 1; row <= (int) std::floor (y) + 1; ++row)
        {
            const auto c = data.getPixelColour (x, row);
            // Red minus green is 0 for grey and negative for the accent (0x5a - 0x8c = -50), so
            // the grid, captions and curves in the accent do not pass for the ceiling line.
            best = std::max (best, (int) c.getRed() - (int) c.getGreen());
        }
        count += best > 80 ? 1 : 0;
    }
    return count;
}

juce::Image paintOnly (juce::Component& c)
{
    // Starts fully transparent and in plain memory, so the pixels can be read back directly.
    // Calling paint by itself draws only what the view paints, without any child components.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paint (g);
    return image;
}
} // namespace

TEST (MaximizerHistoryView, StartsFlatFillsFromTheRightAndSkipsToTheNewest1024AfterAStall)
{
    vh::test::MaximizerRig rig;
    publish (*rig.module, 5000);   // long before the panel opens
    MaximizerHistoryView view (*rig.module, accent, false);
    EXPECT_EQ (view.getTimerInterval(), 33);
    bool self = true, children = true;
    view.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks go through to the panel";
    // The view starts from the count it found when it was built, so this first pull has nothing to
    // take and the 5000 older points stay out.
    view.pull();
    for (int i = 0; i < MaximizerHistoryView::points; ++i)
        ASSERT_TRUE (isFlat (view.pointAt (i))) << i;

    // Three new points arrive at the right edge; the rest stays flat.
    publish (*rig.module, 3);
    view.pull();
    // With 360 columns, three new points fill 357 to 359 and carry the values 5000 to 5002; the
    // older columns must not have been touched.
    for (int i = 0; i < 357; ++i)
        ASSERT_TRUE (isFlat (view.pointAt (i))) << i;
    for (int i = 357; i < 360; ++i)
    {
        EXPECT_EQ (view.pointAt (i).inputDb, (float) (5000 + i - 357)) << i;
        EXPECT_EQ (view.pointAt (i).outputDb, (float) (5000 + i - 357) + 0.5f) << i;
    }

    // A stall of 1500 points (15 s): the module's ring holds only its last 1024, and the view
    // shows the newest 360 of them, in order.
    publish (*rig.module, 1500);
    view.pull();
    // The count is now 5000 + 3 + 1500 = 6503, so the newest point is 6502 and column 0 must show
    // 6143. The ring still holds 5479 to 6502, which covers all 360 columns.
    const int newest = rig.module->historyCount.load() - 1;
    for (int i = 0; i < 360; ++i)
        ASSERT_EQ (view.pointAt (i).inputDb, (float) (newest - 359 + i)) << i;

    // Nothing new: nothing moves.
    view.pull();
    EXPECT_EQ (view.pointAt (359).inputDb, (float) newest);
}

TEST (MaximizerHistoryView, LevelsReductionAndCeilingGeometry)
{
    const juce::Rectangle<float> plot (10.0f, 10.0f, 354.0f, 180.0f);
    // Levels run linearly from -36 dB at the bottom to +3 dB at the top, 39 dB over 180 pixels.
    // Anything lower, down to the -120 of a flat column, is held at the bottom edge, so no curve
    // leaves the plot.
    EXPECT_FLOAT_EQ (MaximizerHistoryView::levelY (-36.0f, plot), 190.0f);
    EXPECT_FLOAT_EQ (MaximizerHistoryView::levelY (-50.0f, plot), 190.0f);
    EXPECT_FLOAT_EQ (MaximizerHistoryView::levelY (-120.0f, plot), 190.0f);
    EXPECT_FLOAT_EQ (MaximizerHistoryView::levelY (3.0f, plot), 10.0f);
    // -12 dB is 24 dB above the bottom, so it lies 180 * 24 / 39 = 110.8 pixels up, at about y =
    // 79.2.
    EXPECT_FLOAT_EQ (MaximizerHistoryView::levelY (-12.0f, plot), 190.0f - 180.0f * 24.0f / 39.0f);
    // Reduction hangs from the top edge on a scale of its own: 18 dB reaches half the height, or 5
    // pixels per dB here, and larger values stop there.
    EXPECT_FLOAT_EQ (MaximizerHistoryView::reductionY (0.0f, plot), 10.0f);
    EXPECT_FLOAT_EQ (MaximizerHistoryView::reductionY (9.0f, plot), 10.0f + 45.0f);
    EXPECT_FLOAT_EQ (MaximizerHistoryView::reductionY (18.0f, plot), 100.0f);
    EXPECT_FLOAT_EQ (MaximizerHistoryView::reductionY (40.0f, plot), 100.0f);

    // Drawn: 30 dB of reduction fills down to half the height and no further; the dashed -12 dB
    // ceiling runs across the plot 24/39 of the way up.
    vh::test::MaximizerRig rig;
    rig.set ("ceiling", -12.0f);
    MaximizerHistoryView view (*rig.module, accent, false);
    view.setBounds (0, 0, 400, 200);
    EXPECT_EQ (view.plotArea(), plot);
    // 400 points are more than the 360 columns, so every column shows 30 dB and the probed one
    // cannot be flat. Only the reduction is stored; the levels keep what the ring already held.
    for (int n = 0; n < 400; ++n)
    {
        const int k = rig.module->historyCount.load();
        rig.module->history[(size_t) (k & 1023)].reductionDb.store (30.0f);
        rig.module->historyCount.store (k + 1);
    }
    view.pull();
    const auto image = paintOnly (view);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int x = 190;
    std::set<int> gridRows;
    for (int v = 0; v >= -30; v -= 6)
        gridRows.insert ((int) std::floor (MaximizerHistoryView::levelY ((float) v, plot)));
    const int ceilingRow = (int) std::floor (MaximizerHistoryView::levelY (-12.0f, plot));
    // The fill should end at y = 100. Both loops stay two rows clear of that edge and of the
    // plot's top and bottom, where antialiasing mixes colours.
    for (int y = 12; y < 98; ++y)
        EXPECT_NE (data.getPixelColour (x, y), background) << "reduction missing at row " << y;
    for (int y = 102; y < 188; ++y)
    {
        // Grid lines are drawn below the fill as well, so their rows cannot be expected to show
        // the bare background.
        if (gridRows.count (y) == 0 && std::abs (y - ceilingRow) > 1)
        {
            EXPECT_EQ (data.getPixelColour (x, y), background) << "reduction below half the height at row " << y;
        }
    }

    const int red = dashedColumns (image, MaximizerHistoryView::levelY (-12.0f, plot), 10, 364);
    // Of 354 columns, more than 141 and fewer than 247 must be red. The lower bound fails if the
    // line is missing, the upper one if it is solid.
    EXPECT_GT (red, 354 * 4 / 10) << "the dashed ceiling line";
    EXPECT_LT (red, 354 * 7 / 10) << "a dashed line, not a solid one";
    EXPECT_EQ (view.ceilingCaption(), "CEILING -12.0 dBTP");
    // With true peak switched off the ceiling applies to sample values, so only the unit changes
    // in the caption and the number stays.
    rig.set ("tp", 0.0f);
    EXPECT_EQ (view.ceilingCaption(), "CEILING -12.0 dBFS");
}

TEST (MaximizerHistoryView, CompactKeepsGridAndCeilingButDrawsNoLabelsOrCaptions)
{
    vh::test::MaximizerRig rig;
    rig.set ("ceiling", -3.0f);
    // Both views share one module and one size, so the compact flag is the only difference between
    // the two images.
    MaximizerHistoryView full (*rig.module, accent, false), compact (*rig.module, accent, true);
    for (auto* v : { &full, &compact })
        v->setBounds (0, 0, 292, 120);
    // Compact leaves a margin of 4 pixels on each side: 292 - 8 = 284 wide and 120 - 8 = 112 high.
    EXPECT_EQ (compact.plotArea(), juce::Rectangle<float> (4.0f, 4.0f, 284.0f, 112.0f));
    const auto a = paintOnly (full), b = paintOnly (compact);
    const juce::Rectangle<int> inside (0, 0, 292, 106);   // above the silent levels on the bottom edge
    EXPECT_GT (countCaptionPixels (a, inside), 40);
    // Exactly zero, since a single bright grey pixel would mean that a label or caption is still
    // drawn.
    EXPECT_EQ (countCaptionPixels (b, inside), 0);

    const auto plot = compact.plotArea();
    const juce::Image::BitmapData data (b, juce::Image::BitmapData::readOnly);
    // -24 dB lies at 116 - 112 * 12 / 39 = 81.5, so row 81. The ceiling at -3 dB is near row 21,
    // far enough away not to be mistaken for the grid.
    const int gridRow = (int) std::floor (MaximizerHistoryView::levelY (-24.0f, plot));
    EXPECT_NE (data.getPixelColour (150, gridRow), background) << "the grid";
    EXPECT_EQ (data.getPixelColour (150, gridRow - 3), background);
    const int red = dashedColumns (b, MaximizerHistoryView::levelY (-3.0f, plot), 4, 288);
    EXPECT_GT (red, 100) << "the dashed ceiling";
}

TEST (MaximizerHistoryView, CompanionColourIsThePartnerAtAlpha140)
{
    // Two saturated colours and a grey, which has no hue to turn; the alpha must come out as 140
    // for each.
    for (juce::uint32 argb : { 0xff5a8cffu, 0xffe0a030u, 0xff808080u })
    {
        const auto c = MaximizerHistoryView::companionOf (juce::Colour (argb));
        EXPECT_EQ (c, vh::ui::partnerColour (juce::Colour (argb)).withAlpha ((juce::uint8) 140));
        EXPECT_EQ (c.getAlpha(), 140);
    }
}

TEST (MaximizerLoudnessView, RowsAtTheDefaultSize)
{
    using F = juce::Rectangle<float>;
    const auto l = MaximizerLoudnessView::layoutFor (262.0f, 222.0f);
    EXPECT_EQ (l.title, F (10, 6, 242, 12));
    EXPECT_EQ (l.caption, F (14, 28, 234, 14));
    EXPECT_EQ (l.value, F (14, 42, 234, 44));
    EXPECT_EQ (l.bar, F (14, 92, 234, 22));
    EXPECT_EQ (l.line, F (14, 117, 234, 14));
    // The tiles share what is left below the line: from 139 down to 222 - 10 = 212 there are 73
    // pixels, so two rows of 36.5, and half of 234 gives the width of 117.
    EXPECT_EQ (l.tiles[0], F (14, 139, 117, 36.5f));
    EXPECT_EQ (l.tiles[1], F (131, 139, 117, 36.5f));
    EXPECT_EQ (l.tiles[2], F (14, 175.5f, 117, 36.5f));
    EXPECT_EQ (l.tiles[3], F (131, 175.5f, 117, 36.5f));

    // Too small for every row: nothing negative.
    const auto tiny = MaximizerLoudnessView::layoutFor (20.0f, 60.0f);
    for (const auto& r : { tiny.caption, tiny.value, tiny.bar, tiny.line, tiny.tiles[0], tiny.tiles[3] })
        EXPECT_TRUE (r.getWidth() >= 0.0f && r.getHeight() >= 0.0f);
    EXPECT_EQ (tiny.caption.getHeight(), 14.0f);
    EXPECT_EQ (tiny.value.getHeight(), 8.0f);   // what is left of the 22 between 28 and 50
    EXPECT_EQ (tiny.bar.getHeight(), 0.0f);
}

struct BarCase
{
    // One reading with everything the bar derives from it: offset, colour and text. A null
    // deviation means that the text must end after the target.
    float integrated;
    int target;
    float offsetHalves;   // offset as a fraction of the half width
    juce::uint32 colour;  // before the 0xd9 alpha
    const char* deviation;
};

TEST (MaximizerLoudnessView, TargetBarDeviationAndColours)
{
    // The bar spans 6 LU on each side of its centre, 117 pixels per half here, so +1.0 LU gives
    // 19.5 pixels. The colour changes only beyond 1 LU: red above the target, the accent below it,
    // green in between.
    const BarCase cases[] = {
        { -69.9f, -14, 0.0f, 0xff34d399u, nullptr },   // not valid: no deviation, zero width, green
        { -14.0f, -14, 0.0f, 0xff34d399u, "+0.0 LU" },
        { -13.0f, -14, 1.0f / 6.0f, 0xff34d399u, "+1.0 LU" },   // +1.0 is still green
        { -12.9f, -14, 1.1f / 6.0f, 0xffff3b30u, "+1.1 LU" },
        { -15.1f, -14, -1.1f / 6.0f, 0xff5a8cffu, "-1.1 LU" },
        { -10.0f, -16, 1.0f, 0xffff3b30u, "+6.0 LU" },
        { -2.0f, -9, 1.0f, 0xffff3b30u, "+7.0 LU" },          // beyond +6: half the bar, no more
        { -30.0f, -8, -1.0f, 0xff5a8cffu, "-22.0 LU" },
    };
    for (const auto& c : cases)
    {
        Readings r;
        r.integrated = c.integrated;
        r.targetLufs = c.target;
        EXPECT_NEAR (MaximizerLoudnessView::barOffset (r, 117.0f), c.offsetHalves * 117.0f, 2.0e-4f) << c.integrated;
        EXPECT_EQ (MaximizerLoudnessView::barColour (r, accent), juce::Colour (c.colour).withAlpha ((juce::uint8) 0xd9))
            << c.integrated;
        const auto line = MaximizerLoudnessView::targetLine (r);
        const juce::String head = "Target " + juce::String (c.target) + " LUFS";
        EXPECT_EQ (line, c.deviation == nullptr ? head : head + "   " + c.deviation) << c.integrated;
    }
    Readings r;
    // -69.9 still counts as not measured and the first valid reading lies above it, so the pair
    // pins both sides of the limit.
    r.integrated = -69.9f;
    EXPECT_EQ (MaximizerLoudnessView::integratedText (r), "--");
    r.integrated = -69.8f;
    EXPECT_EQ (MaximizerLoudnessView::integratedText (r), "-69.8");

    r.integrated = -13.5f;
    r.targetLufs = -14;
    r.autoTarget = true;
    r.autoGainDb = 2.0f;
    EXPECT_EQ (MaximizerLoudnessView::targetLine (r), "Target -14 LUFS   +0.5 LU   Auto +2.0 dB");
    r.autoGainDb = -3.25f;
    // Auto gain does not depend on a valid reading: the deviation drops out while the gain stays.
    // -3.25 is exact in binary and shows as -3.3, so ties round away from zero.
    r.integrated = -70.0f;
    EXPECT_EQ (MaximizerLoudnessView::targetLine (r), "Target -14 LUFS   Auto -3.3 dB");
}

TEST (MaximizerLoudnessView, TilesAndTheTruePeakAlarm)
{
    EXPECT_EQ (MaximizerLoudnessView::tileCaption (0), "MOMENTARY  LUFS");
    EXPECT_EQ (MaximizerLoudnessView::tileCaption (1), "SHORT-TERM  LUFS");
    EXPECT_EQ (MaximizerLoudnessView::tileCaption (2), "RANGE  LU");
    EXPECT_EQ (MaximizerLoudnessView::tileCaption (3), "TRUE PEAK  dBTP");

    // The start values after a reset: every readout "--".
    Readings fresh;
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ (MaximizerLoudnessView::tileValue (fresh, t), "--") << t;
        EXPECT_FALSE (MaximizerLoudnessView::tileAlarm (fresh, t)) << t;
    }

    Readings r;
    r.momentary = -9.96f;
    r.shortTerm = -69.9f;
    r.range = 5.25f;
    // The range tile follows the validity of the integrated value, not its own: 5.25 shows only
    // after integrated rises to -11.
    r.integrated = -69.9f;   // a range exists, but the integrated value is not valid yet
    r.truePeakHold = -119.0f;
    EXPECT_EQ (MaximizerLoudnessView::tileValue (r, 0), "-10.0");
    EXPECT_EQ (MaximizerLoudnessView::tileValue (r, 1), "--");
    EXPECT_EQ (MaximizerLoudnessView::tileValue (r, 2), "--");
    EXPECT_EQ (MaximizerLoudnessView::tileValue (r, 3), "--");
    r.integrated = -11.0f;
    EXPECT_EQ (MaximizerLoudnessView::tileValue (r, 2), "5.3");

    r.ceilingDb = -1.0f;
    // The alarm needs more than a bare excess over the ceiling: 0.04 dB above -1 stays quiet and
    // 0.06 dB raises it, so a peak shown equal to the ceiling does not flicker red.
    for (const auto& [hold, alarm] : { std::pair { -1.0f, false }, { -0.96f, false }, { -0.94f, true }, { 0.3f, true } })
    {
        r.truePeakHold = hold;
        EXPECT_EQ (MaximizerLoudnessView::tileAlarm (r, 3), alarm) << hold;
        EXPECT_FALSE (MaximizerLoudnessView::tileAlarm (r, 2));
    }
    // A small negative peak keeps its sign after rounding to one decimal.
    r.truePeakHold = -0.04f;
    EXPECT_EQ (MaximizerLoudnessView::tileValue (r, 3), "-0.0");
}

TEST (MaximizerLoudnessView, ReadsTheModuleAndPaintsTheBar)
{
    vh::test::MaximizerRig rig;
    MaximizerLoudnessView view (*rig.module, accent);
    EXPECT_EQ (view.getTimerInterval(), 83);
    view.setBounds (0, 0, 262, 222);

    // The parameter is a choice index carried as a float: 2.6 goes to the nearest index 3, which
    // is -8 LUFS, not down to 2.
    for (const auto& [raw, lufs] : { std::pair { 0.0f, -14 }, { 1.0f, -16 }, { 2.0f, -9 }, { 2.6f, -8 }, { 3.0f, -8 } })
    {
        rig.set ("target", raw);
        EXPECT_EQ (view.read().targetLufs, lufs) << raw;
    }
    rig.set ("target", 0.0f);
    rig.set ("ceiling", -2.0f);
    rig.set ("autotgt", 1.0f);
    rig.module->autoGainDb.store (1.5f);
    // 0.1 dB above the ceiling of -2, enough for the true peak alarm.
    rig.module->truePeakHold.store (-1.9f);
    rig.module->outputMeter.integrated.store (-11.0f);
    const auto r = view.read();
    EXPECT_EQ (r.ceilingDb, -2.0f);
    EXPECT_TRUE (r.autoTarget);
    EXPECT_EQ (r.autoGainDb, 1.5f);
    EXPECT_TRUE (MaximizerLoudnessView::tileAlarm (r, 3));
    EXPECT_EQ (r.integrated, -11.0f);

    // +3 LU: red from the centre a quarter of the bar to the right; the left half is the track.
    const auto image = paintOnly (view);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // The centre of the bar in the default layout: x = 14 + 234 / 2 and y = 92 + 22 / 2.
    const int y = 103, cx = 131;
    // 3 of 6 LU fill half of the 117 pixels, about 58, so cx + 29 lies well inside the fill and cx
    // + 62 just past its end.
    const auto right = data.getPixelColour (cx + 29, y), left = data.getPixelColour (cx - 29, y);
    // Bounds rather than an exact colour, because the red is drawn at alpha 0xd9 over the track:
    // red comes to about 221 and green to about 55.
    EXPECT_GT (right.getRed(), 200);
    EXPECT_LT (right.getGreen(), 90);
    EXPECT_EQ (left, juce::Colour (0xff1e2126u));
    EXPECT_EQ (data.getPixelColour (cx + 62, y), juce::Colour (0xff1e2126u)) << "stops at a quarter";

    // After a measurement reset: no bar at all.
    rig.module->outputMeter.integrated.store (-70.0f);
    const auto quiet = paintOnly (view);
    const juce::Image::BitmapData q (quiet, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (q.getPixelColour (cx + 29, y), juce::Colour (0xff1e2126u));
    EXPECT_EQ (q.getPixelColour (cx - 29, y), juce::Colour (0xff1e2126u));
    vh::uitest::expectDrawsInsideBounds (view, "loudness view");
}
