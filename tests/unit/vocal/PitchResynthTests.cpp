/*
 * Runs synthetic tones through the pitch corrector and checks what comes out: frequency, delay,
 * dry mix, channel handling and recovery from bad samples. The usual path is to set the rig's
 * parameters, call prepare, then run a buffer, which is overwritten with the output. Two tests at
 * the start check the interpolated ring read and the ring of pitch frames on their own. Tests that
 * follow single grains feed blocks of 8 or 16 samples, because the resynthesis keeps just its
 * latest grain and a larger block could hide some.
 */
#include "tests/unit/vocal/PitchTestRig.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <vector>

using namespace vh;

namespace
{
// The sample counts in the tests depend on this rate: 4800 samples are 100 ms and 220 Hz has a
// period of 218.18 samples.
constexpr double rate = 48000.0;

// A stereo sine of hz run through a hard-tuning corrector; returns the output.
juce::AudioBuffer<float> tuneTone (test::PitchRig& rig, double hz, int samples, int blockSize = 512)
{
    // The caller sets its parameters before this call, since prepare happens here. blockSize must
    // not exceed the 512 samples announced to prepare.
    rig.tune->prepare (rate, 512, 2);
    juce::AudioBuffer<float> audio (2, samples);
    test::fillSine (audio, rate, hz);
    rig.run (audio, blockSize);
    return audio;
}
} // namespace

TEST (PitchResynth, CubicRingReadsAreExactOnQuadraticsAndSilentBeforeTheStart)
{
    // Sixteen slots hold times 16 .. 31 of q(t) = 0.5 t^2 - 3 t + 2, so reads wrap around the ring.
    auto q = [] (double t) { return 0.5 * t * t - 3.0 * t + 2.0; };
    // The slot is the time modulo 16, taken with the mask 15, so the ring length has to be a power
    // of two. Time 16 sits in slot 0 and time 31 in slot 15.
    float ring[16];
    for (int t = 16; t < 32; ++t)
        ring[t & 15] = (float) q (t);
    struct Case { double x; double expected; };
    // The reads stay below 30 so that the neighbours on both sides are still held. q(20) is 142
    // and q(21) is 159.5, so the allowed error of about 0.14 is far too small to let a
    // nearest-sample read pass at 20.25.
    for (auto c : { Case { 20.0, q (20.0) }, Case { 20.25, q (20.25) }, Case { 23.5, q (23.5) }, Case { 29.9, q (29.9) },
                    Case { 20.0000005, q (20.0) } })   // within 1e-6 of a whole time: the sample itself
        EXPECT_NEAR (ringReadCubic (ring, 15, c.x), c.expected, 1e-3 * std::abs (c.expected) + 1e-4) << c.x;

    // Before time 0 the ring is silent, even where the slots hold something.
    float ones[16];
    std::fill (ones, ones + 16, 1.0f);
    // Time -3 would map to slot 13, which holds 1, so the silence has to come from the time and
    // not from the slot.
    EXPECT_EQ (ringReadCubic (ones, 15, -3.0), 0.0f);
    EXPECT_EQ (ringReadCubic (ones, 15, 0.0), 1.0f);
    // Halfway between two samples the four weights are -1/16, 9/16, 9/16 and -1/16. With the first
    // neighbour taken as 0, the rest add up to 17/16 = 1.0625.
    EXPECT_FLOAT_EQ (ringReadCubic (ones, 15, 0.5), 1.0625f);   // the neighbour before 0 counts as 0
}

