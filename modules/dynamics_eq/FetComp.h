#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"

#include <array>
#include <atomic>

namespace vh
{

// Field-effect-transistor feedback compressor: a fixed threshold per ratio mode driven by the
// input gain, six ratio modes with "ALL", two circuit revisions, a sidechain high-pass, optional
// external sidechain (feed-forward then), stereo link and a saturating output stage. Gain
// computing and saturation run at 4x the host rate with the shared oversampling table; the
// latency is 32 samples at every rate.
//
// Audio thread: process. Message thread: suggest, createPanel. prepare/reset outside processing.
// Every buffer is a fixed member: process never allocates, and works before any prepare.
class FetComp : public Module
{
public:
    FetComp (juce::String displayName, bool mixEnabled);
    ~FetComp() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return latencySamples; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    static constexpr int latencySamples = 32;

    // Ratio-mode table, by "ratio" choice index.
    struct RatioMode { float thresholdDb, ratio, kneeDb; };
    static constexpr RatioMode ratioModes[6] {
        { -14.0f, 4.0f, 7.0f }, { -12.0f, 8.0f, 5.0f }, { -10.5f, 12.0f, 3.5f },
        { -9.0f, 20.0f, 2.5f }, { -11.0f, 32.0f, 1.5f }, { -16.0f, 2.0f, 9.0f } };
    static constexpr int allMode = 4;

    // Sidechain high-pass frequency by "schpf" index (0 is off).
    static constexpr float scHpfHz[5] { 0.0f, 60.0f, 90.0f, 150.0f, 250.0f };

    const bool mixEnabled;

    // The stages run eight lanes wide with fused multiply-adds where the processor has AVX2 and
    // FMA (set at construction); false runs the four-lane build everywhere.
    bool useAvx2 = false;

    FloatParam input, output, attack, release, mix, ratio, rev, schpf, meter, extsc, link;
    std::atomic<float> outputVuDb { -40.0f };

    // Base-rate samples handled per pass through the stages; the scratch below holds one pass.
    static constexpr int chunk = 64;
    static constexpr int osChunk = 4 * chunk;
    static constexpr int upHistory = 32;     // base-rate inputs the up-sampler looks back
    static constexpr int downHistory = 32;   // groups of four oversampled values the down-sampler looks back

    struct Channel
    {
        alignas (16) float upIn[upHistory + chunk] {};   // input history, then this pass
        // Oversampled output by phase: down[q][downHistory + i] is value q of this pass's base
        // sample i, so the down-sampler reads each phase as one run.
        alignas (16) float down[4][downHistory + chunk] {};
        float scIc1 = 0.0f, scIc2 = 0.0f;    // sidechain high-pass integrators
        float gr = 0.0f;                     // main gain reduction, dB
        float extra = 0.0f;                  // extra reduction of ALL, dB
        float env = 0.0f;                    // ALL-mode detector envelope
        float memory = 0.0f;                 // programme memory 0..1
        float scPrev = 0.0f;                 // previous external-sidechain sample
        float q1 = 0.0f, q2 = 0.0f;          // previous rectified detector values (q2 older)
        float dcIn = 0.0f, dcOut = 0.0f;     // DC blocker
        float smooth = 0.0f;                 // 70 kHz output smoothing
        float dryRing[64] {};                // dry path, for the mix
    };

private:
    struct BlockSettings;
    void designSidechainFilter (int index) noexcept;
    template <typename Vector>
    void processPassBody (float* const* channels, int numProcessed, int start, int n,
                          const juce::AudioBuffer<float>* sidechain, const BlockSettings& s,
                          float& maxReduction) noexcept;
    void processPassBaseline (float* const* channels, int numProcessed, int start, int n,
                              const juce::AudioBuffer<float>* sidechain, const BlockSettings& s,
                              float& maxReduction) noexcept;
    void processPassAvx2 (float* const* channels, int numProcessed, int start, int n,
                          const juce::AudioBuffer<float>* sidechain, const BlockSettings& s,
                          float& maxReduction) noexcept;
    void clearChannel (Channel& c) noexcept;

    double sampleRate = 48000.0;
    double osr = 192000.0;
    float cDC = 0.9995f;
    float smoothCoef = 0.0f;

    // Sidechain filter, designed at osr; states live per channel.
    float scA1 = 0.0f, scA2 = 0.0f, scA3 = 0.0f;
    int cachedSchpf = -1;

    LinearRamp inputRamp, outputRamp, thresholdRamp, ratioRamp, mixRamp;
    int dryWritePos = 0;

    std::array<Channel, 2> ch;

    // The shared table, laid out for the two stages, each tap repeated across eight lanes: both
    // stages work on four or eight base-rate samples at a time. upTaps[k][p] is 4 h[4k + p] (zero
    // past tap 128); downTaps[k] is h[k].
    alignas (32) float upTaps[33][4][8] {};
    alignas (32) float downTaps[129][8] {};

    // Scratch of one pass.
    alignas (16) float gainIn[osChunk] {};
    alignas (16) float gainOut[osChunk] {};
    alignas (16) float threshold[osChunk] {};
    alignas (16) float ratioMinus1[osChunk] {};
    alignas (16) float wet[2][osChunk] {};         // x_j, then the stage outputs
    alignas (16) float detAbs[osChunk + 4] {};     // |d| after the two previous values
    alignas (16) float rho[2][osChunk] {};         // rectified detector values
    alignas (16) float level[2][osChunk] {};       // detector level, then the total reduction
    alignas (16) float dry[2][chunk] {};
};

} // namespace vh
