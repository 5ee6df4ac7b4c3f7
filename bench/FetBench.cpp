// Real-time factor of the FET compressor alone (both channels, 4x oversampled), against the
// processor-level floor of its product. Prints one line per rate, block size and setting.
#include "tests/unit/TreeHolder.h"
#include "modules/dynamics_eq/FetComp.h"
#include "core/ParamDeclarer.h"

#include <cstdio>
#include <algorithm>
#include <ctime>

namespace
{
using Holder = vh::test::TreeHolder;   // the parameters in a tree of their own, as the processor holds them

double realtimeFactor (double rate, int block, float inputDb, int ratioIndex)
{
    std::vector<vh::ChainSlot> chain;
    vh::appendChainSlot (chain, std::make_unique<vh::FetComp> ("FET", false));
    auto& fet = static_cast<vh::FetComp&> (*chain[0].module);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    vh::declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
    Holder holder (std::move (layout));
    vh::declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &holder.state);
    for (auto [id, value] : { std::pair<const char*, float> { "fet_input", inputDb }, { "fet_ratio", (float) ratioIndex } })
        if (auto* p = holder.state.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    fet.prepare (rate, block, 2);
    juce::AudioBuffer<float> buffer (2, block);
    juce::AudioBuffer<float> noise (2, block * 64);
    juce::Random rng (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, rng.nextFloat() * 0.5f - 0.25f);

    // The best of five 4-second runs: other work on a shared machine only ever slows a run down.
    vh::ProcessContext context;
    const int blocks = (int) (4.0 * rate / block);
    double best = 0.0;
    for (int run = 0; run < 5; ++run)
    {
        const std::clock_t start = std::clock();   // CPU time, not wall time
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise, c, (b % 64) * block, block);
            fet.process (buffer, context);
        }
        const double cpu = (double) (std::clock() - start) / CLOCKS_PER_SEC;
        best = std::max (best, blocks * (double) block / rate / cpu);
    }
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc > 1 && juce::String (argv[1]) == "--floor")   // only the row the README quotes
    {
        std::printf ("48000 512 defaults %.0f\n", realtimeFactor (48000.0, 512, 0.0f, 0));
        return 0;
    }
    std::printf ("%-8s %-6s %-22s %12s\n", "rate", "block", "setting", "realtime x");
    struct Setting { const char* name; float inputDb; int ratioIndex; };
    for (const Setting s : { Setting { "defaults", 0.0f, 0 }, Setting { "driven +20 dB", 20.0f, 0 },
                             Setting { "ALL, +20 dB", 20.0f, 4 } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int block : { 64, 512 })
                std::printf ("%-8.0f %-6d %-22s %12.0f\n", rate, block, s.name, realtimeFactor (rate, block, s.inputDb, s.ratioIndex));
    return 0;
}
