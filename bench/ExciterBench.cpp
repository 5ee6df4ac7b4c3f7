// Real-time factor of the harmonic exciter alone (stereo, 48 kHz, 512-sample blocks, noise plus a
// sine) at its defaults and with "body" at 100 (the low-end generator on). Each figure is the best
// of five passes, so that other load on the machine counts as little as it can.
#include "modules/vocal_extra/Exciter.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
volatile float sink = 0.0f;

void benchExciter (float bodyPercent, const char* label)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 10;
    auto exciter = std::make_unique<vh::Exciter> ("exc", "Harmonics");

    // Bound without a parameter tree: each handle points at a plain atomic.
    std::atomic<float> values[5] = { { 3500.0f }, { 30.0f }, { 0.0f }, { bodyPercent }, { 100.0f } };
    vh::FloatParam* handles[5] = { &exciter->frequency, &exciter->amount, &exciter->character, &exciter->body,
                                   &exciter->mix };
    for (int i = 0; i < 5; ++i)
        handles[i]->value = &values[i];

    exciter->prepare (fs, block, 2);
    juce::AudioBuffer<float> audio (2, block);
    juce::Random rng (5);
    const int blocks = (int) (totalSeconds * fs / block);
    double busy = 1e9;
    long t = 0;
    for (int pass = 0; pass < 5; ++pass)
    {
        double passBusy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i, ++t)
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, i, 0.3f * (float) std::sin (2.0 * 3.14159 * (110.0 + 3 * c) * t / fs)
                                               + 0.2f * (rng.nextFloat() - 0.5f));
            const auto start = Clock::now();
            exciter->process (audio, {});
            passBusy += std::chrono::duration<double> (Clock::now() - start).count();
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    std::printf ("Exciter %-9s stereo 48 kHz / 512: %7.1f x real time (%.2f us per block, meter %.2f)\n", label,
                 totalSeconds / busy, 1e6 * busy / blocks, exciter->harmonicsMeter.load());
}
} // namespace

int main()
{
    benchExciter (0.0f, "defaults");
    benchExciter (100.0f, "body 100");
    return 0;
}
