// The dynamic EQ's detector timing as heard, at named milliseconds. A low shelf's detector is a
// low-pass, so a DC step gives a ripple-free envelope: it rises as 1 - e^(-t / attack) and falls as
// e^(-t / release). The band's level readout is 20 log10 of the envelope, read after every 16-sample
// sub-block. The left channel carries the step; in "Stereo" the louder channel leads, so a quieter,
// different right channel must not change what the left one sets.

#include "tests/unit/dynamics_eq/DynEQTestRig.h"
#include <gtest/gtest.h>
#include <cmath>

using vh::test::EqRig;

namespace
{
struct DetectorCase
{
    const char* what;
    double rate;
    float attackMs, releaseMs;
    bool rising;     // true: silence -> -20 dBFS; false: -20 dBFS held 2 s -> silence
    double atMs;     // after the step
    double expectedDb;
};

class DynEQDetectorTiming : public ::testing::TestWithParam<DetectorCase> {};

TEST_P (DynEQDetectorTiming, LevelAtNamedTimes)
{
    const auto c = GetParam();
    EqRig rig (4);
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_type", 1.0f);   // low shelf: low-pass detector, DC passes at unity
    rig.set ("eq_b1_freq", 1000.0f);
    rig.set ("eq_b1_dyn", -6.0f);
    rig.set ("eq_b1_thr", -30.0f);
    rig.set ("eq_b1_att", c.attackMs);
    rig.set ("eq_b1_rel", c.releaseMs);
    constexpr int block = 16;
    rig.prepare (c.rate, block);

    const float level = 0.1f;   // -20 dBFS
    juce::AudioBuffer<float> buffer (2, block);
    auto run = [&] (int samples, float left) {
        for (int done = 0; done < samples; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                buffer.setSample (0, i, left);
                buffer.setSample (1, i, 0.25f * left);
            }
            rig.process (buffer);
        }
    };
    if (! c.rising)
        run ((int) (2.0 * c.rate) / block * block, level);
    const int stepSamples = (int) std::lround (c.atMs * 0.001 * c.rate);
    ASSERT_EQ (stepSamples % block, 0) << "pick times on the sub-block grid";
    run (stepSamples, c.rising ? level : 0.0f);
    // The detector's own low-pass lags the step by a fraction of a millisecond: 0.3 dB covers it.
    EXPECT_NEAR (rig.eq().bandLevelDb[0].load(), c.expectedDb, 0.3) << c.what;
}

// 20 log10 (0.1 (1 - e^-1)) = -23.98; 20 log10 (0.1 (1 - e^-3)) = -20.45; 20 log10 (0.1 e^-1) = -28.69;
// 20 log10 (0.1 e^-0.5) = -24.34.
INSTANTIATE_TEST_SUITE_P (Steps, DynEQDetectorTiming,
    ::testing::Values (
        DetectorCase { "attack 10 ms: 63 % at 10 ms", 48000.0, 10.0f, 150.0f, true, 10.0, -23.98 },
        DetectorCase { "attack 10 ms: 95 % at 30 ms", 48000.0, 10.0f, 150.0f, true, 30.0, -20.45 },
        DetectorCase { "attack 40 ms at 96 kHz", 96000.0, 40.0f, 150.0f, true, 40.0, -23.98 },
        DetectorCase { "release 150 ms: e^-1 at 150 ms", 48000.0, 10.0f, 150.0f, false, 150.0, -28.69 },
        DetectorCase { "release 400 ms: e^-1/2 at 200 ms", 48000.0, 10.0f, 400.0f, false, 200.0, -24.34 },
        DetectorCase { "release 50 ms at 96 kHz", 96000.0, 10.0f, 50.0f, false, 50.0, -28.69 }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });
} // namespace