TEST (PitchFrameAt, InterpolatesBetweenVoicedFramesAndTakesTheNearerOtherwise)
{
    PitchFrameRing ring;
    ring.prepare();
    // With no frames yet, the read falls back to the period passed in, 192, unvoiced and
    // unshifted. The last argument matches the 64 samples between frames.
    auto v = ring.at (5.0, 192, 64);
    EXPECT_FALSE (v.voiced);
    EXPECT_EQ (v.period, 192.0f);
    EXPECT_EQ (v.outputPeriod, 192.0f);
    EXPECT_EQ (v.ratio, 1.0f);

    // The arguments are time, period, ratio and voicing; the output period is the period divided
    // by the ratio, such as 220 / 2 = 110.
    ring.append (1000, 200.0f, 1.0f, true);
    ring.append (1064, 220.0f, 2.0f, true);
    ring.append (1128, 300.0f, 1.0f, false);
    ring.append (1192, 240.0f, 1.0f, true);
    struct Case { double t; bool voiced; float period, ratio, outputPeriod; };
    // At 1016 each value is interpolated by itself: the output period goes a quarter of the way
    // from 200 to 110, giving 177.5, and is not 205 / 1.25 = 164. Near an unvoiced frame nothing
    // is blended, and a tie goes to the later frame: 1096 lies 32 from both 1064 and 1128 and
    // takes the one at 1128.
    for (auto c : { Case { 900.0, true, 200.0f, 1.0f, 200.0f },        // before every frame: the oldest
                    Case { 1000.0, true, 200.0f, 1.0f, 200.0f },
                    Case { 1016.0, true, 205.0f, 1.25f, 177.5f },      // a quarter of the way
                    Case { 1064.0, true, 220.0f, 2.0f, 110.0f },
                    Case { 1095.0, true, 220.0f, 2.0f, 110.0f },       // next to an unvoiced frame: the nearer
                    Case { 1096.0, false, 300.0f, 1.0f, 300.0f },
                    Case { 1159.0, false, 300.0f, 1.0f, 300.0f },
                    Case { 1160.0, true, 240.0f, 1.0f, 240.0f },
                    Case { 5000.0, true, 240.0f, 1.0f, 240.0f } })     // after the newest: the newest
    {
        v = ring.at (c.t, 192, 64);
        EXPECT_EQ (v.voiced, c.voiced) << c.t;
        EXPECT_FLOAT_EQ (v.period, c.period) << c.t;
        EXPECT_FLOAT_EQ (v.ratio, c.ratio) << c.t;
        EXPECT_FLOAT_EQ (v.outputPeriod, c.outputPeriod) << c.t;
    }

    // Overwritten frames are never read: before the oldest kept frame comes the oldest kept frame.
    for (int i = 0; i < PitchFrameRing::slots; ++i)
        ring.append (2000 + 64 * i, 100.0f + (float) i, 1.0f, true);
    // Time 1500 lies after the old frames and before the new ones at 2000. As a full ring of new
    // frames has replaced the old, the answer is the first new one with period 100, not the frame
    // at 1192.
    v = ring.at (1500.0, 192, 64);
    EXPECT_FLOAT_EQ (v.period, 100.0f);   // the first four frames are gone
}

TEST (PitchResynth, TunesAToneToTheNearestSemitone)
{
    // +30 cents over A3 comes down to A3; with transpose +2 it lands on B3.
    struct Case { double inHz; float transpose; double outHz; float outputPitch; };
    // 220 Hz raised by 30 cents is 223.85 Hz. Output pitches are note numbers, so A3 is 57 and two
    // semitones up is 59.
    for (auto c : { Case { 223.85, 0.0f, 220.0, 57.0f }, Case { 223.85, 2.0f, 246.94, 59.0f },
                    Case { 220.0, 1.0f, 233.08, 58.0f } })
    {
        test::PitchRig rig;
        rig.hardTune();
        rig.set ("transpose", c.transpose);
        const auto out = tuneTone (rig, c.inHz, 24000);
        // Settled within 100 ms of the tone reaching the output.
        const int from = 936 + 4800;
        // Measuring starts 5736 samples in: 936 of delay, then the 4800 allowed for settling.
        const double hz = test::measureHz (out.getReadPointer (0) + from, out.getNumSamples() - from, rate);
        EXPECT_NEAR (test::centsBetween (hz, c.outHz), 0.0, 5.0) << c.inHz << " +" << c.transpose << ": " << hz;
        EXPECT_NEAR (rig.tune->outputPitch.load(), c.outputPitch, 0.01f) << c.inHz;
        // Both channels carry the same sine, so the second must match the first to one part in a
        // million.
        EXPECT_NEAR (test::measureHz (out.getReadPointer (1) + from, out.getNumSamples() - from, rate), hz, 1e-6 * hz);
    }
}

