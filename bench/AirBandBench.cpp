// Real-time factor of the air band alone (stereo, 48 kHz, 512-sample blocks, noise) while it
// glides all the time (the choice and the gain jump every 0.1 s, so a design runs every 32
// samples), and settled. Best of five passes.
#include "modules/vocal_extra/AirBand.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
volatile float sink = 0.0f;

void benchAir (bool gliding, const char* label)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 10;
    auto air = std::make_unique<vh::AirBand> ("air", "Air");
    std::atomic<float> freq { 2.0f }, gain { 6.0f };
    air->airFreq.value = &freq;
    air->airGain.value = &gain;
    air->prepare (fs, block, 2);

    juce::AudioBuffer<float> audio (2, block);
    juce::Random rng (9);
    const int blocks = (int) (totalSeconds * fs / block);
    const int blocksPerJump = (int) (0.1 * fs / block);
    double busy = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        double passBusy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            if (gliding && b % blocksPerJump == 0)
            {
                const int jump = b / blocksPerJump;
                freq.store ((float) (jump % 2 == 0 ? 0 : 4));
                gain.store (jump % 2 == 0 ? 15.0f : 1.0f);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    audio.setSample (c, i, 0.5f * (rng.nextFloat() - 0.5f));
            const auto start = Clock::now();
            air->process (audio, {});
            passBusy += std::chrono::duration<double> (Clock::now() - start).count();
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    std::printf ("AirBand %-8s stereo 48 kHz / 512: %7.1f x real time (%.2f us per block)\n", label, totalSeconds / busy,
                 1e6 * busy / blocks);
}
} // namespace

int main()
{
    benchAir (true, "gliding");
    benchAir (false, "settled");
    return 0;
}
