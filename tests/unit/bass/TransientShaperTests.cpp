/*
 * Drives the transient shaper at 48 kHz and checks the gain it applies: its limits, its fade at
 * low level, its meters and its channel handling. Most scenarios are name-and-lambda entries in a
 * table that a single test walks; follower times, reset and non-finite input have tests of their
 * own. A scenario makes its own rig, sets raw parameter values and usually runs a copy of the
 * input, because the run overwrites its buffer and the untouched input is needed to work out the
 * gain. Some checks read or write the follower array directly, so they depend on the order of its
 * entries.
 */
#include "modules/bass/TransientShaper.h"
#include "tests/unit/bass/BassModuleRig.h"

#include <functional>

using vh::TransientShaper;
using Rig = vh::test::BassModuleRig<TransientShaper>;
using vh::test::copyOf;
using vh::test::gainDbOf;
using vh::test::makeSignal;

namespace
{
constexpr double rate = 48000.0;

Rig makeRig() { return Rig ("punch", "Attack"); }

// Samples where the gain can be read from the output over the input.
template <typename Visit>
void forEachGain (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, Visit visit)
{
    // Input at or next to zero is skipped, since a ratio to it says nothing about the gain; the
    // visitor can therefore get fewer calls than there are samples.
    for (int i = 0; i < in.getNumSamples(); ++i)
        if (std::abs (in.getSample (channel, i)) > 1.0e-30f)
            visit (i, gainDbOf (out.getSample (channel, i), in.getSample (channel, i)));
}

// The check holds its own assertions. A fatal one returns only from the innermost lambda it stands
// in, so inside a forEachGain visitor it ends that one visit and not the scenario.
struct ShaperCase
{
    const char* name;
    std::function<void()> check;
};

const ShaperCase shaperCases[] = {
    { "attack 0 and sustain 0: only Output acts, on any input",
      [] {
          for (float outDb : { -12.0f, -3.5f, 0.0f, 7.0f, 12.0f })
          {
              SCOPED_TRACE (outDb);
              auto rig = makeRig();
              rig.set ("output", outDb);
              rig.set ("attack", 0.0f);
              rig.set ("sustain", 0.0f);
              // Prepared after the settings so that Output starts at its target; a glide at the
              // start would break the fixed factor expected from sample 0.
              rig.prepare();
              const auto in = vh::test::hits ((int) rate, rate);
              auto out = copyOf (in);
              rig.run (out, 333);
              const double factor = std::pow (10.0, outDb / 20.0);
              // The tolerance is relative, one millionth of the expected value, so a zero input
              // sample demands an output of exactly zero.
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < in.getNumSamples(); ++i)
                      ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i) * factor, 1.0e-6 * std::abs (in.getSample (c, i) * factor))
                          << "channel " << c << " sample " << i;
              // gainDb carries the shaping alone: it must read 0 even when Output is at +12 dB.
              EXPECT_EQ (rig.module->gainDb, 0.0f);
          }
      } },

    { "attack +100, a click after reset: the gain reaches +15 dB and no more",
      [] {
          auto rig = makeRig();
          rig.set ("attack", 100.0f);
          // 1 ms click, then a quiet bed that shows the gain; the right channel is quieter and inverted.
          const auto in = makeSignal (2, (int) (0.3 * rate), [] (int c, int i) {
              // 48 samples are 1 ms at 48 kHz. The right channel gets -0.36 during the click and
              // -0.004 after it.
              const float v = i < 48 ? 0.9f : 0.01f;
              return c == 0 ? v : -0.4f * v;
          });
          auto out = copyOf (in);
          rig.run (out, 256);
          double highest = -100.0;
          // The gain is read from the left channel, then the right one must show the same dB value
          // although its level and sign differ, which rules out separate detection per channel.
          forEachGain (in, out, 0, [&] (int i, double db) {
              highest = std::max (highest, db);
              ASSERT_NEAR (gainDbOf (out.getSample (1, i), in.getSample (1, i)), db, 1.0e-4) << "both channels, one gain";
          });
          // The two bounds work together: the lower one proves that the limit was really reached,
          // so the upper one cannot pass just because the click was too weak.
          EXPECT_LE (highest, 15.0 + 1.0e-4);
          EXPECT_GE (highest, 14.99);
      } },

    { "sustain -100 on a long decay: never below -18 dB",
      [] {
          auto rig = makeRig();
          rig.set ("sustain", -100.0f);
          // The decay has a time constant of 960 samples, so half a second spans 25 of them and
          // ends near 1e-11. That is still far above the 1e-30 cutoff, so forEachGain reads the
          // whole decay.
          const auto in = makeSignal (2, (int) (0.5 * rate), [] (int c, int i) {
              const float v = 0.8f * (float) std::exp (-i / (0.02 * rate));
              return c == 0 ? v : 0.25f * v;
          });
          auto out = copyOf (in);
          rig.run (out, 480);
          double lowest = 100.0;
          forEachGain (in, out, 0, [&] (int, double db) { lowest = std::min (lowest, db); });
          EXPECT_GE (lowest, -18.0 - 1.0e-4);
          EXPECT_LE (lowest, -17.99);
      } },

    { "under -80 dBFS the shaping fades with E3 x 10000",
      [] {
          // One sample of a steady level x with followers set for a 20 dB onset: the gain that
          // sample gets scales with the slow follower's level below 1e-4.
          const auto gainAt = [] (float x) {
              auto rig = makeRig();
              rig.set ("attack", 50.0f);
              rig.prepare();
              // Entries 0 and 1 differ by a factor of ten, the 20 dB onset, while 2 and 3 are
              // equal so that the tail pair shows no difference. They are written after prepare
              // and right before the run, so the single sample starts from exactly these values.
              const float start[4] = { x, 0.1f * x, x, x };
              std::copy (start, start + 4, rig.module->envelopes);
              auto b = makeSignal (2, 1, [x] (int, int) { return x; });
              rig.run (b);
              return gainDbOf (b.getSample (0, 0), x);
          };
          // At 1e-3 the level is ten times above the point where the fade begins, so this is the
          // unfaded gain. It must be clearly above zero because the rows below divide by it.
          const double full = gainAt (1.0e-3f);
          EXPECT_GT (full, 0.2);
          // Each weight is the level times 10000: 5e-5 gives 0.5 and 2e-6 gives 0.02. At 1e-4 the
          // weight has just reached 1.
          const std::pair<float, double> rows[] = { { 1.0e-4f, 1.0 }, { 5.0e-5f, 0.5 }, { 1.0e-5f, 0.1 }, { 2.0e-6f, 0.02 } };
          for (auto [x, weight] : rows)
              EXPECT_NEAR (gainAt (x) / full, weight, 0.01 * weight) << "level " << x;
      } },

    { "Output 0 -> +6 dB while playing glides linearly over 960 samples; after prepare it applies at once",
      [] {
          auto rig = makeRig();
          const auto in = makeSignal (2, 1500, [] (int c, int) { return c == 0 ? 0.5f : -0.25f; });
          // The warm-up run makes the later Output change arrive during playback; without it the
          // glide would not be tested as a change between blocks.
          auto warm = copyOf (in);
          rig.run (warm, 256);
          rig.set ("output", 6.0f);
          auto out = copyOf (in);
          rig.run (out, 100);
          const double target = std::pow (10.0, 0.3);
          for (int c = 0; c < 2; ++c)
              for (int i = 0; i < 1500; ++i)
              {
                  // The glide is linear in the factor, not in dB. With a target of 1.9953 the
                  // first sample already gets one step, 1.00104, sample 479 gets 1.4976, and
                  // sample 959 lands on the target.
                  const double expected = i < 960 ? 1.0 + (target - 1.0) * (i + 1) / 960.0 : target;
                  ASSERT_NEAR (out.getSample (c, i) / in.getSample (c, i), expected, 1.0e-4) << "sample " << i;
              }

          rig.set ("output", -6.0f);
          rig.prepare();
          auto fresh = copyOf (in);
          rig.run (fresh);
          EXPECT_NEAR (fresh.getSample (0, 0) / in.getSample (0, 0), std::pow (10.0, -0.3), 1.0e-6);
          EXPECT_NEAR (fresh.getSample (1, 0) / in.getSample (1, 0), std::pow (10.0, -0.3), 1.0e-6);
      } },

    { "peakChangeDb is the signed larger excursion, meterValue the deepest cut; an empty block stores 0",
      [] {
          // The larger magnitude wins and keeps its sign; on a tie, as with -6 and 6, the boost is
          // reported. The cut is returned as a positive number.
          EXPECT_EQ (TransientShaper::peakChangeOf (-6.0f, 4.0f), -6.0f);
          EXPECT_EQ (TransientShaper::peakChangeOf (-6.0f, 6.0f), 6.0f);
          EXPECT_EQ (TransientShaper::deepestCutOf (-6.0f), 6.0f);
          EXPECT_EQ (TransientShaper::peakChangeOf (0.0f, 0.0f), 0.0f);
          EXPECT_EQ (TransientShaper::deepestCutOf (0.0f), 0.0f);

          // What a block reports agrees with the gains it applied.
          auto rig = makeRig();
          rig.set ("attack", 60.0f);
          rig.set ("sustain", -100.0f);
          const auto in = makeSignal (2, 9600, [] (int c, int i) {
              // The level falls from about 0.9 to about 0.02 at sample 200, which provokes a boost
              // and then a cut. The added 1e-3 keeps the input above the range where shaping
              // fades.
              const float v = (i < 200 ? 0.9f : 0.02f) * (float) std::exp (-i / 1500.0) + 1.0e-3f;
              return c == 0 ? v : 0.5f * v;
          });
          auto out = copyOf (in);
          // The whole signal goes through as one block, because the reported values describe a
          // block and are compared here with extremes taken over all samples.
          rig.run (out, 9600);
          double lowest = 0.0, highest = 0.0;
          forEachGain (in, out, 0, [&] (int, double db) {
              lowest = std::min (lowest, db);
              highest = std::max (highest, db);
          });
          // Both directions must occur, or the choice between boost and cut below would prove
          // nothing.
          ASSERT_GT (highest, 3.0);
          ASSERT_LT (lowest, -3.0);
          EXPECT_NEAR (rig.module->peakChangeDb.load(), highest < -lowest ? lowest : highest, 1.0e-3);
          EXPECT_NEAR (rig.module->meterValue.load(), -lowest, 1.0e-3);

          juce::AudioBuffer<float> empty (2, 0);
          // The module is called directly with no samples. The values left by the previous block
          // must be replaced by 0, not held.
          rig.module->process (empty, vh::ProcessContext {});
          EXPECT_EQ (rig.module->peakChangeDb.load(), 0.0f);
          EXPECT_EQ (rig.module->meterValue.load(), 0.0f);
      } },

    { "a focus raw value of 2.4 or 7 (or -3) takes Wide; 0.4 takes Tight",
      [] {
          const auto in = vh::test::hits ((int) rate, rate);
          // Each render uses a new rig, so the focus value is the only thing that can make two
          // results differ.
          const auto render = [&] (float focusRaw) {
              auto rig = makeRig();
              rig.set ("attack", 80.0f);
              rig.set ("sustain", 60.0f);
              rig.set ("focus", focusRaw);
              auto out = copyOf (in);
              rig.run (out);
              return out;
          };
          const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < a.getNumSamples(); ++i)
                      if (a.getSample (c, i) != b.getSample (c, i))
                          return false;
              return true;
          };
          const auto wide = render (2.0f), medium = render (1.0f), tight = render (0.0f);
          // The settings must first be shown to sound different; otherwise the equalities below
          // would hold for a focus that did nothing.
          EXPECT_FALSE (same (wide, medium));
          EXPECT_FALSE (same (tight, medium));
          // Fractions go to the nearest choice, but values out of range are not clamped to the
          // nearest end: -3 takes Wide, not Tight.
          EXPECT_TRUE (same (render (2.4f), wide));
          EXPECT_TRUE (same (render (7.0f), wide));
          EXPECT_TRUE (same (render (-3.0f), wide));
          EXPECT_TRUE (same (render (0.4f), tight));
      } },

    { "a mono buffer is shaped from channel 0; channels from the third on pass untouched",
      [] {
          const auto stereoIn = vh::test::hits ((int) (0.5 * rate), rate);
          const auto render = [] (juce::AudioBuffer<float>& b) {
              auto rig = makeRig();
              rig.set ("attack", 100.0f);
              rig.set ("sustain", -50.0f);
              rig.set ("output", 3.0f);
              rig.run (b, 500);
          };
          // Mono: the same as stereo with a silent right channel.
          auto mono = makeSignal (1, stereoIn.getNumSamples(), [&] (int, int i) { return stereoIn.getSample (0, i); });
          auto leftOnly = makeSignal (2, stereoIn.getNumSamples(), [&] (int c, int i) { return c == 0 ? stereoIn.getSample (0, i) : 0.0f; });
          render (mono);
          render (leftOnly);
          for (int i = 0; i < mono.getNumSamples(); ++i)
              ASSERT_EQ (mono.getSample (0, i), leftOnly.getSample (0, i)) << i;

          // Three channels: the first two as in stereo, the third as it came.
          auto three = makeSignal (3, stereoIn.getNumSamples(), [&] (int c, int i) {
              return c < 2 ? stereoIn.getSample (c, i) : 0.7f * (float) std::sin (0.05 * i);
          });
          // Copied before rendering, since render works in place.
          const auto thirdIn = copyOf (three);
          auto stereo = copyOf (stereoIn);
          render (three);
          render (stereo);
          for (int i = 0; i < three.getNumSamples(); ++i)
          {
              ASSERT_EQ (three.getSample (0, i), stereo.getSample (0, i)) << i;
              ASSERT_EQ (three.getSample (1, i), stereo.getSample (1, i)) << i;
              ASSERT_EQ (three.getSample (2, i), thirdIn.getSample (2, i)) << i;
          }
      } },
};
} // namespace