TEST (PitchResynth, GrainsFollowTheOutputPeriodAndTheShelfLiftsWhileShifting)
{
    test::PitchRig rig;
    rig.hardTune();
    rig.set ("transpose", 1.0f);
    rig.tune->prepare (rate, 512, 2);
    // New grains are about 206 samples apart, so a block of 16 cannot hold two of them and no
    // centre is missed.
    juce::AudioBuffer<float> block (2, 16);
    double phase = 0.0;
    std::vector<double> centres;
    for (int b = 0; b < 24000 / 16; ++b)
    {
        // The phase is carried from block to block; restarting the sine each time would put a jump
        // every 16 samples.
        test::fillSine (block, rate, 220.0, 0.5f, &phase);
        rig.run (block, 16);
        const auto& g = rig.tune->resynth.lastGrain;
        // Skips the first 200 ms and the plain grains, and takes a grain once although it stays
        // the latest over many blocks.
        if (b * 16 > 9600 && g.fromMark && (centres.empty() || g.centre != centres.back()))
            centres.push_back (g.centre);
    }
    // About 70 centres are expected in the remaining 14400 samples. Without this check an empty
    // list would pass the loop below.
    ASSERT_GT (centres.size(), 20u);
    // The distance between grains sets the pitch heard: 218.18 samples divided by one semitone,
    // 1.0595, is about 205.9.
    for (size_t i = 1; i < centres.size(); ++i)
        EXPECT_NEAR (centres[i] - centres[i - 1], 218.18 / std::pow (2.0, 1.0 / 12.0), 0.5) << i;

    const auto& r = rig.tune->resynth;
    EXPECT_NEAR (r.shelfCornerHz, 48000.0 / (4.0 * 12.25), 15.0);
    EXPECT_FLOAT_EQ (r.shelfGainTarget, 1.2247f);
    // The gain in use approaches its target gradually, so it is compared with a tolerance after
    // the half second of audio.
    EXPECT_NEAR (r.shelfGain, 1.2247f, 1e-3f);
}

TEST (PitchResynth, AToneAlreadyInTuneComesOutAsTheDelayedInput)
{
    test::PitchRig rig;
    rig.hardTune();
    juce::AudioBuffer<float> in (2, 24000);
    test::fillSine (in, rate, 220.0);
    auto out = tuneTone (rig, 220.0, 24000);
    double error = 0.0, signal = 0.0;
    for (int i = 9600; i < 24000; ++i)
    {
        // The output lags the input by 936 samples, so each output sample is compared with the
        // input that far back.
        const double d = in.getSample (0, i - 936);
        error += (out.getSample (0, i) - d) * (out.getSample (0, i) - d);
        signal += d * d;
    }
    // -40 dB means the error has less than a ten-thousandth of the signal's power.
    EXPECT_LT (10.0 * std::log10 (error / signal), -40.0);
}

