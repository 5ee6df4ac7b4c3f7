#include "dsp/Window.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

// The periodic window is what overlapped frames need: at a hop of half the size two windows add
// up to one (a symmetric window would not), its peak sits exactly at the centre and it starts at 0.
TEST (HannWindow, PeriodicFormOverlapsToOneAtHalfHop)
{
    for (int size : { 2, 16, 1024, 2048, 4096 })
    {
        SCOPED_TRACE (size);
        const auto w = vh::periodicHann (size);
        ASSERT_EQ ((int) w.size(), size);
        EXPECT_EQ (w[0], 0.0f);
        EXPECT_EQ (w[(size_t) size / 2], 1.0f);
        for (int n = 1; n < size; ++n)
            ASSERT_EQ (w[(size_t) n], w[(size_t) (size - n)]) << n;
        for (int n = 0; n < size / 2; ++n)
            ASSERT_NEAR (w[(size_t) n] + w[(size_t) (n + size / 2)], 1.0f, 1.0e-6f) << n;
        EXPECT_NEAR (std::accumulate (w.begin(), w.end(), 0.0), size / 2.0, 1.0e-4 * size);
    }
}

// Computed in double and rounded once, so each value is the nearest float to the exact window:
// frame analyses that compare against stored results depend on these exact values.
TEST (HannWindow, ValuesAreTheDoubleFormulaRoundedOnce)
{
    constexpr int size = 4096;
    std::vector<float> filled (size, -1.0f);
    vh::fillHannWindow (filled.data(), size);
    const auto made = vh::periodicHann (size);
    for (int n = 0; n < size; ++n)
    {
        const auto exact = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * n / size));
        ASSERT_EQ (filled[(size_t) n], exact) << n;
        ASSERT_EQ (made[(size_t) n], exact) << n;
    }
}

TEST (HannWindow, DegenerateSizesGiveNoWindowAndNoCrash)
{
    EXPECT_TRUE (vh::periodicHann (0).empty());
    EXPECT_TRUE (vh::periodicHann (-5).empty());
    EXPECT_EQ (vh::periodicHann (1), std::vector<float> { 0.0f });
    vh::fillHannWindow (nullptr, 0);
}
