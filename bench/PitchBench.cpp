// Real-time factor of the whole pitch corrector (detection, tracking, marks, grains and output;
// stereo, 512-sample blocks) on a sung-like tone with vibrato that it corrects: Studio and Live at
// 48 kHz, then both input types that bound the detector's work at 48 and 192 kHz in Studio. Each
// figure is the best of five passes, so that other load on the machine counts little.
#include "modules/vocal/PitchCorrect.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
volatile float sink = 0.0f;

double seconds (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

void benchModule (double fs, int inputType, int modeIndex)
{
    constexpr int block = 512, totalSeconds = 10;
    auto tune = std::make_unique<vh::PitchCorrect> (40.0f, false);

    // Bound without a parameter tree: each handle points at a plain atomic.
    std::atomic<float> scale { 1.0f }, retune { 40.0f }, humanize { 30.0f }, vibrato { 100.0f }, input { (float) inputType },
        mix { 100.0f }, mode { (float) modeIndex },
        transpose { 2.0f };
    tune->scale.value = &scale;
    tune->retune.value = &retune;
    tune->humanize.value = &humanize;
    tune->vibrato.value = &vibrato;
    tune->input.value = &input;
    tune->mix.value = &mix;
    tune->mode.value = &mode;
    tune->transpose.value = &transpose;   // every voiced grain is shifted

    tune->prepare (fs, block, 2);
    juce::AudioBuffer<float> audio (2, block);
    const int blocks = (int) (totalSeconds * fs / block);
    double busy = 1e9, phase = 0.0;
    long t = 0;
    for (int pass = 0; pass < 5; ++pass)
    {
        double passBusy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i, ++t)
            {
                const double hz = 220.0 * std::pow (2.0, (0.4 * std::sin (2.0 * 3.14159 * 5.5 * t / fs)) / 12.0);
                phase += 2.0 * 3.14159265 * hz / fs;
                const float v = 0.3f * (float) (std::sin (phase) + 0.3 * std::sin (2.0 * phase));
                audio.setSample (0, i, v);
                audio.setSample (1, i, v);
            }
            const auto start = Clock::now();
            tune->process (audio, {});
            passBusy += seconds (start);
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    std::printf ("PitchCorrect %6.0f Hz, %s, input type %d, stereo / 512: %8.1f x real time (%.3f us per block, pitch %.2f -> %.2f)\n",
                 fs, modeIndex == 1 ? "Live  " : "Studio", inputType, totalSeconds / busy, 1e6 * busy / blocks,
                 tune->detectedPitch.load(), tune->outputPitch.load());
}
} // namespace

int main()
{
    benchModule (48000.0, 1, 0);
    benchModule (48000.0, 1, 1);
    for (double fs : { 48000.0, 192000.0 })
        for (int type : { 0, 2 })
            benchModule (fs, type, 0);
    return 0;
}