TEST (PitchResynth, FormantShiftReadsMarkGrainsFasterWithItsGainAndKeepsThePitch)
{
    // Live leaves little input after a mark, so there the rate is often held below the full ratio
    // (without a pitch shift, not above 1 at all: there it runs with a semitone up).
    struct Case { int mode; float transpose; double outHz; };
    for (auto [mode, transpose, outHz] : { Case { 0, 0.0f, 220.0 }, Case { 1, 1.0f, 233.08 } })
    {
        test::PitchRig rig;
        rig.hardTune();
        rig.set ("formant", 5.0f);
        // The mode has to be set before prepare, as the latency read afterwards depends on it.
        rig.set ("mode", (float) mode);
        rig.set ("transpose", transpose);
        rig.tune->prepare (rate, 512, 2);
        const int latency = rig.tune->getLatencySamples();
        juce::AudioBuffer<float> block (2, 16), out (2, 24000);
        double phase = 0.0, fastest = 0.0, lastCentre = -1.0;
        int shifted = 0, held = 0;
        for (int b = 0; b < 24000 / 16; ++b)
        {
            test::fillSine (block, rate, 220.0, 0.5f, &phase);
            rig.run (block, 16);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * 16, block, c, 0, 16);
            const auto& g = rig.tune->resynth.lastGrain;
            // The latest grain often stays the same over several blocks; comparing centres counts
            // it once.
            if (g.centre == lastCentre)
                continue;
            lastCentre = g.centre;
            if (g.fromMark && g.rate != 1.0)
            {
                ++shifted;
                fastest = std::max (fastest, g.rate);
                // Five semitones give a full rate of 2^(5/12) = 1.3348, so a rate under 1.33 was
                // held back.
                held += g.rate < 1.33 ? 1 : 0;
                EXPECT_GE (g.rate, 1.0);
                // The gain follows the formant setting and not the rate reached, so a grain held
                // back gets the same 1.4 dB as one at full rate.
                EXPECT_FLOAT_EQ (g.gain, std::pow (10.0f, 0.07f));
                // A grain reads halfWidth * rate beyond its source, so a faster rate needs more
                // input after the mark.
                EXPECT_LE (g.source + g.halfWidth * g.rate, g.inputEnd + 1e-9) << mode;   // only input that exists
            }
            else
                EXPECT_EQ (g.gain, 1.0f);
        }
        EXPECT_GT (shifted, 50) << mode;
        EXPECT_LE (fastest, std::pow (2.0, 5.0 / 12.0) + 1e-9);
        EXPECT_GT (fastest, 1.3);
        if (mode == 1)
        {
            EXPECT_GT (held, 5);
        }
        // The two modes differ in latency, so the start of the measurement uses the module's own
        // value.
        const int from = latency + 4800;
        const double hz = test::measureHz (out.getReadPointer (0) + from, out.getNumSamples() - from, rate);
        // Reading grains faster must not move the pitch, which comes from their spacing.
        EXPECT_NEAR (test::centsBetween (hz, outHz), 0.0, 5.0) << mode << ": " << hz;
    }
}

TEST (PitchResynth, GrainsStepOntoTheFirstMarkAndEaseBackWhenTheVoiceEnds)
{
    test::PitchRig rig;
    rig.hardTune();
    rig.set ("transpose", 1.0f);
    rig.tune->prepare (rate, 512, 2);
    const auto& r = rig.tune->resynth;
    juce::AudioBuffer<float> block (2, 8);
    double phase = 0.0, lastCentre = -1.0;
    std::vector<PitchGrain> grains;
    for (int b = 0; b < 30000 / 8; ++b)
    {
        // Silence for 100 ms, then the tone up to sample 20000, then silence again, which gives
        // one voice start and one voice end.
        if (b * 8 < 4800 || b * 8 >= 20000)
            block.clear();
        else
            test::fillSine (block, rate, 220.0, 0.5f, &phase);
        rig.run (block, 8);
        // Keeps the grains in order, one entry per centre, so neighbours in the list can be
        // compared below.
        if (r.lastGrain.centre != lastCentre)
            grains.push_back (r.lastGrain);
        lastCentre = r.lastGrain.centre;
    }

    size_t first = 0;
    while (first < grains.size() && ! grains[first].fromMark)
        ++first;
    ASSERT_LT (first, grains.size());
    // The checks read the grain before the first mark grain, so index 0 must not be that mark
    // grain.
    ASSERT_GT (first, 0u);
    // The plain grain before it was shortened so that the first mark grain sits on its mark.
    EXPECT_EQ (grains[first].source, grains[first].centre);
    // A plain grain normally advances by 192 samples; less than that shows it was cut short to
    // meet the mark.
    EXPECT_LT (grains[first - 1].spacing, 192.0);
    EXPECT_EQ (grains[first - 1].centre + grains[first - 1].spacing, grains[first].centre);

    size_t last = grains.size() - 1;
    while (last > 0 && ! grains[last].fromMark)
        --last;
    ASSERT_GT (last, first);
    // The offset is how far the input read lies from where the grain lands in the output. Shifting
    // the pitch moves the two apart.
    double offset = grains[last].source - grains[last].centre;
    ASSERT_GT (std::abs (offset), 1.0);
    int easing = 0;
    for (size_t i = last + 1; i < grains.size(); ++i)
    {
        // Plain grains after the voice keep 0.55 of the previous offset, and an offset already
        // below one sample becomes 0. From 3 it goes 1.65, 0.9075, 0. A sudden return to 0 would
        // read from a different place at once.
        offset = std::abs (offset) < 1.0 ? 0.0 : 0.55 * offset;
        easing += offset != 0.0 ? 1 : 0;
        EXPECT_NEAR (grains[i].source - grains[i].centre, offset, 1e-6) << i - last;
        EXPECT_EQ (grains[i].rate, 1.0);
    }
    EXPECT_GT (easing, 1);
}

