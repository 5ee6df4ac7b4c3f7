#pragma once

#include "modules/vocal/OptoComp.h"
#include "tests/unit/TreeHolder.h"
#include <cmath>
#include <memory>
#include <vector>

// An optical compressor with a bound parameter tree, and the signals its tests feed it.
namespace vh::test
{

struct OptoRig
{
    explicit OptoRig (int ironFlavour, const char* name = "Opto")
    {
        appendChainSlot (chain, std::make_unique<OptoComp> (ironFlavour, name));
        opto = static_cast<OptoComp*> (chain.front().module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
    }

    // Raw value in the parameter's own units ("peak", 60).
    void set (const juce::String& key, float value) { tree->state.getRawParameterValue ("opto_" + key)->store (value); }

    juce::RangedAudioParameter* param (const juce::String& key) { return tree->state.getParameter ("opto_" + key); }

    void prepare (double sampleRate, int maxBlock = 512) { opto->prepare (sampleRate, maxBlock, 2); }

    // Runs a whole buffer through the module in blocks of `blockSize`, in place; `key` is passed as
    // the sidechain block by block.
    void run (juce::AudioBuffer<float>& audio, int blockSize = 512, const juce::AudioBuffer<float>* key = nullptr)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            ProcessContext context;
            juce::AudioBuffer<float> keyView;
            if (key != nullptr)
            {
                keyView.setDataToReferTo (const_cast<float**> (key->getArrayOfReadPointers()), key->getNumChannels(), start, n);
                context.sidechain = &keyView;
            }
            opto->process (view, context);
        }
    }

    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    OptoComp* opto = nullptr;
};

// A sine of peak amplitude `amp` on the given channels (others silent).
inline juce::AudioBuffer<float> sine (double sampleRate, int n, float amp, double hz = 1000.0, int channels = 2,
                                      float rightAmp = -1.0f)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
    {
        const float a = (c == 1 && rightAmp >= 0.0f) ? rightAmp : amp;
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, a * (float) std::sin (2.0 * 3.141592653589793 * hz * i / sampleRate));
    }
    return b;
}

inline float dbFromAmplitude (float a) { return 20.0f * std::log10 (std::max (a, 1.0e-12f)); }

// RMS of one channel over [start, end).
inline float rmsBetween (const juce::AudioBuffer<float>& b, int ch, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return (float) std::sqrt (sum / std::max (1, end - start));
}

} // namespace vh::test
