// Real-time factor of the optical compressor (stereo, 48 kHz, 512-sample blocks) for both flavours,
// and the cost of one oversampled round trip (up, down) per sample in the vector and scalar forms.
// Each figure is the best of five passes, so that other load on the machine counts as little as it can.
#include "dsp/Oversampler4x.h"
#include "modules/vocal/OptoComp.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
volatile float sink = 0.0f;

double seconds (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

void benchModule (int ironFlavour, const char* name)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 20;
    auto opto = std::make_unique<vh::OptoComp> (ironFlavour, name);

    // Bound without a parameter tree: each handle points at a plain atomic.
    std::atomic<float> values[9] = { { 70.0f }, { 4.0f }, { 0.0f }, { 30.0f }, { 60.0f }, { 50.0f }, { 1.0f }, { 0.0f }, { 0.0f } };
    vh::FloatParam* handles[9] = { &opto->peak, &opto->gain, &opto->mode, &opto->emphasis, &opto->color,
                                   &opto->memory, &opto->link, &opto->externalSidechain, &opto->meter };
    for (int i = 0; i < 9; ++i)
        handles[i]->value = &values[i];

    opto->prepare (fs, block, 2);
    juce::AudioBuffer<float> audio (2, block);
    juce::Random rng (3);
    const int blocks = (int) (totalSeconds * fs / block);
    double busy = 1e9;
    long t = 0;
    for (int pass = 0; pass < 5; ++pass)
    {
        double passBusy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i, ++t)
            {
                const float env = 0.3f + 0.25f * (float) std::sin (2.0 * 3.14159 * 0.7 * t / fs);
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, i, env * ((float) std::sin (2.0 * 3.14159 * (220.0 + 30 * c) * t / fs)
                                                  + 0.2f * (rng.nextFloat() - 0.5f)));
            }
            const auto start = Clock::now();
            opto->process (audio, {});
            passBusy += seconds (start);
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    std::printf ("OptoComp %-5s stereo 48 kHz / 512: %8.1f x real time (%.3f us per block, GR %.1f dB)\n", name,
                 totalSeconds / busy, 1e6 * busy / blocks, opto->meterValue.load());
}

template <typename Up, typename Down>
void benchRoundTrip (const char* name, Up up, Down down)
{
    auto os = std::make_unique<vh::Oversampler4x>();
    const float* table = vh::decimatorFir().data();
    const int n = 1 << 21;
    float acc = 0.0f;
    double s = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i)
        {
            float v[4];
            up (*os, i & 1, v, (float) (i & 255) * 0.004f - 0.5f);
            acc += down (*os, i & 1, table, v);
        }
        s = std::min (s, seconds (start));
    }
    sink = sink + acc;
    std::printf ("Oversampler4x up + down, %-6s per channel-sample: %6.2f ns\n", name, 1e9 * s / n);
}
} // namespace

int main()
{
    benchRoundTrip ("vector", vh::upsample4x, vh::decimate4x);
    benchRoundTrip ("scalar", vh::oversampling::upsample4xScalar, vh::oversampling::decimate4xScalar);
    benchModule (1, "Iron");
    benchModule (0, "Tube");
    return 0;
}
