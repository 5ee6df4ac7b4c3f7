/*
 * Plays generated signals through a stereo imager and compares the output with the input, with
 * computed levels or with a second instance. The audio cases sit in a table that one test walks
 * through; the other tests cover bad samples, reset, and the parameters with their ramp lengths. A
 * changed setting fades in while audio plays, whereas a reset after the change puts it in force at
 * once, so the tests choose between the two depending on whether they check the fade or the
 * settled sound. The generated signals assume 48 kHz.
 */
#include "tests/unit/synth/ImagerRig.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

using vh::test::ImagerRig;
using vh::test::sine;

namespace
{
// Different material on the two channels, lows to highs.
float music (int c, int i)
{
    // With the default splits at 250 and 4000 Hz, both channels have one tone in each band: 220,
    // 3100 and 9000 Hz here, 80, 330 and 5300 Hz on the right. So mid and side both carry signal
    // in all three bands.
    if (c == 0)
        return 0.4f * sine (220.0, i) + 0.2f * sine (3100.0, i) + 0.1f * sine (9000.0, i);
    return 0.3f * sine (330.0, i, 48000.0, 1.0) + 0.25f * sine (5300.0, i) + 0.15f * sine (80.0, i);
}

// Left and right are exact opposites, so the mid is 0 and whatever shows up there was added by the
// module. The lambda copies hz and amp because it outlives this call.
std::function<float (int, int)> sideOnly (double hz, float amp = 0.5f)
{
    return [hz, amp] (int c, int i) { return (c == 0 ? amp : -amp) * sine (hz, i); };
}

// Largest absolute difference over both channels. start skips the samples in which a fade is still
// running.
double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0)
{
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < a.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// The sample index passed to f starts at 0, so two calls with the same arguments give identical
// buffers.
juce::AudioBuffer<float> signalOf (double seconds, const std::function<float (int, int)>& f)
{
    const int n = (int) std::lround (seconds * 48000.0);
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

// Each check builds its own rigs, so the cases share no state and their order does not matter.
struct AudioCase
{
    const char* name;
    std::function<void()> check;
};

const AudioCase audioCases[] = {
    { "equal widths, mono bass off, balance 0: the unsplit path, the input itself at 100 %",
      [] {
          ImagerRig rig;
          const auto in = signalOf (0.5, music);
          auto out = in;
          rig.run (out);
          EXPECT_EQ (rig.imager->splitMix, 0.0f);
          EXPECT_LT (maxDifference (in, out), 1e-6);

          // 60 % everywhere: the plain mid and the side at 60 %, no crossover phase.
          ImagerRig narrow;
          for (auto* key : { "wlo", "wmid", "whi" })
              narrow.set (key, 60.0f);
          // Without this reset the widths would ramp from 100 % to 60 % and the first samples
          // would miss the expected scale.
          narrow.imager->reset();
          auto scaled = in;
          narrow.run (scaled);
          EXPECT_EQ (narrow.imager->splitMix, 0.0f);
          // Output is turned back into mid and side: the mid must equal the input's and the side
          // must be 0.6 of it, sample by sample. A crossover in the path would shift the phase and
          // fail this even with the right levels.
          double worst = 0.0;
          for (int i = 0; i < in.getNumSamples(); ++i)
          {
              const float l = in.getSample (0, i), r = in.getSample (1, i);
              const float ol = scaled.getSample (0, i), orr = scaled.getSample (1, i);
              worst = std::max (worst, (double) std::abs ((ol + orr) * 0.5f - (l + r) * 0.5f));
              worst = std::max (worst, (double) std::abs ((ol - orr) * 0.5f - 0.6f * (l - r) * 0.5f));
          }
          EXPECT_LT (worst, 1e-6);

          // Back from a split setting: the split fades out and the input returns exactly.
          rig.set ("whi", 150.0f);
          // 4800 samples are well past the 1920 of the fade, so the split stands at exactly 1
          // before the way back is tested.
          rig.play (0.1, music);
          EXPECT_EQ (rig.imager->splitMix, 1.0f);
          rig.set ("whi", 100.0f);
          // The fade out takes 1920 samples and the gain ramps 1440, so both are over by sample
          // 2400, where the comparison starts.
          const auto again = signalOf (0.2, music);
          auto back = again;
          rig.run (back);
          EXPECT_EQ (rig.imager->splitMix, 0.0f);
          EXPECT_LT (maxDifference (again, back, 2400), 1e-6);   // from 50 ms on
      } },

    { "\"whi\" 150 fades the split in over 40 ms; only the highs widen, by 1.5",
      [] {
          ImagerRig rig;
          // A short run with the defaults first, so the fade starts from a settled unsplit path
          // and its progress can be counted in samples.
          rig.play (0.01, music);
          ASSERT_EQ (rig.imager->splitMix, 0.0f);
          rig.set ("whi", 150.0f);
          rig.play (0.02, music);   // 960 samples: half way
          EXPECT_NEAR (rig.imager->splitMix, 0.5f, 1e-3f);
          rig.play (0.02, music);   // 40 ms, up to the rounding of 1920 float steps
          EXPECT_NEAR (rig.imager->splitMix, 1.0f, 1e-4f);
          // The sum of 1920 rounded steps may stop just beside 1. A little more audio must bring
          // it to exactly 1 and hold it there.
          rig.play (0.01, music);
          EXPECT_EQ (rig.imager->splitMix, 1.0f);

          struct Tone
          {
              double hz, gainDb, tolerance;
          };
          // The three tones lie above, between and below the splits at 4000 and 250 Hz. A width of
          // 1.5 is 20 * log10 (1.5) = 3.5218 dB, and only the top tone may get it.
          for (const Tone t : { Tone { 16000.0, 3.5218, 0.1 }, Tone { 1000.0, 0.0, 0.05 }, Tone { 100.0, 0.0, 0.05 } })
          {
              ImagerRig tone;
              tone.set ("whi", 150.0f);
              const auto out = tone.play (0.6, sideOnly (t.hz));
              // Measures the last 0.1 s of 0.6 s, when fade and filters have settled. 0.5 / sqrt
              // (2) is the RMS value of the side sine at the input.
              const int from = 24000, n = 4800;
              const double gain = vh::test::db (vh::test::msRms (out, true, from, n) / (0.5 / std::sqrt (2.0)));
              EXPECT_NEAR (gain, t.gainDb, t.tolerance) << t.hz << " Hz";
              EXPECT_LT (vh::test::msRms (out, false, from, n), 1e-5) << t.hz << " Hz: the mid stays empty";
          }
      } },

    { "on the split path the mid is the all-pass chain of the three split frequencies",
      [] {
          // The low band skips the upper split through an all-pass there, and everything passes
          // one at the mono frequency: the recombined mid is three all-passes in a row.
          ImagerRig rig;
          // Widening the highs is only the means to get onto the split path; widths act on the
          // side, so the mid keeps its level. "mono" stays off, yet the all-pass at its frequency
          // is still in the mid.
          rig.set ("whi", 150.0f);
          rig.set ("monof", 90.0f);
          // Puts the split fully in at the first sample with empty filters, like the three
          // sections below, so the comparison can begin at sample 0.
          rig.imager->reset();
          const auto in = signalOf (0.2, music);
          auto out = in;
          rig.run (out);
          vh::SvfSection a, b, c;
          vh::tuneAllPass (a, 250.0f);
          vh::tuneAllPass (b, 4000.0f);
          vh::tuneAllPass (c, 90.0f);
          double worst = 0.0;
          for (int i = 0; i < in.getNumSamples(); ++i)
          {
              const float m = (in.getSample (0, i) + in.getSample (1, i)) * 0.5f;
              // The sections are linear, so their order changes the result only by rounding, which
              // the tolerance of 1e-5 covers.
              const float expected = c.processSample (0, b.processSample (0, a.processSample (0, m)));
              worst = std::max (worst, (double) std::abs ((out.getSample (0, i) + out.getSample (1, i)) * 0.5f - expected));
          }
          EXPECT_LT (worst, 1e-5);
      } },

    { "x1 = x2 = 1000 puts the upper split at 1500 Hz",
      [] {
          // The upper split is kept at 1.5 times the lower one or more, so that the mid band
          // cannot close up. Here 1.5 * 1000 = 1500 overrides the 1000 that was asked for.
          ImagerRig rig;
          rig.set ("x1", 1000.0f);
          rig.set ("x2", 1000.0f);
          rig.play (0.01, music);
          // The gain of a section for cutoff f is tan (pi * f / rate). The comparisons are exact,
          // so pi and the order of the operations must match the module's in float. Mid and side
          // need the same cutoff, or they would no longer line up in phase when they are added.
          const float g = std::tan (1500.0f * 3.1415927f / 48000.0f);
          EXPECT_EQ (rig.imager->lastHighSplit, 1500.0f);
          EXPECT_EQ (rig.imager->highSplitMid.lowPass1.g, g);
          EXPECT_EQ (rig.imager->highSplitSide.highPass2.g, g);
          EXPECT_EQ (rig.imager->midAllpass.g, g);
          EXPECT_EQ (rig.imager->sideAllpass.type, 7);
          EXPECT_EQ (rig.imager->lowSplitSide.lowPass1.g, std::tan (1000.0f * 3.1415927f / 48000.0f));
          // x2 above 1.5 x1 holds.
          rig.set ("x2", 6000.0f);
          rig.play (0.01, music);
          EXPECT_EQ (rig.imager->lastHighSplit, 6000.0f);
      } },

    { "mono bass at 120 Hz: side at 40 Hz gone within 40 ms, a left-only 1 kHz stays left",
      [] {
          ImagerRig rig;
          const auto before = rig.play (0.2, sideOnly (40.0));
          // Skips the first 0.1 s and takes the next, four whole periods of 40 Hz, as the level
          // before the switch.
          const double level = vh::test::msRms (before, true, 4800, 4800);
          rig.set ("mono", 1.0f);
          // The first play used 9600 samples. Adding them here carries the sine on without a jump,
          // which would otherwise add energy of its own to the measurement.
          const auto after = rig.play (0.2, [] (int c, int i) { return sideOnly (40.0) (c, i + 9600); });
          // It fades rather than jumps: the first 10 ms still carry most of the side.
          EXPECT_GT (vh::test::db (vh::test::msRms (after, true, 0, 480) / level), -6.0);
          // Starts 40 ms after the switch and spans 2400 samples, two whole periods of 40 Hz.
          EXPECT_LT (vh::test::db (vh::test::msRms (after, true, 1920, 2400) / level), -30.0);

          ImagerRig left;
          left.set ("mono", 1.0f);
          left.imager->reset();
          // A signal on the left only is equal parts mid and side. It stays there only if both get
          // the same phase: the filter that takes the lows out of the side turns its phase even at
          // 1 kHz, and the mid has to be turned alike. A mismatch would leak into the right
          // channel, which must stay 60 dB down.
          const auto out = left.play (0.3, [] (int c, int i) { return c == 0 ? 0.5f * sine (1000.0, i) : 0.0f; });
          const double in = 0.5 / std::sqrt (2.0);
          EXPECT_LT (vh::test::db (vh::test::channelRms (out, 1, 9600, 4800) / in), -60.0);
          EXPECT_NEAR (vh::test::db (vh::test::channelRms (out, 0, 9600, 4800) / in), 0.0, 0.05);
      } },

    { "balance +100 gives L = -R, -100 gives L = R",
      [] {
          // At +100 only the side is left, so L + R must be 0; at -100 only the mid is left, so L
          // - R must be 0. The sign in the loop picks the right one.
          for (float bal : { 100.0f, -100.0f })
          {
              ImagerRig rig;
              rig.set ("bal", bal);
              const auto out = rig.play (0.2, music);
              double worst = 0.0;
              for (int i = 1440; i < out.getNumSamples(); ++i)   // after the 30 ms ramp
                  worst = std::max (worst, (double) std::abs (out.getSample (0, i) + (bal > 0 ? 1.0f : -1.0f) * out.getSample (1, i)));
              // Exactly 0, not merely small: the other part's gain has to end its ramp at a true
              // 0.
              EXPECT_EQ (worst, 0.0) << bal;
              // A silent output would also pass the check above, so this makes sure that the
              // wanted part is still there.
              EXPECT_GT (vh::test::channelRms (out, 0, 4800, 4800), 0.05) << bal;
          }
      } },

    { "readings: one channel, opposed channels, a level ratio, decay after silence",
      [] {
          ImagerRig rig;
          rig.play (0.2, sideOnly (500.0));
          EXPECT_LT (rig.imager->correlation.load(), -0.999f);

          // One channel has no side, so it must pass through untouched. The rig has just read a
          // correlation near -1, so the readings of 1 and 0 prove that this block sets them anew.
          juce::AudioBuffer<float> one (1, 256);
          for (int i = 0; i < 256; ++i)
              one.setSample (0, i, sine (300.0, i));
          const auto copy = one;
          rig.run (one);
          for (int i = 0; i < 256; ++i)
              ASSERT_EQ (one.getSample (0, i), copy.getSample (0, i)) << i;
          EXPECT_EQ (rig.imager->correlation.load(), 1.0f);
          EXPECT_EQ (rig.imager->width.load(), 0.0f);

          // L = s, R = s / 2: mid 0.75 s, side 0.25 s, side/mid energy 1/9, correlation 1.
          ImagerRig ratio;
          ratio.play (0.5, [] (int c, int i) { return (c == 0 ? 0.5f : 0.25f) * sine (700.0, i); });
          EXPECT_NEAR (ratio.imager->width.load(), 1.0f / 9.0f, 1e-4f);
          EXPECT_NEAR (ratio.imager->correlation.load(), 1.0f, 1e-5f);
          // Unrelated tones on the two sides: correlation near 0, side and mid alike.
          ImagerRig apart;
          // With no common part, mid and side are half the sum and half the difference of the same
          // two tones. Both have the same energy, which gives a width of 1.
          apart.play (1.0, [] (int c, int i) { return 0.4f * sine (c == 0 ? 400.0 : 1300.0, i); });
          EXPECT_NEAR (apart.imager->correlation.load(), 0.0f, 0.01f);
          EXPECT_NEAR (apart.imager->width.load(), 1.0f, 0.02f);

          // Silence: the sums fall with a 0.3 s time constant, then the readings rest at 1 and 0.
          const double lr = apart.imager->sumLR, ll = apart.imager->sumLL;
          apart.play (0.3, [] (int, int) { return 0.0f; });
          EXPECT_NEAR (apart.imager->sumLL / ll, std::exp (-1.0), 1e-6);
          EXPECT_NEAR (apart.imager->sumLR / lr, std::exp (-1.0), 1e-6);
          EXPECT_NEAR (apart.imager->correlation.load(), 0.0f, 0.01f);   // a ratio of decayed sums
          // 12 s are 40 time constants, which leaves about 4e-18 of the sums. Their ratio alone
          // would still read near 0 and 1, so the readings must switch to the rest values once the
          // sums are this small.
          apart.play (12.0, [] (int, int) { return 0.0f; }, 512);
          EXPECT_EQ (apart.imager->correlation.load(), 1.0f);
          EXPECT_EQ (apart.imager->width.load(), 0.0f);
      } },
};
} // namespace

TEST (StereoImager, Audio)
{
    // A failed ASSERT inside a check only leaves that lambda, so the cases after it still run.
    for (const auto& c : audioCases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

// A non-finite sample from an earlier module enters as 0; a value so large that the states
// overflow costs that one block.
TEST (StereoImager, BadSamplesDoNotStick)
{
    // NaN and both infinities are spread over the two channels. The clean copy has 0 in the same
    // places, so it is what the module should make of the bad input.
    const float inf = std::numeric_limits<float>::infinity();
    auto in = signalOf (0.3, music);
    in.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    in.setSample (1, 1500, inf);
    in.setSample (0, 2000, -inf);
    auto clean = in;
    clean.setSample (0, 1000, 0.0f);
    clean.setSample (1, 1500, 0.0f);
    clean.setSample (0, 2000, 0.0f);

    ImagerRig bad, good;
    for (auto* rig : { &bad, &good })
    {
        rig->set ("mono", 1.0f);
        rig->set ("whi", 140.0f);
        // Starts both rigs with mono bass and split in force, so the samples pass through the
        // recursive filters, where a single NaN would otherwise stay for good.
        rig->imager->reset();
    }
    bad.run (in);
    good.run (clean);
    // Both rigs compute the same thing from equal input once the bad samples count as 0, so not
    // even rounding may differ.
    EXPECT_EQ (maxDifference (in, clean), 0.0);
    // The sums behind the readings are recursive too. A NaN fails both range comparisons, so it
    // cannot slip through here.
    const float corr = bad.imager->correlation.load();
    EXPECT_TRUE (corr >= -1.0f && corr <= 1.0f) << corr;
    EXPECT_TRUE (std::isfinite (bad.imager->width.load()));

    // A block near the float limit, then music: the music plays as on a fresh instance.
    ImagerRig huge, fresh;
    // The float limit is about 3.4e38, so the sum of two such samples already overflows, although
    // each one is finite and passes as valid input.
    auto loud = signalOf (0.01, [] (int c, int) { return c == 0 ? 3.0e38f : 3.0e38f; });
    huge.run (loud);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (loud.getSample (c, i)));
    auto after = signalOf (0.2, music);
    auto reference = after;
    huge.run (after);
    fresh.run (reference);
    EXPECT_LT (maxDifference (after, reference), 1e-6);
    // The correlation matches exactly only if the overflowing block left nothing in the sums
    // behind it.
    EXPECT_EQ (huge.imager->correlation.load(), fresh.imager->correlation.load());
}

// reset forgets the signal: a reset instance plays like a freshly prepared one.
TEST (StereoImager, ResetMatchesAFreshInstance)
{
    ImagerRig used, fresh;
    for (auto* rig : { &used, &fresh })
    {
        rig->set ("mono", 1.0f);
        rig->set ("wlo", 70.0f);
        rig->set ("whi", 160.0f);
        rig->set ("bal", 20.0f);
    }
    // Fills filters, ramps and sums with signal that the fresh rig never sees.
    used.play (0.3, music);
    used.imager->reset();
    // The fresh rig is reset as well, because its settings were changed after it was prepared and
    // would otherwise still be ramping.
    fresh.imager->reset();
    // The channels are swapped against the first run, so the new side has the opposite sign and
    // left-over state would not blend in.
    auto a = signalOf (0.3, [] (int c, int i) { return music (1 - c, i); });
    auto b = a;
    used.run (a);
    fresh.run (b);
    EXPECT_EQ (maxDifference (a, b), 0.0);
    EXPECT_EQ (used.imager->correlation.load(), fresh.imager->correlation.load());
}

// Pins what hosts and saved settings depend on, ids, names, ranges and defaults, and then the
// lengths that follow from the sample rate. The id list is compared in order.
TEST (StereoImager, ParametersRampsAndLatency)
{
    ImagerRig rig;
    const juce::StringArray ids { "img_on", "img_x1", "img_x2", "img_wlo", "img_wmid", "img_whi", "img_mono", "img_monof", "img_bal" };
    EXPECT_EQ (rig.imager->paramIds, ids);

    struct Param
    {
        const char* key;
        const char* name;
        // centre is the value at half travel. For "x1" it is 250 in a range of 60 to 1000, where a
        // linear range would give 530, so the check also covers the skew.
        float min, max, def, centre;
    };
    const Param params[] = {
        { "x1", "Low/Mid Split", 60, 1000, 250, 250 },      { "x2", "Mid/High Split", 1000, 12000, 4000, 4000 },
        { "wlo", "Low Width", 0, 200, 100, 100 },           { "wmid", "Mid Width", 0, 200, 100, 100 },
        { "whi", "High Width", 0, 200, 100, 100 },          { "monof", "Mono Below", 40, 300, 120, 120 },
        { "bal", "M/S Balance", -100, 100, 0, 0 },          // linear: the mid-travel value is the middle
    };
    for (const auto& p : params)
    {
        auto* param = rig.param (p.key);
        ASSERT_NE (param, nullptr) << p.key;
        EXPECT_EQ (param->getName (64), p.name);
        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (range.start, p.min) << p.key;
        EXPECT_EQ (range.end, p.max) << p.key;
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), p.centre, 1e-3f) << p.key;
        // The parameter holds its default as 0 to 1, so it is converted back first; the tolerance
        // covers the rounding on the way through the skew.
        EXPECT_NEAR (range.convertFrom0to1 (param->getDefaultValue()), p.def, 1e-3f) << p.key;
    }
    EXPECT_EQ (rig.param ("mono")->getName (64), "Mono Bass");
    EXPECT_EQ (rig.param ("mono")->getDefaultValue(), 0.0f);
    EXPECT_EQ (rig.param ("x1")->getText (rig.param ("x1")->getValue(), 32), "250 Hz");

    EXPECT_EQ (rig.imager->getLatencySamples(), 0);
    EXPECT_EQ (rig.imager->getTailLengthSeconds(), 0.0);
    struct Rate
    {
        double rate;
        int rampSamples;
        float fadeSamples;
    };
    // Ramps last 30 ms and the fade 40 ms: 1440 and 1920 samples at 48 kHz, 1323 and 1764 at 44.1
    // kHz. At the extreme rate of 20 Hz, 0.6 samples become a ramp of 1, while the fade stays a
    // fraction, 0.8, which gives a step of 1.25.
    for (const Rate r : { Rate { 48000.0, 1440, 1920.0f }, Rate { 44100.0, 1323, 1764.0f }, Rate { 20.0, 1, 0.8f } })
    {
        ImagerRig at (r.rate);
        for (auto* ramp : { &at.imager->lowWidthRamp, &at.imager->monoRamp, &at.imager->sideGainRamp })
            EXPECT_EQ (ramp->length, r.rampSamples) << r.rate;
        EXPECT_FLOAT_EQ (at.imager->splitMixStep, 1.0f / r.fadeSamples) << r.rate;
    }
}
