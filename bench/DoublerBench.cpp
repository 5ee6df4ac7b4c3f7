// Real-time factor of the doubler alone with eight voices (seconds of audio per second of CPU time
// of one core), 48 kHz, 512-sample blocks, stereo noise at full mix: once in "Double" (modulated
// reads) and once in "Shift" (the splicing shifter with its correlation search).
#include "tests/unit/TreeHolder.h"
#include "modules/amp_space/Doubler.h"
#include "core/ParamDeclarer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
using Holder = vh::test::TreeHolder;   // the parameters in a tree of their own, as the processor holds them

double realtimeFactor (double rate, int block, int style)
{
    std::vector<vh::ChainSlot> chain;
    vh::appendChainSlot (chain, std::make_unique<vh::Doubler> ("Doubler", 40.0f, 0));
    auto& doubler = static_cast<vh::Doubler&> (*chain[0].module);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    vh::declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
    Holder holder (std::move (layout));
    vh::declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &holder.state);
    for (auto [id, value] : { std::pair<const char*, float> { "dbl_style", (float) style }, { "dbl_voices", 3.0f },
                              { "dbl_mix", 100.0f }, { "dbl_detune", 20.0f } })
        if (auto* p = holder.state.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    doubler.prepare (rate, block, 2);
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
            doubler.process (buffer, context);
        }
        const double cpu = (double) (std::clock() - start) / CLOCKS_PER_SEC;
        best = std::max (best, blocks * (double) block / rate / std::max (cpu, 1.0e-9));
    }
    return best;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("%-8s %-6s %-24s %12s\n", "rate", "block", "setting", "realtime x");
    for (auto [name, style] : { std::pair<const char*, int> { "Double, 8 voices", 0 }, { "Shift, 8 voices", 3 } })
        std::printf ("%-8.0f %-6d %-24s %12.0f\n", 48000.0, 512, name, realtimeFactor (48000.0, 512, style));
    return 0;
}
