/*
 * Checks what the dynamic EQ graph computes and paints: the mapping between pixels, frequency and
 * gain, the animation and curves advanced by its timer, the analyser streams, the rendered image
 * and the readout text. The rig stops the real timer, so nothing moves until a test asks for
 * ticks; a test changes parameters or processor fields first, then ticks, then looks. Render tests
 * probe small areas of an off-screen image at two scales, with positions taken from the display's
 * own mapping.
 */
#include "modules/dynamics_eq/BandColours.h"
#include "tests/unit/dynamics_eq/DynEQDisplayRig.h"

#include <cmath>

using vh::BandType;
using vh::DynEQDisplay;
using vh::test::DisplayRig;

namespace
{
// Sum of the three channel differences, from 0 for equal colours to 765 for black against white.
// Alpha is left out. The channels are widened to int before the subtraction, so a negative
// difference does not wrap.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

juce::Image renderAt (DynEQDisplay& d, float scale) { return vh::uitest::render (d, scale, 0); }

// Takes component coordinates and scales them to image pixels, so one probe point serves both
// scales: x = 100.3 reads column 100 at scale 1 and 201 at scale 2.
juce::Colour pixel (const juce::Image& image, juce::Point<float> p, float scale)
{
    return image.getPixelAt (juce::roundToInt (p.x * scale), juce::roundToInt (p.y * scale));
}

// Pixels of an area (in component coordinates) brighter than a level.
int brightPixels (const juce::Image& image, juce::Rectangle<float> area, float scale, float level)
{
    // Rounds outwards so that partly covered pixels at the border count too, then clips to the
    // image. An area wholly outside gives an empty loop and a count of 0.
    const auto r = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int count = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > level ? 1 : 0;
    return count;
}
} // namespace

TEST (DynEQDisplayMapping, AxesSpanTenHertzToTwentyFiveKilohertzAndEightyEightPercentOfTheRange)
{
    DisplayRig r;
    auto& d = r.d();
    const auto area = d.plotArea;
    EXPECT_EQ (area, juce::Rectangle<float> (1.0f, 1.0f, 998.0f, 326.0f)) << "16 px under the graph for the labels";
    EXPECT_NEAR (d.frequencyAtX (area.getX()), 10.0, 1e-9);
    EXPECT_NEAR (d.frequencyAtX (area.getRight()), 25000.0, 1e-6);
    // Frequency is logarithmic across the width. 1 kHz is two of the roughly 3.4 decades between
    // 10 Hz and 25 kHz, a fraction of 0.589, which puts it near x = 588.
    EXPECT_FLOAT_EQ (d.xOfFrequency (1000.0), (float) (1.0 + 998.0 * std::log (100.0) / std::log (2500.0)));
    EXPECT_FLOAT_EQ (d.xOfFrequency (4.0), area.getX()) << "below 10 Hz: the left edge";

    const double ranges[4] = { 6.0, 12.0, 18.0, 30.0 };
    for (int mode = 0; mode < 4; ++mode)
    {
        r.eq().rangeMode = mode;
        const double R = ranges[mode];
        EXPECT_DOUBLE_EQ (d.rangeDb(), R);
        // The full range takes 44 % of the height on each side of the centre line. Gain to y stops
        // at 1.25 times the range, hence 0.55 of the height; y to gain has no such stop. 100 px
        // above the plot is 263 px above the centre, about 1.83 times the range, which is 22 dB in
        // the 12 dB mode. Code that turns a pointer position into a stored gain has to apply its
        // own limit.
        EXPECT_NEAR (d.yOfGain (R), area.getCentreY() - 0.44f * area.getHeight(), 1e-3);
        EXPECT_NEAR (d.yOfGain (-5.0 * R), area.getCentreY() + 0.55f * area.getHeight(), 1e-3) << "clamped at 1.25 R";
        EXPECT_NEAR (d.gainAtY (d.yOfGain (0.7 * R)), 0.7 * R, 1e-4);
        EXPECT_NEAR (d.gainAtY (area.getY() - 100.0), R * (163.0 + 100.0) / (0.44 * 326.0), 1e-9) << "not clamped";
    }

    DisplayRig compact (4, true, 300, 152);
    // A card keeps a 2 px margin on each side and has no label row under the graph.
    EXPECT_EQ (compact.d().plotArea, juce::Rectangle<float> (2.0f, 2.0f, 296.0f, 148.0f));
}

