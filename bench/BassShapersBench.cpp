// Real-time factor of the transient shaper and the sub generator alone (stereo, 48 kHz, 512-sample
// blocks, a bass line with noise hits). Each figure is the best of five passes, so that other load
// on the machine counts as little as it can.
#include "modules/bass/SubGenerator.h"
#include "modules/bass/TransientShaper.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
volatile float sink = 0.0f;

// Times a module whose handles already point at plain atomics.
double timeModule (vh::Module& module)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 10;
    module.prepare (fs, block, 2);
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
                {
                    const double hit = std::exp (-(double) (t % 12000) / 600.0);
                    audio.setSample (c, i, 0.4f * (float) std::sin (2.0 * 3.14159 * (55.0 + 3 * c) * t / fs)
                                               + (float) hit * 0.3f * (rng.nextFloat() - 0.5f));
                }
            const auto start = Clock::now();
            module.process (audio, {});
            passBusy += std::chrono::duration<double> (Clock::now() - start).count();
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    return totalSeconds / busy;
}
} // namespace

int main()
{
    {
        vh::TransientShaper shaper ("punch", "Attack");
        std::atomic<float> values[4] = { { 60.0f }, { -40.0f }, { 0.0f }, { 1.0f } };
        vh::FloatParam* handles[4] = { &shaper.attack, &shaper.sustain, &shaper.output, &shaper.focus };
        for (int i = 0; i < 4; ++i)
            handles[i]->value = &values[i];
        std::printf ("TransientShaper stereo 48 kHz / 512: %7.1f x real time\n", timeModule (shaper));
    }
    {
        vh::SubGenerator generator ("sub", "Sub");
        std::atomic<float> values[5] = { { 100.0f }, { 60.0f }, { 40.0f }, { 70.0f }, { -3.0f } };
        vh::FloatParam* handles[5] = { &generator.freq, &generator.sub, &generator.harm, &generator.tone, &generator.lows };
        for (int i = 0; i < 5; ++i)
            handles[i]->value = &values[i];
        std::printf ("SubGenerator    stereo 48 kHz / 512: %7.1f x real time\n", timeModule (generator));
    }
    return 0;
}
