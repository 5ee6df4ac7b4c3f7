#pragma once

#include "core/Module.h"
#include <atomic>

namespace vh
{

// One trapezoidal state-variable high-pass for the gate's detector; two channels of state.
struct GateScFilter
{
    double sampleRate = 48000.0;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
    float k = 1.4144272f;
    float g = 0.0f;
    float ic1[2] {}, ic2[2] {};

    void design (float cutoffHz) noexcept;
    void clear() noexcept;

    float process (float x, int channel) noexcept
    {
        const float e = x - ic2[channel];
        const float band = a1 * ic1[channel] + a2 * e;
        const float low = ic2[channel] + a2 * ic1[channel] + a3 * e;
        ic1[channel] = 2.0f * band - ic1[channel];
        ic2[channel] = 2.0f * low - ic2[channel];
        return m0 * x + m1 * band + m2 * low;
    }
};

// Noise gate with hysteresis and hold, or a soft-knee 2:1 downward expander limited to a range.
// The detector follows the input or the sidechain, optionally high-passed. No latency, no tail.
// Audio thread: process. Message thread: suggest, createPanel. meterValue and gateOpen are
// written once per block and polled by the panel.
class GateExpander : public Module
{
public:
    GateExpander (juce::String moduleId, juce::String name);

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    // High-pass frequency of each "schpf" choice; "Off" is never filtered.
    static constexpr float scHpfFrequencies[6] { 0.0f, 80.0f, 150.0f, 300.0f, 600.0f, 1200.0f };

    FloatParam thresh, range, attack, hold, release, hyst, mode, schpf, extsc;

    GateScFilter scFilter[2];
    float envelope = 0.0f;      // linear peak envelope of the detector
    float gainDb = 0.0f;        // smoothed gain, at most 0
    int holdCounter = 0;        // samples of hold still to run
    bool isOpen = false;
    double sampleRate = 48000.0;
    int lastSchpfIndex = -1;    // -1 forces a redesign

    std::atomic<bool> gateOpen { false };

private:
    void clearRunningState() noexcept;
};

} // namespace vh
