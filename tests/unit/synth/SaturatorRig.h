#pragma once

#include "modules/synth/Saturator.h"
#include "tests/unit/TreeHolder.h"

#include <memory>
#include <vector>

// A saturator with a bound parameter tree ("sat_" ids), prepared at a rate.
namespace vh::test
{

struct SaturatorRig
{
    explicit SaturatorRig (int maxBands = 4, double rate = 48000.0, int blockSize = 512, int channels = 2)
        : sampleRate (rate), blockSize (blockSize), channels (channels)
    {
        appendChainSlot (chain, std::make_unique<Saturator> (maxBands, "sat", "Drive"));
        sat = static_cast<Saturator*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
        sat->prepare (rate, blockSize, channels);
    }

    // Raw value in the parameter's own units ("b1_drive", 12); the module is not re-prepared.
    SaturatorRig& set (const juce::String& key, float value)
    {
        tree->state.getRawParameterValue ("sat_" + key)->store (value);
        return *this;
    }

    SaturatorRig& prepare (double rate)
    {
        sampleRate = rate;
        sat->prepare (rate, blockSize, channels);
        return *this;
    }

    double sampleRate;
    int blockSize, channels;
    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    Saturator* sat = nullptr;
};

} // namespace vh::test
