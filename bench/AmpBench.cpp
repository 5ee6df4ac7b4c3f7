// Real-time factor of the amp alone (seconds of audio per second of CPU time of one core), 48 kHz,
// 512-sample stereo blocks of noise: once through a built-in cabinet ("2x12 Closed") and once
// through a 4096-tap user impulse response, which is stored in the state before timing.
#include "tests/unit/TreeHolder.h"
#include "modules/amp_space/Amp.h"
#include "core/ParamDeclarer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
using Holder = vh::test::TreeHolder;   // the parameters in a tree of their own, as the processor holds them

double realtimeFactor (double rate, int block, int cabinet)
{
    std::vector<vh::ChainSlot> chain;
    vh::appendChainSlot (chain, std::make_unique<vh::AmpCab>());
    auto& amp = static_cast<vh::AmpCab&> (*chain[0].module);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    vh::declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
    Holder holder (std::move (layout));
    vh::declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &holder.state);
    if (auto* p = holder.state.getParameter ("amp_cab"))
        p->setValueNotifyingHost (p->convertTo0to1 ((float) cabinet));

    // A decaying 5000-sample response at 48 kHz: 4096 taps at the running rate.
    std::vector<float> ir (5000);
    juce::Random irRng (2);
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = std::exp (-0.001f * (float) i) * (irRng.nextFloat() - 0.5f);
    holder.state.state.setProperty ("amp_userir", vh::AmpCab::userIrText (ir.data(), (int) ir.size(), 48000.0), nullptr);

    amp.prepare (rate, block, 2);
    juce::AudioBuffer<float> buffer (2, block);
    juce::AudioBuffer<float> noise (2, block * 64);
    juce::Random rng (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, rng.nextFloat() * 0.5f - 0.25f);

    vh::ProcessContext context;
    const int blocks = (int) (2.0 * rate / block);
    double best = 0.0;
    for (int run = 0; run < 3; ++run)
    {
        const std::clock_t start = std::clock();
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise, c, (b % 64) * block, block);
            amp.process (buffer, context);
        }
        const double cpu = (double) (std::clock() - start) / CLOCKS_PER_SEC;
        best = std::max (best, blocks * (double) block / rate / std::max (cpu, 1.0e-9));
    }
    if (cabinet == 4 && amp.activeIrLength() != vh::AmpCab::maxIrTaps)
        std::printf ("warning: the user response has %d taps\n", amp.activeIrLength());
    return best;
}
} // namespace

int main()
{
    std::printf ("amp, 48 kHz / 512, built-in cabinet: %.1fx real time\n", realtimeFactor (48000.0, 512, 1));
    std::printf ("amp, 48 kHz / 512, 4096-tap user IR: %.1fx real time\n", realtimeFactor (48000.0, 512, 4));
    return 0;
}
