// Cost of one real transform (forward + inverse) of the sizes the linear-phase equaliser uses, in
// nanoseconds per pair: the dispatched form, its plain scalar form, and JUCE's real-only FFT (FFTW
// here, which may allocate while it runs), with the speed of the dispatched form relative to JUCE's.
#include "dsp/RealFft.h"
#include "dsp/Simd.h"
#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
volatile float sink = 0.0f;   // keeps results alive

// The best of five runs: other work on a shared machine only ever slows a run down.
template <typename Fn>
double report (const char* name, int order, int calls, Fn&& fn)
{
    double best = 1.0e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            fn();
        const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        best = std::min (best, ns / calls);
    }
    std::printf ("%-34s 2^%-2d %12.1f ns\n", name, order, best);
    return best;
}
} // namespace

int main()
{
    std::printf ("dispatched: %s\n", vh::simd::targetName());
    for (int order : { 9, 14, 17 })
    {
        const int n = 1 << order;
        const int calls = std::max (4, (1 << 22) / n);
        std::vector<float> data (2 * (size_t) n);
        juce::Random rng (1);
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = rng.nextFloat() - 0.5f;

        vh::RealFft ours;
        ours.prepare (order);
        const auto pair = [&] {
            ours.forward (data.data());
            ours.inverse (data.data());
            sink = sink + data[1];
        };
        const double dispatched = report ("RealFft forward + inverse", order, calls, pair);
        vh::simd::forceScalar (true);
        report ("  scalar form", order, calls, pair);
        vh::simd::forceScalar (false);

        juce::dsp::FFT theirs (order);
        const double juceNs = report ("  baseline juce::dsp::FFT", order, calls, [&] {
            theirs.performRealOnlyForwardTransform (data.data(), true);
            theirs.performRealOnlyInverseTransform (data.data());
            sink = sink + data[1];
        });
        std::printf ("  speed relative to juce::dsp::FFT  2^%-2d %12.2f\n", order, juceNs / dispatched);
    }
    return 0;
}
