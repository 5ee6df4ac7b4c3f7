#pragma once

#include <juce_dsp/juce_dsp.h>
#include <memory>

namespace vh
{

// One of the saturator's two oversamplers (8x or 16x): JUCE's half-band equiripple FIR cascade at
// maximum quality, without JUCE's integer-latency compensation. The oversampler's fractional latency
// is padded in the oversampled domain so that latency + pad + 2 (the two half samples the band
// chain adds) is a whole number of base-rate samples, and its DC gain is measured once and divided
// out when it lies within 5 % of unity.
//
// prepare allocates (message thread or a stopped audio thread); reset allocates nothing.
struct SatOversampler
{
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    int factor = 8;
    int osLatency = 0;             // oversampled samples, rounded
    int pad = 0;                   // oversampled samples added
    int latency = 0;               // (osLatency + pad + 2) / factor, base-rate samples
    float gainCorrection = 1.0f;   // 1 / DC gain of the up-and-down path, or 1

    // (Re)builds the oversampler for blocks of up to maxBlock base-rate samples.
    void prepare (int numChannels, int maxBlock, int log2Factor);

    // Clears the filter states (no allocation).
    void reset() noexcept;

    bool isPrepared() const noexcept { return oversampling != nullptr; }
};

} // namespace vh
