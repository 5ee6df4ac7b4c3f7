#pragma once

#include "tests/unit/ProcessorTestUtil.h"

#include "core/Module.h"
#include "core/ParamDeclarer.h"
#include "modules/amp_space/Delay.h"
#include "tests/unit/TreeHolder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

// The delay module with its parameters declared into a tree of their own and bound, as the
// processor does it, so tests set parameters by key and run blocks without a processor.
namespace vh::test
{

struct DelayRig
{
    explicit DelayRig (float defaultMix = 25.0f, int defaultMode = 1)
    {
        auto m = std::make_unique<Delay> (defaultMix, defaultMode);
        module = m.get();
        appendChainSlot (chain, std::move (m));
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
    }

    void set (const juce::String& key, float plain)
    {
        auto* p = tree->state.getParameter (paramId (module->id, key));
        ASSERT_NE (p, nullptr) << key;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float get (const juce::String& key) const
    {
        auto* v = tree->state.getRawParameterValue (paramId (module->id, key));
        return v != nullptr ? v->load() : std::numeric_limits<float>::quiet_NaN();
    }

    // The bare echo: Digital, no feedback, modulation, style or pattern, filters wide open.
    void plainEcho()
    {
        set ("mode", 0);
        set ("feedback", 0);
        set ("moddepth", 0);
        set ("flutter", 0);
        set ("drive", 0);
        set ("lowcut", 20);
        set ("highcut", 20000);
        set ("style", 0);
        set ("pattern", 0);
    }

    // Runs a buffer through the module in blocks of at most blockSize samples.
    void run (juce::AudioBuffer<float>& buffer, int blockSize, double bpm = 120.0,
              const juce::AudioBuffer<float>* sidechain = nullptr)
    {
        ProcessContext context;
        context.bpm = bpm;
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
    Delay* module = nullptr;
    std::unique_ptr<TreeHolder> tree;
};

inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float amplitude, int seed = 1)
{
    return noise (channels, samples, amplitude, seed);
}

inline double rmsOf (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return rms (b, channel, start, length);
}

} // namespace vh::test
