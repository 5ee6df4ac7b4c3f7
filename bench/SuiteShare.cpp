// What a suite's core and chain add to its modules: at the defaults, the whole processBlock of the
// product it is linked with against the sum of its modules' process calls, each module timed
// alone on the same stereo noise in the same run (CPU time of one core, best of five interleaved
// runs). The suites' floor: the product costs at most 1/0.9 of that sum. Each module's share of
// the sum follows, with its own figure. Modules the core does not run at the defaults (switched
// off, without latency: a doubler that starts off) cost the product nothing and are left out of
// the sum; their cost when on is shown.
// Command-line pairs "id=value" set parameters first.
#include "bench/BenchArgs.h"
#include "core/VHProcessor.h"
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
struct Timing
{
    double productCost = 1.0e9;            // CPU seconds per second of audio
    std::vector<double> moduleCost;        // the same, each module alone
    std::vector<juce::String> ids;
    std::vector<bool> runByCore;           // what the core processes at these settings
};

// The core leaves a module out while it is off, settled and without latency.
bool runByCore (const vh::Module& m) { return m.isOn() || (! m.skipWhenOff && m.getLatencySamples() > 0); }

Timing measure (double sr, int block, int argc, char** argv)
{
    vh::VHProcessor p;
    vh::bench::applyParameterArgs (p, argc, argv);
    p.prepareToPlay (sr, block);

    juce::AudioBuffer<float> noise (2, block * 64);
    juce::Random rng (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, rng.nextFloat() * 0.5f - 0.25f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    vh::ProcessContext context;
    context.sampleRate = sr;
    const int blocks = (int) (2.0 * sr / block);
    const double seconds = blocks * (double) block / sr;

    auto timed = [&] (auto&& processOne)
    {
        const std::clock_t start = std::clock();
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise, c, (b % 64) * block, block);
            processOne();
        }
        return (double) (std::clock() - start) / CLOCKS_PER_SEC / seconds;
    };

    Timing t;
    t.moduleCost.assign (p.chain.size(), 1.0e9);
    for (const auto& slot : p.chain)
    {
        t.ids.push_back (slot.module->id);
        t.runByCore.push_back (runByCore (*slot.module));
    }
    for (int run = 0; run < 5; ++run)
    {
        t.productCost = std::min (t.productCost, timed ([&] { p.processBlock (buffer, midi); }));
        for (size_t m = 0; m < p.chain.size(); ++m)
        {
            auto& module = *p.chain[m].module;
            t.moduleCost[m] = std::min (t.moduleCost[m], timed ([&] { module.process (buffer, context); }));
        }
    }
    return t;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("%-7s %-6s %10s %12s %8s %6s   shares of the module sum\n", "rate", "block", "product x", "modules x", "ratio", "floor");
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 512 })
        {
            const auto t = measure (sr, block, argc, argv);
            double sum = 0.0;
            for (size_t m = 0; m < t.moduleCost.size(); ++m)
                if (t.runByCore[m])
                    sum += t.moduleCost[m];
            const double ratio = t.productCost / sum;
            std::printf ("%-7.0f %-6d %9.1fx %11.1fx %8.3f %6s  ", sr, block, 1.0 / t.productCost, 1.0 / sum, ratio,
                         ratio <= 1.0 / 0.9 ? "ok" : "OVER");
            for (size_t m = 0; m < t.moduleCost.size(); ++m)
            {
                if (t.runByCore[m])
                    std::printf (" %s %.1f%% (%.0fx)", t.ids[m].toRawUTF8(), 100.0 * t.moduleCost[m] / sum, 1.0 / t.moduleCost[m]);
                else
                    std::printf (" (%s off: %.1fx when on)", t.ids[m].toRawUTF8(), 1.0 / t.moduleCost[m]);
            }
            std::printf ("\n");
            std::fflush (stdout);
        }
    return 0;
}
