#pragma once

#include "core/Module.h"
#include "dsp/LinearRamp.h"
#include "modules/vocal/ResonanceSuppressorStage.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vh
{

// Takes the sting out of ringing and harsh frequencies only while they ring: an STFT compares the
// short-term spectrum with two peak-proof baselines, turns each bin's excess into an attenuation
// and resynthesises by overlap-add. Two STFT sizes ("Normal" and "Low" latency) exist side by side;
// switching between them mutes through a fade-out, a gap while the new stage fills, and a fade-in.
//
// Thread contract: prepare() allocates everything (both stages, FFT plans, the dry ring) off the
// audio thread. reset() and process() allocate and lock nothing; reset() clears only the active
// stage and marks the other one, which is cleared when it takes over. getLatencySamples() may be
// called from any thread. The meters and the two 160-point arrays are atomics the panel polls.
class ResonanceSuppressor : public Module
{
public:
    static constexpr int displayPoints = SpectralStage::displayPoints;

    explicit ResonanceSuppressor (float depthDefault);
    ~ResonanceSuppressor() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override;
    int getMaxLatencySamples() const override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    // The rate of the last prepare (48 kHz before the first); the panel's latency text reads it.
    double getSampleRate() const noexcept { return sampleRate; }

    // The stage's size order for a rate: Normal is 11 + a, Low 9 + a.
    static int sizeStepsAbove (double sampleRate) noexcept { return sampleRate > 150000.0 ? 2 : (sampleRate > 75000.0 ? 1 : 0); }

    // Per-product default of "Depth" (percent), set by the builder.
    float depthDefault;

    FloatParam depth, sharpness, selectivity, attack, release, lowFreq, highFreq, tilt,
               mode, latency, delta, sidechain, mix, stereo, protect, protectLow, protectHigh;

    SpectralStage normalStage, lowStage;

    // Published for the panel.
    std::atomic<float> avgReductionDb { 0.0f };
    std::array<std::atomic<float>, displayPoints> displaySpectrumDb;
    std::array<std::atomic<float>, displayPoints> reductionCurveDb;

private:
    ResonanceSettings readSettings() const noexcept;
    float readMixTarget() const noexcept;
    void takeOver (bool low) noexcept;
    void clearPublished() noexcept;
    SpectralStage& activeStage() noexcept { return activeLow.load (std::memory_order_relaxed) ? lowStage : normalStage; }

    double sampleRate = 48000.0;
    int normalLatency = 2048;
    int lowLatency = 512;
    std::atomic<bool> activeLow { false };
    bool inactiveStale = false;         // the inactive stage still holds state from before a reset

    // Dry path, aligned with the wet path's N samples.
    std::vector<float> dryRing[2];
    std::uint32_t dryMask = 0;
    std::uint32_t dryWrite = 0;

    // Mix ramp (30 ms, restarted from the current value by a new target).
    LinearRamp mixRamp { 1.0f, 1.0f };

    // Latency-switch fade, counted in samples so that it lands exactly on silence and on unity.
    int fadeLength = 1;
    int fadePosition = 1;               // gain = fadePosition / fadeLength before the S-curve
    int holdSamples = 0;

    // Frame averages of the attenuation inside the range, published every eighth frame.
    double averageSum = 0.0;
    int averageFrames = 0;

    JUCE_DECLARE_NON_COPYABLE (ResonanceSuppressor)
};

} // namespace vh
