/*
 * Builds an oversampler and derives the two figures its user needs to line up and level the
 * result: whole-sample latency and gain correction. The gain is measured by running a constant
 * signal through the finished filters, so prepare ends by clearing them.
 */
#include "modules/synth/SatOversampler.h"

#include <algorithm>
#include <cmath>

namespace vh
{

void SatOversampler::prepare (int numChannels, int maxBlock, int log2Factor)
{
    using OS = juce::dsp::Oversampling<float>;
    const int channels = std::clamp (numChannels, 1, 2);
    const int block = std::max (1, maxBlock);

    factor = 1 << log2Factor;
    oversampling = std::make_unique<OS> ((size_t) channels, (size_t) log2Factor, OS::filterHalfBandFIREquiripple,
                                         true, false);
    oversampling->initProcessing ((size_t) block);

    osLatency = (int) std::lround ((double) oversampling->getLatencyInSamples() * factor);
    // With factor 8 and osLatency 45, 47 % 8 = 7 gives pad 1 and latency 48 / 8 = 6. The outer
    // modulo turns a pad of 8 into 0.
    pad = (factor - (osLatency + 2) % factor) % factor;
    latency = (osLatency + pad + 2) / factor;

    // DC gain of the up-and-down path. At least 64 blocks and 4096 samples, so the reading has
    // settled whatever the block size (64 one-sample blocks would end inside the filters' latency).
    {
        juce::AudioBuffer<float> ones (channels, block);
        const int passes = std::max (64, (4096 + block - 1) / block);
        float last = 0.0f;
        for (int k = 0; k < passes; ++k)
        {
            // Refilled on every pass because the downsampler writes its output into the same
            // buffer.
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, block);
            juce::dsp::AudioBlock<float> audio (ones);
            oversampling->processSamplesUp (audio);
            oversampling->processSamplesDown (audio);
            last = ones.getSample (0, block - 1);
        }
        gainCorrection = std::abs (last - 1.0f) < 0.05f ? 1.0f / last : 1.0f;
    }
    // Without this, the ones left in the filters would ring into the first real block.
    oversampling->reset();
}

void SatOversampler::reset() noexcept
{
    if (oversampling != nullptr)
        oversampling->reset();
}

} // namespace vh
