// The dynamic equaliser's settled sections: what the skewed run computes (sections in series, each
// channel on its own), and every instruction set against the plain form, bit for bit.
#include "modules/dynamics_eq/SettledStages.h"
#include "tests/unit/dsp/SimdPaths.h"

#include <random>

namespace
{
// s' = u, y = s: a one-sample delay whose state is the sample held.
constexpr vh::SettledSection delayByOne { 0, 0, 0, 0, 1, 0, 1, 0, 0 };
} // namespace

// Five one-sample delays in series (a group of four, then one) delay each channel by five samples,
// the held states coming out first, newest section's last.
TEST (SettledStages, SectionsRunInSeriesAndTheChannelsStayApart)
{
    double held[5][2], unused[5][2] {};
    vh::SettledStage stages[5];
    for (int j = 0; j < 5; ++j)
    {
        held[j][0] = 100.0 + j;
        held[j][1] = -100.0 - j;
        stages[j] = { delayByOne, held[j], unused[j] };
    }
    std::vector<double> run;
    for (int i = 0; i < 12; ++i)
    {
        run.push_back (i + 1.0);
        run.push_back (-(i + 1.0) * 0.5);
    }
    vh::runSettledStages (stages, 5, run.data(), 12);
    for (int i = 0; i < 12; ++i)
    {
        const double left = i < 5 ? 100.0 + (4 - i) : i - 4.0;
        EXPECT_EQ (run[(size_t) (2 * i)], left) << i;
        EXPECT_EQ (run[(size_t) (2 * i + 1)], i < 5 ? -left : -(i - 4.0) * 0.5) << i;
    }
    EXPECT_EQ (held[0][0], 12.0);   // each section now holds the last sample it saw
    EXPECT_EQ (held[4][1], -4.0);
}

TEST (SettledStages, EveryInstructionSetEqualsThePlainFormBitForBit)
{
    std::mt19937 rng (41);
    std::uniform_real_distribution<double> u (-0.9, 0.9);
    std::vector<vh::SettledSection> sections (9);
    for (auto& f : sections)
        f = { u (rng), u (rng), u (rng), u (rng), u (rng), u (rng), u (rng), u (rng), u (rng) };
    std::vector<double> input (2 * 300);
    for (auto& x : input)
        x = u (rng);

    for (int count = 0; count <= 9; ++count)
        for (int n : { 0, 1, 2, 3, 7, 300 })
        {
            SCOPED_TRACE (testing::Message() << count << " sections, " << n << " samples");
            const auto run = [&] {
                std::vector<double> out (input.begin(), input.begin() + 2 * n);
                std::vector<double> states (4 * 9, 0.25);
                std::vector<vh::SettledStage> stages;
                for (int j = 0; j < count; ++j)
                    stages.push_back ({ sections[(size_t) j], states.data() + 4 * j, states.data() + 4 * j + 2 });
                vh::runSettledStages (stages.data(), count, out.data(), n);
                vh::runSettledStages (stages.data(), count, out.data(), n);   // again from the states left
                out.insert (out.end(), states.begin(), states.end());
                return out;
            };
            const auto expected = vh::test::scalarOracle (run);
            vh::test::onEverySimdTarget ([&] { EXPECT_TRUE (vh::test::sameBits (run(), expected)); });
        }
}
