// The linear-phase convolver's multiply-accumulate on every instruction set against its plain
// scalar form: bit for bit, over a ring that wraps and partition counts from none to many.
#include "modules/dynamics_eq/ConvolverAccumulate.h"
#include "tests/unit/dsp/SimdPaths.h"

TEST (ConvolverAccumulate, EveryInstructionSetEqualsTheScalarFormBitForBit)
{
    constexpr int binStride = 272, maxPartitions = 9;
    const auto xRe = vh::test::uniformNoise (maxPartitions * binStride, 1);
    const auto xIm = vh::test::uniformNoise (maxPartitions * binStride, 2);
    const auto hRe = vh::test::uniformNoise (maxPartitions * binStride, 3);
    const auto hIm = vh::test::uniformNoise (maxPartitions * binStride, 4);
    for (int count : { 0, 1, 4, 9 })
        for (int ringIndex : { 0, 5, 8 })
        {
            SCOPED_TRACE (testing::Message() << count << " partitions from slot " << ringIndex);
            const vh::ConvolverRows rows { xRe.data(), xIm.data(), hRe.data(), hIm.data(), count, ringIndex,
                                           maxPartitions, binStride };
            const auto run = [&rows] {
                std::vector<float> out (2 * binStride + 1, -7.0f);
                vh::accumulateSpectra (rows, out.data(), out.data() + binStride);
                return out;
            };
            const auto expected = vh::test::scalarOracle (run);
            EXPECT_EQ (expected[2 * binStride], -7.0f);
            vh::test::onEverySimdTarget ([&] { EXPECT_TRUE (vh::test::sameBits (run(), expected)); });
        }
}

// The plain form is the sum it says: one partition of 2 + 3i times 4 - i is 11 + 10i in every bin.
TEST (ConvolverAccumulate, ScalarFormMultipliesComplexBins)
{
    constexpr int binStride = 16;
    const std::vector<float> xRe (binStride, 2.0f), xIm (binStride, 3.0f), hRe (binStride, 4.0f), hIm (binStride, -1.0f);
    std::vector<float> re (binStride), im (binStride);
    vh::convolveraccumulate::scalar::accumulate ({ xRe.data(), xIm.data(), hRe.data(), hIm.data(), 1, 0, 1, binStride },
                                               re.data(), im.data(), 0, binStride);
    for (int b = 0; b < binStride; ++b)
    {
        EXPECT_EQ (re[(size_t) b], 11.0f);
        EXPECT_EQ (im[(size_t) b], 10.0f);
    }
}
