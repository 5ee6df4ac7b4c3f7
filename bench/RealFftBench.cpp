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

// Nanoseconds per call of each form, the best of seven rounds; the forms take turns within a
// round, so load from other work on a shared machine falls on all of them alike.
template <typename... Fns>
std::vector<double> bestOfRounds (int calls, Fns&&... fns)
{
    std::vector<double> best (sizeof... (Fns), 1.0e30);
    for (int round = 0; round < 7; ++round)
    {
        size_t index = 0;
        const auto time = [&] (auto& fn) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i)
                fn();
            const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
            best[index] = std::min (best[index], ns / calls);
            ++index;
        };
        (time (fns), ...);
    }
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
        const auto scalarPair = [&] {
            vh::simd::forceScalar (true);
            pair();
            vh::simd::forceScalar (false);
        };
        juce::dsp::FFT theirs (order);
        const auto jucePair = [&] {
            theirs.performRealOnlyForwardTransform (data.data(), true);
            theirs.performRealOnlyInverseTransform (data.data());
            sink = sink + data[1];
        };
        const auto ns = bestOfRounds (calls, pair, scalarPair, jucePair);
        std::printf ("%-34s 2^%-2d %12.1f ns\n", "RealFft forward + inverse", order, ns[0]);
        std::printf ("%-34s 2^%-2d %12.1f ns\n", "  scalar form", order, ns[1]);
        std::printf ("%-34s 2^%-2d %12.1f ns\n", "  baseline juce::dsp::FFT", order, ns[2]);
        std::printf ("  speed relative to juce::dsp::FFT  2^%-2d %12.2f\n", order, ns[2] / ns[0]);
    }
    return 0;
}
