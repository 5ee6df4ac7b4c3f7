/*
 * Runs the sub octave generator on synthetic signals and compares its output with a separate
 * crossover, with a twin instance or with values worked out by hand. Most checks sit in a table of
 * named cases that a single test walks through; two further tests cover reset and non-finite
 * input. Where the divider or gate must be timed to the sample, a case sends blocks of one sample
 * and reads the module's members after each. Parameters and blocks go through the rig, and each
 * comparison uses fresh instances so that filter states start equal.
 */
#include "modules/bass/SubGenerator.h"
#include "tests/unit/bass/BassModuleRig.h"

#include <functional>

using vh::SubGenerator;
using Rig = vh::test::BassModuleRig<SubGenerator>;
using vh::test::copyOf;
using vh::test::makeSignal;

namespace
{
// Sample counts in the cases rest on this rate: 80 Hz has a period of exactly 600 samples, 480 Hz
// one of 100.
constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

Rig makeRig (double sampleRate = rate) { return Rig ("sub", "Sub", sampleRate); }

// A bass-like line, different in the two channels: 55 Hz with overtones left, 82 Hz right, with
// a quieter passage and a high part that only the upper band carries.
juce::AudioBuffer<float> bassLine (int samples, double sampleRate = rate)
{
    return makeSignal (2, samples, [sampleRate] (int c, int i) {
        const double t = i / sampleRate;
        const double f = c == 0 ? 55.0 : 82.0;
        // The level changes every 9600 samples, 0.2 s at 48 kHz, and the middle one of each three
        // stretches is ten times quieter. The high part below is not scaled, so the upper band
        // carries signal throughout.
        const double level = (i / 9600) % 3 == 1 ? 0.05 : 0.5;
        return (float) (level * (std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t + 0.4))
                        + 0.1 * std::sin (twoPi * (c == 0 ? 1500.0 : 2300.0) * t));
    });
}

juce::AudioBuffer<float> sine80 (int samples, float amplitude = 0.5f)
{
    return makeSignal (2, samples, [amplitude] (int, int i) { return amplitude * (float) std::sin (twoPi * 80.0 * i / rate); });
}

// The sub octave alone: the output of a twin whose sub amount is 0 taken from the output.
juce::AudioBuffer<float> subOnly (const juce::AudioBuffer<float>& in, float subPercent, int blockSize = 480)
{
    // Both instances get the same input in the same blocks with harmonics off, so the dry bands
    // cancel in the subtraction and only the sub octave remains.
    auto with = makeRig(), without = makeRig();
    with.set ("sub", subPercent);
    with.set ("harm", 0.0f);
    without.set ("sub", 0.0f);
    without.set ("harm", 0.0f);
    with.prepare();
    without.prepare();
    auto a = copyOf (in), b = copyOf (in);
    with.run (a, blockSize);
    without.run (b, blockSize);
    for (int c = 0; c < a.getNumChannels(); ++c)
        a.addFrom (c, 0, b, c, 0, a.getNumSamples(), -1.0f);
    return a;
}

// A section's frequency coefficient g is tan (pi corner / rate); 1e-5 tells 100 Hz from 100.2 Hz.
void expectCorner (float g, double hz, double sampleRate)
{
    // For corners far below the rate, g grows almost in step with the frequency: 100 and 100.2 Hz
    // differ by 2e-3, two hundred times the tolerance.
    const double expected = std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
    EXPECT_NEAR (g, expected, 1.0e-5 * expected) << hz << " Hz at " << sampleRate;
}

struct SubCase
{
    // Shown as the trace when a check fails, so it states the expected behaviour.
    const char* name;
    std::function<void()> check;
};

