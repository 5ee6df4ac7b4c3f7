#include "modules/vocal/DeEsser.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using vh::DeEsser;
using vh::test::HostedModule;

namespace
{
constexpr double pi = 3.141592653589793;

struct Rig : HostedModule<DeEsser>
{
    Rig (float maxLookaheadMs, bool follows, double rate = 48000.0, int block = 512)
        : HostedModule<DeEsser> (std::make_unique<DeEsser> (maxLookaheadMs, follows))
    {
        module->prepare (rate, block, 2);
    }
};

// A sum of sines, each {hz, amplitude}, on every channel (channel 1 times rightGain).
juce::AudioBuffer<float> tones (std::initializer_list<std::pair<double, float>> parts, int n, double rate = 48000.0,
                                float rightGain = 1.0f)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (const auto& [hz, amp] : parts)
            v += amp * std::sin (2.0 * pi * hz * i / rate);
        b.setSample (0, i, (float) v);
        b.setSample (1, i, (float) v * rightGain);
    }
    return b;
}

juce::AudioBuffer<float> noise (int n, int seed, float amplitude = 0.25f)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amplitude * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}

// Level change in dB of channel c over the last quarter of the buffers.
double changeDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int c = 0)
{
    const int n = in.getNumSamples(), start = n - n / 4;
    return vh::test::dbOf (vh::test::rms (out, c, start, n / 4)) - vh::test::dbOf (vh::test::rms (in, c, start, n / 4));
}

//==================================================================================================
// Latency in the three builds: fixed at the longest lookahead, none, or following the setting.
struct LatencyCase
{
    const char* label;
    float maxMs;
    bool follows;
    float lookMs;   // < 0: no "look" parameter exists
    int latency, maximum;
};

class DeEsserLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P (DeEsserLatency, At48kHz)
{
    const auto& c = GetParam();
    Rig rig (c.maxMs, c.follows);
    auto* look = rig.tree->state.getParameter ("ds_look");
    ASSERT_EQ (look != nullptr, c.lookMs >= 0.0f) << c.label;
    if (look != nullptr)
    {
        EXPECT_FLOAT_EQ (look->convertFrom0to1 (look->getDefaultValue()), std::min (c.maxMs, 1.5f));
        rig.set ("look", c.lookMs);
    }
    auto audio = noise (2048, 1);
    rig.run (audio, 512);
    EXPECT_EQ (rig.module->getLatencySamples(), c.latency) << c.label;
    EXPECT_EQ (rig.module->getMaxLatencySamples(), c.maximum) << c.label;
}

INSTANTIATE_TEST_SUITE_P (DeEsser, DeEsserLatency, ::testing::Values (
    LatencyCase { "fixed 3 ms, look 0", 3.0f, false, 0.0f, 144, 144 },
    LatencyCase { "fixed 3 ms, look 3", 3.0f, false, 3.0f, 144, 144 },
    LatencyCase { "no lookahead", 0.0f, false, -1.0f, 0, 0 },
    LatencyCase { "follows, 1.5 ms", 15.0f, true, 1.5f, 72, 720 },
    LatencyCase { "follows, 8 ms", 15.0f, true, 8.0f, 384, 720 },
    LatencyCase { "follows, 15 ms", 15.0f, true, 15.0f, 720, 720 }));