// A fatal assertion leaves only the check that raised it, so the remaining cases still run, and
// the trace names the one that failed.
TEST (TransientShaper, AudioAt48k)
{
    for (const auto& c : shaperCases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

// The onset follower rises and the tail follower falls with the times of the focus row: 63 % of
// a step at the onset time, 37 % left at the tail time.
TEST (TransientShaper, FocusTimesAtNamedMilliseconds)
{
    struct Row { float focus; double onsetMs, tailMs; };
    for (const Row row : { Row { 0.0f, 6.0, 150.0 }, Row { 1.0f, 15.0, 350.0 }, Row { 2.0f, 35.0, 800.0 } })
    {
        SCOPED_TRACE (row.focus);
        auto rig = makeRig();
        rig.set ("focus", row.focus);
        const int onset = (int) std::lround (row.onsetMs * rate / 1000.0);
        // The step lasts one onset time, for example 288 samples for 6 ms. The follower is
        // expected at 0.632 of the louder channel; an average of 1.0 and 0.3 would give about
        // 0.41.
        auto step = makeSignal (2, onset, [] (int c, int) { return c == 0 ? 1.0f : 0.3f; });
        rig.run (step, 64);
        EXPECT_NEAR (rig.module->envelopes[1], 1.0 - std::exp (-1.0), 2.0e-3);

        // A further 20 ms at the same level lets the tail follower settle near 1, so the fall
        // measured next starts from a known top.
        auto hold = makeSignal (2, (int) (0.02 * rate), [] (int c, int) { return c == 0 ? 1.0f : 0.3f; });
        rig.run (hold, 64);
        const float top = rig.module->envelopes[3];
        EXPECT_NEAR (top, 1.0f, 1.0e-4);
        const int tail = (int) std::lround (row.tailMs * rate / 1000.0);
        juce::AudioBuffer<float> silence (2, tail);
        // The buffer must be cleared by hand, as its constructor leaves the samples uninitialised.
        silence.clear();
        rig.run (silence, 512);
        EXPECT_NEAR (rig.module->envelopes[3] / top, std::exp (-1.0), 2.0e-3);
    }
}

// A host that stops and restarts the transport hears the shaper as a fresh instance.
TEST (TransientShaper, ResetSoundsLikeAFreshInstance)
{
    const auto first = vh::test::hits ((int) rate, rate, 3);
    const auto second = vh::test::hits ((int) rate, rate, 11);
    auto used = makeRig();
    auto fresh = makeRig();
    for (auto* r : { &used, &fresh })
    {
        r->set ("attack", 70.0f);
        r->set ("sustain", -60.0f);
        r->set ("output", -4.0f);
    }
    auto a = copyOf (first);
    used.run (a);
    used.set ("output", 5.0f);   // a glide under way when the reset comes
    auto b = copyOf (first);
    used.run (b, 100);
    used.module->reset();
    // The new Output is set before prepare so that this instance starts at +5 dB instead of
    // gliding there from -4 dB. Reset has to bring the used instance to the same point, to the
    // last bit.
    fresh.set ("output", 5.0f);
    fresh.prepare();

    auto x = copyOf (second), y = copyOf (second);
    used.run (x);
    fresh.run (y);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << c << " " << i;
}

// A non-finite sample from an earlier module enters as silence: the output is what zeros there
// would give, and the shaper sounds normally once the input is clean.
TEST (TransientShaper, NonFiniteSamplesEnterAsSilence)
{
    const auto clean = vh::test::hits ((int) rate, rate);
    auto dirty = copyOf (clean), zeroed = copyOf (clean);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int i = 1000; i < 1300; ++i)
    {
        // The index modulo 2 picks the channel and modulo 3 the bad value, so over six samples
        // each channel meets NaN and both infinities. The other channel keeps its normal sample at
        // that index.
        dirty.setSample (i % 2, i, bad[i % 3]);
        zeroed.setSample (i % 2, i, 0.0f);
    }
    auto a = makeRig(), b = makeRig();
    for (auto* r : { &a, &b })
    {
        r->set ("attack", 100.0f);
        r->set ("sustain", 100.0f);
    }
    a.run (dirty);
    b.run (zeroed);
    // Exact comparison also catches a NaN in the output, since NaN equals nothing.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < clean.getNumSamples(); ++i)
            ASSERT_EQ (dirty.getSample (c, i), zeroed.getSample (c, i)) << c << " " << i;
    EXPECT_TRUE (std::isfinite (a.module->gainDb));
}
