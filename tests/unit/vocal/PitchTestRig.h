#pragma once

#include "modules/vocal/PitchCorrect.h"
#include "tests/unit/TreeHolder.h"
#include <cmath>
#include <memory>
#include <vector>

// A pitch corrector with a bound parameter tree, and the tones its tests feed it.
namespace vh::test
{

struct PitchRig
{
    explicit PitchRig (bool midiEnabled = false, float retuneMs = 40.0f)
    {
        appendChainSlot (chain, std::make_unique<PitchCorrect> (retuneMs, midiEnabled));
        tune = static_cast<PitchCorrect*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
    }

    // Raw value in the parameter's own units ("mode", 1).
    void set (const juce::String& key, float value) { tree->state.getRawParameterValue ("tune_" + key)->store (value); }

    // Runs a buffer through the module in blocks of blockSize, in place.
    void run (juce::AudioBuffer<float>& audio, int blockSize = 512, const juce::MidiBuffer* midi = nullptr)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            ProcessContext context;
            context.midi = midi;
            context.sampleOffset = start;
            tune->process (view, context);
        }
    }

    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    PitchCorrect* tune = nullptr;
};

// A sine of `hz` (phase-continuous from `phase`), in every channel.
inline void fillSine (juce::AudioBuffer<float>& b, double sampleRate, double hz, float gain = 0.5f, double* phase = nullptr)
{
    double ph = phase != nullptr ? *phase : 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float v = gain * (float) std::sin (ph);
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.setSample (c, i, v);
        ph += 2.0 * 3.141592653589793 * hz / sampleRate;
    }
    if (phase != nullptr)
        *phase = ph;
}

} // namespace vh::test