// A new lookahead is published as the crossfade starts and moves from the old tap to the new one
// over 20 ms (960 samples); a change during the crossfade waits for its end.
TEST (DeEsser, LookaheadChangeCrossfadesBetweenTapsAndPublishesAtTheStart)
{
    Rig rig (15.0f, true);
    rig.set ("range", 0.0f);   // the output is then exactly the delayed input
    const int n = 4096;
    juce::AudioBuffer<float> ramp (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ramp.setSample (c, i, (float) (i + 1) * 1.0e-4f);
    auto out = ramp;

    juce::AudioBuffer<float> first (out.getArrayOfWritePointers(), 2, 0, 1024);
    rig.run (first, 512);
    EXPECT_EQ (rig.module->currentLatency.load(), 72);
    EXPECT_EQ (out.getSample (0, 1000), ramp.getSample (0, 1000 - 72));

    rig.set ("look", 8.0f);
    juce::AudioBuffer<float> one (out.getArrayOfWritePointers(), 2, 1024, 1);
    rig.run (one, 1);
    EXPECT_EQ (rig.module->currentLatency.load(), 384) << "published when the crossfade starts";
    EXPECT_EQ (out.getSample (0, 1024), ramp.getSample (0, 1024 - 72)) << "the crossfade starts on the old tap";

    rig.set ("look", 2.0f);   // taken up only after this crossfade
    juce::AudioBuffer<float> rest (out.getArrayOfWritePointers(), 2, 1025, 959);   // to the crossfade's end
    rig.run (rest, 64);
    EXPECT_EQ (rig.module->currentLatency.load(), 384);
    const int mid = 1024 + 480;   // u = 0.5: both taps weigh half
    EXPECT_NEAR (out.getSample (1, mid), 0.5f * (ramp.getSample (1, mid - 72) + ramp.getSample (1, mid - 384)), 1.0e-6f);
    EXPECT_NE (out.getSample (0, 1024 + 959), ramp.getSample (0, 1024 + 959 - 384));

    juce::AudioBuffer<float> later (out.getArrayOfWritePointers(), 2, 1984, 64);
    rig.run (later, 64);
    EXPECT_EQ (out.getSample (0, 1984), ramp.getSample (0, 1984 - 384)) << "the new tap alone once the crossfade is over";
    EXPECT_EQ (rig.module->currentLatency.load(), 96) << "the waiting change starts the next crossfade";
}

//==================================================================================================
// What the de-esser does to steady signals, one case per behaviour.
struct AudioCase
{
    const char* label;
    std::vector<std::pair<const char*, float>> settings;
    std::pair<double, float> input;       // {hz, amplitude}; hz 0: noise
    std::pair<double, float> trigger;     // on the sidechain (with "extsc" on); hz 0: none
    double expectedDb;                    // level change of the output
    double toleranceDb;                   // < 0: the output must equal the delayed input bit for bit
    bool silent = false;                  // the output must be exactly 0
};

class DeEsserAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P (DeEsserAudio, SteadySignals)
{
    const auto& c = GetParam();
    Rig rig (15.0f, true);
    for (const auto& [key, value] : c.settings)
        rig.set (key, value);
    const int n = 48000;
    const auto in = c.input.first > 0.0 ? tones ({ c.input }, n) : noise (n, 5);
    auto out = in;
    if (c.trigger.first > 0.0)
    {
        rig.set ("extsc", 1.0f);
        const auto key = tones ({ c.trigger }, n);
        rig.run (out, 512, &key);
    }
    else
        rig.run (out, 512);

    const int latency = rig.module->getLatencySamples();
    if (c.silent)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << c.label << " ch " << ch << " i " << i;
    }
    else if (c.toleranceDb < 0.0)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < n; ++i)
                ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i - latency)) << c.label << " ch " << ch << " i " << i;
    }
    else
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (changeDb (in, out, ch), c.expectedDb, c.toleranceDb) << c.label << " ch " << ch;
}

