// Real-time factor of the maximizer alone (seconds of audio per second of CPU time of its thread;
// stereo noise 12 dB into the limiter, 48 kHz, 512-sample blocks) in a few settings: the defaults (Transparent, true peak on), true peak off, and the
// styles that run the 4x shaping stage, and the defaults with Auto Target (two more loudness meters)
// and shaped 16-bit dither. Each figure is the best of five passes. Its handles point at
// plain atomics (no parameter tree).
#include "modules/bass/Maximizer.h"
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace
{
// CPU time of this thread: on a machine shared with builds, waiting for a core does not count.
double cpuNow()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}
volatile float sink = 0.0f;

struct Setting
{
    const char* label;
    float style, truePeak;
    float autoTarget = 0.0f, dither = 0.0f;
};

void benchMaximizer (const Setting& s, double fs, int block)
{
    constexpr double totalSeconds = 8.0;
    auto maximizer = std::make_unique<vh::Maximizer> ("max", "Maximizer");
    std::atomic<float> gain { 12.0f }, ceiling { -1.0f }, look { 1.5f }, release { 80.0f }, autoRelease { 1.0f },
        style { s.style }, link { 100.0f }, tp { s.truePeak }, autotgt { s.autoTarget }, dither { s.dither };
    maximizer->gain.value = &gain;
    maximizer->ceiling.value = &ceiling;
    maximizer->look.value = &look;
    maximizer->release.value = &release;
    maximizer->autoRelease.value = &autoRelease;
    maximizer->style.value = &style;
    maximizer->link.value = &link;
    maximizer->tp.value = &tp;
    maximizer->autotgt.value = &autotgt;
    maximizer->dither.value = &dither;

    maximizer->prepare (fs, block, 2);
    juce::AudioBuffer<float> audio (2, block);
    juce::Random rng (5);
    const int blocks = (int) (totalSeconds * fs / block);
    double busy = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        double passBusy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    audio.setSample (c, i, 0.5f * (rng.nextFloat() * 2.0f - 1.0f));
            const double start = cpuNow();
            maximizer->process (audio, {});
            passBusy += cpuNow() - start;
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    std::printf ("Maximizer %-26s %3.0f kHz / %3d: %7.1f x real time (%.2f us per block, reduction %.1f dB)\n",
                 s.label, fs / 1000.0, block, totalSeconds / busy, 1e6 * busy / blocks, maximizer->meterValue.load());
}
} // namespace

int main()
{
    const Setting settings[] = { { "defaults (Transparent, TP)", 0.0f, 1.0f },
                                 { "Transparent, TP off", 0.0f, 0.0f },
                                 { "Punchy (4x clipper)", 1.0f, 1.0f },
                                 { "Warm (4x saturation)", 3.0f, 1.0f },
                                 { "Aggressive (both)", 4.0f, 1.0f },
                                 { "Auto Target", 0.0f, 1.0f, 1.0f },
                                 { "Auto Target, 16-bit Shaped", 0.0f, 1.0f, 1.0f, 4.0f } };
    for (const auto& s : settings)
        benchMaximizer (s, 48000.0, 512);
    for (double fs : { 44100.0, 96000.0 })
        for (int block : { 64, 512 })
            benchMaximizer (settings[0], fs, block);
    benchMaximizer (settings[0], 48000.0, 64);
    return 0;
}
