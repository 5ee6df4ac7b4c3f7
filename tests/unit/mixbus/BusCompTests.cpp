/*
 * Runs the bus compressor in a small host and checks its parameter list, its fixed latency and its
 * effect on audio. The audio checks are entries of one table, each a function that builds its own
 * modules, processes buffers in place and reads the result from the output or from the module's
 * published meter and crest values. Because processing overwrites its buffer, a case that compares
 * against the input or another module copies the signal before running. Many cases also demand a
 * minimum reduction, so that two idle compressors cannot pass as equal.
 */
#include "modules/mixbus/BusComp.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <cmath>
#include <functional>
#include <limits>

// The bus compressor at 48 kHz: its parameters, its latency, and what it does to audio.
namespace vh::test
{
namespace
{

// At this rate 48 samples last one millisecond, so the cases that run in blocks of 48 get a meter
// reading per millisecond.
constexpr double rate = 48000.0;

using Bus = HostedModule<BusComp>;

// Keys are given without the "bus_" prefix, and choice parameters take their index as a float, so
// ratio 2 means 4:1. The settings are written before prepare, so the module is prepared with them
// already in place. The block size is passed to prepare; cases that run in shorter blocks of 48
// pass 48 here.
std::unique_ptr<Bus> makeBus (bool hasMix, std::initializer_list<std::pair<const char*, float>> settings = {}, int block = 512)
{
    auto b = std::make_unique<Bus> (std::make_unique<BusComp> ("Glue", hasMix));
    for (auto& [key, value] : settings)
        b->set (key, value);
    b->module->prepare (rate, block, 2);
    return b;
}

// The right level is used only when there is a second channel; a mono buffer ignores it.
juce::AudioBuffer<float> constant (int channels, int samples, float left, float right)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        b.setSample (0, i, left);
        if (channels > 1)
            b.setSample (1, i, right);
    }
    return b;
}

TEST (BusCompParameters, ThirteenInOrderWithMixOnlyWhenBuiltWithIt)
{
    for (bool hasMix : { true, false })
    {
        Bus b (std::make_unique<BusComp> ("Glue", hasMix));
        EXPECT_EQ (b.module->id, "bus");
        EXPECT_EQ (b.module->colourTemperature, "8000K");
        juce::StringArray ids;
        for (auto* p : b.tree->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                ids.add (withId->paramID);
        juce::StringArray expected { "bus_on", "bus_thresh", "bus_ratio", "bus_attack", "bus_release", "bus_makeup",
                                     "bus_schpf", "bus_extsc", "bus_console", "bus_mix", "bus_free", "bus_attms",
                                     "bus_relms", "bus_detect" };
        // Without the mix control the remaining parameters must keep their order, so only that one
        // entry leaves the expected list.
        if (! hasMix)
            expected.removeString ("bus_mix");
        EXPECT_EQ (ids, expected);

        auto& state = b.tree->state;
        auto* attms = state.getParameter ("bus_attms");
        auto* relms = state.getParameter ("bus_relms");
        // The middle of the normalised range pins the skew of the two free times: half way is 3 ms
        // for the attack and 300 ms for the release.
        EXPECT_NEAR (attms->convertFrom0to1 (0.5f), 3.0f, 1.0e-3f);
        EXPECT_NEAR (relms->convertFrom0to1 (0.5f), 300.0f, 0.05f);
        EXPECT_EQ (attms->getText (attms->convertTo0to1 (10.0f), 64), "10.00 ms");
        EXPECT_EQ (relms->getText (relms->convertTo0to1 (300.0f), 64), "300 ms");
        EXPECT_NEAR (state.getParameter ("bus_thresh")->convertFrom0to1 (0.5f), -20.0f, 1.0e-4f);
        EXPECT_EQ (state.getParameter ("bus_thresh")->getCurrentValueAsText(), "-12.0 dB");
        EXPECT_EQ (state.getParameter ("bus_ratio")->getCurrentValueAsText(), "2:1");
        EXPECT_EQ (state.getParameter ("bus_attack")->getCurrentValueAsText(), "10 ms");
        EXPECT_EQ (state.getParameter ("bus_release")->getCurrentValueAsText(), "Auto");
        EXPECT_EQ (state.getParameter ("bus_makeup")->getCurrentValueAsText(), "+2.0 dB");
        EXPECT_EQ (state.getParameter ("bus_console")->getCurrentValueAsText(), "30 %");
        EXPECT_EQ (state.getParameter ("bus_detect")->getCurrentValueAsText(), "Stereo");
    }
}

TEST (BusCompLatency, FortyEightAtEveryRateAlsoAtConsoleZero)
{
    for (double r : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (float consoleAmount : { 0.0f, 30.0f })
        {
            Bus b (std::make_unique<BusComp> ("Glue", true));
            b.set ("console", consoleAmount);
            // Checked before prepare as well, so the figure must not depend on the rate or on
            // prepare having run.
            EXPECT_EQ (b.module->getLatencySamples(), 48);
            b.module->prepare (r, 256, 2);
            EXPECT_EQ (b.module->getLatencySamples(), 48) << r;
            EXPECT_EQ (b.module->getMaxLatencySamples(), 48) << r;
        }
}

// The audio cases of one table: each sets the module up, runs it and checks what a listener or the
// meters would notice.
struct AudioCase
{
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    std::function<void()> run;
};

// Two impulses of different size at different times, one per channel.
juce::AudioBuffer<float> impulses()
{
    // The larger impulse, 0.1, is -20 dBFS and lies 8 dB under the default -12 dB threshold, so
    // the compressor stays idle. Differing sizes, signs and positions make swapped channels or a
    // wrong delay show up.
    juce::AudioBuffer<float> b (2, 2048);
    b.clear();
    b.setSample (0, 100, 0.1f);
    b.setSample (1, 700, -0.07f);
    return b;
}

// Expects silence for the first 48 samples and then the input times gain. Both buffers must be
// stereo, and in must be at least as long as out. A tolerance of 0 asks for exact equality.
// ASSERT_NEAR leaves only this helper, so the calling case carries on after a mismatch.
void expectDelayedCopy (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, float gain, float tolerance,
                        const char* what)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float expected = i >= 48 ? gain * in.getSample (c, i - 48) : 0.0f;
            ASSERT_NEAR (out.getSample (c, i), expected, tolerance) << what << ", channel " << c << ", sample " << i;
        }
}

