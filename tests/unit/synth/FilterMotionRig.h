#pragma once

#include "modules/synth/FilterMotion.h"
#include "tests/unit/TreeHolder.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// The motion filter with a bound parameter tree, and what its tests feed it and measure.
namespace vh::test
{

struct MotionRig
{
    explicit MotionRig (double rate = 48000.0) : sampleRate (rate)
    {
        appendChainSlot (chain, std::make_unique<FilterMotion> ("flt", "Filter"));
        module = static_cast<FilterMotion*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
        module->prepare (sampleRate, 512, 2);
    }

    // Raw value in the parameter's own units ("cutoff", 500); prepare again to start from it.
    MotionRig& set (const juce::String& key, float value)
    {
        tree->state.getRawParameterValue ("flt_" + key)->store (value);
        return *this;
    }

    void restart() { module->prepare (sampleRate, 512, 2); }

    juce::RangedAudioParameter* param (const juce::String& key) { return tree->state.getParameter ("flt_" + key); }

    // Runs a buffer through the module in place, in blocks of `blockSize`. `context` (when given) is
    // asked for each block's context from its first sample's index.
    void run (juce::AudioBuffer<float>& audio, int blockSize,
              const std::function<ProcessContext (int)>& context = {})
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            module->process (view, context ? context (start) : ProcessContext {});
        }
    }

    double sampleRate;
    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    FilterMotion* module = nullptr;
};

constexpr double twoPi = 6.283185307179586476925286766559;

// A buffer whose channel c holds gen (c, i).
inline juce::AudioBuffer<float> makeSignal (int channels, int n, const std::function<float (int, int)>& gen)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, gen (c, i));
    return b;
}

inline float sine (double hz, double rate, int i, double phase = 0.0)
{
    return (float) std::sin (twoPi * hz * i / rate + phase);
}

// Amplitude of the component at hz in [start, start + n) of one channel (a Hann-windowed DFT bin).
inline double toneAmplitude (const juce::AudioBuffer<float>& b, int channel, int start, int n, double hz, double rate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / (n - 1));
        const double phase = twoPi * hz * (start + i) / rate;
        re += w * b.getSample (channel, start + i) * std::cos (phase);
        im += w * b.getSample (channel, start + i) * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

inline double gainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, int start,
                      int n, double hz, double rate)
{
    return 20.0 * std::log10 (toneAmplitude (out, channel, start, n, hz, rate) / toneAmplitude (in, channel, start, n, hz, rate));
}

inline float peakOf (const juce::AudioBuffer<float>& b, int channel, int start, int n)
{
    return b.getMagnitude (channel, start, n);
}

} // namespace vh::test
