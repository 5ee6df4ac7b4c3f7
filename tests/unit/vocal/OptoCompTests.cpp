/*
 * Runs OptoComp through OptoRig in both flavours and checks its parameters, output samples,
 * latency and meters against sines, silence, broken samples and external keys. Tests set the raw
 * parameter values first, then call prepare, then process audio and read the meters left by the
 * last block. Every rig is built fresh inside its test or helper, so no detector state passes from
 * one measurement to the next. The two colour tests at the end skip the module and call the
 * vh::opto curve functions directly; the second one exists only where VH_OPTO_SHAPER_SSE is set.
 */
#include "tests/unit/vocal/OptoCompRig.h"
#include "modules/vocal/OptoShaper.h"
#include <gtest/gtest.h>
#include <limits>

using vh::test::OptoRig;
using vh::test::dbFromAmplitude;
using vh::test::rmsBetween;
using vh::test::sine;

namespace
{
constexpr double fs = 48000.0;

struct FlavourCase
{
    // Goes to the OptoComp constructor; the curve tests treat any nonzero value as the iron curve.
    int iron;
    // Serves twice: as the expected display name of the "color" parameter and as the end of the
    // test's name, so it has to stay unique and free of spaces.
    const char* colourName;
    float emphasisDefault;
};

const FlavourCase flavours[] = { { 1, "Iron", 20.0f }, { 0, "Tube", 0.0f } };

class OptoFlavours : public ::testing::TestWithParam<FlavourCase>
{
};

// Gain reduction (meterValue) after a second of a sine at `amp` with the given peak and mode.
float steadyReduction (int iron, float amp, float peakValue, int modeIndex)
{
    // Gain, colour, memory and link keep their defaults, so results compare only between calls for
    // the same flavour.
    OptoRig rig (iron);
    rig.set ("peak", peakValue);
    rig.set ("mode", (float) modeIndex);
    rig.prepare (fs);
    auto audio = sine (fs, 48000, amp);
    rig.run (audio);
    return rig.opto->meterValue.load();
}

// Level change of one channel in dB, output against input, over the last quarter second (the
// output is 32 samples late; RMS over many periods does not care).
float channelChangeDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int ch)
{
    // 12000 samples are 0.25 s at 48 kHz, so the buffers must be at least that long. With 48000
    // samples the window starts at 36000, after 0.75 s of settling. A reduction comes out
    // negative.
    const int n = in.getNumSamples();
    return dbFromAmplitude (rmsBetween (out, ch, n - 12000, n)) - dbFromAmplitude (rmsBetween (in, ch, n - 12000, n));
}
} // namespace

TEST_P (OptoFlavours, ParametersInOrderLinearWithTheFlavoursNamesAndDefaults)
{
    const auto f = GetParam();
    OptoRig rig (f.iron);
    const juce::StringArray expected { "opto_on", "opto_peak", "opto_gain", "opto_mode", "opto_emph", "opto_color",
                                       "opto_memory", "opto_link", "opto_extsc", "opto_meter" };
    EXPECT_EQ (rig.opto->paramIds, expected);
    EXPECT_EQ (rig.param ("color")->getName (64), juce::String (f.colourName));
    EXPECT_FLOAT_EQ (rig.opto->emphasis.get(), f.emphasisDefault);
    EXPECT_FLOAT_EQ (rig.opto->peak.get(), 40.0f);
    EXPECT_FLOAT_EQ (rig.opto->gain.get(), 2.0f);
    EXPECT_FLOAT_EQ (rig.opto->color.get(), 35.0f);
    EXPECT_FLOAT_EQ (rig.opto->memory.get(), 50.0f);
    EXPECT_TRUE (rig.opto->link.isOn());
    EXPECT_FALSE (rig.opto->externalSidechain.isOn());
    // A linear range has its midpoint at 0.5, as 0 to 100 gives 50; a skewed range would miss the
    // mean of its ends.
    for (const char* key : { "peak", "gain", "emph", "color", "memory" })
    {
        auto* p = rig.param (key);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (0.5f), 0.5f * (p->getNormalisableRange().start + p->getNormalisableRange().end))
            << key;
    }
    // The latency is fixed in samples, not in time: 32 samples last 4 ms at 8 kHz but 0.083 ms at
    // 384 kHz. The same rig is prepared three times, so prepare must be repeatable.
    for (double rate : { 8000.0, 44100.0, 384000.0 })
    {
        rig.prepare (rate);
        EXPECT_EQ (rig.opto->getLatencySamples(), 32);
        EXPECT_EQ (rig.opto->getMaxLatencySamples(), 32);
    }
}

