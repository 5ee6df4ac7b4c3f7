// The FET compressor's attack and release as heard: a steady level steps up well above the knee
// and the gain reduction is read sample by sample. Above the knee the feedback gain computer moves
// by the factor rho = (1 - cA) / (1 + cA (R - 1)) per oversampled sample (192 kHz at 48 kHz), with
// cA = 1 - e^(-1 / tA) and tA = Attack * 0.9 * sqrt R * (0.85 for Blue), so the reduction climbs
// from half to nine tenths of its final value in ln 0.2 / ln rho samples. The release, below the
// threshold, is a plain exponential of Release * (1 + k * memory): half to a tenth takes ln 5 of it.

#include "HostedModule.h"
#include "modules/dynamics_eq/FetComp.h"

using vh::FetComp;
using Hosted = vh::test::HostedModule<FetComp>;

namespace
{
struct FetStepCase
{
    const char* what;
    int ratioIndex;        // "4:1", "8:1", "12:1", "20:1", "ALL", "2:1"
    int revision;          // 0 Blue, 1 Black
    float inputDb, attackMs, releaseMs;
    double riseMs;         // half to nine tenths of the final reduction
    double riseTolMs;
    double fallMs;         // half to a tenth after the input drops to silence (0: not checked)
    double fallTolMs;
};

// Time between the first crossings of two fractions of the reduction, interpolated between samples.
double crossingMs (const std::vector<float>& gr, int from, float level, double rate, bool rising)
{
    for (int i = juce::jmax (from, 1); i < (int) gr.size(); ++i)
        if (rising ? (gr[(size_t) i] >= level && gr[(size_t) i - 1] < level)
                   : (gr[(size_t) i] <= level && gr[(size_t) i - 1] > level))
        {
            const double frac = (level - gr[(size_t) i - 1]) / (double) (gr[(size_t) i] - gr[(size_t) i - 1]);
            return (i - 1 + frac) * 1000.0 / rate;
        }
    return -1.0e9;
}

class FetStepResponse : public ::testing::TestWithParam<FetStepCase> {};

TEST_P (FetStepResponse, ReductionMovesWithTheNamedTimes)
{
    const auto c = GetParam();
    const double rate = 48000.0;
    auto h = std::make_unique<Hosted> (std::make_unique<FetComp> ("FET", false));
    h->set ("ratio", (float) c.ratioIndex);
    h->set ("rev", (float) c.revision);
    h->set ("input", c.inputDb);
    h->set ("attack", c.attackMs);
    h->set ("release", c.releaseMs);
    h->module->prepare (rate, 512, 2);

    const int up = 4800, down = up + 1440, total = down + 24000;   // 30 ms at 0 dBFS
    juce::AudioBuffer<float> input (2, total);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            input.setSample (ch, i, i >= up && i < down ? 1.0f : 0.0f);
    // One-sample blocks: the meter then reads the reduction of every sample.
    std::vector<float> gr ((size_t) total);
    vh::ProcessContext context;
    for (int i = 0; i < total; ++i)
    {
        juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), 2, i, 1);
        h->module->process (view, context);
        gr[(size_t) i] = h->module->meterValue.load();
    }
    const float peak = gr[(size_t) down - 1];
    ASSERT_GT (peak, 3.0f) << c.what;
    const double rise = crossingMs (gr, up, 0.9f * peak, rate, true) - crossingMs (gr, up, 0.5f * peak, rate, true);
    EXPECT_NEAR (rise, c.riseMs, c.riseTolMs) << c.what << ": reduction " << peak << " dB";
    if (c.fallMs > 0.0)
    {
        const double fall = crossingMs (gr, down, 0.1f * peak, rate, false) - crossingMs (gr, down, 0.5f * peak, rate, false);
        EXPECT_NEAR (fall, c.fallMs, c.fallTolMs) << c.what;
    }
}

// Rise times from the formula above; the fall of the 50 ms release includes the memory charged by
// 30 ms of 8 dB reduction (memory about 0.03, Black k 0.9): 50 * 1.03 * ln 5 = 82.9 ms.
INSTANTIATE_TEST_SUITE_P (Fet, FetStepResponse, ::testing::Values (
    FetStepCase { "2:1 Black, attack 0.8 ms", 5, 1, 0.0f, 0.8f, 50.0f, 0.821, 0.05, 82.9, 3.0 },
    FetStepCase { "2:1 Black, attack 0.4 ms", 5, 1, 0.0f, 0.4f, 50.0f, 0.412, 0.04, 0.0, 0.0 },
    FetStepCase { "2:1 Blue, attack 0.8 ms (85 %)", 5, 0, 0.0f, 0.8f, 50.0f, 0.699, 0.05, 0.0, 0.0 },
    FetStepCase { "4:1 Black, attack 0.8 ms, input +6 dB", 0, 1, 6.0f, 0.8f, 50.0f, 0.583, 0.05, 0.0, 0.0 }));

} // namespace