TEST (DynEQDisplayMapping, HandlesSitAtTheirValuesInsideTheInset)
{
    DisplayRig r;
    auto& d = r.d();
    r.useBand (0, BandType::lowCut, 80.0f, 12.0f);
    r.useBand (1, BandType::air, 40000.0f, 3.0f);
    r.useBand (2, BandType::bell, 1000.0f, 30.0f);
    r.eq().rangeMode = 0;

    // No tick has run yet, so the handles are read from the parameters without animation. The 12
    // dB stored for the cut must not lift its handle.
    EXPECT_FLOAT_EQ (d.handlePosition (0).y, d.yOfGain (0.0)) << "a cut has no gain";
    // 40 kHz air reads as 24625 Hz, 1.2 px from the right edge, and then comes inside the inset.
    EXPECT_FLOAT_EQ (d.handlePosition (1).x, std::min (d.xOfFrequency (24625.0), d.plotArea.getRight() - 6.0f));
    // On a graph 6000 px wide the same frequency lies about 11.6 px from the right edge, clear of
    // the 6 px inset, so the true position shows.
    d.setBounds (0, 0, 6000, 344);
    EXPECT_FLOAT_EQ (d.handlePosition (1).x, d.xOfFrequency (24625.0));
    EXPECT_FLOAT_EQ (d.handlePosition (2).y, d.plotArea.getY() + 6.0f) << "clamped into the 6 px inset";

    // The widest range is chosen so that the animated gain is on the graph and not held by the
    // inset. One tick covers 0.28 of the way from 0 to 30 dB, which is 8.4 dB.
    r.eq().rangeMode = 3;
    r.ticks (1);   // animated from here on: a new band's gain grows from 0 dB
    EXPECT_NEAR (d.animGainDb[2], 30.0 * 0.28, 1e-9);
    EXPECT_NEAR (d.handlePosition (2).y, d.yOfGain (30.0 * 0.28), 1e-3);
    EXPECT_NEAR (d.handlePosition (2).x, d.xOfFrequency (1000.0), 1e-2) << "frequency starts at its value";
}

struct NoteCase { double hz; const char* name; };

class DynEQNoteName : public ::testing::TestWithParam<NoteCase> {};

TEST_P (DynEQNoteName, NamesTheNearestNoteWithItsCents)
{
    EXPECT_EQ (DynEQDisplay::noteName (GetParam().hz), GetParam().name) << GetParam().hz;
}

INSTANTIATE_TEST_SUITE_P (Table, DynEQNoteName, ::testing::Values (
    NoteCase { 440.0, "A4" }, NoteCase { 450.0, "A4 +39c" }, NoteCase { 430.0, "A4 -40c" },
    NoteCase { 261.6255653, "C4" }, NoteCase { 10.0, "D#-1 +49c" }, NoteCase { 0.0, "C-4 -38c" },
    NoteCase { 16.3516, "C0" }));

TEST (DynEQDisplayTimer, NewBandGrowsFromZeroAndTheSumFollowsOnlySwitchedOnBands)
{
    DisplayRig r;
    auto& d = r.d();
    r.useBand (0, BandType::bell, 1000.0f, 10.0f);
    r.ticks (1);
    EXPECT_TRUE (d.anyBandInUse);
    EXPECT_NEAR (d.animGainDb[0], 2.8, 1e-9);
    // Easing alone would leave about 0.00000003 dB after this many ticks, so the exact comparison
    // holds only because the value snaps to its target once it is close.
    r.ticks (60);
    EXPECT_DOUBLE_EQ (d.animGainDb[0], 10.0) << "snaps to the target";

    // The first column at or above 1 kHz, found by binary search, which relies on the column
    // frequencies ascending.
    const auto column = (size_t) (std::lower_bound (d.columnFreqs.begin(), d.columnFreqs.end(), 1000.0) - d.columnFreqs.begin());
    EXPECT_NEAR (d.liveCurve[column], 10.0f, 0.3f);
    EXPECT_NEAR (d.liveCurve[0], 0.0f, 0.05f);

    r.setBand (0, "on", 0.0f);
    r.ticks (1);
    EXPECT_NEAR (d.bandCurves[0][column], 10.0f, 0.3f) << "an off band keeps its own curve";
    EXPECT_FLOAT_EQ (d.liveCurve[column], 0.0f) << "but leaves the sum";

    // The tick between removal and re-adding matters: that is when the display sees the slot out
    // of use and drops its animated gain. Without it the band would carry on from 10 dB.
    r.setBand (0, "use", 0.0f);
    r.ticks (1);
    EXPECT_FALSE (d.anyBandInUse);
    r.setBand (0, "on", 1.0f);
    r.setBand (0, "use", 1.0f);
    r.ticks (1);
    EXPECT_NEAR (d.animGainDb[0], 2.8, 1e-9) << "a band added again grows from 0 dB again";
}

