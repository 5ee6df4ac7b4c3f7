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

    // Chromatic, retune 0, humanize 0 and flex 0: each frame is corrected straight to the nearest
    // semitone.
    void hardTune()
    {
        set ("scale", 0.0f);
        set ("retune", 0.0f);
        set ("humanize", 0.0f);
        set ("flex", 0.0f);
    }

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

// Frequency of a tone from the interpolated rising zero crossings of x[0 .. n); 0 with fewer
// than two crossings.
inline double measureHz (const float* x, int n, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : sampleRate * (crossings - 1) / (last - first);
}

inline double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

} // namespace vh::test