// Reduction (dB) that a steady level settles at, read from the meter after two seconds.
float settledReduction (std::initializer_list<std::pair<const char*, float>> settings, float level)
{
    // Above the knee the result is the overshoot times (1 - 1 / ratio). A level of 10^-0.5 is -10
    // dBFS, 2 dB over the -12 dB threshold, so 10:1 settles at 2 * 0.9 = 1.8 dB.
    auto b = makeBus (false, settings);
    auto x = constant (2, (int) (2.0 * rate), level, level);
    b->run (x, 512);
    return b->module->meterValue.load();
}

// The meter after a loud stretch (1 s at 0 dBFS, 4:1, -12 dB threshold: about 9 dB of reduction)
// and `ms` milliseconds of silence, read in 1 ms blocks.
float reductionAfterRelease (std::initializer_list<std::pair<const char*, float>> settings, int ms)
{
    auto b = makeBus (false, settings, 48);
    // Set after the caller's settings, so 4:1 holds whatever they contain: 12 dB over the
    // threshold times 3/4 gives the 9 dB.
    b->set ("ratio", 2.0f);
    auto loud = constant (2, (int) rate, 1.0f, 1.0f);
    b->run (loud, 48);
    // With ms at 0 this buffer has no samples, no block is processed, and the meter keeps its
    // reading from the end of the loud stretch.
    auto quiet = constant (2, 48 * ms, 0.0f, 0.0f);
    b->run (quiet, 48);
    return b->module->meterValue.load();
}