TEST (PitchResynth, MixRampsToDryLinearlyOver30ms)
{
    test::PitchRig rig;
    rig.hardTune();
    rig.set ("transpose", 3.0f);
    rig.tune->prepare (rate, 512, 2);
    juce::AudioBuffer<float> in (2, 30000);
    test::fillSine (in, rate, 220.0);
    juce::AudioBuffer<float> audio;
    audio.makeCopyOf (in);
    // This buffer refers to the samples of audio instead of copying them, so the output is written
    // in place and in keeps the untouched input for comparison.
    juce::AudioBuffer<float> head (audio.getArrayOfWritePointers(), 2, 0, 12000);
    rig.run (head, 500);

    rig.set ("mix", 0.0f);
    for (int i = 12000; i < 30000; ++i)
    {
        // One-sample blocks let the mix be read after every single sample of the ramp.
        juce::AudioBuffer<float> one (audio.getArrayOfWritePointers(), 2, i, 1);
        rig.run (one, 1);
        const float mix = rig.tune->resynth.mixCurrent;
        const int k = i - 12000 + 1;
        // 30 ms are 1440 samples. The first sample after the change already takes a step, so k
        // starts at 1; at k = 720 the mix is 0.5.
        if (k < 1440)
            ASSERT_NEAR (mix, 1.0f - (float) k / 1440.0f, 5e-5f) << k;   // float steps
        else
        {
            // From here the mix must be exactly 0, not merely close, and the output bit for bit
            // the input of 936 samples earlier. The dry signal keeps the delay, so turning the mix
            // down does not shift the sound in time.
            ASSERT_EQ (mix, 0.0f) << k;
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (audio.getSample (c, i), in.getSample (c, i - 936)) << k;
        }
    }
}

TEST (PitchResynth, OnlyTheFirstTwoChannelsAreProcessedAndMonoMatchesStereo)
{
    test::PitchRig stereoRig, monoRig, wideRig;
    for (auto* rig : { &stereoRig, &monoRig, &wideRig })
    {
        rig->hardTune();
        rig->set ("transpose", 1.0f);
    }
    const auto stereo = tuneTone (stereoRig, 220.0, 12000);

    monoRig.tune->prepare (rate, 512, 1);
    juce::AudioBuffer<float> mono (1, 12000);
    test::fillSine (mono, rate, 220.0);
    monoRig.run (mono);

    wideRig.tune->prepare (rate, 512, 3);
    juce::AudioBuffer<float> wide (3, 12000);
    test::fillSine (wide, rate, 220.0);
    juce::AudioBuffer<float> original;
    original.makeCopyOf (wide);
    wideRig.run (wide);

    for (int i = 0; i < 12000; ++i)
    {
        // Exact equality works because the stereo channels are identical, so detection has the
        // same signal to work on in mono and stereo.
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;
        ASSERT_EQ (wide.getSample (0, i), stereo.getSample (0, i)) << i;
        ASSERT_EQ (wide.getSample (1, i), stereo.getSample (1, i)) << i;
        // The third channel is compared at the same index: it is neither tuned nor delayed.
        ASSERT_EQ (wide.getSample (2, i), original.getSample (2, i)) << i;
    }
}

