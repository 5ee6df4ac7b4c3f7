#pragma once

#include "dsp/LinearRamp.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace vh
{

// Mixes the chain's output (wet) with the chain's input (dry) delayed by the chain's latency:
// out = w · wet + (1 − w) · dry[n − latency]. Both gains glide linearly over 50 ms to a new
// proportion, as juce::dsp::DryWetMixer with its linear rule does, and it gives the same output to
// float rounding. The latency is a whole number of samples, so the dry delay is a plain ring
// buffer read in at most two runs per channel instead of a per-sample interpolating delay line,
// and a settled fully wet mix costs nothing.
//
// The dry input must be pushed on every block, mixed or not: the ring is then always the recent
// input, and a mix that starts moving after a long fully wet stretch glides from where it stood.
class LatencyAlignedMixer
{
public:
    static constexpr int maxWetLatency = 32768;

    LatencyAlignedMixer();

    // Sizes the ring for blocks of up to maxBlockSize samples and latencies of up to
    // maxLatencySamples (at most maxWetLatency). Not on the audio thread.
    void prepare (double sampleRate, int maxBlockSize, int numChannels, int maxLatencySamples);

    // Empties the ring and lets both gains jump to the current proportion.
    void reset() noexcept;

    // The share of the wet signal, 0 … 1; a change glides over 50 ms from the gains reached.
    void setWetMixProportion (float proportion) noexcept;

    // The delay of the dry signal in samples, clamped to 0 … the prepared maximum.
    void setWetLatency (int samples) noexcept;

    // Stores this block's dry input (the first numChannels channels, numSamples ≤ the prepared block size).
    void pushDrySamples (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Mixes the wet block in place with the dry samples pushed for this block, delayed by the latency.
    void mixWetSamples (float* const* channels, int numChannels, int numSamples) noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    int getWetLatency() const noexcept { return latency; }
    int getMaxLatency() const noexcept { return maxLatency; }
    // True while the gains rest at wet 1, dry 0: mixing then leaves the wet block as it is.
    bool isTransparent() const noexcept;

private:
    // Adds the dry samples of channel c for this block, delayed, times a gain or a gain curve.
    void addDelayedDry (float* dest, int c, int numSamples, float gain, const float* gainCurve) const noexcept;

    // The gains glide as juce::SmoothedValue's linear glide does, step for step; a length of 0
    // (before prepare, or below 20 Hz) jumps.
    LinearRamp wetGain, dryGain;
    float proportion = 1.0f;
    std::vector<float> ring;        // planar: channel c at c · ringSize
    std::vector<float> wetCurve, dryCurve;
    int ringSize = 0;
    juce::uint32 ringMask = 0;
    juce::uint32 writePos = 0;      // running; wraps at 2^32, a multiple of every ring size
    int numChannels = 0;
    int maxBlock = 0;
    int maxLatency = 0;
    int latency = 0;
};

} // namespace vh
