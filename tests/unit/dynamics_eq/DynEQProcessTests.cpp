/*
 * Feeds generated signals through a prepared rig block by block and judges the output by level, by
 * exact sample values or by the EQ's published band levels and gains. A test sets its parameters,
 * calls prepare with a rate and block size, then calls play, which processes in place and appends
 * the result to vectors. Level checks look at a late stretch of the output, after fades and
 * detectors have settled. The cases run from the bare gain law through dynamics, placement,
 * parameter changes, auto gain and solo to extreme settings at many sample rates.
 */
#include "tests/unit/dynamics_eq/DynEQTestRig.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using vh::test::EqRig;

namespace
{
constexpr double twoPi = 6.283185307179586;

// Plays a signal through the rig in blocks; fills `out` with what came out (channel 0 and 1).
template <typename Signal>
void play (EqRig& rig, int total, int block, Signal signal, std::vector<float>* out0 = nullptr,
           std::vector<float>* out1 = nullptr, int channels = 2)
{
    // One buffer serves all blocks; the view below only points into it, so processing the view
    // overwrites the input with the output.
    juce::AudioBuffer<float> buffer (channels, block);
    for (int start = 0; start < total; start += block)
    {
        // The last block may be short: 24000 samples in blocks of 256 end with one of 192.
        const int n = std::min (block, total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
        // The signal gets the position within this call, so its phase runs on across blocks but
        // starts again at 0 in the next call to play.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                view.setSample (c, i, signal (c, start + i));
        rig.process (view);
        // Samples are appended and the vectors are not cleared, so repeated calls with the same
        // vector build one continuous recording.
        for (int i = 0; i < n; ++i)
        {
            if (out0 != nullptr)
                out0->push_back (view.getSample (0, i));
            if (out1 != nullptr && channels > 1)
                out1->push_back (view.getSample (1, i));
        }
    }
}

// Covers the half-open range from `from` to `to`, which must not be empty because the sum is
// divided by its length. The tiny added term keeps the logarithm finite: pure silence reads -300
// dB.
double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) (to - from) + 1e-30);
}
} // namespace