TEST (PitchResynth, RendersDoNotDependOnTheBlockSize)
{
    // A gliding, shifted, formant-moved tone exercises marks, plain and mark grains and the shelf.
    auto render = [] (int blockSize)
    {
        test::PitchRig rig;
        rig.hardTune();
        rig.set ("transpose", -2.0f);
        rig.set ("formant", 2.0f);
        // The announced maximum is 1000 for each render, so the way the audio is split is the one
        // difference.
        rig.tune->prepare (rate, 1000, 2);
        juce::AudioBuffer<float> audio (2, 36000);
        double phase = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // The tone rises from 180 towards 280 Hz, with the phase added up sample by sample so
            // that the glide has no jumps. Silence after sample 30000 covers the end of a voice.
            const double hz = 180.0 + 100.0 * i / audio.getNumSamples();
            const float v = i > 30000 ? 0.0f : 0.4f * (float) std::sin (phase);
            phase += 2.0 * 3.141592653589793 * hz / rate;
            audio.setSample (0, i, v);
            // Half the level on the second channel makes a mix-up of the two channels visible.
            audio.setSample (1, i, 0.5f * v);
        }
        rig.run (audio, blockSize);
        return audio;
    };
    const auto reference = render (512);
    // Size 1 is the strictest: state advanced per block instead of per sample would show up as a
    // difference. The comparison is exact, so even a changed order of additions can fail it.
    for (int blockSize : { 1, 64, 1000 })
    {
        const auto other = render (blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (other.getSample (c, i), reference.getSample (c, i)) << blockSize << " " << c << " " << i;
    }
}

TEST (PitchResynth, BadInputLeavesTheOutputFiniteAndTuningResumes)
{
    // A NaN or infinity enters as silence; a burst near the float limit overflows the grain sums,
    // falls back to the dry sample there and must leave no state behind that keeps the output dry.
    struct Case { const char* label; float value; int length; };
    // 3.0e38 is finite and so passes a check for NaN or infinity, but two such samples added
    // exceed the float maximum of about 3.4e38.
    for (auto c : { Case { "nan", std::numeric_limits<float>::quiet_NaN(), 1 },
                    Case { "infinity", std::numeric_limits<float>::infinity(), 3 },
                    Case { "near the limit", 3.0e38f, 400 } })
    {
        test::PitchRig rig;
        rig.hardTune();
        rig.tune->prepare (rate, 512, 2);
        juce::AudioBuffer<float> audio (2, 48000);
        test::fillSine (audio, rate, 223.85);
        // Bad samples alternate between the channels: the single NaN hits just the first, yet both
        // outputs must stay finite.
        for (int i = 12000; i < 12000 + c.length; ++i)
            audio.setSample (i % 2, i, c.value);
        rig.run (audio, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << c.label << " " << ch << " " << i;
        // Leaves 250 ms from the first bad sample for the tuning to recover before measuring.
        const int from = 24000;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Each channel is measured by itself, so one that stayed dry would show up as 30 cents
            // too high.
            const double hz = test::measureHz (audio.getReadPointer (ch) + from, audio.getNumSamples() - from, rate);
            EXPECT_NEAR (test::centsBetween (hz, 220.0), 0.0, 5.0) << c.label << " " << ch << ": " << hz;
        }
    }
}