TEST_P (OptoFlavours, SilenceGivesExactZerosAtAnyColour)
{
    for (float colour : { 0.0f, 35.0f, 100.0f })
    {
        OptoRig rig (GetParam().iron);
        rig.set ("color", colour);
        rig.set ("peak", 100.0f);
        rig.prepare (fs);
        juce::AudioBuffer<float> audio (2, 4800);
        audio.clear();
        rig.run (audio, 256);
        // Compared with exactly zero: even a tiny constant left by an asymmetric colour curve
        // would fail here.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_EQ (audio.getSample (c, i), 0.0f) << "colour " << colour << " channel " << c << " sample " << i;
    }
}

// Too quiet to be reduced, with no colour: only the latency and the 2 Hz DC blocker remain.
TEST_P (OptoFlavours, QuietSineIsTheInputDelayedThroughTheDcBlocker)
{
    OptoRig rig (GetParam().iron);
    rig.set ("peak", 0.0f);
    rig.set ("gain", 0.0f);
    rig.set ("color", 0.0f);
    rig.prepare (fs);
    const auto in = sine (fs, 9600, 0.01f, 997.0);
    auto out = in;
    // Blocks of 300 are no multiple of the 32-sample delay, so the delay and the filter state must
    // carry over between blocks correctly.
    rig.run (out, 300);

    // One-pole blocker, 1 - 2 * pi * 2 Hz / fs, about 0.999738 at 48 kHz. Each output is the
    // delayed input minus the previous delayed input plus this share of the previous output.
    const float coefficient = (float) (1.0 - 4.0 * 3.141592653589793 / fs);
    for (int c = 0; c < 2; ++c)
    {
        float prevIn = 0.0f, prevOut = 0.0f;
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            const float delayed = i >= 32 ? in.getSample (c, i - 32) : 0.0f;
            const float expected = delayed - prevIn + coefficient * prevOut;
            prevIn = delayed;
            prevOut = expected;
            ASSERT_NEAR (out.getSample (c, i), expected, 1e-6f) << "channel " << c << " sample " << i;
        }
    }
}

TEST_P (OptoFlavours, ReductionGrowsWithPeakAndIsFirmerInLimit)
{
    const int iron = GetParam().iron;
    const float amp = 0.1f;   // -20 dBFS
    const float gentle = steadyReduction (iron, amp, 0.0f, 0);
    const float compress = steadyReduction (iron, amp, 100.0f, 0);
    const float limit = steadyReduction (iron, amp, 100.0f, 1);
    EXPECT_LT (gentle, 1.0f);
    EXPECT_GT (compress, 3.0f);
    EXPECT_GT (limit, compress + 1.0f);
}

TEST_P (OptoFlavours, LinkReducesTheQuietChannelAsMuchAsTheLoudOne)
{
    for (bool linked : { true, false })
    {
        OptoRig rig (GetParam().iron);
        rig.set ("peak", 80.0f);
        // With gain and colour at 0, the level change measured below is the gain reduction alone.
        rig.set ("gain", 0.0f);
        rig.set ("color", 0.0f);
        rig.set ("link", linked ? 1.0f : 0.0f);
        rig.prepare (fs);
        // Left peaks at -6 dBFS and right at -60 dBFS. Alone, the right is too quiet to be
        // reduced, so a drop there can only come from the link.
        const auto in = sine (fs, 48000, 0.5f, 1000.0, 2, 0.001f);
        auto out = in;
        rig.run (out);
        const float left = channelChangeDb (in, out, 0), right = channelChangeDb (in, out, 1);
        EXPECT_LT (left, -3.0f) << linked;
        if (linked)
        {
            EXPECT_NEAR (right, left, 0.5f);   // the loud side also loses a little to peak rounding
        }
        else
        {
            EXPECT_NEAR (right, 0.0f, 0.1f);
        }
    }
}

