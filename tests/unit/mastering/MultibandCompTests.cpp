/*
 * Checks the compressor's parameter declarations, its knee curve and its processing of generated
 * signals. The audio cases share one pattern: build a rig, write raw parameter values, make a
 * signal, run a copy through in blocks, then compare the copy with the input or read the
 * gain-reduction values the module publishes. Those values belong to the latest block, so they are
 * read right after a run or in its per-block callback. Every case makes its own rig or module, so
 * none depends on the order of the table.
 */
#include "tests/unit/mastering/MultibandCompRig.h"

#include <limits>

// The three-band compressor at 48 kHz: its parameters and what it does to audio.
namespace vh::test
{
namespace
{

TEST (MultibandCompParameters, SeventeenInOrderWithNamesRangesAndCentres)
{
    MultibandCompRig rig;
    EXPECT_EQ (rig.module->id, "mb");
    EXPECT_EQ (rig.module->displayName, "Multiband");
    EXPECT_EQ (rig.module->colourTemperature, "7000K");
    EXPECT_TRUE (rig.module->defaultOn);
    EXPECT_EQ (rig.module->getLatencySamples(), 0);

    juce::StringArray ids, names;
    // Walks the processor's own list, so the order compared is the order in which the parameters
    // were declared.
    for (auto* p : rig.tree->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        {
            ids.add (withId->paramID);
            names.add (withId->getName (64));
        }
    // The on switch comes ahead of the seventeen, so band parameters sit at 3 + 5 * band + key:
    // Mid Ratio is 3 + 5 + 1 = 9 and High Gain 3 + 10 + 4 = 17.
    juce::StringArray expected { "mb_on", "mb_x1", "mb_x2" };
    for (auto band : { "lo", "mid", "hi" })
        for (auto key : { "_thresh", "_ratio", "_attack", "_release", "_gain" })
            expected.add (juce::String ("mb_") + band + key);
    EXPECT_EQ (ids, expected);
    EXPECT_EQ (names[1], "Low/Mid");
    EXPECT_EQ (names[2], "Mid/High");
    EXPECT_EQ (names[3], "Low Threshold");
    EXPECT_EQ (names[9], "Mid Ratio");
    EXPECT_EQ (names[17], "High Gain");

    struct Row
    {
        const char* id;
        float min, max, def, mid;   // mid: the value at half travel (the skew centre, or the middle)
        const char* text;           // the default as the host shows it
    };
    const Row rows[] = {
        { "mb_x1", 40, 1000, 150, 200, "150 Hz" },
        { "mb_x2", 1000, 12000, 3000, 3000, "3.00 kHz" },
        { "mb_lo_thresh", -60, 0, -12, -30, "-12.0 dB" },
        { "mb_mid_ratio", 1, 10, 2, 2.5f, "2.0:1" },
        { "mb_lo_attack", 0.1f, 200, 20, 15, "20.0 ms" },
        { "mb_mid_attack", 0.1f, 200, 10, 15, "10.0 ms" },
        { "mb_hi_attack", 0.1f, 200, 5, 15, "5.00 ms" },
        { "mb_lo_release", 10, 2000, 200, 200, "200 ms" },
        { "mb_mid_release", 10, 2000, 150, 200, "150 ms" },
        { "mb_hi_release", 10, 2000, 100, 200, nullptr },   // 99.99998 after the host's round trip
        { "mb_hi_gain", -12, 12, 0, 0, "0.0 dB" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (rig.tree->state.getParameter (r.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getNormalisableRange().start, r.min);
        EXPECT_EQ (p->getNormalisableRange().end, r.max);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), r.def, 1.0e-3f);
        // The tolerance grows with the range: 0.009 for a ratio from 1 to 10, but 11 Hz for x2,
        // whose range spans 11000 Hz.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), r.mid, 1.0e-3f * (r.max - r.min));
        if (r.text != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), juce::String (r.text));
        }
    }
}

TEST (MultibandCompKnee, SixDecibelsWideAroundTheThreshold)
{
    // The argument is the level over the threshold. Within 3 dB either side the values fit (over +
    // 3)^2 / 12: 0 gives 9 / 12 = 0.75 and 1 gives 16 / 12. At 3 it gives 36 / 12 = 3 and at -3 it
    // gives 0, so the curve joins the straight parts without a jump.
    EXPECT_FLOAT_EQ (MultibandComp::softKneeDb (3.0f), 3.0f);
    EXPECT_FLOAT_EQ (MultibandComp::softKneeDb (0.0f), 0.75f);
    EXPECT_FLOAT_EQ (MultibandComp::softKneeDb (-3.0f), 0.0f);
    EXPECT_FLOAT_EQ (MultibandComp::softKneeDb (-10.0f), 0.0f);
    EXPECT_FLOAT_EQ (MultibandComp::softKneeDb (10.0f), 10.0f);
    EXPECT_FLOAT_EQ (MultibandComp::softKneeDb (1.0f), 16.0f / 12.0f);
}

// Every audio behaviour a listener relies on, one row each.
TEST (MultibandCompAudio, Table)
{
    constexpr int second = 48000;
    // Each check is a void lambda because a failing ASSERT returns from the function it stands in:
    // it ends that case only, and the loop goes on to the next.
    struct Case
    {
        const char* name;
        std::function<void()> check;
    };

    const Case cases[] = {
        { "makeups 0 and every band over 3 dB under its threshold: output = input",
          [] {
              MultibandCompRig rig;
              juce::Random random (3);
              // Neither channel can exceed 0.1, which is -20 dB, while the knee of the low band's
              // default -12 dB threshold starts at -15 dB.
              auto in = makeSignal (2, second / 4, [&] (int c, int i) {
                  return c == 0 ? 0.05f * (2.0f * random.nextFloat() - 1.0f) : 0.06f * tone (997.0, i) + 0.04f * tone (55.0, i);
              });
              auto out = copyOf (in);
              // 333 does not divide 12000, so the run ends with a short block of 12 samples. The
              // comparison is sample by sample, so a phase shift from the crossovers would fail
              // even if the levels were right.
              rig.run (out, 333);
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < in.getNumSamples(); ++i)
                      ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i), 1.0e-6f) << c << " " << i;
              EXPECT_EQ (rig.module->meterValue.load(), 0.0f);
          } },

        { "unbound parameters: no compression, no makeup",
          [] {
              MultibandComp bare ("mb", "Multiband");
              bare.prepare (48000.0, 512, 2);
              // 0.9 and 0.5 are about -1 and -6 dB, both well over the low band's default
              // threshold of -12 dB, so compression at the default settings would show.
              auto in = makeSignal (2, 4800, [] (int c, int i) { return (c == 0 ? 0.9f : 0.5f) * tone (60.0 + 40.0 * c, i); });
              auto out = copyOf (in);
              bare.process (out, ProcessContext {});
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < in.getNumSamples(); ++i)
                      ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i), 1.0e-6f);
          } },

        { "x1 400 and x2 500 run the second crossover at 600 Hz; x1 retunes only beyond 0.01 Hz",
          [] {
              MultibandCompRig rig;
              rig.set ("x1", 400.0f);
              // set() stores the raw value and skips the range, which is how x2 gets below its
              // minimum of 1000. The second crossover is then held at 1.5 times the first: 400
              // gives 600, and 400.02 further down gives 600.03.
              rig.set ("x2", 500.0f);
              juce::AudioBuffer<float> block (2, 64);
              block.clear();
              rig.module->process (block, {});
              auto& m = *rig.module;
              EXPECT_EQ (m.lastX1, 400.0f);
              EXPECT_EQ (m.lastX2, 600.0f);
              // The filter coefficient is tan (pi * f / rate). The low band's allpass has to carry
              // the same value as the high split, so both are checked after one change.
              const float g600 = std::tan (600.0f * 3.1415927f / 48000.0f);
              EXPECT_FLOAT_EQ (m.splitHigh.lowPass1.g, g600);
              EXPECT_FLOAT_EQ (m.lowAllpass.highPass2.g, g600);
              EXPECT_FLOAT_EQ (m.splitLow.lowPass1.g, std::tan (400.0f * 3.1415927f / 48000.0f));
              const float tunedLow = m.splitLow.lowPass1.g;

              // 0.005 Hz away from the tuned 400 changes neither the stored frequency nor the
              // coefficient; the next value, 0.02 Hz away from it, does.
              rig.set ("x1", 400.005f);
              rig.module->process (block, {});
              EXPECT_EQ (m.lastX1, 400.0f);
              EXPECT_EQ (m.splitLow.lowPass1.g, tunedLow);

              rig.set ("x1", 400.02f);
              rig.module->process (block, {});
              EXPECT_EQ (m.lastX1, 400.02f);
              EXPECT_NE (m.splitLow.lowPass1.g, tunedLow);
              EXPECT_FLOAT_EQ (m.lastX2, 600.03f);
          } },

        { "only the low threshold low: the loud 60 Hz tone drops by the low band's reduction, on both "
          "channels (linked), the quiet 5 kHz tone stays",
          [] {
              MultibandCompRig rig;
              rig.set ("x1", 400.0f);
              rig.set ("lo_thresh", -40.0f);
              rig.set ("lo_ratio", 4.0f);
              // Both times are long against the 8.3 ms between the peaks of a rectified 60 Hz
              // tone, so the reduction hardly moves within a cycle and the last published value
              // can stand for the whole tail.
              rig.set ("lo_attack", 50.0f);
              rig.set ("lo_release", 500.0f);
              for (auto band : { "mid", "hi" })
                  rig.set (juce::String (band) + "_thresh", 0.0f);
              // The right channel's 60 Hz tone is at -26 dB, 14 dB over the threshold; alone it
              // would get at most 14 x 3/4 = 10.5 dB of reduction. Expecting the same drop of over
              // 20 dB on both channels is what proves the link.
              auto in = makeSignal (2, second, [] (int c, int i) {
                  return c == 0 ? 0.5f * tone (60.0, i) + 0.01f * tone (5000.0, i)
                                : 0.05f * tone (60.0, i, 1.0) + 0.01f * tone (5000.0, i, 2.0);
              });
              auto out = copyOf (in);
              rig.run (out, 480);
              const double gr = rig.module->bandGr[0].load();
              EXPECT_GT (gr, 20.0);   // about (34 dB over - knee) x 3/4
              EXPECT_LT (rig.module->bandGr[1].load(), 0.01f);
              EXPECT_LT (rig.module->bandGr[2].load(), 0.01f);
              // Whole periods of both tones keep one from leaking into the amplitude measured for
              // the other.
              const int tail = 12000;   // 15 periods of 60 Hz, 1250 of 5 kHz
              for (int c = 0; c < 2; ++c)
              {
                  SCOPED_TRACE (c);
                  EXPECT_NEAR (changeDb (in, out, c, 60.0, tail), -gr, 0.5);
                  EXPECT_NEAR (changeDb (in, out, c, 5000.0, tail), 0.0, 0.5);
              }
          } },

        { "band makeups through the shelves: +6 dB below x1, 0 between, -6 dB above x2",
          [] {
              MultibandCompRig rig;
              rig.set ("lo_gain", 6.0f);
              rig.set ("hi_gain", -6.0f);
              rig.module->reset();
              // Three tones of 0.01 peak at 0.03 at most, about -30 dB, too low for the low band's
              // default threshold, and each lies well inside one band of the default crossovers at
              // 150 and 3000 Hz. 4800 samples hold 3, 70 and 1500 periods of them.
              auto in = makeSignal (2, second / 4, [] (int c, int i) {
                  return 0.01f * (tone (30.0, i, c) + tone (700.0, i, 2.0 * c) + tone (15000.0, i, 3.0 * c));
              });
              auto out = copyOf (in);
              rig.run (out, 512);
              const int tail = 4800;   // whole periods of all three
              for (int c = 0; c < 2; ++c)
              {
                  SCOPED_TRACE (c);
                  EXPECT_NEAR (changeDb (in, out, c, 30.0, tail), 6.0, 0.1);
                  EXPECT_NEAR (changeDb (in, out, c, 700.0, tail), 0.0, 0.1);
                  EXPECT_NEAR (changeDb (in, out, c, 15000.0, tail), -6.0, 0.1);
              }
          } },

        { "a makeup step from 0 to +6 dB moves in equal linear steps to 10^0.3 over 960 samples",
          [] {
              MultibandCompRig rig;
              // A constant input makes output / input the gain itself. This first run is done at 0
              // dB so that the change below is a step the module has to smooth, starting from a
              // gain of 1.
              auto first = makeSignal (2, 480, [] (int c, int) { return c == 0 ? 0.01f : -0.02f; });
              rig.run (first);
              // With the same makeup on all three bands the gain is equal at every frequency, so
              // the ratio shows the ramp and no filter response.
              for (auto band : { "lo", "mid", "hi" })
                  rig.set (juce::String (band) + "_gain", 6.0f);
              auto in = makeSignal (2, 1920, [] (int c, int) { return c == 0 ? 0.01f : -0.02f; });
              auto out = copyOf (in);
              rig.run (out, 480);
              const float target = std::pow (10.0f, 0.3f);
              // 6 dB is 10^(6/20) = 1.9953, so each sample adds 0.9953 / 960 = 0.001037. The ramp
              // lasts 20 ms and spans two blocks of 480, so it also has to carry on across a block
              // boundary.
              const float step = (target - 1.0f) / 960.0f;
              for (int c = 0; c < 2; ++c)
              {
                  float previous = 1.0f;
                  for (int i = 0; i < 1920; ++i)
                  {
                      const float g = out.getSample (c, i) / in.getSample (c, i);
                      if (i < 959)
                          ASSERT_NEAR (g - previous, step, 2.0e-6f) << c << " " << i;
                      else
                          ASSERT_NEAR (g, target, 1.0e-6f) << c << " " << i;
                      previous = g;
                  }
                  // The last step lands exactly on the target.
                  EXPECT_NEAR (out.getSample (c, 959) / in.getSample (c, 959), target, 1.0e-6f);
                  // One sample earlier the gain must still be a whole step short; half a step is
                  // asked for to leave room for rounding.
                  EXPECT_LT (out.getSample (c, 958) / in.getSample (c, 958), target - 0.5f * step);
              }
          } },

        { "high band: 63 % of the reduction at the 20 ms attack, the 200 ms release falls to 1/e in 200 ms",
          [] {
              MultibandCompRig rig;
              rig.set ("hi_thresh", -40.0f);
              rig.set ("hi_ratio", 2.0f);
              rig.set ("hi_attack", 20.0f);
              rig.set ("hi_release", 200.0f);
              auto in = makeSignal (2, second, [] (int c, int i) {
                  return i < second / 2 ? 0.1f * tone (10000.0, i, c) : 0.0f;
              });
              std::vector<float> perBlock;
              // Blocks of 48 samples are 1 ms each, so entry n holds the reduction at the end of
              // millisecond n + 1.
              rig.run (in, 48, [&] (int) { perBlock.push_back (rig.module->bandGr[2].load()); });
              // The signal is 20 dB over the threshold: 10 dB of reduction at 2:1.
              EXPECT_NEAR (perBlock[19], 10.0f * (1.0f - std::exp (-1.0f)), 0.1f);   // block ending at 20 ms
              // 491 ms in, shortly before the tone stops at 500 ms, the attack has had more than
              // twenty time constants to settle.
              EXPECT_NEAR (perBlock[490], 10.0f, 0.3f);
              // Both points lie in the silence, 200 ms apart, so their ratio is e^-1 = 0.368
              // whatever the reduction was when the tone ended.
              const float at200 = perBlock[500 + 200], at400 = perBlock[500 + 400];
              EXPECT_NEAR (at400 / at200, std::exp (-1.0f), 1.0e-3f);
              EXPECT_LT (rig.module->bandGr[0].load(), 0.01f);
          } },

        { "mono runs on channel 0 as a stereo pair with a silent right channel does",
          [] {
              MultibandCompRig mono, stereo;
              for (auto* r : { &mono, &stereo })
                  r->set ("lo_thresh", -40.0f);
              auto in = makeSignal (1, second / 4, [] (int, int i) { return 0.5f * tone (60.0, i); });
              auto monoOut = copyOf (in);
              mono.run (monoOut);
              auto stereoOut = makeSignal (2, second / 4, [&] (int c, int i) { return c == 0 ? in.getSample (0, i) : 0.0f; });
              stereo.run (stereoOut);
              // Makes sure the compressor is really working, since two untouched signals would
              // also be equal.
              EXPECT_GT (mono.module->bandGr[0].load(), 10.0f);
              for (int i = 0; i < in.getNumSamples(); ++i)
                  ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
          } },

        { "four channels: 2 and 3 pass untouched and feed no detector; an empty block publishes 0",
          [] {
              MultibandCompRig rig;
              juce::Random random (11);
              // The rig prepares the module for two channels and this buffer has four. The first
              // two are at -60 dB and the others hold noise up to 0.9, so any reduction could only
              // come from channels 2 and 3.
              auto in = makeSignal (4, second / 4, [&] (int c, int i) {
                  return c < 2 ? 0.001f * tone (440.0 + 100.0 * c, i) : 0.9f * (2.0f * random.nextFloat() - 1.0f);
              });
              auto out = copyOf (in);
              rig.run (out);
              // The extra channels get a tolerance of 0: they must come out bit for bit.
              for (int c = 0; c < 4; ++c)
                  for (int i = 0; i < in.getNumSamples(); ++i)
                      ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i), c < 2 ? 1.0e-6f : 0.0f) << c << " " << i;
              for (auto& gr : rig.module->bandGr)
                  EXPECT_EQ (gr.load(), 0.0f);

              rig.set ("lo_thresh", -40.0f);
              auto loud = makeSignal (2, 4800, [] (int, int i) { return 0.5f * tone (60.0, i); });
              rig.run (loud);
              // The meters have to be above zero first, or the zeros after the empty block would
              // prove nothing.
              ASSERT_GT (rig.module->meterValue.load(), 1.0f);
              juce::AudioBuffer<float> empty (2, 0);
              rig.module->process (empty, {});
              for (auto& gr : rig.module->bandGr)
                  EXPECT_EQ (gr.load(), 0.0f);
              EXPECT_EQ (rig.module->meterValue.load(), 0.0f);
          } },

        { "non-finite samples enter as silence and leave no state; reset equals a fresh instance",
          [] {
              // Peaks reach 0.4, about -8 dB, against thresholds of -30 dB, and the high shelf is
              // on, so detectors, gains and filters all hold state that a bad sample or an
              // incomplete reset could upset.
              auto settle = [] (MultibandCompRig& r) {
                  r.set ("lo_thresh", -30.0f);
                  r.set ("mid_thresh", -30.0f);
                  r.set ("hi_gain", 3.0f);
                  r.module->reset();
              };
              juce::Random random (5);
              auto noisy = makeSignal (2, second / 2, [&] (int c, int i) {
                  return 0.3f * tone (80.0 + 20.0 * c, i) + 0.1f * (2.0f * random.nextFloat() - 1.0f);
              });
              auto withBurst = copyOf (noisy), withZeros = copyOf (noisy);
              // Bad samples alternate between the channels, NaN at every third index and infinity
              // at the others, so the partner sample at the same index is still good and has to be
              // processed as usual.
              for (int i = 4000; i < 4100; ++i)
              {
                  withBurst.setSample (i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                            : std::numeric_limits<float>::infinity());
                  withZeros.setSample (i % 2, i, 0.0f);
              }
              MultibandCompRig a, b;
              settle (a);
              settle (b);
              a.run (withBurst);
              b.run (withZeros);
              // Equality is exact and covers the nearly 20000 samples after the burst, so even a
              // slight trace of it in a filter or detector would fail.
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < noisy.getNumSamples(); ++i)
                      ASSERT_EQ (withBurst.getSample (c, i), withZeros.getSample (c, i)) << c << " " << i;

              // The used instance, reset, against a fresh one.
              MultibandCompRig fresh;
              settle (fresh);
              // Parameter values live in the tree, so reset() has only the audio state to clear;
              // this instance has run the burst and the other has processed nothing yet.
              a.module->reset();
              auto again = copyOf (noisy), reference = copyOf (noisy);
              a.run (again);
              fresh.run (reference);
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < noisy.getNumSamples(); ++i)
                      ASSERT_EQ (again.getSample (c, i), reference.getSample (c, i)) << c << " " << i;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

} // namespace
} // namespace vh::test
