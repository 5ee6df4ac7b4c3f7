/*
 * Holds a chain with a single Reverb and the parameter tree it is bound to, with set() and run()
 * on top for the tests. Neither the constructor nor run() calls prepare, so a test has to prepare
 * the module before running audio. The free functions forward to the shared noise and rms helpers.
 */
#pragma once

#include "tests/unit/ProcessorTestUtil.h"

#include "core/Module.h"
#include "core/ParamDeclarer.h"
#include "modules/amp_space/Reverb.h"
#include "tests/unit/TreeHolder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

// The reverb module with its parameters declared into a tree of their own and bound, as the
// processor does it, so tests set parameters by key and run blocks without a processor.
namespace vh::test
{

struct ReverbRig
{
    explicit ReverbRig (float defaultMix = 30.0f, int defaultAlgorithm = 0)
    {
        auto m = std::make_unique<Reverb> ("Reverb", defaultMix, defaultAlgorithm);
        // Taken before the move empties m; the pointer stays good while chain holds the module.
        module = m.get();
        appendChainSlot (chain, std::move (m));
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        // The tree needs the complete layout when it is built, so binding to its state has to wait
        // for this second pass.
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
    }

    void set (const juce::String& key, float plain)
    {
        auto* p = tree->state.getParameter (paramId (module->id, key));
        // A failed ASSERT leaves only set(), so after an unknown key the test goes on, marked as
        // failed.
        ASSERT_NE (p, nullptr) << key;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    void run (juce::AudioBuffer<float>& buffer, int blockSize, double bpm = 120.0)
    {
        ProcessContext context;
        context.bpm = bpm;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // The last block may be short: 1000 samples at 512 run as 512 and 488. blockSize must
            // be above 0, or start would not advance.
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            module->process (view, context);
        }
    }

    std::vector<ChainSlot> chain;
    Reverb* module = nullptr;
    std::unique_ptr<TreeHolder> tree;
};

inline juce::AudioBuffer<float> reverbNoise (int channels, int samples, float amplitude, int seed = 1)
{
    return noise (channels, samples, amplitude, seed);
}

inline double reverbRms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return rms (b, channel, start, length);
}

} // namespace vh::test
