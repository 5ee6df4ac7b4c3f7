// Real-time factor of the reverb engine alone (stereo, 48 kHz, 512-sample blocks) at the reverb
// product's defaults (Hall) and in the other algorithms' heavier shapes. Best of five passes, in
// CPU time of this thread, so a busy machine's other work does not count.
#include "dsp/ReverbEngine.h"
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

volatile float sink = 0.0f;

void bench (const char* label, const vh::ReverbParams& p)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 10;
    vh::ReverbEngine engine;
    engine.prepare (fs);
    std::vector<float> inL (block), inR (block), outL (block), outR (block);
    uint32_t seed = 7;
    const int blocks = (int) (totalSeconds * fs / block);
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        double busy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                seed = vh::xorshift32 (seed);
                inL[(size_t) i] = 0.25f * vh::randomBipolar (seed);
                inR[(size_t) i] = 0.5f * inL[(size_t) i];
            }
            const double start = threadSeconds();
            engine.process (inL.data(), inR.data(), outL.data(), outR.data(), block, p);
            busy += threadSeconds() - start;
        }
        best = std::min (best, busy);
    }
    sink = sink + outL[0];
    std::printf ("ReverbEngine %-20s 48 kHz / 512: %8.1f x real time (%.2f ns per stereo sample)\n", label,
                 totalSeconds / best, 1e9 * best / (blocks * (double) block));
}
}

int main()
{
    vh::ReverbParams hall;   // the product's defaults
    bench ("Hall (defaults)", hall);
    auto plate = hall;
    plate.algorithm = 1;   // nested all-passes
    bench ("Plate", plate);
    auto shimmer = hall;
    shimmer.algorithm = 5;
    shimmer.shimmer = 0.5f;
    shimmer.shimmerInterval = 2;
    bench ("Shimmer +12 +7", shimmer);
    return 0;
}
