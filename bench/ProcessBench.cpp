// Real-time factor of a product's processBlock: seconds of audio processed per second of CPU.
// Linked with one product definition; prints one line per sample rate and block size with the
// product's chain as built (for the empty product: the core alone), the same chain followed by a
// 64-sample pure delay (the latency-aligned dry path every latent product pays for), their
// ratio, and the delayed chain at mix 50 % (the dry path mixed in). Command-line pairs "id=value"
// set parameters first (defaults otherwise). "--voiced" plays a 220 Hz sawtooth with a slow
// vibrato instead of noise, for products whose work depends on finding a pitch. VH_BENCH_SECONDS (audio per run, default 60) and
// VH_BENCH_RUNS (default 7) shorten the timing of slow chains.
#include "bench/BenchArgs.h"
#include "core/VHProcessor.h"
#include "tests/product/TestModules.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <ctime>

namespace
{
enum class Chain { asBuilt, withDelay, withDelayHalfMix };

bool voicedInput = false;

// Four seconds (whole blocks) of input: white noise, or a 220 Hz sawtooth whose pitch swings
// 40 cents either way at 0.5 Hz.
juce::AudioBuffer<float> makeInput (double sr, int block)
{
    const int blocks = voicedInput ? (int) std::ceil (4.0 * sr / block) : 64;
    juce::AudioBuffer<float> input (2, block * blocks);
    juce::Random rng (1);
    double phase = 0.0;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        if (voicedInput)
        {
            const double hz = 220.0 * std::pow (2.0, 0.4 / 12.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.5 * i / sr));
            phase += hz / sr;
            phase -= std::floor (phase);
            const float v = (float) (0.5 * (2.0 * phase - 1.0));
            input.setSample (0, i, v);
            input.setSample (1, i, v);
        }
        else
            for (int c = 0; c < 2; ++c)
                input.setSample (c, i, rng.nextFloat() * 0.5f - 0.25f);
    }
    return input;
}

int environmentValue (const char* name, int fallback, int lo, int hi)
{
    const char* text = std::getenv (name);
    const int v = text != nullptr ? std::atoi (text) : 0;
    return v > 0 ? std::clamp (v, lo, hi) : fallback;
}

double realtimeFactor (double sr, int block, Chain chain, int argc, char** argv)
{
    vh::VHProcessor p;
    vh::bench::applyParameterArgs (p, argc, argv);
    std::atomic<float> delayOn { 1.0f };
    if (chain != Chain::asBuilt)
    {
        // A module the product does not declare: its switch is a plain value, always on.
        vh::appendChainSlot (p.chain, std::make_unique<vh::test::DelayModule> ("bench_delay", "Delay", 64));
        p.chain.back().module->onParam.value = &delayOn;
    }
    if (chain == Chain::withDelayHalfMix)
        if (auto* mix = p.parameters.getParameter ("mix"))
            mix->setValueNotifyingHost (mix->convertTo0to1 (50.0f));
    p.prepareToPlay (sr, block);

    const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    const auto input = makeInput (sr, block);
    const int inputBlocks = input.getNumSamples() / block;
    juce::MidiBuffer midi;
    const int blocks = std::max (1, (int) (environmentValue ("VH_BENCH_SECONDS", 60, 1, 600) * sr / block));
    const int runs = environmentValue ("VH_BENCH_RUNS", 7, 1, 50);

    // The best of a few runs: the least disturbed by whatever else the machine does.
    double best = 0.0;
    for (int run = 0; run < runs; ++run)
    {
        const std::clock_t start = std::clock();   // CPU time, not wall time
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2 && c < channels; ++c)
                buffer.copyFrom (c, 0, input, c, (b % inputBlocks) * block, block);
            p.processBlock (buffer, midi);
        }
        const double cpu = (double) (std::clock() - start) / CLOCKS_PER_SEC;
        best = std::max (best, blocks * (double) block / sr / std::max (cpu, 1.0e-9));
    }
    return best;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0 && std::strcmp (argv[i], "--voiced") == 0)
            voicedInput = true;
        else
            args.push_back (argv[i]);
    }
    argc = (int) args.size();
    argv = args.data();
    std::printf ("%-8s %-6s %14s %16s %7s %18s\n", "rate", "block", "chain x", "+64-smp delay x", "ratio", "delay, mix 50% x");
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 512 })
        {
            const double plain = realtimeFactor (sr, block, Chain::asBuilt, argc, argv);
            const double delayed = realtimeFactor (sr, block, Chain::withDelay, argc, argv);
            const double halfMix = realtimeFactor (sr, block, Chain::withDelayHalfMix, argc, argv);
            // Slow chains (below 20x) keep one decimal.
            char text[3][32];
            int k = 0;
            for (double x : { plain, delayed, halfMix })
                std::snprintf (text[k++], sizeof (text[0]), "%.*f", x < 20.0 ? 1 : 0, x);
            std::printf ("%-8.0f %-6d %14s %16s %7.2f %18s\n", sr, block, text[0], text[1], delayed / plain, text[2]);
        }
    return 0;
}