TEST (DynEQGainLaw, SoftKneeAndLimit)
{
    // Above the knee the gain is 0.85 dB per dB over the threshold, so 5 dB over gives 4.25.
    // Within 3 dB of the threshold it is 0.85 x (over + 3)^2 / 12; at +3 that yields 2.55, the
    // same as the straight line, so there is no jump. The size of dyn caps the result and its sign
    // chooses cut or boost.
    struct Case { double level, threshold, dyn, expected; };
    const Case cases[] = {
        { -20.0, -30.0, -6.0, -6.0 },                              // 0.85 x 10 = 8.5, limited to 6
        { -30.5, -30.0, -6.0, -0.85 * 2.5 * 2.5 / 12.0 },          // inside the knee: about -0.44
        { -33.0, -30.0, -6.0, 0.0 },                               // knee starts 3 dB below
        { -27.0, -30.0, -6.0, -2.55 },                             // knee ends 3 dB above
        { -20.0, -30.0, 6.0, 6.0 },                                // upward
        { -25.0, -30.0, -12.0, -4.25 },
        { -140.0, -30.0, -6.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (vh::dynamicGainDb (c.level, c.threshold, c.dyn), c.expected, 1e-5)
            << c.level << " over " << c.threshold << " dyn " << c.dyn;
    // Repeats the knee case as a plain number, so a slip in the table's formula cannot hide.
    EXPECT_NEAR (vh::dynamicGainDb (-30.5, -30.0, -6.0), -0.4427, 1e-4);
}

TEST (DynEQProcess, DynamicBellCutsSixDbAtTwentyBelowFullScale)
{
    EqRig rig (4);
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_freq", 1000.0f);
    rig.set ("eq_b1_dyn", -6.0f);
    rig.set ("eq_b1_thr", -30.0f);
    rig.prepare (48000.0, 256);
    const float amplitude = 0.1f;   // -20 dBFS at the band's own frequency
    std::vector<float> out;
    play (rig, 48000, 256, [&] (int, int i) { return amplitude * (float) std::sin (twoPi * 1000.0 * i / 48000.0); }, &out);
    // An exact match is possible despite detector ripple because the limit is reached early: 0.85
    // x 10 = 8.5 dB is capped at 6, and the level could fall to about -22.9 dB before the gain
    // left -6.
    EXPECT_FLOAT_EQ (rig.eq().bandGainDb[0].load(), -6.0f);
    EXPECT_NEAR (rig.eq().bandLevelDb[0].load(), -20.0f, 3.0f);
    EXPECT_FLOAT_EQ (rig.eq().bandThresholdDb[0].load(), -30.0f);
    // Measures the last quarter of the second against the sine's own RMS, 3 dB below its peak
    // level.
    EXPECT_NEAR (rmsDb (out, 36000, 48000) - 20.0 * std::log10 (amplitude / std::sqrt (2.0)), -6.0, 0.1);
}

TEST (DynEQProcess, DynamicShelfFollowsTheKneeOnASteadyLevel)
{
    // A low shelf's detector is a low-pass: a steady DC input gives an exact, ripple-free level, and
    // the shelf's gain at DC is the band's whole dynamic gain.
    struct Case { double levelDb, expectedDb; };
    // One case beyond the limit, one inside the knee and one 7 dB below the knee's start at -33
    // dB.
    const Case cases[] = { { -20.0, -6.0 }, { -30.5, -0.85 * 2.5 * 2.5 / 12.0 }, { -40.0, 0.0 } };
    for (const auto& c : cases)
    {
        EqRig rig (4);
        rig.set ("eq_b1_use", 1.0f);
        rig.set ("eq_b1_type", 1.0f);
        rig.set ("eq_b1_freq", 1000.0f);
        rig.set ("eq_b1_dyn", -6.0f);
        rig.set ("eq_b1_thr", -30.0f);
        rig.prepare (48000.0, 512);
        const float dc = (float) std::pow (10.0, c.levelDb / 20.0);
        std::vector<float> out;
        play (rig, 96000, 512, [&] (int, int) { return dc; }, &out);
        EXPECT_NEAR (rig.eq().bandLevelDb[0].load(), c.levelDb, 0.01) << c.levelDb;
        EXPECT_NEAR (rig.eq().bandGainDb[0].load(), c.expectedDb, 0.01) << c.levelDb;
        // A single sample is enough: with constant input, the settled output divided by the input
        // is the gain.
        EXPECT_NEAR (20.0 * std::log10 (out.back() / dc), c.expectedDb, 0.02) << c.levelDb;
    }
}

TEST (DynEQProcess, StaticBandHasNoDetector)
{
    EqRig rig (4);
    rig.set ("eq_b1_use", 1.0f);
    // Small but not zero: a range of 0.04 dB must still count as static. The level then stays at
    // its -120 dB floor, and bandGainDb reads 0 despite the 6 dB of static gain, because it
    // reports only the dynamic part.
    rig.set ("eq_b1_dyn", 0.04f);
    rig.set ("eq_b1_gain", 6.0f);
    rig.prepare (48000.0, 256);
    play (rig, 4800, 256, [] (int, int i) { return 0.3f * (float) std::sin (0.05 * i); });
    EXPECT_FLOAT_EQ (rig.eq().bandLevelDb[0].load(), -120.0f);
    EXPECT_FLOAT_EQ (rig.eq().bandGainDb[0].load(), 0.0f);
}

TEST (DynEQProcess, DeltaWithNoBandInUseIsSilent)
{
    EqRig rig (4);
    rig.set ("eq_delta", 1.0f);
    rig.prepare (48000.0, 128);
    std::vector<float> l, r;
    // The channels differ in size and sign, so each must come to zero by itself. The check below
    // allows no rounding residue at all.
    play (rig, 4800, 128, [] (int c, int i) { return (c == 0 ? 0.5f : -0.25f) * (float) std::sin (0.01 * i); }, &l, &r);
    for (size_t i = 480; i < l.size(); ++i)   // after the 10 ms fade to delta
    {
        ASSERT_EQ (l[i], 0.0f) << i;
        ASSERT_EQ (r[i], 0.0f) << i;
    }
}

TEST (DynEQProcess, NonFiniteInputGivesASilentBlockAndAReset)
{
    EqRig rig (4);
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_gain", 6.0f);
    rig.set ("eq_b2_use", 1.0f);
    rig.set ("eq_b2_dyn", -6.0f);
    rig.prepare (48000.0, 256);
    const auto tone = [] (int, int i) { return 0.3f * (float) std::sin (0.05 * i); };
    play (rig, 4800, 256, tone);
    // Makes sure the band is fully faded in, or the fade of 0 expected after the reset would prove
    // nothing.
    EXPECT_GT (rig.eq().slots[0].fade, 0.99f);

    // The second value meets an EQ that has already recovered from the first, so the reset is also
    // shown to work twice.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        juce::AudioBuffer<float> block (2, 256);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, tone (c, i));
        // One bad sample in one channel must silence the whole block in both, including the 100
        // samples before it.
        block.setSample (1, 100, bad);
        rig.process (block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (block.getSample (c, i), 0.0f);
        EXPECT_EQ (rig.eq().slots[0].type, -1);   // reset: bands fade in again
        EXPECT_EQ (rig.eq().slots[0].fade, 0.0f);

        // The level comes back on clean input.
        std::vector<float> out;
        // A bad value left in a filter's memory would keep feeding back, so the clean blocks after
        // the reset are checked for finite output as well as for level.
        play (rig, 4800, 256, tone, &out);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_GT (rmsDb (out, 2400, 4800), -25.0);   // the tone is -13.5 dB before the bands
    }
}

TEST (DynEQProcess, SideBandLeavesAMonoInputUnchanged)
{
    // One static and one dynamic band both boost the side part by up to 12 dB. A single channel
    // has no side part, so neither may act.
    EqRig rig (4);
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_gain", 12.0f);
    rig.set ("eq_b1_place", 4.0f);
    rig.set ("eq_b2_use", 1.0f);
    rig.set ("eq_b2_dyn", 12.0f);
    rig.set ("eq_b2_place", 4.0f);
    rig.prepare (48000.0, 256, 1);
    std::vector<float> out;
    const auto signal = [] (int, int i) { return 0.4f * (float) std::sin (0.03 * i) + 0.1f * (float) std::sin (0.7 * i); };
    play (rig, 4800, 256, signal, &out, nullptr, 1);
    // Compared for equality, so the samples must come through bit for bit; even a round trip with
    // rounding would fail.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], signal (0, (int) i)) << i;
}

TEST (DynEQProcess, PlacementsActOnTheirOwnPart)
{
    // A deep notch placed on one part removes a tone there and leaves the other part alone.
    struct Case { int place; float l, r; bool lKept, rKept; };
    const Case cases[] = {
        { 1, 1.0f, 1.0f, false, true },    // Left
        { 2, 1.0f, 1.0f, true, false },    // Right
        { 3, 1.0f, -1.0f, true, true },    // Mid: a pure side signal passes
        { 4, 1.0f, 1.0f, true, true },     // Side: a pure mid signal passes
        { 3, 1.0f, 1.0f, false, false },   // Mid: a pure mid signal goes
    };
    for (const auto& c : cases)
    {
        EqRig rig (4);
        rig.set ("eq_b1_use", 1.0f);
        rig.set ("eq_b1_type", 5.0f);
        rig.set ("eq_b1_freq", 1000.0f);
        rig.set ("eq_b1_q", 2.0f);
        rig.set ("eq_b1_place", (float) c.place);
        rig.prepare (48000.0, 256);
        std::vector<float> l, r;
        play (rig, 24000, 256, [&] (int ch, int i) { return (ch == 0 ? c.l : c.r) * 0.25f * (float) std::sin (twoPi * 1000.0 * i / 48000.0); }, &l, &r);
        const double input = 20.0 * std::log10 (0.25 / std::sqrt (2.0));
        for (const auto& [channel, kept] : { std::pair { &l, c.lKept }, std::pair { &r, c.rKept } })
        {
            // Uses the second half only, after the band has faded in. A kept channel may move by
            // 0.1 dB; a removed one must lose more than 30 dB.
            const double change = rmsDb (*channel, 12000, 24000) - input;
            if (kept)
                EXPECT_NEAR (change, 0.0, 0.1) << c.place;
            else
                EXPECT_LT (change, -30.0) << c.place;
        }
    }
}

TEST (DynEQProcess, ChangesAreClickFree)
{
    // A band switched in, retuned, changed in type and switched out on a steady tone: no step in the
    // output is much larger than the tone's own largest step.
    EqRig rig (4);
    rig.prepare (48000.0, 64);
    const auto tone = [] (int, int i) { return 0.5f * (float) std::sin (twoPi * 200.0 * i / 48000.0); };
    // The steepest step of a sine is amplitude x 2 pi x frequency / rate, here about 0.0131 per
    // sample.
    const double toneStep = 0.5 * twoPi * 200.0 / 48000.0;
    std::vector<float> out;
    play (rig, 4800, 64, tone, &out);
    // The changes build on one another, so their order matters: the type change starts from the
    // retuned boost, the slope change from the new type, and the switch-off from a dynamic bell.
    const std::function<void()> changes[] = {
        [&] { rig.set ("eq_b1_use", 1.0f); rig.set ("eq_b1_freq", 200.0f); rig.set ("eq_b1_gain", 12.0f); },
        [&] { rig.set ("eq_b1_freq", 400.0f); },
        [&] { rig.set ("eq_b1_type", 3.0f); rig.set ("eq_b1_freq", 300.0f); },
        [&] { rig.set ("eq_b1_slope", 8.0f); },
        [&] { rig.set ("eq_b1_type", 0.0f); rig.set ("eq_b1_dyn", -12.0f); rig.set ("eq_b1_thr", -40.0f); },
        [&] { rig.set ("eq_b1_use", 0.0f); },
    };
    for (const auto& change : changes)
    {
        change();
        // play counts from 0 on each call, so the length recorded so far is added to keep the
        // tone's phase tied to its place in the output.
        const int base = (int) out.size();
        play (rig, 9600, 64, [&] (int c, int i) { return tone (c, i + base); }, &out);
    }
    double largest = 0.0;
    size_t where = 0;
    // Runs over the whole recording, so steps across block borders and at the moments of change
    // are included.
    for (size_t i = 1; i < out.size(); ++i)
        if (std::abs (out[i] - out[i - 1]) > largest)
        {
            largest = std::abs (out[i] - out[i - 1]);
            where = i;
        }
    SCOPED_TRACE (testing::Message() << "largest step at sample " << where << " (changes every 9600 after 4800)");
    EXPECT_LT (largest, 4.5 * toneStep);   // +12 dB is 4x the tone
}

TEST (DynEQProcess, AutoGainCompensatesABoostOverEightyMilliseconds)
{
    EqRig rig (4);
    rig.set ("eq_autogain", 1.0f);
    rig.prepare (48000.0, 480);
    // Called directly for the flat case, where the estimate has to be exactly 0 before a boost is
    // added.
    rig.eq().estimateAutoGain();
    EXPECT_FLOAT_EQ (rig.eq().autoGainEstimateDb, 0.0f);   // every band flat

    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_freq", 1000.0f);
    rig.set ("eq_b1_gain", 6.0f);
    // One block of silence, 10 ms long, starts the correction. As the input is zero, the estimate
    // must come from the band settings and not from measured loudness.
    play (rig, 480, 480, [] (int, int) { return 0.0f; });
    const float target = rig.eq().autoGainEstimateDb;
    EXPECT_LT (target, -0.5f);
    EXPECT_FLOAT_EQ (rig.eq().shownAutoGainDb.load(), target);
    EXPECT_LT (std::abs (rig.eq().autoGainRamp.current), std::abs (target));   // still ramping
    // Together with the first block this makes 3840 samples, 80 ms at 48 kHz, by which time the
    // ramp must have landed exactly on the target.
    play (rig, 3840 - 480, 480, [] (int, int) { return 0.0f; });
    EXPECT_FLOAT_EQ (rig.eq().autoGainRamp.current, target);                  // 80 ms later: there
}

TEST (DynEQProcess, SoloPlaysTheLowShelfsLowPart)
{
    EqRig rig (4);
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_type", 1.0f);
    rig.set ("eq_b1_freq", 500.0f);
    rig.prepare (48000.0, 256);
    rig.eq().soloBand = 0;
    std::vector<float> low, high;
    play (rig, 24000, 256, [] (int, int i) { return 0.25f * (float) std::sin (twoPi * 50.0 * i / 48000.0); }, &low);
    // Continues on the same rig, so the tail of the 50 Hz tone is still in the filters at first;
    // measuring the second half leaves it out.
    play (rig, 24000, 256, [] (int, int i) { return 0.25f * (float) std::sin (twoPi * 5000.0 * i / 48000.0); }, &high);
    const double input = 20.0 * std::log10 (0.25 / std::sqrt (2.0));
    EXPECT_NEAR (rmsDb (low, 12000, 24000), input, 0.1);
    // The full slope would give about 40 dB at ten times the corner frequency; 35 leaves some
    // margin.
    EXPECT_LT (rmsDb (high, 12000, 24000), input - 35.0);   // 12 dB/oct, 3.3 octaves above
}

namespace
{
struct RateCase { double rate; bool linear; };
class DynEQRates : public testing::TestWithParam<RateCase> {};
} // namespace

TEST_P (DynEQRates, OddBlocksGiveFiniteBoundedOutput)
{
    const auto c = GetParam();
    EqRig rig (8);
    // Several frequencies lie far above half the sample rate at the low rates, such as 40000 Hz at
    // 8 kHz, where the highest possible is 4000. The filters must stay stable there too.
    const float types[] = { 0, 1, 2, 3, 4, 5, 7, 8 };
    const float freqs[] = { 40000, 30, 40000, 10, 30000, 1000, 5000, 44100 };
    for (int b = 0; b < 8; ++b)
    {
        const juce::String k = "eq_b" + juce::String (b + 1) + "_";
        rig.set (k + "use", 1.0f);
        rig.set (k + "type", types[b]);
        rig.set (k + "freq", freqs[b]);
        // Gains alternate between +18 and -18 dB, and Q between 0.025 for bands 0, 3 and 6 and 40
        // for the others, so that wide and narrow filters run together.
        rig.set (k + "gain", b % 2 == 0 ? 18.0f : -18.0f);
        rig.set (k + "slope", (float) b);
        rig.set (k + "q", b % 3 == 0 ? 0.025f : 40.0f);
        if (b == 0 || b == 6)
            rig.set (k + "dyn", b == 0 ? 24.0f : -24.0f);
        // The remainder walks through placements 0 to 4 and then starts again, so each is used at
        // least once.
        rig.set (k + "place", (float) (b % 5));
    }
    rig.set ("eq_linear", c.linear ? 1.0f : 0.0f);
    rig.set ("eq_linres", 3.0f);
    rig.prepare (c.rate, 512);
    // The fixed seed makes the noise the same on each run, so a failure can be repeated.
    juce::Random rng (7);
    juce::AudioBuffer<float> buffer (2, 512);
    // Odd lengths from 1 up to the prepared maximum of 512, which no block may exceed. One round
    // is 1164 samples.
    const int sizes[] = { 1, 7, 113, 511, 512, 17, 3 };
    int played = 0, turn = 0;
    // Plays at least a quarter of a second at any rate. At 8000 Hz that is 2000 samples, enough to
    // use each block size.
    while (played < (int) c.rate / 4)
    {
        const int n = sizes[turn++ % 7];
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                view.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
        rig.process (view);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = view.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v));
                ASSERT_LE (std::abs (v), 32.75f);
            }
        played += n;
    }
}

// Both modes run at 8, 96 and 384 kHz; the rates in between get one mode each.
INSTANTIATE_TEST_SUITE_P (Rates, DynEQRates,
                          testing::Values (RateCase { 8000.0, false }, RateCase { 8000.0, true },
                                           RateCase { 22050.0, false }, RateCase { 44100.0, true },
                                           RateCase { 96000.0, false }, RateCase { 96000.0, true },
                                           RateCase { 192000.0, false }, RateCase { 384000.0, false },
                                           RateCase { 384000.0, true }));
