// The true-peak filters' eight phases on every instruction set against the plain form, bit for bit:
// both layouts, two different windows, and the same window for both (the mono case).
#include "modules/bass/TruePeakTables.h"
#include "tests/unit/dsp/SimdPaths.h"

namespace
{
template <int N>
std::vector<float> phasesOverAStream (const vh::TruePeakLayout<N>& layout)
{
    const auto left = vh::test::uniformNoise (400, 31), right = vh::test::uniformNoise (400, 32);
    std::vector<float> out;
    for (size_t start = 0; start + N + 1 <= left.size(); start += 37)
    {
        float a[8], b[8];
        vh::polyphase8 (layout, left.data() + start, right.data() + start, a, b);
        out.insert (out.end(), a, a + 8);
        out.insert (out.end(), b, b + 8);
        vh::polyphase8 (layout, right.data() + start, right.data() + start, a, b);
        out.insert (out.end(), a, a + 8);
    }
    return out;
}
} // namespace

TEST (TruePeakKernels, EveryInstructionSetEqualsThePlainFormBitForBit)
{
    vh::ensureTruePeakTables();
    const auto run = [] {
        auto out = phasesOverAStream (vh::truePeakLayout257());
        const auto longer = phasesOverAStream (vh::truePeakLayout1025());
        out.insert (out.end(), longer.begin(), longer.end());
        return out;
    };
    const auto expected = vh::test::scalarOracle (run);
    vh::test::onEverySimdTarget ([&] { EXPECT_TRUE (vh::test::sameBits (run(), expected)); });
}

// The plain form is the sum it says: one row of phases times each position's sample.
TEST (TruePeakKernels, PlainFormSumsRowsTimesSamples)
{
    float rows[3][8];
    for (int j = 0; j < 3; ++j)
        for (int p = 0; p < 8; ++p)
            rows[j][p] = (float) (p + 1) * (j == 1 ? -1.0f : 1.0f);
    const float a[3] = { 1.0f, 2.0f, 4.0f }, b[3] = { 0.5f, 0.0f, 0.0f };
    float outA[8], outB[8];
    vh::truePeakPolyphase8Scalar (rows, 3, a, b, outA, outB);
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ (outA[p], 3.0f * (float) (p + 1)) << p;   // (1 - 2 + 4) (p + 1)
        EXPECT_EQ (outB[p], 0.5f * (float) (p + 1)) << p;
    }
}
