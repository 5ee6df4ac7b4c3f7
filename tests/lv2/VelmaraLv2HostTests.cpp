// VELMARA Vocal in a bare LV2 host that leaves the optional sidechain ports unconnected: at 44.1,
// 48 and 96 kHz the latency port reports the sum of the chain's modules, and after a stretch of
// NaN input the strip sounds as before.
#include "tests/lv2/BareLv2Host.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace
{
// The comparison goes through std::string so that it looks at the characters, not at the pointers.
// A null result means that the build has no such row, and the test skips itself.
const vh::conformance::Row* velmaraRow()
{
    for (const auto& row : vh::conformance::rows())
        if (std::string (row.target) == "VelmaraVocal")
            return &row;
    return nullptr;
}

struct Result
{
    // These starting values are what the test sees when the plug-in can't be instantiated: -1 and
    // 0 then fail its latency and port checks.
    int latency = -1;
    double before = -200.0, after = -200.0;   // dB, main output
    bool finite = true;
    int unconnected = 0;
};

// Plays four seconds of noise through a fresh host and measures the output on either side of the
// NaN stretch. The checks in here are EXPECT, since ASSERT needs a function that returns void; so
// the null instance needs its own early return.
Result runAt (const vh::conformance::Row& row, double sr)
{
    Result result;
    vh::lv2test::BareLv2Host host (row, sr, 256);
    EXPECT_NE (host.plugin, nullptr);
    EXPECT_NE (host.instance, nullptr);
    if (host.instance == nullptr)
        return result;
    result.unconnected = host.unconnected;
    EXPECT_EQ (host.mainIns.size(), 2u);
    EXPECT_EQ (host.mainOuts.size(), 2u);

    const int block = host.block;
    const int second = (int) sr;
    const int total = 4 * second;
    // The first second is left for settling, the second is measured as "before", NaN starts at two
    // seconds, the third is for recovery and the fourth is "after". At 48 kHz the bad samples are
    // 96000 to 96511.
    const int badFrom = 2 * second, badTo = badFrom + 512;
    double sumBefore = 0.0, sumAfter = 0.0;
    int countBefore = 0, countAfter = 0;
    uint32_t noise = 12345u;
    // Blocks are whole, so the last may run past the total: at 44.1 kHz 690 blocks give 176640
    // samples, not 176400. The means divide by counted samples for that reason.
    for (int start = 0; start < total && ! host.mainIns.empty() && ! host.mainOuts.empty(); start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            // The unsigned state wraps by design, and the fixed seed repeats the same noise each
            // run. Its top 24 bits scale to 0..2, then to -1..1, then to a peak of 0.25.
            noise = noise * 1664525u + 1013904223u;
            const int at = start + i;
            const float v = at >= badFrom && at < badTo ? std::numeric_limits<float>::quiet_NaN()
                                                        : 0.25f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
            for (uint32_t p : host.mainIns)
                host.audio[p][(size_t) i] = v;
        }
        host.run();
        for (uint32_t p : host.mainOuts)
            for (int i = 0; i < block; ++i)
            {
                const float v = host.audio[p][(size_t) i];
                const int at = start + i;
                result.finite = result.finite && std::isfinite (v);
                if (at >= second && at < badFrom)
                    sumBefore += (double) v * v, ++countBefore;
                if (at >= 3 * second)
                    sumAfter += (double) v * v, ++countAfter;
            }
    }
    host.deactivate();
    result.latency = host.latency();
    // The inner max avoids dividing by zero and the outer one avoids log of zero: 1e-20 gives -200
    // dB.
    result.before = 10.0 * std::log10 (std::max (1.0e-20, sumBefore / std::max (1, countBefore)));
    result.after = 10.0 * std::log10 (std::max (1.0e-20, sumAfter / std::max (1, countAfter)));
    return result;
}
} // namespace

TEST (VelmaraLv2Host, LatencyIsTheModulesSumAndNaNPassesWithTheSidechainUnconnected)
{
    const auto* row = velmaraRow();
    if (row == nullptr)
        GTEST_SKIP() << "VELMARA Vocal is not built";
    const std::pair<double, int> rates[] = { { 44100.0, 782 }, { 48000.0, 793 }, { 96000.0, 1449 } };
    for (const auto& [sr, latency] : rates)
    {
        const auto r = runAt (*row, sr);
        EXPECT_EQ (r.unconnected, 2) << sr;
        EXPECT_EQ (r.latency, latency) << sr;
        EXPECT_TRUE (r.finite) << sr;
        // Without this floor, two silent stretches at -200 dB would pass the comparison below.
        EXPECT_GT (r.before, -30.0) << sr;
        EXPECT_NEAR (r.after, r.before, 3.0) << sr;
    }
}
