#pragma once

#include "core/Module.h"
#include "modules/bass/GatedLoudnessMeter.h"
#include "modules/bass/LookaheadGain.h"
#include "modules/bass/MaximizerDither.h"
#include "modules/bass/MaximizerShaper.h"
#include "modules/bass/MaximizerStyles.h"
#include "modules/bass/TruePeakDetector.h"
#include "modules/bass/WarmLowBand.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vh
{

// The look-ahead true-peak maximizer (module id "max"): raises the level by `max_gain`, shapes the
// peaks in one of eight styles (saturation and a knee clipper at 4x, a low band for Warm) and holds
// the output under the ceiling with a gain computer that looks ahead at a true-peak estimate of the
// signal. It measures the loudness and true peak of its output for the panel, can steer its gain
// towards a loudness target (Auto Target), can play the result back level-matched (Unity Listen) or
// as a streaming platform would (Platform Preview), and dithers the output to 24 or 16 bits.
//
// Latency: ceil(0.005 x rate) + 96 samples (the 32 of the shaping stage, the 64 of the detector and
// the largest look-ahead), whatever the look-ahead and style.
//
// Threads: prepare (which sizes the rings, the only allocation) where the processor prepares;
// reset and process on the audio thread, allocation- and lock-free. The panel reads meterValue,
// the meter's readings, truePeakHold, autoGainDb and history through atomics, and asks for a
// measurement reset through resetRequested, which the next block takes.
class Maximizer : public Module
{
public:
    Maximizer (juce::String moduleId, juce::String name);
    ~Maximizer() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return latency; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;

    // Closes the running block of one of the module's loudness meters.
    static void updateLoudness (GatedLoudnessMeter& meter) noexcept { meter.closeBlock(); }

    static constexpr int historySize = 1024;
    static constexpr float silentDb = -120.0f;

    // One point of the gain-reduction history (every 10 ms): the peaks in dB and the largest
    // reduction of the period. Written by the audio thread (relaxed), read by the panel below the
    // count it read (acquire).
    struct HistoryPoint
    {
        std::atomic<float> inputDb { silentDb };
        std::atomic<float> outputDb { silentDb };
        std::atomic<float> reductionDb { 0.0f };
    };

    // The parameters, named after their keys (`max_auto` is autoRelease).
    FloatParam gain, ceiling, look, release, link, style, dither, target, preview, autoRelease, tp, unity, autotgt,
        lock;

    GatedLoudnessMeter outputMeter;                 // the limited output
    std::atomic<float> truePeakHold { silentDb };   // dBTP since the last measurement reset
    std::atomic<float> autoGainDb { 0.0f };
    std::array<HistoryPoint, historySize> history;
    std::atomic<std::int32_t> historyCount { 0 };   // points written; point k sits in slot k mod 1024
    std::atomic<std::uint8_t> resetRequested { 0 };

    MaximizerShaper shaper;
    TruePeakDetector detector;
    LookaheadGain gainComputer[2];
    std::vector<float> outputDelay[2];
    int outputMask = 0;
    std::uint32_t writeCounter = 0;   // shared by the gain rings and the output delay

    WarmLowBand lowBand;

    MaximizerDither ditherStage;

    LinearRamp gainRamp, monitorRamp, ceilingRamp;

    // Auto Target: the limited output (fed while on and not locked) and the module's input (fed
    // while on). The gain, the held input loudness and the smoothing survive reset and prepare;
    // only switching Auto Target off clears the gain and the primed flags.
    GatedLoudnessMeter targetMeter, inputMeter;
    float autoGain = 0.0f;            // dB
    double smoothedPower = 0.0;
    float heldLoudness = -70.0f;      // LUFS
    bool smoothingPrimed = false, heldPrimed = false;
    int targetCounter = 0;
    int targetPeriod = 4800;          // 100 ms

    double sampleRate = 48000.0;
    int maxLook = 241;       // M = ceil(0.005 x rate) + 1
    int latency = 0;         // 0 until prepare
    int historyPeriod = 480;
    int historyCounter = 0;
    float periodInputPeak = 0.0f, periodOutputPeak = 0.0f, periodReduction = 0.0f;

    // Sample-rate dependent sizes and coefficients, the rings sized for them (allocates).
    void configure (double rate);

    // Loudness targets of `max_target` (LUFS), and of `max_preview` 1 and 2.
    static constexpr float targetLufs[4] = { -14.0f, -16.0f, -9.0f, -8.0f };
    static float targetLoudnessOf (float raw) noexcept;

private:
    // What the block step of the loudness features decides for the gain and monitor ramps.
    struct Staging
    {
        bool autoTarget = false, adapting = false;
        float target = -14.0f;   // LUFS
    };
    Staging stageGains() noexcept;
    // The 100 ms Auto Target step, after targetMeter has taken the limited sample.
    void adjustAutoTarget (float targetLufs) noexcept;
    // Feeds targetMeter one limited sample and runs the step when a period is complete.
    void stepAutoTarget (float left, float right, bool mono, float targetLufs) noexcept
    {
        if (mono ? targetMeter.feedMono (left) : targetMeter.feed (left, right))
            updateLoudness (targetMeter);
        if (++targetCounter >= targetPeriod)
        {
            targetCounter = 0;
            adjustAutoTarget (targetLufs);
        }
    }

    void takeResetRequest() noexcept;
    void pushHistory() noexcept;

    JUCE_DECLARE_NON_COPYABLE (Maximizer)
};

} // namespace vh
