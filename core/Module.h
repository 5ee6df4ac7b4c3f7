#pragma once

#include "core/ParamDeclarer.h"
#include "core/ProcessContext.h"
#include <juce_graphics/juce_graphics.h>
#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
class Component;
}

namespace vh
{

struct ScanAnalysis;
struct Suggestion;
struct ModuleUIContext;

// The parameters through which a module follows a musical key (full ids). The editor's key badge
// shows and sets them without knowing which module holds them.
struct KeyParameterIds
{
    juce::String key, scale, on;   // on may be empty: a module without a switch counts as on
    bool isSet() const noexcept { return key.isNotEmpty() && scale.isNotEmpty(); }
};

// One signal-processing unit of a product's chain. The processor knows nothing about what a
// module does: it declares its parameters, prepares and runs it, asks for latency, tail,
// SCAN proposals and a panel.
class Module
{
public:
    Module (juce::String moduleId, juce::String name);
    virtual ~Module();

    virtual void addParameters (ParamDeclarer& declarer) = 0;
    virtual void prepare (double sampleRate, int maxBlockSize, int numChannels) = 0;
    // Clears all signal state. Called after every prepare(), and also on the audio thread, just
    // before the first process() after the processor stopped calling the module (a skipWhenOff
    // module that was off, or one that was off, settled and without latency), so it never resumes
    // with what it held when it stopped. It must therefore be real-time safe and cheap: no
    // allocation, lock or I/O, and no sweep over a large buffer. A module with large buffers
    // (delays, reverbs) clears only the part it wrote since the last reset, or marks itself silent
    // and clears in pieces over the following blocks while it outputs silence.
    virtual void reset() = 0;
    virtual void process (juce::AudioBuffer<float>& block, const ProcessContext& context) = 0;
    virtual int getLatencySamples() const { return 0; }
    virtual int getMaxLatencySamples() const { return getLatencySamples(); }
    virtual double getTailLengthSeconds() const { return 0.0; }
    virtual void handleMidi (const juce::MidiBuffer& midi, int sampleOffset, int numSamples) {}
    virtual void analyseInput (const juce::AudioBuffer<float>& input) {}
    virtual void suggest (const ScanAnalysis& analysis, Suggestion& out) {}
    // The module's own panel, or null for the editor's generic one (the default).
    virtual std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context);
    virtual juce::Point<int> getPanelSize (bool compact) const;   // x = width, y = height

    // A switch counts as on only when it is bound and above 0.5.
    bool isOn() const noexcept { return onParam.isOn(); }

    std::atomic<float> meterValue { 0.0f };
    juce::String id;
    juce::String displayName;
    juce::StringArray paramIds;
    juce::String colourTemperature;
    bool defaultOn = true;
    // What the editor needs to know of a module without knowing which it is: whether its meter
    // value is gain reduction worth summing (time-based effects: no), and its key parameters.
    bool reportsGainReduction = true;
    KeyParameterIds keyParameters;
    bool skipWhenOff = false;
    FloatParam onParam;

    JUCE_DECLARE_NON_COPYABLE (Module)
};

// The processor's per-module state: the module, its latency-aligned dry ring, a scratch
// block for switch crossfades, the crossfade position, and whether the module sat out the last
// block (it is reset before it runs again).
struct ChainSlot
{
    std::unique_ptr<Module> module;
    std::vector<float> dryRing;
    int ringSize = 0;
    int ringMask = 0;
    juce::uint32 writePos = 0;   // running; wraps at 2^32, a multiple of the ring size
    int ringChannels = 2;
    juce::AudioBuffer<float> scratch;
    float fadeGain = 1.0f;
    bool enabled = true;
    bool paused = false;
};

void appendChainSlot (std::vector<ChainSlot>& chain, std::unique_ptr<Module> module);

} // namespace vh