const AudioCase audioCases[] = {
    { "DefaultsOnSilenceMeterNothing", [] {
          auto b = makeBus (false);
          auto x = constant (2, 48000, 0.0f, 0.0f);
          b->run (x, 512);
          EXPECT_EQ (b->module->meterValue.load(), 0.0f);
          EXPECT_EQ (b->module->crestDb.load(), 0.0f);
          EXPECT_EQ (x.getMagnitude (0, x.getNumSamples()), 0.0f);
      } },
    { "ConsoleZeroIsTheInputWithMakeup48SamplesLate", [] {
          auto b = makeBus (false, { { "console", 0.0f } });
          const auto in = impulses();
          auto out = in;
          b->run (out, 512);
          EXPECT_EQ (b->module->meterValue.load(), 0.0f);
          // The gain is the default makeup of 2 dB, a factor of about 1.259, so the 0.1 impulse
          // must come out near 0.126.
          expectDelayedCopy (in, out, std::pow (10.0f, 2.0f / 20.0f), 1.0e-6f, "console 0");
      } },
    { "MixZeroIsTheInput48SamplesLateExactly", [] {
          // Threshold, console and makeup are pushed far from neutral, so that the slightest share
          // of the processed signal in the output would break the exact comparison.
          auto b = makeBus (true, { { "mix", 0.0f }, { "thresh", -40.0f }, { "console", 100.0f }, { "makeup", 12.0f } });
          auto in = impulses();
          for (int i = 0; i < in.getNumSamples(); ++i)   // loud enough to compress, and to colour
              in.setSample (0, i, in.getSample (0, i) + 0.5f * (float) std::sin (0.05 * i));
          auto out = in;
          // Blocks of 333 do not divide the 2048 samples, leaving a last block of 50, so the delay
          // must also hold across uneven block edges.
          b->run (out, 333);
          // Shows that the compressor really was working while the output stayed equal to the
          // input.
          EXPECT_GT (b->module->meterValue.load(), 5.0f);
          expectDelayedCopy (in, out, 1.0f, 0.0f, "mix 0");
      } },
    { "TenToOneTwoDecibelsOverSettlesAt1Point8", [] {
          // -10 dBFS steady against the -12 dB threshold.
          EXPECT_NEAR (settledReduction ({ { "ratio", 3.0f }, { "release", 1.0f } }, std::pow (10.0f, -0.5f)), 1.8f, 0.02f);
      } },
    { "OnePointFiveToOneAtTheThresholdSettlesAt0Point42", [] {
          // The 10 dB knee already acts at the threshold: (5^2 / 20) / 3.
          EXPECT_NEAR (settledReduction ({ { "ratio", 0.0f } }, std::pow (10.0f, -0.6f)), 25.0f / 60.0f, 0.01f);
      } },
    { "BelowTheKneeNothingAtAll", [] {
          // (Only the onset's overshoot in the upsampled detector touches the knee, and is released.)
          EXPECT_LT (settledReduction ({ { "ratio", 3.0f }, { "release", 0.0f } }, std::pow (10.0f, -0.71f)), 1.0e-5f);
      } },
    { "FreeTimingWithAutoIgnoresTheFreeRelease", [] {
          // Release is left at its default, Auto. The two free times are 125 times apart, so if
          // either had an effect the readings could not be exactly equal.
          const float quick = reductionAfterRelease ({ { "free", 1.0f }, { "relms", 20.0f } }, 150);
          const float slow = reductionAfterRelease ({ { "free", 1.0f }, { "relms", 2500.0f } }, 150);
          EXPECT_EQ (quick, slow);
          EXPECT_GT (quick, 1.0f) << "the automatic release holds a sustained reduction";
      } },
    { "FreeTimingWithAFixedReleaseFallsByOneOverEInTheFreeTime", [] {
          // About 9 dB, released from where the detector's 8 ms decay lets go of it.
          const float at0 = reductionAfterRelease ({ { "free", 1.0f }, { "release", 1.0f }, { "relms", 200.0f } }, 0);
          const float at200 = reductionAfterRelease ({ { "free", 1.0f }, { "release", 1.0f }, { "relms", 200.0f } }, 200);
          ASSERT_NEAR (at0, 9.0f, 0.6f);
          // One time constant leaves 37 %, so about 9 dB falls to 3.3 dB. With 2500 ms the same
          // 200 ms leave exp (-0.08), or 92 %, about 8.3 dB.
          EXPECT_NEAR (at200 / at0, std::exp (-1.0f), 0.04f);
          const float longRelease = reductionAfterRelease ({ { "free", 1.0f }, { "release", 1.0f }, { "relms", 2500.0f } }, 200);
          EXPECT_NEAR (longRelease / at0, std::exp (-200.0f / 2500.0f), 0.04f);
          // Without Free Timing the "0.3 s" choice holds, whatever the free time says.
          const float choice = reductionAfterRelease ({ { "release", 1.0f }, { "relms", 2500.0f } }, 300);
          // at0 came from a run with Free Timing on, but it can still be the divisor: the
          // reduction before the release is set by level, threshold and ratio.
          EXPECT_NEAR (choice / at0, std::exp (-1.0f), 0.04f);
      } },
    { "AttackChoicesReachTheirShareAtTheirTime", [] {
          // Each pair is the attack choice's index and the time it stands for. The step lasts
          // exactly that time, so the meter is read one time constant in, at 9 * 0.632 = 5.7 dB.
          for (auto [index, ms] : { std::pair<float, int> { 3.0f, 3 }, std::pair<float, int> { 5.0f, 30 } })
          {
              auto b = makeBus (false, { { "ratio", 2.0f }, { "attack", index } }, 48);
              auto step = constant (2, 48 * ms, 1.0f, 1.0f);
              b->run (step, 48);
              // 63 % of the 9 dB (a little more: the upsampled step overshoots the detector).
              EXPECT_NEAR (b->module->meterValue.load(), 9.0f * (1.0f - std::exp (-1.0f)), 0.5f) << ms << " ms";
          }
      } },
    { "SideWithIdenticalChannelsLeavesTheSignalAlone", [] {
          // Detect 2 listens to the difference of the channels, which is zero here. Even a -40 dB
          // threshold must then give no reduction, though each channel is loud.
          auto b = makeBus (false, { { "detect", 2.0f }, { "thresh", -40.0f } });
          auto x = sine (2, 24000, 220.0, rate, 0.9f);
          b->run (x, 512);
          EXPECT_EQ (b->module->meterValue.load(), 0.0f);
      } },
    { "MidWithIdenticalChannelsActsAsStereo", [] {
          // The mid of two equal channels has to match either channel in level. A plain sum would
          // sit 6 dB higher and give a larger reduction than stereo detection.
          auto stereoBus = makeBus (false, { { "thresh", -30.0f } });
          auto midBus = makeBus (false, { { "detect", 1.0f }, { "thresh", -30.0f } });
          auto a = sine (2, 24000, 220.0, rate, 0.5f);
          auto m = a;
          stereoBus->run (a, 512);
          midBus->run (m, 512);
          EXPECT_GT (stereoBus->module->meterValue.load(), 5.0f);
          EXPECT_NEAR (midBus->module->meterValue.load(), stereoBus->module->meterValue.load(), 1.0e-4f);
      } },
    { "AMonoBufferDetectsInStereo", [] {
          // One channel has no side signal, so a literal side detector would read nothing. The
          // choice must give way to stereo detection, with sample-exact output.
          auto sideBus = makeBus (false, { { "detect", 2.0f }, { "thresh", -30.0f } });
          auto stereoBus = makeBus (false, { { "thresh", -30.0f } });
          auto a = sine (1, 24000, 220.0, rate, 0.5f);
          auto s = a;
          sideBus->run (a, 512);
          stereoBus->run (s, 512);
          EXPECT_GT (sideBus->module->meterValue.load(), 5.0f);
          for (int i = 0; i < a.getNumSamples(); ++i)
              ASSERT_EQ (a.getSample (0, i), s.getSample (0, i)) << i;
      } },
    { "ExternalSidechainDrivesTheDetector", [] {
          auto b = makeBus (false, { { "extsc", 1.0f } });
          // 0.01 is -40 dBFS, 28 dB under the threshold, so any reduction must come from the key.
          // The key at 0.9 is about 11 dB over it, which at 2:1 gives roughly 5.5 dB.
          auto x = constant (2, 24000, 0.01f, 0.01f);
          auto key = constant (1, 24000, 0.9f, 0.0f);   // a mono key reads channel 0 on both sides
          b->run (x, 512, &key);
          EXPECT_GT (b->module->meterValue.load(), 5.0f);
      } },
    { "ExternalSidechainWithoutOneUsesTheMainInput", [] {
          auto keyed = makeBus (false, { { "extsc", 1.0f }, { "thresh", -30.0f } });
          auto plain = makeBus (false, { { "thresh", -30.0f } });
          auto a = sine (2, 24000, 330.0, rate, 0.4f);
          // Makes the channels differ, so the fallback is compared on real stereo material and not
          // on two equal channels.
          a.applyGain (1, 0, a.getNumSamples(), 0.3f);
          auto p = a;
          keyed->run (a, 512);
          plain->run (p, 512);
          EXPECT_GT (plain->module->meterValue.load(), 3.0f);
          for (int c = 0; c < 2; ++c)
              for (int i = 0; i < a.getNumSamples(); ++i)
                  ASSERT_EQ (a.getSample (c, i), p.getSample (c, i)) << c << " " << i;
      } },
    { "AnEmptyBlockPublishesZero", [] {
          auto b = makeBus (false, { { "thresh", -30.0f } });
          auto x = sine (2, 4800, 220.0, rate, 0.9f);
          b->run (x, 512);
          // Without a reading to clear, the zero expected after the empty block would prove
          // nothing.
          ASSERT_GT (b->module->meterValue.load(), 5.0f);
          juce::AudioBuffer<float> empty (2, 0);
          b->module->process (empty, {});
          EXPECT_EQ (b->module->meterValue.load(), 0.0f);
      } },
    { "ABlockWithSamplesButNoChannelLeavesTheCrestFinite", [] {
          auto b = makeBus (false);
          // Averaging over zero channels would be 0 / 0, and a NaN that got into a running average
          // would stay there. The two seconds of sine afterwards show that the crest measure still
          // works and has settled.
          juce::AudioBuffer<float> noChannels (0, 256);
          b->module->process (noChannels, {});
          auto x = sine (2, 96000, 220.0, rate, 0.5f);
          b->run (x, 512);
          // A sine's crest: 3 dB.
          EXPECT_NEAR (b->module->crestDb.load(), 3.0f, 0.3f);
      } },
    { "ANonFiniteSampleEntersAsSilence", [] {
          auto clean = makeBus (false, { { "thresh", -30.0f } });
          auto broken = makeBus (false, { { "thresh", -30.0f } });
          auto a = sine (2, 9600, 220.0, rate, 0.5f);
          // The clean signal gets real zeros at the two positions where the other gets NaN and
          // infinity. Exact equality over both channels then shows that neither value reached the
          // detector or any filter memory.
          a.setSample (0, 1000, 0.0f);
          a.setSample (1, 3000, 0.0f);
          auto bad = a;
          bad.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
          bad.setSample (1, 3000, std::numeric_limits<float>::infinity());
          clean->run (a, 512);
          broken->run (bad, 512);
          for (int c = 0; c < 2; ++c)
              for (int i = 0; i < a.getNumSamples(); ++i)
                  ASSERT_EQ (bad.getSample (c, i), a.getSample (c, i)) << c << " " << i;
      } },
    { "TheConsoleSaturatesWithoutAStep", [] {
          // A slow rise far into the console's saturation (a silent key keeps the gain at the +18 dB
          // makeup): the curve flattens smoothly, so the output never jumps from one sample to the next.
          auto b = makeBus (false, { { "extsc", 1.0f }, { "console", 100.0f }, { "makeup", 18.0f } });
          const int n = 48000;
          juce::AudioBuffer<float> x (2, n);
          for (int i = 0; i < n; ++i)
          {
              // Each step of the ramp is 1.6 / 48000, about 3.3e-5, and +18 dB makes that about
              // 2.6e-4. The limit of 2e-3 below leaves room for this slope but not for a jump in
              // the curve.
              x.setSample (0, i, 1.6f * (float) i / (float) n);
              x.setSample (1, i, 1.2f * (float) i / (float) n);
          }
          auto key = constant (2, n, 0.0f, 0.0f);
          b->run (x, 512, &key);
          for (int c = 0; c < 2; ++c)
              for (int i = 1; i < n; ++i)
                  ASSERT_LT (std::abs (x.getSample (c, i) - x.getSample (c, i - 1)), 2.0e-3f) << c << " " << i;
      } },
};

// Holds no state of its own; what a case needs is built inside its function, so the cases can run
// alone or in any order.
class BusCompAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P (BusCompAudio, At48k)
{
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P (Table, BusCompAudio, ::testing::ValuesIn (audioCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace vh::test