TEST_P (OptoFlavours, VuReadsSixDbLowerOnPlusTen)
{
    float vu[3];
    for (int m = 0; m < 3; ++m)
    {
        OptoRig rig (GetParam().iron);
        rig.set ("meter", (float) m);
        rig.prepare (fs);
        auto audio = sine (fs, 24000, 0.25f);
        rig.run (audio);
        vu[m] = rig.opto->vuDb.load();
    }
    EXPECT_FLOAT_EQ (vu[0], vu[1]);                // "GR" reads as "+4"
    EXPECT_NEAR (vu[1] - vu[2], 6.0f, 1e-4f);      // "+10" sits 6 dB lower
    // Makes sure the meter is really reading: two readings stuck at the same low floor would also
    // pass the equality above.
    EXPECT_GT (vu[1], -40.0f);
}

// The detector hears its own output: a non-finite sample must not stick in it.
TEST_P (OptoFlavours, NonFiniteInputEntersAsZeroAndTheReductionComesBack)
{
    const int iron = GetParam().iron;
    const float clean = steadyReduction (iron, 0.1f, 100.0f, 0);

    OptoRig rig (iron);
    rig.set ("peak", 100.0f);
    rig.prepare (fs);
    juce::AudioBuffer<float> bad (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // The index shifts by one per channel, so at i = 0 the left gets NaN and the right
            // +infinity. -1e30 is finite, but its square overflows a float, so a check for finite
            // input alone would not catch it.
            const float broken[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), -1.0e30f };
            bad.setSample (c, i, broken[(i + c) % 4]);
        }
    rig.run (bad);
    auto audio = sine (fs, 48000, 0.1f);
    rig.run (audio);
    // Starts at sample 0 on purpose: the first 32 outputs still belong to the broken block,
    // because of the latency.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << c << " " << i;
    // The same sine, length and settings as the clean run, so both must settle at the same
    // reduction.
    EXPECT_NEAR (rig.opto->meterValue.load(), clean, 0.1f);
    EXPECT_TRUE (std::isfinite (rig.opto->vuDb.load()));
    EXPECT_LT (rig.opto->outputPeakDb.load(), 0.0f);
}

TEST_P (OptoFlavours, EmptyOneSampleAndOddBlocksStayFiniteAtEveryRate)
{
    // One round is 985 samples, so 20 rounds are 19700: about 2.5 s at 8 kHz but only 51 ms at 384
    // kHz, in which the reduction must still pass 0.5 dB. The list ends with a filled block
    // because an empty one sets the meter to 0.
    const int sizes[] = { 0, 1, 7, 1, 333, 0, 512, 2, 129 };
    for (double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 384000.0 })
    {
        OptoRig rig (GetParam().iron);
        rig.set ("peak", 90.0f);
        rig.set ("color", 100.0f);
        rig.prepare (rate, 512);
        // Runs on across blocks, so the sine has no jumps at their borders.
        int t = 0;
        for (int round = 0; round < 20; ++round)
            for (int n : sizes)
            {
                // At least one sample is allocated so that the channel pointers are valid; the
                // view below then has the true length, 0 included.
                juce::AudioBuffer<float> b (2, std::max (n, 1));
                for (int i = 0; i < n; ++i, ++t)
                    for (int c = 0; c < 2; ++c)
                        b.setSample (c, i, 0.8f * (float) std::sin (0.05 * t + c));
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, 0, n);
                rig.opto->process (view, {});
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << rate << " " << n;
                if (n == 0)
                {
                    EXPECT_EQ (rig.opto->meterValue.load(), 0.0f);
                }
            }
        EXPECT_EQ (rig.opto->getLatencySamples(), 32);
        EXPECT_GT (rig.opto->meterValue.load(), 0.5f) << rate;
    }
}

// A loud key levels a quiet main signal; a key block shorter than the main block is ignored, so the
// module levels as with its own feedback detector.
TEST_P (OptoFlavours, ExternalKeyDrivesTheDetectorOnlyWhenItCoversTheBlock)
{
    float reduction[3];
    const int keyLengths[] = { 0, 512, 256 };   // 0: "extsc" off
    for (int k = 0; k < 3; ++k)
    {
        OptoRig rig (GetParam().iron);
        rig.set ("peak", 80.0f);
        rig.set ("extsc", keyLengths[k] > 0 ? 1.0f : 0.0f);
        rig.prepare (fs);
        const auto audio = sine (fs, 512, 0.01f);
        const auto key = sine (fs, std::max (1, keyLengths[k]), 0.5f, 200.0, 1);
        for (int b = 0; b < 60; ++b)
        {
            // A fresh copy each time, because process works in place. 60 blocks of 512 make 0.64
            // s.
            juce::AudioBuffer<float> copy (audio);
            vh::ProcessContext context;
            context.sidechain = &key;
            rig.opto->process (copy, context);
        }
        reduction[k] = rig.opto->meterValue.load();
    }
    EXPECT_LT (reduction[0], 0.5f);
    EXPECT_GT (reduction[1], 3.0f);
    // Exact equality: a key that is too short must leave the same result as "extsc" off, with no
    // partial use of its 256 samples.
    EXPECT_EQ (reduction[2], reduction[0]);
}

