#include "modules/bass/TruePeakTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

TEST (TruePeakTables, BesselSeriesOfTwentyTerms)
{
    EXPECT_NEAR (vh::besselI0Series20 (8.0), 427.56411572180474, 1e-11);
    EXPECT_EQ (vh::besselI0Series20 (0.0), 1.0);
    EXPECT_NEAR (vh::besselI0Series20 (1.0), 1.2660658777520082, 1e-15);
}

// Both prototypes and layouts: every phase passes DC at 1, position 0 of phases 1..7 is exactly 0,
// and phase 0 is a pure (scaled) delay of N/2 samples.
template <int N>
void checkLayout (const vh::TruePeakPrototype<N>& proto, const vh::TruePeakLayout<N>& layout, double centreTap)
{
    double total = 0.0;
    for (float t : proto.tap)
        total += t;
    EXPECT_NEAR (total, 8.0, 1e-4) << N;
    EXPECT_NEAR (proto.tap[(size_t) (4 * N)], centreTap, 5e-7) << N;

    for (int p = 0; p < 8; ++p)
    {
        double dc = 0.0;
        for (int j = 0; j <= N; ++j)
            dc += layout.at (p, j);
        EXPECT_NEAR (dc, 1.0, 3e-5) << N << " phase " << p;
        if (p > 0)
        {
            EXPECT_EQ (layout.at (p, 0), 0.0f) << N << " phase " << p;
        }
        for (int j = 0; j <= N; ++j)
            if (8 * (N - j) + p < 8 * N + 1)
            {
                EXPECT_EQ (layout.at (p, j), proto.tap[(size_t) (8 * (N - j) + p)]);
            }
    }

    // Phase 0 returns the sample N/2 back, times the centre tap.
    std::vector<float> window ((size_t) N + 1), other ((size_t) N + 1, 0.0f);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    for (auto& v : window)
        v = uni (rng);
    float a[8], b[8], sa[8], sb[8];
    vh::polyphase8 (layout, window.data(), other.data(), a, b);
    vh::polyphase8Scalar (layout, window.data(), other.data(), sa, sb);
    const float halfBack = window[(size_t) (N - N / 2)];   // position j holds the sample N - j back
    EXPECT_NEAR (a[0], halfBack * (float) centreTap, 2e-5) << N;
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_NEAR (a[p], sa[p], 1e-5) << N;   // the vector form against the scalar one
        EXPECT_EQ (b[p], 0.0f);
    }
}

TEST (TruePeakTables, PrototypesAndLayouts)
{
    vh::ensureTruePeakTables();
    checkLayout (vh::truePeakPrototype257(), vh::truePeakLayout257(), 1.0000230);
    checkLayout (vh::truePeakPrototype1025(), vh::truePeakLayout1025(), 1.0000072);
    // The getters hand out one table each.
    EXPECT_EQ (&vh::truePeakLayout1025(), &vh::truePeakLayout1025());
}

TEST (TruePeakTables, EstimatesTheTruePeakOfAQuarterRateSine)
{
    // Sample peaks 0.7071 between which the signal reaches 1: phase 4 of the long layout lands on
    // the crest.
    const auto& layout = vh::truePeakLayout1025();
    std::vector<float> window (129);
    for (int j = 0; j <= 128; ++j)
        window[(size_t) j] = (float) std::sin (3.141592653589793 / 2.0 * j + 3.141592653589793 / 4.0);
    float a[8], b[8];
    vh::polyphase8 (layout, window.data(), window.data(), a, b);
    EXPECT_NEAR (vh::peakOf8 (a), 1.0, 1e-3);
    EXPECT_NEAR (std::abs (a[0]), 0.7071, 1e-3);

    // The BS.1770 phases look between the 7th and 6th samples from the window's end (64 and 63
    // back in the detector). With the crest there, it reads about the crest; with a zero crossing
    // there, it stays under the sample peaks. Each phase passes DC at about 1 (the
    // standard's middle phases at 0.973).
    for (int j = 0; j < 12; ++j)
        window[(size_t) j] = (float) std::sin (3.141592653589793 / 2.0 * (j + 1) + 3.141592653589793 / 4.0);
    EXPECT_NEAR (vh::bs1770Peak (window.data()), 1.0, 0.03);
    for (int j = 0; j < 12; ++j)
        window[(size_t) j] = (float) std::sin (3.141592653589793 / 2.0 * j + 3.141592653589793 / 4.0);
    EXPECT_LT (vh::bs1770Peak (window.data()), 0.72);
    for (const auto& phase : vh::bs1770Phases)
    {
        double dc = 0.0;
        for (float t : phase)
            dc += t;
        EXPECT_NEAR (dc, 1.0, 0.03);
    }
}

} // namespace
