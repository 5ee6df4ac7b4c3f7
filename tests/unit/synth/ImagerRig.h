#pragma once

#include "modules/synth/StereoImager.h"
#include "tests/unit/TreeHolder.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// A stereo imager with a bound parameter tree, prepared at a rate, and the signals its tests feed.
namespace vh::test
{

struct ImagerRig
{
    explicit ImagerRig (double rate = 48000.0) : sampleRate (rate)
    {
        appendChainSlot (chain, std::make_unique<StereoImager> ("img", "Width"));
        imager = static_cast<StereoImager*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
        imager->prepare (rate, 512, 2);
    }

    // Raw value in the parameter's own units ("whi", 150).
    void set (const juce::String& key, float value) { tree->state.getRawParameterValue ("img_" + key)->store (value); }

    juce::RangedAudioParameter* param (const juce::String& key) { return tree->state.getParameter ("img_" + key); }

    // Runs a whole buffer through the module in blocks of `blockSize`, in place.
    void run (juce::AudioBuffer<float>& audio, int blockSize = 480)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            imager->process (view, ProcessContext {});
        }
    }

    // `seconds` of a signal made per channel and sample, run through the module; returns the output.
    juce::AudioBuffer<float> play (double seconds, const std::function<float (int channel, int i)>& signal,
                                   int blockSize = 480)
    {
        const int n = (int) std::lround (seconds * sampleRate);
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, signal (c, i));
        run (b, blockSize);
        return b;
    }

    double sampleRate;
    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    StereoImager* imager = nullptr;
};

inline float sine (double hz, int i, double rate = 48000.0, double phase = 0.0)
{
    return (float) std::sin (6.283185307179586 * hz * i / rate + phase);
}

// RMS of (L + R) / 2 (mid) or (L - R) / 2 (side) over [start, start + n).
inline double msRms (const juce::AudioBuffer<float>& b, bool side, int start, int n)
{
    double sum = 0.0;
    for (int i = start; i < start + n; ++i)
    {
        const double l = b.getSample (0, i), r = b.getSample (1, i);
        const double v = side ? (l - r) * 0.5 : (l + r) * 0.5;
        sum += v * v;
    }
    return std::sqrt (sum / std::max (n, 1));
}

inline double channelRms (const juce::AudioBuffer<float>& b, int channel, int start, int n)
{
    double sum = 0.0;
    for (int i = start; i < start + n; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / std::max (n, 1));
}

inline double db (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-30)); }

} // namespace vh::test
