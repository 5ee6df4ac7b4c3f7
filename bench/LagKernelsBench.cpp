// Cost of the lag-search kernels at the shapes the pitch corrector uses, in nanoseconds per call,
// next to the plain loops they replace (which give the same results bit for bit). CPU time, best
// of five timings, so other load on the machine counts little.
#include "dsp/LagKernels.h"
#include "dsp/Simd.h"
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
volatile double sink = 0.0;   // keeps results alive

template <typename Fn>
double bestNs (int calls, Fn&& fn)
{
    double best = 1e300;
    for (int pass = 0; pass < 5; ++pass)
    {
        const std::clock_t start = std::clock();
        for (int i = 0; i < calls; ++i)
            fn();
        best = std::min (best, 1e9 * (double) (std::clock() - start) / CLOCKS_PER_SEC / calls);
    }
    return best;
}

void squaredDifferences (const char* name, int length, int firstLag, int numLags)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<double> x ((size_t) (length + firstLag + numLags));
    for (auto& v : x)
        v = u (rng);
    const double* now = x.data() + firstLag + numLags;
    std::vector<double> out ((size_t) numLags);
    const int calls = std::max (100, 100000000 / (length * numLags));
    const double kernel = bestNs (calls, [&] {
        vh::laggedSquaredDifferences (now, length, firstLag, numLags, out.data());
        sink = sink + out[0];
    });
    const double plain = bestNs (calls, [&] {
        for (int k = 0; k < numLags; ++k)
        {
            double sum = 0.0;
            for (int j = 0; j < length; ++j)
            {
                const double diff = now[j] - now[j - firstLag - k];
                sum += diff * diff;
            }
            out[(size_t) k] = sum;
        }
        sink = sink + out[0];
    });
    std::printf ("%-44s %10.0f ns  plain loop %10.0f ns  (%.1fx)\n", name, kernel, plain, plain / kernel);
}

void dotProducts (const char* name, int length, int numLags)
{
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> a ((size_t) length), b ((size_t) (length + numLags));
    for (auto& v : a)
        v = u (rng);
    for (auto& v : b)
        v = u (rng);
    std::vector<float> out ((size_t) numLags);
    const int calls = std::max (100, 100000000 / (length * numLags));
    const double kernel = bestNs (calls, [&] {
        vh::laggedDotProducts (a.data(), b.data(), length, numLags, out.data());
        sink = sink + out[0];
    });
    const double plain = bestNs (calls, [&] {
        for (int d = 0; d < numLags; ++d)
        {
            float sum = 0.0f;
            for (int j = 0; j < length; ++j)
                sum += a[(size_t) j] * b[(size_t) (d + j)];
            out[(size_t) d] = sum;
        }
        sink = sink + out[0];
    });
    std::printf ("%-44s %10.0f ns  plain loop %10.0f ns  (%.1fx)\n", name, kernel, plain, plain / kernel);
}
} // namespace

int main()
{
    // Every instruction set this machine dispatches to (the first is what audio gets), then the
    // plain scalar forms.
    long long targets[16];
    const int count = vh::simd::availableTargets (targets, 16);
    for (int t = 0; t <= count; ++t)
    {
        if (t < count)
            vh::simd::useOnly (targets[t]);
        vh::simd::forceScalar (t == count);
        std::printf ("kernels: %s\n", t < count ? vh::simd::nameOf (targets[t]) : "scalar");
        squaredDifferences ("differences, 152 lags over 120 (voiced frame)", 120, 1, 152);
        squaredDifferences ("differences, 11 lags over 480 (refinement)", 480, 213, 11);
        dotProducts ("dot products, 63 lags over 219 (pitch mark)", 219, 63);
    }
    return 0;
}
