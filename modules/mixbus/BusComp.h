#pragma once

#include "core/Module.h"
#include "dsp/Oversampler4x.h"
#include "dsp/SvfSection.h"

#include <array>
#include <atomic>

namespace vh
{

// The VCA-style bus compressor for mixes and groups: a linked feed-forward peak detector on a 4x
// upsampled copy of the detector signal (optionally high-passed, external, mid or side), a soft
// knee tied to the ratio, fixed or free attack and release with a program-dependent automatic
// release, makeup gain, a 4x oversampled "Console" colour stage that adds only the difference
// between its saturated and clean signal, and, when built with hasMix, a dry/wet mix of its own.
// Latency: 48 samples at every rate and setting.
//
// Threads: prepare, reset and process on the audio thread (prepare sizes; process never
// allocates). meterValue (the block's largest gain reduction, dB) and crestDb (output crest factor,
// dB) are written once per block and may be read from any thread. addParameters, suggest and
// createPanel run on the message thread.
class BusComp : public Module
{
public:
    BusComp (juce::String displayName, bool hasMix);
    ~BusComp() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return latencySamples; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    static constexpr int latencySamples = 48;

    // Tables indexed by the choices (values exactly as stored).
    static constexpr float ratios[4] { 1.5f, 2.0f, 4.0f, 10.0f };
    static constexpr float kneeWidthsDb[4] { 10.0f, 8.0f, 6.0f, 4.0f };
    static constexpr float attackMs[6] { 0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f };
    static constexpr float releaseMs[4] { 100.0f, 300.0f, 600.0f, 1200.0f };
    static constexpr int autoRelease = 4;   // the release choice "Auto"
    static constexpr float scHpfHz[4] { 0.0f, 60.0f, 90.0f, 150.0f };

    // Detect modes (the "detect" choice).
    enum DetectMode { stereo = 0, mid = 1, side = 2 };

    const bool hasMix;

    FloatParam thresh, ratio, attack, release, makeup, schpf, extsc, console, mix, freeTiming, attms, relms, detect;

    // Output crest factor: the 3 s peak hold over the 300 ms mean square, dB; 0 on silence.
    std::atomic<float> crestDb { 0.0f };

    // False after prepare could not size the dry copy: the module's own mix then stays at 100 %
    // until a later prepare succeeds.
    bool dryCopyReady = false;

private:
    // What a block's settings fix for the per-sample stages.
    struct BlockSettings
    {
        float slope = 0.0f, halfKnee = 0.0f, twoKnee = 1.0f;
        float attack = 1.0f, release = 1.0f, slowUp = 0.0f, slowDown = 0.0f, c8 = 0.0f;
        bool autoRelease = false, filtered = false, useDry = false;
        int mode = 0, detectorChannels = 1;
    };

    static constexpr int chunk = 64;   // samples per pass through the stages

    float processChunk (float* const* out, int chans, const float* const* key, int start, int n,
                        const BlockSettings& settings) noexcept;
    void designSidechainFilter (int index) noexcept;
    void measureCrest (const juce::AudioBuffer<float>& block, int chans, int n) noexcept;

    // A two-channel ring of a power-of-two size with one write index.
    template <int Size>
    struct Ring
    {
        std::array<std::array<float, Size>, 2> data {};
        int write = 0;

        // Stores x on channel c and returns the sample `delay` older.
        float push (int c, float x, int delay) noexcept
        {
            data[(size_t) c][(size_t) write] = x;
            return data[(size_t) c][(size_t) ((write - delay) & (Size - 1))];
        }
        void advance() noexcept { write = (write + 1) & (Size - 1); }
        void clear() noexcept
        {
            for (auto& d : data)
                d.fill (0.0f);
            write = 0;
        }
    };

    double sampleRate = 48000.0;

    Oversampler4x audioOversampler, detectorOversampler;
    Ring<32> preDelay;     // 16 samples: the audio meets the detector's upsampling delay
    Ring<64> cleanDelay;   // 32 samples: the clean signal meets the console's difference signal
    Ring<64> dryDelay;     // 48 samples: the dry signal meets the output (with hasMix only)

    SvfSection scHpf;      // detector channel n runs on the section's channel-n state
    int lastScHpfIndex = -1;

    float dcCoeff = 0.9995f;
    float dcX1[2] {}, dcY1[2] {};

    juce::AudioBuffer<float> dryCopy;

    float detectorEnvelope[2] {};
    float grDb = 0.0f;
    float slowGrDb = 0.0f;
    float peakHold = 0.0f;
    float meanSquare = 0.0f;

    LinearRamp threshRamp, makeupRamp, consoleRamp, mixRamp;

    // Scratch of one pass.
    alignas (16) float thresholdDb[chunk] {};
    alignas (16) float makeupDb[chunk] {};
    alignas (16) float consoleAmount[chunk] {};
    alignas (16) float mixAmount[chunk] {};
    alignas (16) float evenAmount[chunk] {};
    alignas (16) float scratch[chunk] {};
    alignas (16) float gain[chunk] {};
};

} // namespace vh
