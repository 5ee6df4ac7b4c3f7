/*
 * Holds one suppressor in a chain of its own with live parameters, and makes and measures the
 * signals that go through it. A test sets raw parameter values, prepares the rig for a sample
 * rate, then runs whole buffers, which are cut into blocks and overwritten with the output. The
 * signal helpers work on plain float vectors, toBuffer turns these into the stereo buffer that run
 * takes, and bandPowerDb reads a channel back as the level of one frequency band.
 */
#pragma once

#include "modules/vocal/ResonanceSuppressor.h"
#include "tests/unit/TreeHolder.h"
#include <cmath>
#include <memory>
#include <vector>

// A resonance suppressor with a bound parameter tree, and the signals its tests feed it.
namespace vh::test
{

struct ResonanceRig
{
    explicit ResonanceRig (float depthDefault = 35.0f)
    {
        appendChainSlot (chain, std::make_unique<ResonanceSuppressor> (depthDefault));
        res = static_cast<ResonanceSuppressor*> (chain.front().module.get());
        // The tree can only be built from a finished layout, so declaring takes two passes: the
        // first gets the layout, which the tree then takes over by move, and the second gets the
        // state that exists by then.
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        tree = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &tree->state);
    }

    // Raw value in the parameter's own units ("depth", 60).
    void set (const juce::String& key, float value) { tree->state.getRawParameterValue ("res_" + key)->store (value); }

    // The channel count is two whatever the test runs afterwards, including mono and three-channel
    // buffers.
    void prepare (double sampleRate, int maxBlock = 512) { res->prepare (sampleRate, maxBlock, 2); }

    // Runs a whole buffer through the module in blocks of `blockSize`, in place. The key, when
    // given, is passed as the sidechain block by block.
    void run (juce::AudioBuffer<float>& audio, int blockSize = 512, const juce::AudioBuffer<float>* key = nullptr)
    {
        juce::AudioBuffer<float> keyBlock (2, blockSize);
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            // The view shares the buffer's memory, which is what makes the processing in place.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            ProcessContext context;
            if (key != nullptr)
            {
                // Shrinks for a short last block without giving up the allocation, so the key is
                // as long as the main block.
                keyBlock.setSize (2, n, false, false, true);
                for (int c = 0; c < 2; ++c)
                    keyBlock.copyFrom (c, 0, *key, std::min (c, key->getNumChannels() - 1), start, n);
                context.sidechain = &keyBlock;
            }
            res->process (view, context);
        }
    }

    std::vector<ChainSlot> chain;
    std::unique_ptr<TreeHolder> tree;
    // Borrowed from the first slot of the chain, so it is valid only while that slot holds the
    // module.
    ResonanceSuppressor* res = nullptr;
};

// Pink noise (Kellet's filter over white noise), about -20 dBFS RMS, repeatable per seed.
inline std::vector<float> pinkNoise (int n, int seed, float gain = 0.1f)
{
    juce::Random rng (seed);
    std::vector<float> out ((size_t) n);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& v : out)
    {
        const double w = rng.nextDouble() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = (float) ((b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.11 * gain * 2.0);
        // Updated after the sum, so b6 brings in the previous sample's white noise.
        b6 = w * 0.115926;
    }
    return out;
}

// A resonance: a peaking filter (gain in dB, quality q) run over the signal in place.
inline void addResonance (std::vector<float>& x, double sampleRate, double hz, double gainDb, double q)
{
    // The gain at the centre is a squared: 18 dB gives a = 2.82 and a peak of 7.94 times.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    const double b0 = (1.0 + alpha * a) / a0, b1 = -2.0 * std::cos (w0) / a0, b2 = (1.0 - alpha * a) / a0;
    const double a1 = b1, a2 = (1.0 - alpha / a) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : x)
    {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = v; y2 = y1; y1 = y;
        v = (float) y;
    }
}

inline void addSine (std::vector<float>& x, double sampleRate, double hz, double amplitude)
{
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate));
}

inline juce::AudioBuffer<float> toBuffer (const std::vector<float>& left, const std::vector<float>& right)
{
    // The left side sets the length, so the right one must not be longer.
    juce::AudioBuffer<float> b (2, (int) left.size());
    b.copyFrom (0, 0, left.data(), (int) left.size());
    b.copyFrom (1, 0, right.data(), (int) right.size());
    return b;
}

inline juce::AudioBuffer<float> toBuffer (const std::vector<float>& mono)
{
    return toBuffer (mono, mono);
}

// Power (dB) of x[start .. start+length) between two frequencies: averaged Hann-windowed 8192-point
// spectra with half overlap.
inline double bandPowerDb (const float* x, int start, int length, double sampleRate, double loHz, double hiHz)
{
    constexpr int order = 13, n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> work (2 * n);
    double total = 0.0;
    int frames = 0;
    // A length below 8192 gives no frame, and the result is then the floor of -300 dB.
    for (int s = start; s + n <= start + length; s += n / 2, ++frames)
    {
        for (int i = 0; i < n; ++i)
            work[(size_t) i] = x[s + i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        // At 48 kHz, 2300 to 2700 Hz covers bins 393 to 460.
        for (int k = (int) std::ceil (loHz * n / sampleRate); k <= (int) (hiHz * n / sampleRate) && k <= n / 2; ++k)
            total += (double) work[(size_t) k] * work[(size_t) k];
    }
    return 10.0 * std::log10 (total / std::max (frames, 1) + 1e-30);
}

} // namespace vh::test