const SubCase subCases[] = {
    { "sub 0, harmonics 0, lows 0 dB: the sum of the crossover's bands",
      [] {
          // Set before prepare, so each split is in force from the first sample and no glide
          // disturbs the exact comparison.
          for (float split : { 100.0f, 63.0f, 240.0f })
          {
              SCOPED_TRACE (split);
              auto rig = makeRig();
              rig.set ("freq", split);
              rig.set ("sub", 0.0f);
              rig.set ("harm", 0.0f);
              rig.set ("lows", 0.0f);
              rig.prepare();
              const auto in = bassLine ((int) rate);
              auto out = copyOf (in);
              // 333 does not divide 48000, so the run ends with a short block and the block size
              // must not show in the output.
              rig.run (out, 333);

              // The expected value is the sum of the two bands, not the input: a crossover of this
              // kind adds up to a flat level but turns the phase. The same filter class is used
              // here, so the samples can be compared for equality.
              vh::Lr4Crossover reference;
              reference.setSampleRate (rate);
              reference.setCutoff (split);
              for (int i = 0; i < in.getNumSamples(); ++i)
                  for (int c = 0; c < 2; ++c)
                  {
                      float low, high;
                      reference.processChannelSample (c, in.getSample (c, i), low, high);
                      ASSERT_EQ (out.getSample (c, i), low + high) << "channel " << c << " sample " << i;
                  }
          }
      } },

    { "silence gives exact zeros and a closed gate",
      [] {
          auto rig = makeRig();
          rig.set ("sub", 100.0f);
          rig.set ("harm", 100.0f);
          rig.set ("lows", -6.0f);
          rig.prepare();
          juce::AudioBuffer<float> b (2, (int) rate);
          b.clear();
          rig.run (b);
          // Exact zeros rather than small values: a shaper with an offset at rest, or a gate that
          // is not quite closed, would fail here.
          for (int c = 0; c < 2; ++c)
              for (int i = 0; i < b.getNumSamples(); ++i)
                  ASSERT_EQ (b.getSample (c, i), 0.0f) << c << " " << i;
          EXPECT_EQ (rig.module->gate, 0.0f);
          EXPECT_EQ (rig.module->envelope, 0.0f);
          EXPECT_EQ (rig.module->subLevel.load(), 0.0f);
          EXPECT_EQ (rig.module->harmonicsLevel.load(), 0.0f);
          EXPECT_EQ (SubGenerator::harmonicSource (0.0f), 0.0f);
      } },

    { "a steady 80 Hz sine with sub 100: a 40 Hz square under the tone low-pass",
      [] {
          const auto s = subOnly (sine80 ((int) (2.0 * rate)), 100.0f);
          // The last second: whole periods of 40 Hz.
          const float* x = s.getReadPointer (0) + (int) rate;
          // Measuring over 40 whole periods of 40 Hz keeps one harmonic from leaking into the
          // reading of another. The first second is left out so that the filters and gate have
          // settled.
          const int n = (int) rate;
          const double fundamental = vh::test::amplitudeAt (x, n, 40.0, rate);
          EXPECT_GT (fundamental, 0.2);
          EXPECT_LT (vh::test::amplitudeAt (x, n, 80.0, rate), 0.01 * fundamental);   // a symmetric square
          // The third harmonic, a third of the fundamental in the square, is softened by the
          // 70 Hz low-pass (two sections, about -20 dB at 120 Hz).
          const double third = vh::test::amplitudeAt (x, n, 120.0, rate);
          // A third of the fundamental lowered by 20 dB is about 0.033 of it, between the two
          // bounds. An unfiltered square would give 0.33, a much steeper filter almost nothing.
          EXPECT_GT (third, 0.01 * fundamental);
          EXPECT_LT (third, 0.06 * fundamental);
          for (int i = 0; i < s.getNumSamples(); ++i)
              ASSERT_NEAR (s.getSample (0, i), s.getSample (1, i), 1.0e-6) << "the sub octave is mono";

          // The divider flips every 600 samples, once per period of the detector.
          auto rig = makeRig();
          rig.set ("sub", 100.0f);
          auto in = sine80 ((int) rate);
          float sign = rig.module->flipSign;
          std::vector<int> flips;
          for (int i = 0; i < in.getNumSamples(); ++i)
          {
              // Refers to one sample of the existing buffer without copying it. With blocks of one
              // sample, the sign can be read after each and a flip dated exactly.
              juce::AudioBuffer<float> one (in.getArrayOfWritePointers(), 2, i, 1);
              rig.module->process (one, vh::ProcessContext {});
              if (rig.module->flipSign != sign)
                  flips.push_back (i);
              sign = rig.module->flipSign;
          }
          // One flip per 600 samples makes about 80 in a second. Two flips form one period of the
          // square, 1200 samples or 40 Hz.
          ASSERT_GT (flips.size(), 70u);
          // Starts at 2 to leave out the first interval, which the onset of the detector filter
          // can still shift.
          for (size_t k = 2; k < flips.size(); ++k)
              ASSERT_EQ (flips[k] - flips[k - 1], 600) << "flip " << k;
      } },

    { "the gate opens with a time constant of 500 samples once the envelope passes 0.003",
      [] {
          auto rig = makeRig();
          rig.set ("sub", 100.0f);
          auto in = sine80 ((int) (0.1 * rate));
          int opened = -1;
          for (int i = 0; i < in.getNumSamples(); ++i)
          {
              juce::AudioBuffer<float> one (in.getArrayOfWritePointers(), 2, i, 1);
              rig.module->process (one, vh::ProcessContext {});
              if (opened < 0 && rig.module->envelope > 0.003f)
                  opened = i;
              // The opening sample already moves the gate, so the 500th step falls on opened +
              // 499.
              if (opened >= 0 && i == opened + 499)
              {
                  // Each step covers 0.002 of the remaining distance, so after 500 steps 0.998^500
                  // = 0.3675 is left and the gate stands at 0.6325. The line below compares that
                  // with the ideal 0.6321 of one time constant.
                  EXPECT_NEAR (rig.module->gate, 1.0 - std::pow (0.998, 500.0), 1.0e-4);
                  EXPECT_NEAR (rig.module->gate, 1.0 - std::exp (-1.0), 2.0e-3);
              }
          }
          ASSERT_GE (opened, 0);
          // The bound also guarantees that sample opened + 499 lies within the 4800 processed, so
          // the gate check above was really reached.
          EXPECT_LT (opened, 480);   // within 10 ms of the onset
      } },

    { "flips are at least 121 samples apart: a rising crossing 120 samples after a flip does not flip, 121 does",
      [] {
          struct Row { int crossingAfter; bool flips; };
          for (const Row row : { Row { 120, false }, Row { 121, true }, Row { 400, true } })
          {
              SCOPED_TRACE (row.crossingAfter);
              auto rig = makeRig();
              auto& m = *rig.module;
              // Far more than the minimum gap, so the first crossing from -0.5 to 0.5 flips at
              // once and starts the count for the row.
              m.samplesSinceFlip = 1000;
              m.previousDetector = -0.5f;
              ASSERT_TRUE (m.stepDivider (0.5f, 120));
              EXPECT_EQ (m.flipSign, -1.0f);
              // One step stays positive and the rest are negative, so no rising crossing occurs
              // until the call after the loop, exactly crossingAfter steps after the flip.
              for (int k = 1; k < row.crossingAfter; ++k)
                  EXPECT_FALSE (m.stepDivider (k == 1 ? 0.2f : -0.3f, 120));
              // The distance must exceed the 120 passed in, not merely reach it. A crossing that
              // comes too early is dropped and the sign stays at -1.
              EXPECT_EQ (m.stepDivider (0.3f, 120), row.flips);
              EXPECT_EQ (m.flipSign, row.flips ? 1.0f : -1.0f);
          }

          // A detector that only touches 0 does not flip; one that leaves 0 upwards does.
          auto rig = makeRig();
          auto& m = *rig.module;
          m.samplesSinceFlip = 1000;
          // A flip needs a previous value of 0 or less and a new one above 0. Rising to 0 and
          // resting there is not enough, and the tiny positive step after the loop is.
          for (float d : { -0.4f, -0.1f, 0.0f, -0.1f, 0.0f, 0.0f })
              EXPECT_FALSE (m.stepDivider (d, 120)) << d;
          EXPECT_EQ (m.flipSign, 1.0f);
          EXPECT_TRUE (m.stepDivider (1.0e-6f, 120));
          EXPECT_EQ (m.flipSign, -1.0f);

          // In audio: a 480 Hz tone crosses every 100 samples, so only every second crossing flips.
          auto audioRig = makeRig();
          audioRig.set ("freq", 250.0f);
          audioRig.set ("sub", 100.0f);
          // Crossings come every 100 samples, fewer than the 121 needed, so one is skipped and the
          // next, at 200, flips.
          auto in = makeSignal (2, (int) (0.5 * rate), [] (int, int i) { return 0.8f * (float) std::sin (twoPi * 480.0 * i / rate); });
          float sign = audioRig.module->flipSign;
          std::vector<int> flips;
          for (int i = 0; i < in.getNumSamples(); ++i)
          {
              juce::AudioBuffer<float> one (in.getArrayOfWritePointers(), 2, i, 1);
              audioRig.module->process (one, vh::ProcessContext {});
              if (audioRig.module->flipSign != sign)
                  flips.push_back (i);
              sign = audioRig.module->flipSign;
          }
          ASSERT_GT (flips.size(), 100u);
          for (size_t k = 20; k < flips.size(); ++k)   // once the detector has settled (80 ms)
              ASSERT_EQ (flips[k] - flips[k - 1], 200) << "flip " << k;
      } },

    { "freq moved 0.05 Hz: no retune; 0.2 Hz: retune with the states kept",
      [] {
          const auto in = sine80 ((int) (0.5 * rate));
          auto moved = makeRig(), still = makeRig(), small = makeRig();
          // All three instances go through the same warm-up with the split at 100 Hz, so any later
          // difference comes from the change of freq alone.
          for (auto* r : { &moved, &still, &small })
          {
              r->set ("sub", 60.0f);
              auto warm = copyOf (in);
              r->run (warm);
          }
          const float g100 = still.module->crossover.lowPass1.g;
          expectCorner (g100, 100.0, rate);
          small.set ("freq", 100.05f);
          moved.set ("freq", 100.2f);
          // Goes on with the sine at the phase where the warm-up ended; a jump here would hide
          // whether the filter states were kept.
          const auto next = makeSignal (2, 480, [&] (int, int i) { return 0.5f * (float) std::sin (twoPi * 80.0 * (i + in.getNumSamples()) / rate); });
          auto a = copyOf (next), b = copyOf (next), c = copyOf (next);
          moved.run (a);
          still.run (b);
          small.run (c);

          EXPECT_EQ (small.module->crossover.lowPass1.g, g100);
          // Holds the frequency the filters were last tuned to, so it stays at 100 while the
          // parameter already reads 100.05.
          EXPECT_EQ (small.module->lastFreq, 100.0f);
          for (int i = 0; i < 480; ++i)
              ASSERT_EQ (c.getSample (0, i), b.getSample (0, i)) << i;

          const auto& m = *moved.module;
          EXPECT_EQ (m.lastFreq, 100.2f);
          expectCorner (m.crossover.lowPass1.g, 100.2, rate);
          // Every filter that depends on the split must move with it: both crossover sides, the
          // detector, and the harmonics band from 1.2 to 7 times the split.
          expectCorner (m.crossover.highPass2.g, 100.2, rate);
          expectCorner (m.detectorLowpass[1].g, 100.2, rate);
          expectCorner (m.harmonicsHighpass[0].g, 1.2 * 100.2, rate);
          expectCorner (m.harmonicsLowpass.g, 7.0 * 100.2, rate);
          // Kept states: the first samples after the retune go on from where the signal was
          // (a cleared filter would start again from silence, about 0.4 away).
          for (int i = 0; i < 8; ++i)
              EXPECT_NEAR (a.getSample (0, i), b.getSample (0, i), 0.01) << i;
          // Shows that the retune takes effect from the first sample of the block; without this
          // the closeness above would also hold if nothing had changed.
          EXPECT_NE (a.getSample (0, 0), b.getSample (0, 0));
      } },

    { "at 250 Hz the detector stays at 160 Hz and the harmonics band runs from 300 to 1750 Hz",
      [] {
          struct Row { double sampleRate, harmonicsTop; };
          // The top of the band is 7 * 250 = 1750 Hz but is held at 0.45 of the sample rate. At
          // 3000 Hz that is 1350, which keeps the corner below half the rate, where the tangent
          // would run off.
          for (const Row row : { Row { 48000.0, 1750.0 }, Row { 96000.0, 1750.0 }, Row { 3000.0, 1350.0 } })
          {
              SCOPED_TRACE (row.sampleRate);
              auto rig = makeRig (row.sampleRate);
              rig.set ("freq", 250.0f);
              rig.set ("tone", 45.0f);
              auto b = bassLine (256, row.sampleRate);
              rig.run (b);
              const auto& m = *rig.module;
              for (int k = 0; k < 2; ++k)
              {
                  // The detector follows the split only up to 160 Hz, whereas the crossover below
                  // does reach 250.
                  expectCorner (m.detectorLowpass[k].g, 160.0, row.sampleRate);
                  EXPECT_EQ (m.detectorLowpass[k].type, vh::SvfType::lowPass);
                  expectCorner (m.harmonicsHighpass[k].g, 300.0, row.sampleRate);
                  EXPECT_EQ (m.harmonicsHighpass[k].type, vh::SvfType::highPass);
                  expectCorner (m.toneLowpass[k].g, 45.0, row.sampleRate);
                  EXPECT_FLOAT_EQ (m.detectorLowpass[k].k, 1.4142271f);
              }
              expectCorner (m.harmonicsLowpass.g, row.harmonicsTop, row.sampleRate);
              expectCorner (m.crossover.lowPass1.g, 250.0, row.sampleRate);
              // One section falls by 20 log10 of k at its corner, 3.01 dB for a k of about 1.4142,
              // so this ties the stored k to the actual response.
              EXPECT_NEAR (vh::svfMagnitudeDb (m.detectorLowpass[0], 160.0f), -3.01, 0.01);
          }
      } },

    { "meter fractions: 0.5 gives 0.8746, 0.001 gives 0, 1 or more gives 1",
      [] {
          // The scale is linear in dB from -48 to 0: 0.5 is -6.02 dB, giving 41.98 / 48 = 0.8746,
          // and 0.0630957 is -24 dB, the middle. Zero input must give 0 rather than minus
          // infinity.
          const std::pair<float, float> rows[] = { { 0.5f, 0.8746f }, { 0.001f, 0.0f }, { 1.0f, 1.0f }, { 4.0f, 1.0f },
                                                    { 0.0f, 0.0f }, { 1.0e-7f, 0.0f }, { 0.0630957f, 0.5f } };
          for (auto [peak, fraction] : rows)
              EXPECT_NEAR (SubGenerator::meterFraction (peak), fraction, 1.0e-4) << peak;

          // The meters read the block's own sub and harmonics peaks.
          auto rig = makeRig();
          rig.set ("sub", 100.0f);
          rig.set ("harm", 100.0f);
          rig.prepare();
          auto warm = sine80 ((int) rate);
          rig.run (warm);
          // The warm-up ends after 80 whole periods, so a sine starting at phase 0 continues it
          // without a step.
          const auto in = sine80 (480);
          auto out = copyOf (in);
          rig.run (out, 480);
          // The same 48480 samples with harmonics off; the peak of the last 480 must match the sub
          // meter, which shows that the meter covers the latest block only and leaves the
          // harmonics out.
          const auto s = subOnly (sine80 ((int) rate + 480), 100.0f);
          float peak = 0.0f;
          for (int i = (int) rate; i < (int) rate + 480; ++i)
              peak = std::max (peak, std::abs (s.getSample (0, i)));
          EXPECT_NEAR (rig.module->subLevel.load(), SubGenerator::meterFraction (peak), 1.0e-4);
          EXPECT_GT (rig.module->harmonicsLevel.load(), 0.3f);
      } },

    { "a mono buffer writes channel 0 only, as a stereo pair of equal channels would",
      [] {
          const auto stereo = bassLine ((int) (0.5 * rate));
          auto mono = makeSignal (1, stereo.getNumSamples(), [&] (int, int i) { return stereo.getSample (0, i); });
          auto pair = makeSignal (2, stereo.getNumSamples(), [&] (int, int i) { return stereo.getSample (0, i); });
          // A third channel with a constant 0.3 shows whether channels beyond the first two are
          // left alone, neither processed nor mixed into the sub.
          auto three = makeSignal (3, stereo.getNumSamples(), [&] (int c, int i) { return c < 2 ? stereo.getSample (c, i) : 0.3f; });
          auto plain = copyOf (stereo);
          for (auto* b : { &mono, &pair, &three, &plain })
          {
              // A new instance for each buffer, so that nothing carries over and the results can
              // be compared for equality.
              auto rig = makeRig();
              rig.set ("sub", 80.0f);
              rig.set ("harm", 60.0f);
              rig.set ("lows", -9.0f);
              rig.prepare();
              rig.run (*b, 500);
          }
          for (int i = 0; i < mono.getNumSamples(); ++i)
          {
              ASSERT_EQ (mono.getSample (0, i), pair.getSample (0, i)) << i;
              ASSERT_EQ (three.getSample (0, i), plain.getSample (0, i)) << i;
              ASSERT_EQ (three.getSample (1, i), plain.getSample (1, i)) << i;
              ASSERT_EQ (three.getSample (2, i), 0.3f) << i;
          }
      } },

    { "Original Lows glides over 40 ms (1920 samples)",
      [] {
          auto rig = makeRig();
          rig.set ("sub", 0.0f);
          rig.set ("harm", 0.0f);
          rig.prepare();
          const auto in = bassLine (4000);
          vh::Lr4Crossover reference;
          reference.setSampleRate (rate);
          reference.setCutoff (100.0f);
          auto first = makeSignal (2, 1000, [&] (int c, int i) { return in.getSample (c, i); });
          rig.run (first);
          // Changed between two blocks, so the glide starts with the first sample of the second
          // run.
          rig.set ("lows", -24.0f);
          auto rest = makeSignal (2, 3000, [&] (int c, int i) { return in.getSample (c, i + 1000); });
          // Blocks of 256 make the glide of 1920 samples span several calls; it must go on across
          // them without starting again.
          rig.run (rest, 256);
          const double target = std::pow (10.0, -24.0 / 20.0);
          for (int i = 0; i < 4000; ++i)
              for (int c = 0; c < 2; ++c)
              {
                  float low, high;
                  // The reference also runs through the first 1000 samples, though they are not
                  // compared, because its filter states must match the module's when the glide
                  // begins.
                  reference.processChannelSample (c, in.getSample (c, i), low, high);
                  if (i < 1000)
                      continue;
                  // The first sample after the change already takes one step, so k starts at 1.
                  // Halfway, at k = 960, the gain is 1 + (0.0631 - 1) / 2 = 0.53, and from 1920 on
                  // it rests at the target.
                  const int k = i - 1000 + 1;
                  const double gain = k < 1920 ? 1.0 + (target - 1.0) * k / 1920.0 : target;
                  // Only the low band is scaled. The tolerance leaves room for rounding that a
                  // gain stepped in floats can gather.
                  ASSERT_NEAR (rest.getSample (c, i - 1000), low * gain + high, 5.0e-5) << "sample " << i;
              }
      } },
};
} // namespace

