// The de-esser's release as heard: a loud sibilant tone drives the reduction to its range, then
// stops. Once the detector has fallen silent the reduction has nothing to aim at but 0 and falls
// with the gain-reduction release alone: 40 ms in "Single Vocal", 70 ms in "Allround", so from
// 2 dB to 0.5 dB in release * ln 4 (55.5 ms and 97.0 ms). Both channels carry different tones.

#include "tests/unit/dynamics_eq/HostedModule.h"
#include "modules/vocal/DeEsser.h"

namespace vh::test
{
namespace
{
struct DeEssReleaseCase
{
    const char* what;
    int mode;
    int band;
    bool linked;
    double expectedMs;
};

class DeEsserRelease : public ::testing::TestWithParam<DeEssReleaseCase> {};

double crossing (const std::vector<float>& gr, int from, float level, double rate)
{
    for (int i = from + 1; i < (int) gr.size(); ++i)
        if (gr[(size_t) i] <= level && gr[(size_t) i - 1] > level)
            return (i - 1 + (gr[(size_t) i - 1] - level) / (double) (gr[(size_t) i - 1] - gr[(size_t) i])) * 1000.0 / rate;
    return -1.0e9;
}

TEST_P (DeEsserRelease, ReductionFallsWithTheNamedRelease)
{
    const auto c = GetParam();
    const double rate = 48000.0;
    HostedModule<DeEsser> h (std::make_unique<DeEsser> (0.0f, false));
    h.set ("mode", (float) c.mode);
    h.set ("band", (float) c.band);
    h.set ("link", c.linked ? 1.0f : 0.0f);
    h.set ("thresh", -30.0f);
    h.set ("range", 24.0f);
    h.module->prepare (rate, 512, 2);
    const int stop = (int) (0.3 * rate);
    const int total = stop + (int) (3.0 * rate);
    std::vector<float> gr ((size_t) total);
    juce::AudioBuffer<float> one (2, 1);
    ProcessContext context;
    for (int i = 0; i < total; ++i)
    {
        const double t = i / rate;
        one.setSample (0, 0, i < stop ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 6500.0 * t) : 0.0f);
        one.setSample (1, 0, i < stop ? 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 7100.0 * t) : 0.0f);
        h.module->process (one, context);
        gr[(size_t) i] = h.module->meterValue.load();
    }
    ASSERT_GT (gr[(size_t) stop - 1], 10.0f) << c.what;
    const double fall = crossing (gr, stop, 0.5f, rate) - crossing (gr, stop, 2.0f, rate);
    EXPECT_NEAR (fall, c.expectedMs, 0.03 * c.expectedMs) << c.what;
}

INSTANTIATE_TEST_SUITE_P (DeEsser, DeEsserRelease, ::testing::Values (
    DeEssReleaseCase { "Single Vocal, Split, linked", 0, 0, true, 40.0 * std::log (4.0) },
    DeEssReleaseCase { "Single Vocal, Wide, unlinked", 0, 1, false, 40.0 * std::log (4.0) },
    DeEssReleaseCase { "Allround, Split, linked", 1, 0, true, 70.0 * std::log (4.0) },
    DeEssReleaseCase { "Allround, Wide, unlinked", 1, 1, false, 70.0 * std::log (4.0) }));

// Link off: a sibilant on the left only is reduced on the left; the right's steady low tone passes.
// Link on: the right takes the left's reduction. The sibilant sits 10 dB over a -10 dB threshold, so
// the reduction is the 6 dB range.
TEST (DeEsserStereo, LinkDecidesWhetherTheOtherChannelIsReduced)
{
    const double rate = 48000.0;
    for (bool linked : { false, true })
    {
        HostedModule<DeEsser> h (std::make_unique<DeEsser> (0.0f, false));
        h.set ("link", linked ? 1.0f : 0.0f);
        h.set ("band", 1.0f);   // Wide: the whole channel takes the reduction
        h.set ("thresh", -10.0f);
        h.set ("range", 6.0f);
        h.module->prepare (rate, 512, 2);
        const int total = (int) (0.5 * rate);
        juce::AudioBuffer<float> b (2, total);
        for (int i = 0; i < total; ++i)
        {
            b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 6500.0 * i / rate));
            b.setSample (1, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * i / rate));
        }
        const auto input = b;
        h.run (b, 256);
        const int from = (int) (0.3 * rate), len = 4800;
        EXPECT_NEAR (dbOf (rms (b, 0, from, len) / rms (input, 0, from, len)), -6.0, 0.3) << "link " << linked;
        EXPECT_NEAR (dbOf (rms (b, 1, from, len) / rms (input, 1, from, len)), linked ? -6.0 : 0.0, 0.3) << "link " << linked;
    }
}

} // namespace
} // namespace vh::test