TEST (DynEQDisplayTimer, DynamicBandsShowTheirMovementAgainstTheStaticSum)
{
    DisplayRig r;
    auto& d = r.d();
    r.useBand (0, BandType::bell, 1000.0f, 6.0f);
    r.setBand (0, "dyn", -8.0f);
    // Lets the band's own gain settle at 6 dB first, so that the later curve values show just the
    // dynamic movement.
    r.ticks (60);
    EXPECT_TRUE (d.anyDynamic);
    // Written directly in place of the engine's live gain. The display closes 0.45 of the gap on
    // each tick, so the first one shows -1.8 dB. Once settled, the live curve is 6 - 4 = 2 dB at
    // the centre while the static curve stays at 6.
    r.eq().bandGainDb[0] = -4.0f;
    r.ticks (1);
    EXPECT_NEAR (d.shownDynGain[0], -4.0f * 0.45f, 1e-5f);
    r.ticks (40);
    const auto column = (size_t) (std::lower_bound (d.columnFreqs.begin(), d.columnFreqs.end(), 1000.0) - d.columnFreqs.begin());
    EXPECT_NEAR (d.staticCurve[column], 6.0f, 0.3f);
    EXPECT_NEAR (d.liveCurve[column], 2.0f, 0.3f);

    r.setBand (0, "dyn", 0.0f);
    r.ticks (1);
    EXPECT_FALSE (d.anyDynamic);
}

TEST (DynEQDisplayTimer, RateChangesRebuildTheGridAndTheTrackNameIsCopied)
{
    DisplayRig r;
    auto& d = r.d();
    r.processor.sampleRate = 48000.4;
    r.ticks (1);
    EXPECT_DOUBLE_EQ (d.cachedSampleRate, 48000.0) << "under half a hertz: no rebuild";
    r.processor.sampleRate = 22050.0;
    r.ticks (1);
    EXPECT_DOUBLE_EQ (d.cachedSampleRate, 22050.0);
    // The last column follows the sample rate and stays just below half of it, here about 11014
    // Hz, so the curves are not evaluated at or beyond that limit.
    EXPECT_NEAR (d.columnFreqs.back(), 0.4995 * 22050.0, 1e-6);
    r.processor.sampleRate = -1.0;
    r.ticks (1);
    EXPECT_DOUBLE_EQ (d.cachedSampleRate, 48000.0) << "no rate reads as 48 kHz";

    r.processor.trackName = "Lead Vox";
    r.ticks (1);
    EXPECT_EQ (r.eq().trackName.get(), "Lead Vox");
}

TEST (DynEQDisplayTimer, StreamsAreDrainedAsTheLayoutAndSidechainAllow)
{
    // Pushes 16 blocks of 512 samples, 8192 in all. The phase is computed from the running sample
    // index, so the sine continues across block borders without clicks that would smear its
    // spectrum.
    const auto fill = [] (vh::SampleFifo& fifo, double hz) {
        std::vector<float> block (512);
        for (int k = 0; k < 16; ++k)
        {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (k * 512 + (int) i) / 48000.0);
            fifo.push (block.data(), (int) block.size());
        }
    };

    DisplayRig r;
    auto& d = r.d();
    r.eq().showInputSpectrum = false;
    fill (r.processor.inputFifo, 1000.0);
    fill (r.processor.outputFifo, 1000.0);
    fill (r.processor.sidechainFifo, 1000.0);
    r.ticks (1);
    EXPECT_EQ (r.processor.inputFifo.getNumReady(), 0) << "drained even while hidden";
    // Bin 171 is about 1 kHz at 48 kHz, where the tone sits. -140 dB is the level of an analyser
    // that has processed nothing.
    EXPECT_EQ (d.inputAnalyser.levelsDb[171], -140.0f) << "but not analysed";
    EXPECT_GT (d.outputAnalyser.levelsDb[171], -80.0f);
    EXPECT_GT (r.processor.sidechainFifo.getNumReady(), 0) << "a sidechain never seen is not read";
    EXPECT_EQ (d.sidechainAnalyser.levelsDb[171], -140.0f);

    // No new samples are pushed: those left waiting in the sidechain stream are what the next tick
    // reads.
    r.processor.sidechainConnected = true;
    r.ticks (1);
    EXPECT_EQ (r.processor.sidechainFifo.getNumReady(), 0);
    EXPECT_GT (d.sidechainAnalyser.levelsDb[171], -80.0f);

    DisplayRig compact (4, true, 300, 152);
    fill (compact.processor.outputFifo, 1000.0);
    compact.ticks (2);
    EXPECT_GT (compact.processor.outputFifo.getNumReady(), 0) << "the compact graph reads no stream";
}

