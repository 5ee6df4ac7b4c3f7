#pragma once

#include "modules/mastering/MultibandComp.h"
#include "tests/unit/TreeHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// The three-band compressor with its parameters declared into a tree of their own and bound, as
// the processor does it, prepared at 48 kHz; and the signals its tests feed.
namespace vh::test
{

struct MultibandCompRig
{
    explicit MultibandCompRig (double rate = 48000.0) : sampleRate (rate)
    {
        appendChainSlot (chain, std::make_unique<MultibandComp> ("mb", "Multiband"));
        module = static_cast<MultibandComp*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
        module->prepare (sampleRate, 512, 2);
    }

    // Raw value in the parameter's own units, as the audio thread reads it ("lo_thresh", -40).
    void set (const juce::String& key, float value)
    {
        auto* raw = tree->state.getRawParameterValue (paramId ("mb", key));
        ASSERT_NE (raw, nullptr) << key;
        raw->store (value);
    }

    // Runs a buffer through in blocks of blockSize, in place; calls after (block index) after each.
    void run (juce::AudioBuffer<float>& audio, int blockSize = 480, const std::function<void (int)>& after = {})
    {
        for (int start = 0, index = 0; start < audio.getNumSamples(); start += blockSize, ++index)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            module->process (view, ProcessContext {});
            if (after)
                after (index);
        }
    }

    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    MultibandComp* module = nullptr;
    double sampleRate = 48000.0;
};

inline juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int channel, int i)>& f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

inline juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> c;
    c.makeCopyOf (b);
    return c;
}

inline float tone (double hz, int i, double phase = 0.0, double rate = 48000.0)
{
    return (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + phase);
}

// Amplitude of one frequency over whole periods of a stretch of samples.
inline double amplitudeAt (const float* x, int n, double hz, double rate = 48000.0)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        re += x[i] * std::cos (w * i);
        im -= x[i] * std::sin (w * i);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

// Level change in dB of one frequency on one channel between input and output, over the last
// `tail` samples.
inline double changeDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, double hz, int tail)
{
    const int start = in.getNumSamples() - tail;
    return 20.0 * std::log10 (amplitudeAt (out.getReadPointer (channel) + start, tail, hz)
                              / amplitudeAt (in.getReadPointer (channel) + start, tail, hz));
}

} // namespace vh::test
