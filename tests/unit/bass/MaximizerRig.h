#pragma once

#include "modules/bass/Maximizer.h"
#include "tests/unit/TreeHolder.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

// The maximizer with its parameters declared into a tree of their own and bound, as the processor
// does it, and the signals and measurements its tests share.
namespace vh::test
{

struct MaximizerRig
{
    explicit MaximizerRig (double rate = 48000.0, const char* name = "Maximizer")
    {
        appendChainSlot (chain, std::make_unique<Maximizer> ("max", name));
        module = static_cast<Maximizer*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
        sampleRate = rate;
    }

    // Raw value in the parameter's own units ("ceiling", -1).
    void set (const juce::String& key, float value) { tree->state.getRawParameterValue ("max_" + key)->store (value); }

    juce::RangedAudioParameter* param (const juce::String& key) { return tree->state.getParameter ("max_" + key); }

    void prepare() { module->prepare (sampleRate, 512, 2); }

    // Runs a buffer through in blocks of blockSize, in place.
    void run (juce::AudioBuffer<float>& audio, int blockSize = 512)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            module->process (view, ProcessContext {});
        }
    }

    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    Maximizer* module = nullptr;
    double sampleRate = 48000.0;
};

inline juce::AudioBuffer<float> stereoOf (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> b (2, (int) left.size());
    for (int i = 0; i < (int) left.size(); ++i)
    {
        b.setSample (0, i, left[(size_t) i]);
        b.setSample (1, i, right[(size_t) i]);
    }
    return b;
}

inline float peakOf (const juce::AudioBuffer<float>& b, int from = 0)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < b.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (b.getSample (c, i)));
    return peak;
}

// libebur128's true peak (dBTP) of the first two channels from sample `from` on.
inline double ebur128TruePeakDb (const juce::AudioBuffer<float>& b, int rate, int from = 0)
{
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames ((size_t) (b.getNumSamples() - from) * 2);
    for (int i = from; i < b.getNumSamples(); ++i)
    {
        frames[(size_t) (2 * (i - from))] = b.getSample (0, i);
        frames[(size_t) (2 * (i - from) + 1)] = b.getSample (1, i);
    }
    ebur128_add_frames_float (st, frames.data(), frames.size() / 2);
    double l = 0.0, r = 0.0;
    ebur128_true_peak (st, 0, &l);
    ebur128_true_peak (st, 1, &r);
    ebur128_destroy (&st);
    return 20.0 * std::log10 (std::max ({ l, r, 1e-10 }));
}

} // namespace vh::test