// ---------------------------------------------------------------------------------------------
// What a user sees, at 100 % and 200 %.

class DynEQDisplayRender : public ::testing::TestWithParam<float> {};

TEST_P (DynEQDisplayRender, WithoutBandsTheHintShowsAndWithABandItsHandleAndSumCurve)
{
    const float scale = GetParam();
    DisplayRig r;
    auto& d = r.d();
    r.ticks (1);
    const auto area = d.plotArea;
    // Covers the middle of the row where the hint text is drawn, in component coordinates, so it
    // works at both scales.
    const juce::Rectangle<float> hintRow (area.getX() + 0.3f * area.getWidth(), std::round (area.getY() + 0.62f * area.getHeight()),
                                          0.4f * area.getWidth(), 20.0f);
    const auto empty = renderAt (d, scale);
    EXPECT_GT (brightPixels (empty, hintRow, scale, 0.3f), 30) << "\"Double-click to add a band\"";
    // A strip 3 px wide at 600 Hz that ends 4 px above the centre line. It misses the 0 dB line
    // and stands clear of the handle at 1 kHz, so a very bright pixel in it means that a curve
    // rises above zero. The empty graph is measured first to show that the background alone does
    // not reach this level.
    const auto sumProbe = juce::Rectangle<float> (d.xOfFrequency (600.0) - 1.0f, area.getY(), 3.0f, area.getHeight() / 2.0f - 4.0f);
    EXPECT_EQ (brightPixels (empty, sumProbe, scale, 0.8f), 0);

    r.useBand (0, BandType::bell, 1000.0f, 9.0f);
    r.useBand (1, BandType::bell, 5000.0f, -6.0f);
    r.setBand (1, "on", 0.0f);
    r.ticks (60);
    const auto image = renderAt (d, scale);
    EXPECT_EQ (brightPixels (image, hintRow, scale, 0.3f), 0) << "no hint once a band is in use";
    EXPECT_LT (distance (pixel (image, d.handlePosition (0), scale), vh::bandColour (0)), 40) << "the handle in its band colour";
    // Grey is tested by channel differences: red and green nearly equal, and blue only slightly
    // above red.
    const auto off = pixel (image, d.handlePosition (1), scale);
    EXPECT_LT (std::abs (off.getRed() - off.getGreen()), 10) << "a switched-off band is grey";
    EXPECT_LT (off.getBlue() - off.getRed(), 24) << "not its violet band colour";
    EXPECT_GT (brightPixels (image, sumProbe, scale, 0.8f), 0) << "the sum curve's highlight passes above 600 Hz";

    vh::uitest::expectDrawsInsideBounds (d, "dynamic EQ graph");
}

TEST_P (DynEQDisplayRender, CollisionMarksOnlyOnceTheSidechainWasSeen)
{
    const float scale = GetParam();
    DisplayRig r;
    auto& d = r.d();
    r.ticks (1);
    // Both spectra are set by hand to loud, similar levels across the whole range, so a masked
    // column is certain at the probe. No tick follows that could replace them.
    std::fill (d.outputAnalyser.levelsDb.begin(), d.outputAnalyser.levelsDb.end(), -30.0f);
    std::fill (d.sidechainAnalyser.levelsDb.begin(), d.sidechainAnalyser.levelsDb.end(), -25.0f);
    const auto strip = juce::Point<float> (d.xOfFrequency (1000.0), d.plotArea.getBottom() - 2.0f);

    const auto unseen = pixel (renderAt (d, scale), strip, scale);
    EXPECT_LT (unseen.getRed(), unseen.getBlue() + 30);
    // Set between two renders with no tick, so painting itself has to react to the sidechain being
    // connected.
    r.processor.sidechainConnected = true;
    const auto seen = pixel (renderAt (d, scale), strip, scale);
    EXPECT_GT (seen.getRed(), seen.getGreen() + 60) << "the red strip at the bottom of a masked column";
}

