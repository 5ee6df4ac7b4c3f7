// Cost of one real transform (forward + inverse) of the sizes the linear-phase equaliser uses, in
// nanoseconds per pair, next to JUCE's real-only FFT (FFTW here), which may allocate while it runs.
#include "dsp/RealFft.h"
#include <juce_dsp/juce_dsp.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
volatile float sink = 0.0f;   // keeps results alive

template <typename Fn>
void report (const char* name, int order, int calls, Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        fn();
    const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%-34s 2^%-2d %12.1f ns\n", name, order, ns / calls);
}
} // namespace

int main()
{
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
        report ("RealFft forward + inverse", order, calls, [&] {
            ours.forward (data.data());
            ours.inverse (data.data());
            sink = sink + data[1];
        });

        juce::dsp::FFT theirs (order);
        report ("  baseline juce::dsp::FFT", order, calls, [&] {
            theirs.performRealOnlyForwardTransform (data.data(), true);
            theirs.performRealOnlyInverseTransform (data.data());
            sink = sink + data[1];
        });
    }
    return 0;
}