// Both curves switch to their flat part where the soft curve reaches 1 with zero slope, so they are
// continuous and never turn back.
TEST_P (OptoFlavours, ColourCurvesAreContinuousAndMonotonic)
{
    const bool iron = GetParam().iron != 0;
    // The headrooms at full colour, as the formula in the vector test gives them: 3.5 - 2.7 = 0.8
    // and 3.0 - 2.45 = 0.55.
    const float headroom = iron ? 0.8f : 0.55f;
    const float offset = vh::opto::tubeOffset();
    const auto shape = [&] (float x) {
        return iron ? vh::opto::ironShape (x, headroom, 1.0f / headroom) : vh::opto::tubeShape (x, headroom, 1.0f / headroom, offset);
    };
    float previous = shape (-8.0f * headroom);
    for (int i = -39999; i <= 40000; ++i)
    {
        const float x = headroom * 0.0002f * (float) i;   // -8 B .. 8 B
        const float y = shape (x);
        ASSERT_GE (y, previous - 1e-6f) << x;
        // One step in x is 0.0002 headrooms, so this allows a slope of up to 10; a larger rise
        // counts as a jump. The 1e-6 is room for float rounding.
        ASSERT_LT (y - previous, 0.002f * headroom + 1e-6f) << x;   // no jump anywhere
        previous = y;
    }
    if (! iron)
    {
        EXPECT_EQ (vh::opto::tubeShape (0.0f, headroom, 1.0f / headroom, offset), 0.0f);
        // An input of 100 headrooms lies far out on the flat part. The two limits differ in size
        // because the tube curve is asymmetric.
        EXPECT_NEAR (vh::opto::tubeShape (100.0f, 1.0f, 1.0f, offset), 0.8486862f, 1e-6f);
        EXPECT_NEAR (vh::opto::tubeShape (-100.0f, 1.0f, 1.0f, offset), -1.2169738f, 1e-6f);
    }
}

#if VH_OPTO_SHAPER_SSE
// The vector colour step does the scalar one's arithmetic in the same order, so the two agree to the bit.
TEST_P (OptoFlavours, VectorColourStepMatchesTheScalarOne)
{
    vh::opto::ColourSettings cs;
    cs.iron = GetParam().iron != 0;
    cs.offset = vh::opto::tubeOffset();
    // A fixed seed, so a failing trial comes back on the next run.
    juce::Random rng (11);
    for (float colour : { 0.0f, 0.35f, 1.0f })
    {
        cs.mix = colour;
        cs.headroom = cs.iron ? 3.5f - 2.7f * colour : 3.0f - 2.45f * colour;
        cs.invHeadroom = 1.0f / cs.headroom;
        for (int trial = 0; trial < 20000; ++trial)
        {
            // Drawn as an exponent from -5 to 3, so tiny values come up as often as ones far
            // beyond the headroom.
            const float scale = std::pow (10.0f, rng.nextFloat() * 8.0f - 5.0f);   // 1e-5 .. 1e3
            float v[4], a[4], b[4];
            for (auto& x : v)
                x = scale * (rng.nextFloat() * 2.0f - 1.0f);
            // Random draws would hardly ever give four exact zeros, so the first trial sets them.
            if (trial == 0)
                v[0] = v[1] = v[2] = v[3] = 0.0f;
            const float u = rng.nextFloat() * 0.12f;
            vh::opto::colourDifferenceScalar (v, u, cs, a);
            vh::opto::colourDifferenceSse (v, u, cs, b);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (a[k], b[k]) << "v " << v[k] << " u " << u << " colour " << colour;
        }
    }
}
#endif

INSTANTIATE_TEST_SUITE_P (Flavours, OptoFlavours, ::testing::ValuesIn (flavours),
                          [] (const auto& info) { return std::string (info.param.colourName); });
