// Real-time factor of the delay engine alone (stereo, 48 kHz, 512-sample blocks) at the delay
// product's defaults (Tape) and in a few heavier settings. Best of five passes.
#include "dsp/DelayEngine.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// Adding to a volatile makes an output sample observable, so the optimiser cannot drop the timed
// work.
volatile float sink = 0.0f;

void bench (const char* label, const vh::DelayParams& p)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 10;
    vh::DelayEngine engine;
    engine.prepare (fs);
    std::vector<float> inL (block), inR (block), outL (block), outR (block);
    uint32_t seed = 7;
    // 10 s at 48 kHz is 937.5 blocks, truncated to 937, so a pass processes 479744 stereo samples.
    const int blocks = (int) (totalSeconds * fs / block);
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        double busy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            // The noise is made before the clock starts, so its cost stays out of the figure; the
            // right channel is the left at half level.
            for (int i = 0; i < block; ++i)
            {
                seed = vh::xorshift32 (seed);
                inL[(size_t) i] = 0.25f * vh::randomBipolar (seed);
                inR[(size_t) i] = 0.5f * inL[(size_t) i];
            }
            const auto start = Clock::now();
            engine.process (inL.data(), inR.data(), outL.data(), outR.data(), block, p);
            busy += std::chrono::duration<double> (Clock::now() - start).count();
        }
        best = std::min (best, busy);
    }
    sink = sink + outL[0];
    // The second figure turns the best pass into nanoseconds per stereo sample: 0.048 s over
    // 479744 samples is about 100 ns.
    std::printf ("DelayEngine %-28s 48 kHz / 512: %8.1f x real time (%.2f ns per stereo sample)\n", label,
                 totalSeconds / best, 1e9 * best / (blocks * (double) block));
}
}

int main()
{
    vh::DelayParams tape;   // the product's defaults: Tape, 375 ms, 35 % feedback
    bench ("Tape (defaults)", tape);
    auto digital = tape;
    digital.mode = 0;
    bench ("Digital", digital);
    auto analog = tape;
    analog.mode = 2;
    bench ("Analog", analog);
    auto diffuse = tape;
    diffuse.mode = 3;
    bench ("Diffuse", diffuse);
    // The same object keeps mode 3 and only its style changes, so this row and the next show what
    // a style adds to plain Diffuse.
    diffuse.style = 15;
    bench ("Diffuse + Haze", diffuse);
    diffuse.style = 6;
    bench ("Diffuse + BBD Chorus", diffuse);
    // Starts from tape again, so no mode or style set above carries over.
    auto custom = tape;
    custom.pattern = 7;
    for (int k = 0; k < 8; ++k)
        custom.tapLevel[k] = 0.5f;
    bench ("Tape + eight custom taps", custom);
    return 0;
}
