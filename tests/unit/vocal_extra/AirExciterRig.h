#pragma once

#include "core/Module.h"
#include "tests/unit/TreeHolder.h"

#include <cmath>
#include <memory>
#include <vector>

// A module of the vocal extras with a bound parameter tree, and the signals their tests feed it.
namespace vh::test
{

template <typename ModuleType>
struct ToneRig
{
    ToneRig (const char* moduleId, const char* name)
    {
        appendChainSlot (chain, std::make_unique<ModuleType> (moduleId, name));
        module = static_cast<ModuleType*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
    }

    // Raw value in the parameter's own units ("amount", 60).
    void set (const juce::String& key, float value)
    {
        tree->state.getRawParameterValue (module->id + "_" + key)->store (value);
    }

    juce::RangedAudioParameter* param (const juce::String& key) { return tree->state.getParameter (module->id + "_" + key); }

    // Runs a whole buffer through the module in blocks of `blockSize`, in place.
    void run (juce::AudioBuffer<float>& audio, int blockSize)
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
};

// Sines of peak amplitude `amp` at hz on every channel, plus a little deterministic noise when
// noiseAmp > 0 (different per channel).
inline juce::AudioBuffer<float> toneSignal (double sampleRate, int n, int channels, float amp, double hz,
                                            float noiseAmp = 0.0f)
{
    juce::AudioBuffer<float> b (channels, n);
    juce::Random rng (17);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amp * (float) std::sin (2.0 * 3.141592653589793 * hz * i / sampleRate + 0.3 * c)
                                   + noiseAmp * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}

// Amplitude of the component at hz in [start, start + n) of one channel (a Hann-windowed DFT bin).
inline double toneAmplitude (const juce::AudioBuffer<float>& b, int channel, int start, int n, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * i / (n - 1));
        const double phase = 2.0 * 3.141592653589793 * hz * i / sampleRate;
        re += w * b.getSample (channel, start + i) * std::cos (phase);
        im += w * b.getSample (channel, start + i) * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

inline double rmsOf (const juce::AudioBuffer<float>& b, int channel, int start, int n)
{
    double sum = 0.0;
    for (int i = start; i < start + n; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / std::max (1, n));
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

} // namespace vh::test
