// A minimal LV2 host, as some hosts behave: it connects the main audio ports and the control
// and event ports, and leaves the optional sidechain ports unconnected (null). The plug-in must
// process without crashing and pass its main signal.
#include "tests/lv2/BareLv2Host.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace
{

// Every deliverable with a sidechain is one row.
class Lv2Host : public ::testing::TestWithParam<size_t> {};

TEST_P (Lv2Host, UnconnectedSidechainPortsDoNotCrash)
{
    const auto& row = vh::conformance::rows()[GetParam()];
    if (! row.hasSidechain)
        GTEST_SKIP() << row.target << " has no sidechain";
    vh::lv2test::BareLv2Host host (row, 48000.0, 256);
    ASSERT_NE (host.plugin, nullptr);
    ASSERT_NE (host.instance, nullptr);
    EXPECT_EQ (host.unconnected, 2);
    ASSERT_EQ (host.mainIns.size(), 2u);
    ASSERT_EQ (host.mainOuts.size(), 2u);

    float lastOut = 0.0f;
    // Broadband noise: a steady tone is exactly what a resonance suppressor takes away.
    uint32_t noiseState = 12345u;
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < host.block; ++i)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            const float v = 0.25f * ((float) (noiseState >> 8) / 8388608.0f - 1.0f);
            for (uint32_t p : host.mainIns)
                host.audio[p][(size_t) i] = v;
        }
        host.run();
        lastOut = host.audio[host.mainOuts[0]][(size_t) host.block - 1];
    }
    host.deactivate();

    // The main signal went through (delayed by the chain), and nothing came out broken.
    EXPECT_TRUE (std::isfinite (lastOut));
    float peak = 0.0f;
    for (float v : host.audio[host.mainOuts[0]])
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Rows, Lv2Host, ::testing::Range ((size_t) 0, vh::conformance::rows().size()),
                          [] (const auto& info) { return vh::conformance::rowLabel (info.param); });

} // namespace
