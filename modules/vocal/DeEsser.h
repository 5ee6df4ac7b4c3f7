#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace vh
{

// Tames sibilance relative to the voice: a detector band (a band-pass around the frequency, or
// everything above it) is compared in dB with a reference band (the voice above 80 Hz, or the mix
// below 16 kHz), so quiet and loud lines are treated alike. The reduction is a dynamic high shelf
// (Split) or a full-band gain (Wide). Lookahead, listening to the detector, delta, stereo link,
// mid-only or side-only work and an external trigger from the sidechain.
//
// Two construction values differ per product: the longest lookahead (0 = no lookahead parameter
// and no delay) and whether the reported latency follows the lookahead setting (the delay then
// moves to a new length through a 20 ms crossfade) or stays at the longest lookahead.
//
// Threads: prepare sizes the four rings (allocation, off the audio thread); reset and process
// allocate and lock nothing. meterValue (gain reduction, dB), detectorLevel and currentLatency are
// written once per block by exchange and may be read from any thread.
class DeEsser : public Module
{
public:
    DeEsser (float maxLookaheadMs, bool latencyFollowsLookahead);
    ~DeEsser() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override;
    int getMaxLatencySamples() const override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    // The lookahead setting in samples at the prepared rate, within 0..the prepared maximum.
    int lookaheadTargetSamples() const noexcept;
    // The longest lookahead in samples at a rate: ceil(maxLookaheadMs * rate / 1000), or 0.
    int lookaheadSamplesAt (double rate) const noexcept;

    // Read when the parameters are declared and in prepare.
    float maxLookaheadMs = 0.0f;
    bool latencyFollowsLookahead = false;

    FloatParam freq, thresh, range, mode, band, look, listen, link, delta, stereo, extsc;

    // Largest detector level of the last block (dB over the threshold), never below -60.
    std::atomic<float> detectorLevel { -60.0f };
    // The reported latency in follow mode; published when a lookahead crossfade starts.
    std::atomic<int> currentLatency { 0 };

    static constexpr int stereoBoth = 0, stereoMid = 1, stereoSide = 2;

private:
    struct BlockSettings;

    template <int channels>
    void runPiece (const BlockSettings& settings, float* out0, float* out1, const float* trigger0,
                   const float* trigger1, int first, int numSamples, float& largestDetector, float& largestReduction) noexcept;
    void designFilters (float centreHz) noexcept;
    void clearState() noexcept;
    float readFrequency() const noexcept;

    double sampleRate = 48000.0;
    int maxLookaheadSamples = 0;
    std::atomic<bool> prepared { false };

    // What the passes of one piece of a block hand on (a block is worked in pieces of this length).
    struct Scratch
    {
        static constexpr int length = 128;
        float power[4 * length], level[4 * length];
        float offset[length + 4], corner[length + 4], weight[length];
        float dry[2][length], det[2][length];
        float gr[2][length + 4], q[2][length + 4], a[2][length + 4], g[2][length + 4], bigG[2][length + 4], a1[2][length + 4];
    } scratch;

    // Rings of a power-of-two length, addressed by masking one ever-growing write counter.
    std::vector<float> audioRing[2], triggerRing[2];
    std::uint32_t ringMask = 0;
    std::uint32_t writeCounter = 0;

    StateVariableFilter detectorFilter, referenceFilter, listenFilter;
    float shelfIc1[2] {}, shelfIc2[2] {};
    float detectorEnvelope[2] { 1.0e-9f, 1.0e-9f }, referenceEnvelope[2] { 1.0e-9f, 1.0e-9f };
    float reductionDb[2] {};

    // Frequency glide.
    float glideCurrent = 6500.0f, glideTarget = 6500.0f, glideStep = 0.0f;
    int glideRemaining = 0, glideLength = 1;
    bool glideStarted = false;

    // What the filters were last designed for.
    float designedFrequency = -1.0f;
    int designedMode = -1;
    float offsetDb = 0.0f;
    float shelfG = 0.0f;

    // Lookahead in follow mode.
    int delayCurrent = -1, delayPrevious = 0;
    int crossfadeRemaining = 0, crossfadeLength = 1;

    // Stereo-mode switching.
    int appliedStereo = stereoBoth;
    float stereoFade = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (DeEsser)
};

} // namespace vh
