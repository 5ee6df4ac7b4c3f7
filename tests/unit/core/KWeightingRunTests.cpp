// The stereo K-weighting run: its level against the loudness standard's reference (a full-scale
// 997 Hz sine reads -3.01 LUFS per channel), the channels kept apart, non-finite input kept out of
// the states, and every instruction set against the plain form, bit for bit.
#include "core/KWeightingRun.h"
#include "tests/unit/dsp/SimdPaths.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The design rate must match the 48000 used in sine(), or the tone would sit at another frequency
// for the filter.
const vh::KWeighting k48 = vh::designKWeighting (48000.0);

std::vector<float> sine (double hz, int n, double amplitude = 1.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.141592653589793 * hz * i / 48000.0));
    return v;
}
} // namespace

TEST (KWeightingRun, FullScaleSineReadsMinusThreeLufsAndTheChannelsStayApart)
{
    const int n = 48000;
    const auto tone = sine (997.0, n);
    const std::vector<float> silence ((size_t) n, 0.0f);
    double state[8] {};
    // The first half only lets the filter's start-up die away, and its sum is dropped. The state
    // carries over and the second half continues the same tone, so there is no jump between them.
    vh::kWeightStereoRun (k48, state, tone.data(), silence.data(), n / 2);   // settle
    const double sum = vh::kWeightStereoRun (k48, state, tone.data() + n / 2, silence.data(), n / 2);
    // The run returns a sum of squares, so it is divided by the sample count. A full-scale sine
    // has a mean square of 0.5; the weighting lifts it to about 0.586 near 1 kHz, and the -0.691
    // offset brings that back to -3.01.
    EXPECT_NEAR (-0.691 + 10.0 * std::log10 (sum / (n / 2)), -3.01, 0.02);
    for (int j = 4; j < 8; ++j)
        EXPECT_EQ (state[j], 0.0) << j;   // the silent right channel's states stay at rest

    // With the channels exchanged and a separate state, the sum must be identical, so neither side
    // is weighted differently.
    double swapped[8] {};
    vh::kWeightStereoRun (k48, swapped, silence.data(), tone.data(), n / 2);
    EXPECT_EQ (vh::kWeightStereoRun (k48, swapped, silence.data(), tone.data() + n / 2, n / 2), sum);
}

TEST (KWeightingRun, NonFiniteSamplesCountAsSilence)
{
    auto left = sine (440.0, 512), right = sine (3000.0, 512, 0.5);
    auto cleanLeft = left, cleanRight = right;
    left[10] = std::numeric_limits<float>::quiet_NaN();
    right[11] = std::numeric_limits<float>::infinity();
    left[12] = -std::numeric_limits<float>::infinity();
    cleanLeft[10] = cleanRight[11] = cleanLeft[12] = 0.0f;
    double a[8] {}, b[8] {};
    const double dirty = vh::kWeightStereoRun (k48, a, left.data(), right.data(), 512);
    EXPECT_EQ (dirty, vh::kWeightStereoRun (k48, b, cleanLeft.data(), cleanRight.data(), 512));
    EXPECT_TRUE (std::isfinite (dirty));
    // Equal states show that nothing of the bad samples stays behind to affect later runs.
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (a[j], b[j]) << j;
}

TEST (KWeightingRun, EveryInstructionSetEqualsThePlainFormBitForBit)
{
    auto left = vh::test::uniformNoise (3001, 21), right = vh::test::uniformNoise (3001, 22);
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();
    const auto run = [&] {
        std::vector<double> out (9, 0.0);
        // The counts are 1, 4, 13, 40, 121, 364, 1093 and a last one cut to 1365, together 3001.
        // State passes between runs in the first eight entries and the ninth adds up the sums, so
        // both are compared.
        for (int from = 0, length = 1; from < 3001; from += length, length = length * 3 + 1)   // odd runs
        {
            const int count = std::min (length, 3001 - from);
            out[8] += vh::kWeightStereoRun (k48, out.data(), left.data() + from, right.data() + from, count);
        }
        return out;
    };
    const auto expected = vh::test::scalarOracle (run);
    vh::test::onEverySimdTarget ([&] { EXPECT_TRUE (vh::test::sameBits (run(), expected)); });
}
