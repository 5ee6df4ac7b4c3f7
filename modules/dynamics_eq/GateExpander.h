#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"
#include <atomic>

namespace vh
{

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

    SvfSection scFilter[2];    // the detector's high-pass, one per detector channel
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
