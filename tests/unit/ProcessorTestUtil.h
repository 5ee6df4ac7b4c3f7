#pragma once

#include "core/VHProcessor.h"
#include "tests/product/TestModules.h"
#include <gtest/gtest.h>
#include <memory>

namespace vh::test
{

// Sets a normalised-free parameter by its raw value, as a host would.
inline void setParam (VHProcessor& p, const juce::String& id, float raw)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (raw));
}

inline float getParam (VHProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

template <typename T>
T* findModule (VHProcessor& p, const juce::String& id)
{
    for (auto& slot : p.chain)
        if (slot.module->id == id)
            return dynamic_cast<T*> (slot.module.get());
    return nullptr;
}

// A processor laid out as a host would: main in/out of the given width, the sidechain on or off.
inline std::unique_ptr<VHProcessor> makePrepared (double sr = 48000.0, int block = 512, int channels = 2, int sidechainChannels = 0)
{
    auto p = std::make_unique<VHProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    layout.inputBuses.add (sidechainChannels == 0 ? juce::AudioChannelSet::disabled()
                           : sidechainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (sr, block);
    return p;
}

// Runs a whole signal through in blocks of the given size; buffer channels = the processor's total inputs.
inline juce::AudioBuffer<float> run (VHProcessor& p, const juce::AudioBuffer<float>& input, int block)
{
    const int total = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (total, input.getNumSamples());
    out.clear();
    for (int c = 0; c < juce::jmin (total, input.getNumChannels()); ++c)
        out.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, input.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), total, start, n);
        p.processBlock (view, midi);
    }
    return out;
}

// A deterministic non-repeating test signal.
inline juce::AudioBuffer<float> ramp (int channels, int n, float scale = 1.0e-4f)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (float) ((i + 1) * (c + 1)) * scale);
    return b;
}

} // namespace vh::test
