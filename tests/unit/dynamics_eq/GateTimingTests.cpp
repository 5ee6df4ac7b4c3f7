// The gate's timing as heard: a steady level steps and the gain is read at named milliseconds.
// The detector is a peak envelope with a 4 ms release; after it crosses the threshold the gain moves
// in dB with the Attack (opening) or Release (closing) time constant, after Hold.
//
// Step down from 0 dBFS to -60 dBFS with the threshold at -20 dB and no hysteresis: the envelope
// D + (1 - D) e^(-t / 4 ms) with D = 0.001 crosses 0.1 at tc = 4 ms * ln (0.999 / 0.099) = 9.246 ms;
// the gate then closes after Hold and the gain falls as -Range (1 - e^(-(t - tc - hold) / release)).
// Step up from silence after the gate has closed: the gain rises as -Range e^(-t / attack).

#include "HostedModule.h"
#include "modules/dynamics_eq/GateExpander.h"

using vh::GateExpander;
using Hosted = vh::test::HostedModule<GateExpander>;

namespace
{
std::unique_ptr<Hosted> makeGate (double rate, float attackMs, float holdMs, float releaseMs)
{
    auto h = std::make_unique<Hosted> (std::make_unique<GateExpander> ("gate", "Gate"));
    h->set ("thresh", -20.0f);
    h->set ("hyst", 0.0f);
    h->set ("range", 40.0f);
    h->set ("attack", attackMs);
    h->set ("hold", holdMs);
    h->set ("release", releaseMs);
    h->module->prepare (rate, 512, 2);
    return h;
}

// Gain in dB of a channel at a time after the step, from a steady input of known level.
double gainDbAt (const juce::AudioBuffer<float>& out, int channel, int stepIndex, double rate, double ms, float inputLevel)
{
    const int i = stepIndex + (int) std::lround (ms * 0.001 * rate);
    return vh::test::dbOf (std::abs (out.getSample (channel, i)) / inputLevel);
}

struct GateStepCase
{
    const char* what;
    double rate;
    bool opening;          // false: 0 dBFS -> -60 dBFS; true: silence -> -6 dBFS after the gate closed
    float attackMs, holdMs, releaseMs;
    double atMs;           // after the step
    double expectedDb;
    double toleranceDb;
};

class GateStepResponse : public ::testing::TestWithParam<GateStepCase> {};

TEST_P (GateStepResponse, GainAtNamedTimes)
{
    const auto c = GetParam();
    auto h = makeGate (c.rate, c.attackMs, c.holdMs, c.releaseMs);
    const int step = (int) (0.3 * c.rate);
    const int total = step + (int) (0.4 * c.rate);
    // Left and right carry different steady levels; the detector follows the louder (left) and both
    // channels receive the same gain, each measured against its own input.
    const float before[2] = { c.opening ? 0.0f : 1.0f, c.opening ? 0.0f : 0.25f };
    const float after[2] = { c.opening ? 0.5f : 0.001f, c.opening ? 0.125f : 0.0004f };
    juce::AudioBuffer<float> b (2, total);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            b.setSample (ch, i, i < step ? before[ch] : after[ch]);
    h->run (b, 64);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (gainDbAt (b, ch, step, c.rate, c.atMs, after[ch]), c.expectedDb, c.toleranceDb)
            << c.what << ", channel " << ch << ", " << c.atMs << " ms after the step";
}

// tc = 9.246 ms is where the 4 ms detector release crosses the threshold.
INSTANTIATE_TEST_SUITE_P (Gate, GateStepResponse, ::testing::Values (
    GateStepCase { "still open before the detector crosses", 48000.0, false, 0.5f, 0.0f, 5.0f, 9.0, 0.0, 0.05 },
    GateStepCase { "release 5 ms, 2.75 ms after the crossing", 48000.0, false, 0.5f, 0.0f, 5.0f, 12.0, -16.94, 0.5 },
    GateStepCase { "release 5 ms, one release after the crossing", 48000.0, false, 0.5f, 0.0f, 5.0f, 14.246, -25.28, 0.5 },
    GateStepCase { "release 50 ms, one release after the crossing", 48000.0, false, 0.5f, 0.0f, 50.0f, 59.246, -25.28, 0.3 },
    GateStepCase { "release 50 ms, three releases after the crossing", 48000.0, false, 0.5f, 0.0f, 50.0f, 159.246, -38.01, 0.3 },
    GateStepCase { "release 5 ms at 96 kHz, one release after the crossing", 96000.0, false, 0.5f, 0.0f, 5.0f, 14.246, -25.28, 0.5 },
    GateStepCase { "hold 30 ms keeps it open", 48000.0, false, 0.5f, 30.0f, 5.0f, 39.0, 0.0, 0.05 },
    GateStepCase { "hold 30 ms, then one release", 48000.0, false, 0.5f, 30.0f, 5.0f, 44.246, -25.28, 0.5 },
    GateStepCase { "attack 5 ms, one attack after opening", 48000.0, true, 5.0f, 0.0f, 5.0f, 5.0, -14.72, 0.3 },
    GateStepCase { "attack 5 ms, two attacks after opening", 48000.0, true, 5.0f, 0.0f, 5.0f, 10.0, -5.41, 0.3 },
    GateStepCase { "attack 20 ms at 96 kHz, one attack after opening", 96000.0, true, 20.0f, 0.0f, 5.0f, 20.0, -14.72, 0.3 },
    GateStepCase { "attack 0.05 ms is open within a millisecond", 48000.0, true, 0.05f, 0.0f, 5.0f, 1.0, 0.0, 0.05 }));

// The detector hears both channels: a burst in one channel opens the gate for a quiet steady
// level in the other, which then passes at unity gain; after the burst the quiet channel is closed.
class GateStereoKey : public ::testing::TestWithParam<int> {};

TEST_P (GateStereoKey, ABurstInOneChannelOpensTheOther)
{
    const int loud = GetParam();
    const int quiet = 1 - loud;
    auto h = makeGate (48000.0, 0.5f, 0.0f, 5.0f);
    const int burstStart = 24000, burstEnd = 36000, total = 60000;
    juce::AudioBuffer<float> b (2, total);
    for (int i = 0; i < total; ++i)
    {
        b.setSample (quiet, i, 0.001f);
        b.setSample (loud, i, i >= burstStart && i < burstEnd ? 0.5f * (float) std::sin (0.05 * i) : 0.0f);
    }
    h->run (b, 64);
    // Closed before the burst (-60 dB under a -20 dB threshold): -40 dB.
    EXPECT_NEAR (vh::test::dbOf (b.getSample (quiet, burstStart - 10) / 0.001f), -40.0, 0.5);
    // Open during it (from 10 ms, twenty attacks, on).
    for (int i = burstStart + 480; i < burstEnd; i += 480)
        EXPECT_NEAR (b.getSample (quiet, i), 0.001f, 2.0e-5f) << "sample " << i;
    // Closed again 50 ms after it.
    EXPECT_NEAR (vh::test::dbOf (b.getSample (quiet, burstEnd + 2400) / 0.001f), -40.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Gate, GateStereoKey, ::testing::Values (0, 1));

} // namespace
