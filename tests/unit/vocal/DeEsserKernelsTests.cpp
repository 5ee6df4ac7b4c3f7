// The de-esser's block passes: decibels and shelf designs against their closed forms, and every
// instruction set against the plain forms, bit for bit, over counts that leave a partial vector.
#include "modules/vocal/DeEsserKernels.h"
#include "tests/unit/dsp/SimdPaths.h"

#include <cmath>
#include <limits>

TEST (DeEsserKernels, PowersInDecibels)
{
    // The last value but one is -65 dB and 1e-12 is -120 dB, so the set reaches far below and,
    // with 2000, above unity.
    const std::vector<float> powers { 1.0f, 10.0f, 100.0f, 0.5f, 3.16227766e-7f, 1e-12f, 2000.0f };
    std::vector<float> db (powers.size());
    vh::deesser::powerDb (powers.data(), db.data(), (int) powers.size());
    EXPECT_EQ (db[0], 0.0f);
    // Unity had to give exactly 0 above; the others may miss by 2e-5 of their own decibel value,
    // or 2e-5 dB where that is under 1 dB. At 1e-12 (-120 dB) the margin is therefore 0.0024 dB.
    for (size_t i = 1; i < powers.size(); ++i)
        EXPECT_NEAR (db[i], 10.0 * std::log10 ((double) powers[i]), 2e-5 * std::max (1.0, std::abs (10.0 * std::log10 ((double) powers[i])))) << powers[i];
}

TEST (DeEsserKernels, ShelfDesignsFollowTheReduction)
{
    const std::vector<float> reduction { 0.0f, 6.0f, 12.0f, 24.0f, 3.0f }, corner { 0.3f, 0.3f, 0.5f, 0.8f, 1.0f };
    std::vector<float> q (5), a (5), g (5), bigG (5), a1 (5);
    vh::deesser::designShelves (reduction.data(), corner.data(), { q.data(), a.data(), g.data(), bigG.data(), a1.data() }, 5);
    EXPECT_EQ (q[0], 1.0f);   // no reduction passes the signal bit for bit
    EXPECT_EQ (g[0], 1.0f);
    for (size_t j = 0; j < 5; ++j)
    {
        // For 6 dB of reduction the gain g is 0.501 and a, its square root, is 0.708.
        const double gain = std::pow (10.0, -reduction[j] / 20.0);
        EXPECT_NEAR (g[j], gain, 2e-6) << reduction[j];
        EXPECT_NEAR (a[j], std::sqrt (gain), 2e-6) << reduction[j];
        EXPECT_FLOAT_EQ (bigG[j], corner[j] * q[j]);
        EXPECT_FLOAT_EQ (a1[j], 1.0f / (1.0f + bigG[j] * (bigG[j] + vh::deesser::shelfK)));
    }
}

TEST (DeEsserKernels, EveryInstructionSetEqualsThePlainFormsBitForBit)
{
    // 151 values leave 3 over after vectors of four and 7 after vectors of eight; the shelf pass
    // gets 150, which leaves 2 and 6.
    const int count = 4 * 37 + 3;
    auto noise = vh::test::uniformNoise (count, 51), other = vh::test::uniformNoise (count, 52);
    std::vector<float> powers ((size_t) count), reduction ((size_t) count), corner ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        powers[(size_t) i] = std::pow (10.0f, 7.5f * noise[(size_t) i] - 4.5f);   // 1e-12 .. 1e3
        reduction[(size_t) i] = 12.0f + 12.0f * other[(size_t) i];
        corner[(size_t) i] = 0.05f + 0.5f * (noise[(size_t) i] + 1.0f);
    }
    // A NaN never compares equal to itself, so the runs have to be compared by their bits.
    reduction[5] = std::numeric_limits<float>::quiet_NaN();
    reduction[6] = 0.0f;
    const auto run = [&] {
        // Six runs of count floats: the decibels, then q, a, g, bigG and a1. The shelf pass stops
        // one short, so the last slot of its five runs must keep the -1 filled in here.
        std::vector<float> out (6 * (size_t) count, -1.0f);
        float* o = out.data();
        vh::deesser::powerDb (powers.data(), o, count);
        vh::deesser::designShelves (reduction.data(), corner.data(),
                                    { o + count, o + 2 * count, o + 3 * count, o + 4 * count, o + 5 * count }, count - 1);
        return out;
    };
    const auto expected = vh::test::scalarOracle (run);
    EXPECT_EQ (expected.back(), -1.0f);   // nothing written past the count
    vh::test::onEverySimdTarget ([&] { EXPECT_TRUE (vh::test::sameBits (run(), expected)); });
}
