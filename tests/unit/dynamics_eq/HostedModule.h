#pragma once

#include "tests/unit/ProcessorTestUtil.h"

#include "core/Module.h"
#include "core/ParamDeclarer.h"
#include "tests/unit/TreeHolder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

// A module with its parameters declared into a tree of their own and bound, as the processor
// does it, so tests set parameters by key and run blocks without a processor.
namespace vh::test
{

template <typename ModuleType>
struct HostedModule
{
    explicit HostedModule (std::unique_ptr<ModuleType> m)
    {
        module = m.get();
        appendChainSlot (chain, std::move (m));
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
    }

    // The module goes before the tree it reads, as in the processor: a module's worker thread (the
    // dynamic EQ's builder) may read a parameter until the module's destructor has stopped it.
    ~HostedModule() { chain.clear(); }

    void set (const juce::String& key, float raw)
    {
        auto* p = tree->state.getParameter (paramId (module->id, key));
        ASSERT_NE (p, nullptr) << key;
        p->setValueNotifyingHost (p->convertTo0to1 (raw));
    }

    // Runs a buffer through the module in blocks of at most blockSize samples.
    void run (juce::AudioBuffer<float>& buffer, int blockSize, const juce::AudioBuffer<float>* sidechain = nullptr)
    {
        ProcessContext context;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            juce::AudioBuffer<float> scView;
            if (sidechain != nullptr)
            {
                scView.setDataToReferTo (const_cast<float* const*> (sidechain->getArrayOfReadPointers()),
                                         sidechain->getNumChannels(), start, n);
                context.sidechain = &scView;
            }
            module->process (view, context);
        }
    }

    std::vector<ChainSlot> chain;
    ModuleType* module = nullptr;
    std::unique_ptr<TreeHolder> tree;
};

inline juce::AudioBuffer<float> sine (int channels, int samples, double hz, double rate, float amplitude)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return b;
}

inline double dbOf (double linear) { return 20.0 * std::log10 (juce::jmax (linear, 1.0e-20)); }

} // namespace vh::test
