// Real-time factor of the three-band compressor alone (stereo noise with a bass tone, 48 kHz,
// 512-sample blocks, every band compressing). Each figure is the best of five passes, so that other
// load on the machine counts as little as it can.
#include "modules/mastering/MultibandComp.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;
volatile float sink = 0.0f;
} // namespace

int main()
{
    vh::MultibandComp comp ("mb", "Multiband");
    std::atomic<float> x1 { 150.0f }, x2 { 3000.0f }, thresh { -30.0f }, ratio { 3.0f }, attack { 10.0f }, release { 150.0f },
        gain { 2.0f };
    comp.x1.value = &x1;
    comp.x2.value = &x2;
    for (int b = 0; b < vh::MultibandComp::numBands; ++b)
    {
        comp.thresh[b].value = &thresh;
        comp.ratio[b].value = &ratio;
        comp.attack[b].value = &attack;
        comp.release[b].value = &release;
        comp.gain[b].value = &gain;
    }

    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 10;
    comp.prepare (fs, block, 2);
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
                    audio.setSample (c, i, 0.3f * (float) std::sin (2.0 * 3.14159 * (55.0 + 3 * c) * t / fs)
                                               + 0.2f * (rng.nextFloat() - 0.5f));
            const auto start = Clock::now();
            comp.process (audio, {});
            passBusy += std::chrono::duration<double> (Clock::now() - start).count();
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    std::printf ("MultibandComp stereo 48 kHz / 512: %7.1f x real time\n", totalSeconds / busy);
    return 0;
}
