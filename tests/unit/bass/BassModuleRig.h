#pragma once

#include "core/Module.h"
#include "tests/unit/TreeHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// A transient shaper or sub generator with its parameters declared into a tree of their own and
// bound, as the processor does it, prepared at a rate; and the signals their tests feed.
namespace vh::test
{

template <typename ModuleType>
struct BassModuleRig
{
    BassModuleRig (const char* moduleId, const char* name, double rate = 48000.0) : sampleRate (rate)
    {
        appendChainSlot (chain, std::make_unique<ModuleType> (moduleId, name));
        module = static_cast<ModuleType*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
        prepare();
    }

    // Raw value in the parameter's own units, as the audio thread reads it ("attack", 100).
    void set (const juce::String& key, float value)
    {
        auto* raw = tree->state.getRawParameterValue (paramId (module->id, key));
        ASSERT_NE (raw, nullptr) << key;
        raw->store (value);
    }

    void prepare() { module->prepare (sampleRate, 512, 2); }

    // Runs a buffer through in blocks of blockSize, in place.
    void run (juce::AudioBuffer<float>& audio, int blockSize = 480)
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
    ModuleType* module = nullptr;
    double sampleRate = 48000.0;
};

// `samples` of a signal made per channel and sample.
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

// Drum-like material, different in the two channels: decaying tone bursts with noise at 4 and 5
// hits per second, over a quiet bed, with a gap of digital silence.
inline juce::AudioBuffer<float> hits (int samples, double rate, int seed = 7)
{
    juce::Random random (seed);
    return makeSignal (2, samples, [&] (int c, int i) {
        const int period = (int) (rate / (c == 0 ? 4.0 : 5.0));
        const int k = i % period;
        const double t = k / rate;
        const double body = std::exp (-t / (c == 0 ? 0.05 : 0.12)) * std::sin (2.0 * juce::MathConstants<double>::pi * (c == 0 ? 90.0 : 140.0) * t);
        const double noise = std::exp (-t / 0.008) * (2.0 * random.nextDouble() - 1.0);
        const bool gap = i > samples * 2 / 3 && i < samples * 2 / 3 + (int) (0.2 * rate);
        return gap ? 0.0f : (float) (0.6 * body + 0.3 * noise + 0.002 * std::sin (0.01 * i));
    });
}

inline double gainDbOf (float out, float in) { return 20.0 * std::log10 (std::abs ((double) out / (double) in)); }

// Amplitude of one frequency in a stretch of samples (Goertzel, Hann-free: whole periods expected).
inline double amplitudeAt (const float* x, int n, double hz, double rate)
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

} // namespace vh::test
