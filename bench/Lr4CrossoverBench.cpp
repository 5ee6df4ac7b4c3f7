// Cost of the Linkwitz-Riley crossover per sample, next to JUCE's LinkwitzRileyFilter (the obvious
// baseline: the same fourth-order split from two trapezoidal sections per band), and of the stereo
// imager alone (stereo, 48 kHz, 512-sample blocks) with the band split out of the path (defaults)
// and in it (high width 150, mono bass on). CPU time, best of five passes, so other load on the
// machine counts little.
#include "dsp/SvfSection.h"
#include "modules/synth/StereoImager.h"

#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{
volatile float sink = 0.0f;

template <typename Fn>
double bestSeconds (Fn&& fn)
{
    double best = 1e300;
    for (int pass = 0; pass < 5; ++pass)
    {
        const std::clock_t start = std::clock();
        fn();
        best = std::min (best, (double) (std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}

void crossovers()
{
    constexpr int n = 1 << 22;
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> input ((size_t) n);
    for (auto& v : input)
        v = u (rng);

    vh::Lr4Crossover ours;
    ours.setSampleRate (48000.0);
    ours.setCutoff (1000.0f);
    const double oursSeconds = bestSeconds ([&] {
        float acc = 0.0f;
        for (float x : input)
        {
            float low, high;
            ours.processSample (x, low, high);
            acc += low - high;
        }
        sink = sink + acc;
    });

    juce::dsp::LinkwitzRileyFilter<float> juceFilter;
    juceFilter.prepare ({ 48000.0, 512, 1 });
    juceFilter.setCutoffFrequency (1000.0f);
    const double juceSeconds = bestSeconds ([&] {
        float acc = 0.0f;
        for (float x : input)
        {
            float low, high;
            juceFilter.processSample (0, x, low, high);
            acc += low - high;
        }
        sink = sink + acc;
    });

    vh::SvfSection allPass;
    vh::tuneAllPass (allPass, 1000.0f);
    const double allPassSeconds = bestSeconds ([&] {
        float acc = 0.0f;
        for (float x : input)
            acc += allPass.processSample (0, x);
        sink = sink + acc;
    });

    std::printf ("Lr4Crossover::processSample       %6.2f ns per sample\n", 1e9 * oursSeconds / n);
    std::printf ("juce::dsp::LinkwitzRileyFilter    %6.2f ns per sample  (%.2fx ours)\n", 1e9 * juceSeconds / n,
                 juceSeconds / oursSeconds);
    std::printf ("all-pass section (tuneAllPass)    %6.2f ns per sample\n", 1e9 * allPassSeconds / n);

    // Retuning (four tanf): what a moving split costs once per block.
    constexpr int retunes = 1 << 20;
    const double retuneSeconds = bestSeconds ([&] {
        float acc = 0.0f;
        for (int i = 0; i < retunes; ++i)
        {
            ours.setCutoff (200.0f + (float) (i & 1023) + acc * 1e-30f);
            acc += ours.lowPass1.a3 + ours.highPass2.a1;
        }
        sink = sink + acc;
    });
    std::printf ("Lr4Crossover::setCutoff           %6.2f ns per call\n", 1e9 * retuneSeconds / retunes);
}

void imager (bool split, const char* label)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, seconds = 10;
    auto module = std::make_unique<vh::StereoImager> ("img", "Width");

    // Bound without a parameter tree: each handle points at a plain atomic.
    std::atomic<float> values[8] = { { 250.0f }, { 4000.0f }, { 100.0f }, { 100.0f },
                                     { split ? 150.0f : 100.0f }, { split ? 1.0f : 0.0f }, { 120.0f }, { 0.0f } };
    vh::FloatParam* handles[8] = { &module->lowSplit, &module->highSplit, &module->lowWidth, &module->midWidth,
                                   &module->highWidth, &module->monoBass, &module->monoFreq, &module->balance };
    for (int i = 0; i < 8; ++i)
        handles[i]->value = &values[i];
    module->prepare (fs, block, 2);

    juce::AudioBuffer<float> noise (2, block), audio (2, block);
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            noise.setSample (c, i, u (rng));
    const int blocks = (int) (seconds * fs / block);
    const double busy = bestSeconds ([&] {
        for (int b = 0; b < blocks; ++b)
        {
            audio.makeCopyOf (noise, true);
            module->process (audio, {});
        }
    });
    sink = sink + audio.getSample (0, 0);
    std::printf ("StereoImager %-22s stereo 48 kHz / 512: %7.0f x real time\n", label,
                 seconds / busy);
}
} // namespace

int main()
{
    crossovers();
    imager (false, "defaults (no split)");
    imager (true, "whi 150, mono bass on");
    return 0;
}