TEST_P (DynEQDisplayRender, OtherInstancesAreDrawnUntilTheyCloseAndTheCompactGraphStaysInside)
{
    const float scale = GetParam();
    DisplayRig r;
    auto& d = r.d();
    auto other = std::make_unique<vh::test::EqRig> (4);
    other->set (vh::bandParamId (other->eq(), 0, "use"), 1.0f);
    other->set (vh::bandParamId (other->eq(), 0, "gain"), 12.0f);
    r.ticks (1);
    const auto alone = renderAt (d, scale);
    // The second number belongs to no EQ, so drawing must skip ids it cannot resolve. No tick runs
    // between these renders, which lets whole images be compared without animation getting in the
    // way.
    d.shownOthers = { other->eq().serialNumber, 99999 };
    EXPECT_GT (vh::uitest::countDiffering (renderAt (d, scale), alone.getBounds(), juce::Colours::transparentBlack), 0);
    EXPECT_FALSE (vh::uitest::sameImage (renderAt (d, scale), alone)) << "the other EQ's dashed curve";
    // Destroys the other EQ while its number is still listed. Painting has to look the number up
    // each time instead of keeping a pointer; the list itself is not pruned.
    other.reset();
    EXPECT_TRUE (vh::uitest::sameImage (renderAt (d, scale), alone)) << "a closed instance is skipped";
    EXPECT_EQ (d.shownOthers.size(), 2u);

    DisplayRig compact (4, true, 300, 152);
    compact.useBand (0, BandType::highShelf, 3000.0f, 4.0f);
    compact.ticks (30);
    vh::uitest::expectDrawsInsideBounds (compact.d(), "compact dynamic EQ graph");
}

INSTANTIATE_TEST_SUITE_P (Scales, DynEQDisplayRender, ::testing::Values (1.0f, 2.0f));

TEST (DynEQDisplayReadout, DescribesTheHoveredBandOrThePointer)
{
    DisplayRig r;
    auto& d = r.d();
    r.useBand (0, BandType::lowCut, 80.0f, 0.0f, 0.71f);
    r.setBand (0, "slope", 1.0f);
    r.useBand (1, BandType::bell, 440.0f, 6.0f, 2.0f);
    r.setBand (1, "dyn", -4.5f);
    r.ticks (60);

    d.mouseMove (r.event (d.handlePosition (0)));
    // Bands are numbered from 1 in the text. Slope index 1 reads as 12 dB/oct, and a cut shows no
    // gain.
    EXPECT_EQ (d.readoutText(), "1  Low Cut   80.0 Hz   Q 0.71   12 dB/oct   D#2 +49c");
    d.mouseMove (r.event (d.handlePosition (1)));
    EXPECT_EQ (d.readoutText(), "2  Bell   440 Hz   +6.0 dB   Q 2.00   dyn -4.5   A4");
    r.setBand (0, "slope", 0.0f);
    r.setBand (0, "type", (float) BandType::air);
    r.setBand (0, "freq", 10000.0f);
    r.setBand (0, "gain", 3.0f);
    // Set directly, because the handle is still moving to the new settings and a pointer position
    // would depend on the animation.
    d.hoverBand = 0;
    EXPECT_TRUE (d.readoutText().startsWith ("1  Air   ")) << d.readoutText();
    EXPECT_TRUE (d.readoutText().endsWith (" kHz   +3.0 dB   D#9 +8c")) << "no Q for air: " << d.readoutText();

    // With no band under the pointer the text describes the pointer itself. The exact cents are
    // left open because the position passes through float pixels.
    d.mouseMove (r.event (r.at (1000.0, -3.0)));
    EXPECT_TRUE (d.readoutText().startsWith ("1.00 kHz   B5 +") ) << d.readoutText();
    EXPECT_TRUE (d.readoutText().endsWith ("   -3.0 dB")) << d.readoutText();
    d.mouseExit (r.event ({ -5.0f, -5.0f }));
    EXPECT_TRUE (d.readoutText().isEmpty());
}

TEST (DynEQDisplayRenderEdges, TinyOrEmptySizesStayCalm)
{
    for (auto compact : { false, true })
    {
        DisplayRig r (4, compact, 10, 10);
        r.useBand (0, BandType::bell, 1000.0f, 6.0f);
        r.ticks (3);
        vh::uitest::expectDrawsInsideBounds (r.d(), "a 10 px graph");
        // With no width or height, the mapping from x to frequency would divide by zero unless it
        // is guarded. Ticking, painting and double-clicking must get through as well; what the
        // double-click does is not checked.
        r.d().setBounds (0, 0, 0, 0);
        r.ticks (1);
        EXPECT_NO_THROW (vh::uitest::render (r.d()));
        r.doubleClick ({ 0.0f, 0.0f });
        EXPECT_TRUE (std::isfinite (r.d().frequencyAtX (5.0)));
    }
}
