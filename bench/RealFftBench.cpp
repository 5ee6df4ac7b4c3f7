// Cost of one real transform pair (forward, then inverse) per sample: vh::RealFft next to
// juce::dsp::FFT's real-only calls (which, with FFTW, allocate on every call), at the sizes the
// resonance suppressor uses.
#include "dsp/RealFft.h"
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
template <typename Fft>
double nanosecondsPerSample (Fft& fft, int n)
{
    std::vector<float> data ((size_t) (2 * n));
    juce::Random rng (3);
    double best = 1.0e30;
    for (int run = 0; run < 5; ++run)
    {
        const int pairs = 4000000 / n;
        const std::clock_t start = std::clock();
        for (int p = 0; p < pairs; ++p)
        {
            for (int i = 0; i < n; ++i)
                data[(size_t) i] = rng.nextFloat() - 0.5f;
            fft.performRealOnlyForwardTransform (data.data(), true);
            fft.performRealOnlyInverseTransform (data.data());
        }
        const double seconds = (double) (std::clock() - start) / CLOCKS_PER_SEC;
        best = std::min (best, seconds * 1.0e9 / ((double) pairs * n));
    }
    return best;
}
} // namespace

int main()
{
    std::printf ("size   vh::RealFft   juce::dsp::FFT   (ns per sample, forward + inverse, with the fill)\n");
    for (int order : { 9, 11, 13 })
    {
        vh::RealFft split (order);
        juce::dsp::FFT plain (order);
        std::printf ("%5d  %11.2f  %15.2f\n", 1 << order, nanosecondsPerSample (split, 1 << order),
                     nanosecondsPerSample (plain, 1 << order));
    }
    return 0;
}