INSTANTIATE_TEST_SUITE_P (DeEsser, DeEsserAudio, ::testing::Values (
    // Reference band as loud as the detector band, threshold 0: the knee's 0.5 dB at 6 kHz, and
    // the frequency offset's 3 dB more at 12 kHz.
    AudioCase { "6 kHz knee", { { "freq", 6000.0f }, { "thresh", 0.0f }, { "band", 1.0f } }, { 6000.0, 0.3f }, {}, -0.5, 0.2 },
    AudioCase { "12 kHz offset", { { "freq", 12000.0f }, { "thresh", 0.0f }, { "band", 1.0f } }, { 12000.0, 0.3f }, {}, -3.0, 0.2 },
    AudioCase { "range 0", { { "range", 0.0f }, { "thresh", -30.0f } }, { 0.0, 0.0f }, {}, 0.0, -1.0 },
    AudioCase { "range 0, wide", { { "range", 0.0f }, { "thresh", -30.0f }, { "band", 1.0f } }, { 0.0, 0.0f }, {}, 0.0, -1.0 },
    AudioCase { "delta, no reduction", { { "range", 0.0f }, { "thresh", -30.0f }, { "delta", 1.0f } }, { 0.0, 0.0f }, {}, 0.0, 0.0, true },
    // 6 dB of reduction forced by a sibilant trigger: the split band's shelf.
    AudioCase { "split, 200 Hz", { { "range", 6.0f }, { "thresh", -30.0f } }, { 200.0, 0.3f }, { 6500.0, 0.5f }, 0.0, 0.1 },
    AudioCase { "split, 15 kHz", { { "range", 6.0f }, { "thresh", -30.0f } }, { 15000.0, 0.3f }, { 6500.0, 0.5f }, -6.0, 0.3 },
    AudioCase { "wide, 200 Hz", { { "range", 6.0f }, { "thresh", -30.0f }, { "band", 1.0f } }, { 200.0, 0.3f }, { 6500.0, 0.5f }, -6.0, 0.05 },
    // The listen filter: unity at the frequency; far below it k times the frequency ratio.
    AudioCase { "listen at F", { { "listen", 1.0f }, { "freq", 6500.0f } }, { 6500.0, 0.3f }, {}, 0.0, 0.1 },
    AudioCase { "listen far below F", { { "listen", 1.0f }, { "freq", 6500.0f } }, { 300.0, 0.3f }, {}, -24.0, 0.3 }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

// Above the knee Single Vocal reduces 1 dB per dB of detector level, Allround 0.6 dB: lowering
// the threshold by 6 dB adds 6 or 3.6 dB of reduction.
TEST (DeEsser, ReductionPerDecibelOverTheKneeFollowsTheMode)
{
    for (float modeChoice : { 0.0f, 1.0f })
    {
        double reduction[2] {};
        for (int k = 0; k < 2; ++k)
        {
            Rig rig (15.0f, true);
            rig.set ("mode", modeChoice);
            rig.set ("band", 1.0f);
            rig.set ("range", 24.0f);
            rig.set ("freq", 6000.0f);
            rig.set ("thresh", k == 0 ? -6.0f : -12.0f);
            const auto in = tones ({ { 8000.0, 0.3f }, { 300.0, 0.1f } }, 48000);
            auto out = in;
            rig.run (out, 512);
            reduction[k] = -changeDb (in, out);
        }
        EXPECT_NEAR (reduction[1] - reduction[0], modeChoice == 0.0f ? 6.0 : 3.6, 0.15) << "mode " << modeChoice;
        EXPECT_GT (reduction[0], 1.3) << "above the knee (2 dB over) at both thresholds";
    }
}

// Mid or side only: what the other channel of the pair holds is never reduced.
TEST (DeEsser, MidAndSideOnlyLeaveTheOtherChannelAlone)
{
    struct Case { float stereoChoice; float rightGain; bool reduces; };
    for (const auto& c : { Case { 1.0f, -1.0f, false }, Case { 2.0f, 1.0f, false },
                           Case { 1.0f, 1.0f, true }, Case { 2.0f, -1.0f, true }, Case { 0.0f, 1.0f, true } })
    {
        Rig rig (15.0f, true);
        rig.set ("stereo", c.stereoChoice);
        rig.set ("thresh", -30.0f);
        rig.module->reset();   // takes the stereo mode at once
        const auto in = tones ({ { 7000.0, 0.3f } }, 24000, 48000.0, c.rightGain);
        auto out = in;
        rig.run (out, 256);
        EXPECT_EQ (rig.module->meterValue.load() > 1.0f, c.reduces) << c.stereoChoice << " / " << c.rightGain;
        EXPECT_NEAR (changeDb (in, out, 0), c.reduces ? -8.0 : 0.0, c.reduces ? 2.5 : 0.05) << c.stereoChoice << " / " << c.rightGain;
    }
}

// Linked, a sibilant left channel pulls the quiet right channel down with it.
TEST (DeEsser, LinkReducesBothChannelsAlike)
{
    for (bool linked : { true, false })
    {
        Rig rig (15.0f, true);
        rig.set ("link", linked ? 1.0f : 0.0f);
        rig.set ("band", 1.0f);
        auto in = tones ({ { 7000.0, 0.3f } }, 24000);
        for (int i = 0; i < in.getNumSamples(); ++i)   // right: a voice without s's
            in.setSample (1, i, 0.3f * (float) std::sin (2.0 * pi * 300.0 * i / 48000.0));
        auto out = in;
        rig.run (out, 512);
        EXPECT_LT (changeDb (in, out, 0), -6.0);
        EXPECT_NEAR (changeDb (in, out, 1), linked ? changeDb (in, out, 0) : 0.0, 0.05) << linked;
    }
}

TEST (DeEsser, SilenceNeitherReducesNorReadsAboveTheMeterFloor)
{
    Rig rig (3.0f, false);
    rig.set ("thresh", -30.0f);
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    rig.run (silence, 480);
    EXPECT_EQ (rig.module->meterValue.load(), 0.0f);
    EXPECT_EQ (rig.module->detectorLevel.load(), -60.0f);
    juce::AudioBuffer<float> none (2, 0);
    rig.module->process (none, {});
    EXPECT_EQ (rig.module->detectorLevel.load(), -60.0f);
}

// A mono block works as Stereo whatever "stereo" says.
TEST (DeEsser, MonoBlocksWorkInStereoMode)
{
    Rig rig (15.0f, true);
    rig.set ("stereo", 2.0f);
    rig.set ("band", 1.0f);
    rig.set ("thresh", -30.0f);
    const auto stereoIn = tones ({ { 7000.0, 0.3f } }, 24000);
    juce::AudioBuffer<float> mono (1, 24000);
    mono.copyFrom (0, 0, stereoIn, 0, 0, 24000);
    const auto in = mono;
    rig.run (mono, 512);
    EXPECT_NEAR (changeDb (in, mono), -8.0, 0.1);
}

// The block is worked in pieces of up to 128 samples, pass by pass; one sample at a time (as
// while the stereo mode switches) must give the same output to the bit.
TEST (DeEsser, PiecesOfOneSampleAndWholeBlocksGiveTheSameOutput)
{
    const std::vector<std::vector<std::pair<const char*, float>>> settings {
        {},
        { { "band", 1.0f } },
        { { "mode", 1.0f }, { "thresh", -20.0f } },
        { { "listen", 1.0f } },
        { { "delta", 1.0f }, { "look", 4.0f } },
        { { "stereo", 1.0f }, { "thresh", -20.0f } },
        { { "stereo", 2.0f }, { "link", 0.0f }, { "extsc", 1.0f } },
    };
    const auto in = noise (6000, 9);
    juce::AudioBuffer<float> key (2, 6000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 6000; ++i)
            key.setSample (c, i, 0.4f * (float) std::sin (0.9 * i + c));
    for (size_t k = 0; k < settings.size(); ++k)
    {
        juce::AudioBuffer<float> out[2] = { in, in };
        for (int b = 0; b < 2; ++b)
        {
            Rig rig (15.0f, true);
            for (const auto& [key, value] : settings[k])
                rig.set (key, value);
            rig.module->reset();
            rig.run (out[b], b == 0 ? 1 : 512, &key);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 6000; ++i)
                ASSERT_EQ (out[0].getSample (c, i), out[1].getSample (c, i)) << "setting " << k << " ch " << c << " i " << i;
    }
}

// Switching from Stereo to Side fades the reduction out, switches, and fades back in: a signal
// without side content is then left alone.
TEST (DeEsser, SwitchingToSideOnlyFadesOutAndSwitches)
{
    Rig rig (15.0f, true);
    rig.set ("thresh", -30.0f);
    rig.set ("band", 1.0f);
    const auto in = tones ({ { 7000.0, 0.3f } }, 48000);
    auto out = in;
    juce::AudioBuffer<float> first (out.getArrayOfWritePointers(), 2, 0, 9600);
    rig.run (first, 480);
    EXPECT_GT (rig.module->meterValue.load(), 6.0f);
    rig.set ("stereo", 2.0f);
    juce::AudioBuffer<float> rest (out.getArrayOfWritePointers(), 2, 9600, 48000 - 9600);
    rig.run (rest, 480);
    EXPECT_LT (rig.module->meterValue.load(), 0.01f) << "only the release tail of the silent side is left";
    const int latency = rig.module->getLatencySamples();
    for (int i = 24000; i < 48000; i += 7)
        ASSERT_NEAR (out.getSample (0, i), in.getSample (0, i - latency), 1.0e-6f) << i;
    // No step where the mode switched: the largest sample-to-sample change stays a sine's.
    float largestStep = 0.0f;
    for (int i = 9601; i < 24000; ++i)
        largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
    EXPECT_LT (largestStep, 0.3f * 2.0f * (float) std::sin (pi * 7000.0 / 48000.0) * 1.05f);
}

//==================================================================================================
// Broken input enters as silence: the output stays finite and the de-esser works normally again
// right after, at every rate and with odd block sizes.
TEST (DeEsser, RecoversFromBrokenInputAtEveryRateAndBlockSize)
{
    const float broken[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f, 1.0e-40f };
    for (double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
        for (bool external : { false, true })
        {
            auto configure = [external] (Rig& r) {
                r.set ("band", 1.0f);
                r.set ("freq", 3000.0f);
                r.set ("thresh", -30.0f);
                r.set ("extsc", external ? 1.0f : 0.0f);
            };
            const int n = (int) rate;
            const auto reference = tones ({ { 2500.0, 0.3f } }, n, rate);

            Rig cleanRig (15.0f, true, rate, 700);
            configure (cleanRig);
            auto clean = reference;
            cleanRig.run (clean, 333, external ? &reference : nullptr);

            Rig rig (15.0f, true, rate, 700);
            configure (rig);
            auto dirty = reference;
            for (int c = 0; c < 2; ++c)
                for (int i = n / 4; i < n / 4 + 300; ++i)
                    dirty.setSample (c, i, broken[(i + c) % 4]);
            auto key = dirty;
            auto out = dirty;
            const int blocks[] = { 1, 0, 37, 700, 255, 3 };
            for (int start = 0, b = 0; start < n; ++b)
            {
                const int len = juce::jmin (blocks[b % 6], n - start);
                juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, len);
                juce::AudioBuffer<float> keyView (key.getArrayOfWritePointers(), 2, start, len);
                vh::ProcessContext context;
                context.sidechain = external ? &keyView : nullptr;
                rig.module->process (view, context);
                start += len;
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << rate << " Hz, ch " << c << " i " << i;
            // Half a second after the broken stretch the output matches an undisturbed run.
            EXPECT_NEAR (changeDb (clean, out, 0), 0.0, 0.1) << rate << " Hz, external " << external;
            EXPECT_GT (rig.module->meterValue.load(), 1.0f) << rate << " Hz: still de-essing";
        }
}

} // namespace
