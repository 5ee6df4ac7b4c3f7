// Cost per value of the spectrum-wide decibel conversions next to the library call per value,
// over one 2048-point frame's bins.
#include "dsp/VectorLogExp.h"
#include "dsp/Simd.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Each timed form adds one output value here; a volatile write must happen, so the work behind it
// cannot be dropped as unused.
volatile float sink = 0.0f;

// Gives the mean over all rounds, not the best one, so a disturbance during the run raises the
// figure. Each call of fn must handle exactly the given number of values.
template <typename Fn>
void report (const char* name, int values, int rounds, Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        fn();
    const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%-40s %8.2f ns per value\n", name, ns / ((double) values * rounds));
}
} // namespace

int main()
{
    constexpr int bins = 1025, rounds = 20000;
    std::vector<float> in (bins), out (bins);
    // Powers from 1e-6 to 1e-3 in scattered order: bin 1 gets 38e-6, and bin 28 wraps round to
    // 37e-6.
    for (int k = 0; k < bins; ++k)
        in[(size_t) k] = 1.0e-6f * (float) (1 + (k * 37) % 1000);

    report ("10 log10 (x + 1e-14), library", bins, rounds, [&]
    {
        // The small offset keeps the logarithm finite at zero, where the result would be -140 dB.
        for (int k = 0; k < bins; ++k)
            out[(size_t) k] = 10.0f * std::log10 (in[(size_t) k] + 1e-14f);
        sink = sink + out[7];
    });
    std::printf ("dispatched: %s\n", vh::simd::targetName());
    for (bool scalar : { false, true })
    {
        vh::simd::forceScalar (scalar);
        report (scalar ? "  powerToDecibels, scalar form" : "powerToDecibels", bins, rounds, [&]
        {
            vh::powerToDecibels (in.data(), out.data(), bins, 1e-14f);
            sink = sink + out[7];
        });
    }
    // The forced form stays in effect until changed, and the loop ends with it on.
    vh::simd::forceScalar (false);
    report ("exp (-a ln10 / 20), library", bins, rounds, [&]
    {
        // The factor is ln 10 / 20, so 20 dB of attenuation would give a gain of 0.1. The inputs
        // here are tiny, so the gains lie just below 1.
        for (int k = 0; k < bins; ++k)
            out[(size_t) k] = std::exp (-in[(size_t) k] * 0.11512925f);
        sink = sink + out[7];
    });
    for (bool scalar : { false, true })
    {
        vh::simd::forceScalar (scalar);
        report (scalar ? "  attenuationToGain, scalar form" : "attenuationToGain", bins, rounds, [&]
        {
            vh::attenuationToGain (in.data(), out.data(), bins);
            sink = sink + out[7];
        });
    }
    vh::simd::forceScalar (false);
    return 0;
}