// A failed ASSERT inside a case returns from that case's function only, so the remaining cases
// still run.
TEST (SubGenerator, AudioAt48k)
{
    for (const auto& c : subCases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

// Compares for exact equality, so any state that reset leaves behind can show: a divider left at
// -1 would invert the sub octave, and an open gate would change its onset.
TEST (SubGenerator, ResetSoundsLikeAFreshInstance)
{
    const auto first = bassLine ((int) rate);
    // Other frequencies and levels than the first signal, so leftovers of the first cannot pass
    // for part of the expected output.
    const auto second = makeSignal (2, (int) rate, [] (int c, int i) {
        return (c == 0 ? 0.4f : 0.3f) * (float) std::sin (twoPi * (c == 0 ? 70.0 : 45.0) * i / rate);
    });
    auto used = makeRig(), fresh = makeRig();
    for (auto* r : { &used, &fresh })
    {
        r->set ("sub", 90.0f);
        r->set ("harm", 70.0f);
        r->set ("lows", -6.0f);
        r->set ("tone", 90.0f);
        r->set ("freq", 140.0f);
    }
    auto a = copyOf (first);
    used.run (a);
    used.set ("sub", 20.0f);   // a glide under way when the reset comes
    auto b = copyOf (first);
    used.run (b, 100);
    used.module->reset();
    fresh.set ("sub", 20.0f);
    fresh.prepare();

    auto x = copyOf (second), y = copyOf (second);
    used.run (x);
    fresh.run (y);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << c << " " << i;
}

// A non-finite sample from an earlier module enters as silence, and the generator sounds normally
// once the input is clean.
TEST (SubGenerator, NonFiniteSamplesEnterAsSilence)
{
    const auto clean = bassLine ((int) rate);
    auto dirty = copyOf (clean), zeroed = copyOf (clean);
    for (int i = 2000; i < 2600; ++i)
    {
        // Only one channel is hit at each sample and the other keeps its value, so samples must be
        // replaced one by one, not in pairs. The steps of 2 and 3 together bring both NaN and
        // infinity to both channels.
        dirty.setSample (i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
        zeroed.setSample (i % 2, i, 0.0f);
    }
    auto a = makeRig(), b = makeRig();
    for (auto* r : { &a, &b })
    {
        r->set ("sub", 100.0f);
        r->set ("harm", 100.0f);
    }
    a.run (dirty);
    b.run (zeroed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < clean.getNumSamples(); ++i)
        {
            // Checked to the end of the signal, far past the last bad sample, because a NaN that
            // enters a recursive filter stays in its state and spoils everything after it.
            ASSERT_TRUE (std::isfinite (dirty.getSample (c, i))) << c << " " << i;
            ASSERT_EQ (dirty.getSample (c, i), zeroed.getSample (c, i)) << c << " " << i;
        }
}
