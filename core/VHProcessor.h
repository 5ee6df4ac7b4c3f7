#pragma once

#include "dsp/LinearRamp.h"
#include "core/LatencyAlignedMixer.h"
#include "core/LoudnessMeter.h"
#include "core/GuardedString.h"
#include "core/Module.h"
#include "core/ParamDeclarer.h"
#include "core/ProductInfo.h"
#include "core/SampleFifo.h"
#include "core/ScanPort.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <vector>

namespace vh
{

// The one audio processor class of every product. What differs between products is compiled in
// through the product hooks (core/ProductHooks.h).
class VHProcessor : public juce::AudioProcessor,
                    private juce::AudioProcessorValueTreeState::Listener
{
public:
    VHProcessor();
    ~VHProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // State, presets and A/B slots.
    void loadFactoryPreset (int index);
    void resetParametersToDefaults();
    void selectCompareSlot (int slot);
    void copyCompareSlot();
    juce::File getPresetFolder() const;
    // Takes a state loaded from outside (a host restore, a user preset file): SCAN idle, and no A/B
    // slot, undo point or SCAN notes left that belong to the sound from before the load.
    void takeLoadedState (const juce::ValueTree& loaded);
    void requestUiRefresh();
    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    // SCAN (message thread). Starting and cancelling go to the SCAN layer's session; the undo
    // point is the core's, as it is part of what a state load forgets.
    void startScan();
    void cancelScan();   // the overlay's Cancel: stop without analysis, forget the result and any auto-apply
    void undoScan();
    // Sets each (id, raw value) pair the tree knows, in order, clamped into its range; with gestures
    // when the host should record the change.
    void applyParamValues (const std::vector<ParamValue>& values, bool withGestures);

    // The active latency: the sum of the modules' current latencies (skipWhenOff modules only while on).
    int getActiveLatency() const noexcept;
    // The share of the chain's output in the mix: always 1 in suites.
    float currentWetProportion() const noexcept;

    // The longest block the processor is prepared for; longer host blocks are processed in pieces.
    static constexpr int maxPreparedBlockSize = 8192;

    // Message-thread poll of what the audio thread hands over.
    struct HopTimer : public juce::Timer
    {
        explicit HopTimer (VHProcessor& p) : owner (p) {}
        void timerCallback() override;
        VHProcessor& owner;
    };

    // Runs what the hop timer would run now (message thread; used where no message loop runs).
    void dispatchPendingUpdates();

    GuardedString trackName;                         // written by the host's thread, read by displays
    ProductInfo product;
    std::vector<ChainSlot> chain;
    int enableFadeSamples = 480;
    juce::AudioProcessorValueTreeState parameters;
    // The SCAN layer's session (null in a program that links the audio core alone).
    std::unique_ptr<ScanPort> scanPort;
    std::vector<FactoryPreset> factoryPresets;
    int currentPreset = 0;
    GuardedString currentPresetName { "Default" };   // any thread: the host may name it from its own
    int compareSlot = 0;
    std::atomic<float> uiScale { 1.0f };             // the editor's scale; host threads save and restore it
    std::atomic<float> levelsDb[4] { { -120.0f }, { -120.0f }, { -120.0f }, { -120.0f } };
    SampleFifo inputFifo, outputFifo, sidechainFifo;
    LoudnessMeter outputLoudness;                    // the final output, for panels that show it
    double sampleRate = 48000.0;
    juce::ChangeBroadcaster uiBroadcaster;
    juce::AudioParameterBool* bypassParameter = nullptr;
    FloatParam inGain, outGain, mix, bypass, scanCmd;
    LinearRamp inputGainRamp, outputGainRamp;
    LatencyAlignedMixer dryWet;
    float bypassFade = 0.0f;
    std::vector<float> bypassRing;
    int bypassRingSize = 0, bypassRingMask = 0;
    juce::uint32 bypassWritePos = 0;                 // running; wraps at 2^32, a multiple of the ring size
    int bypassRingChannels = 2;
    juce::AudioBuffer<float> sidechainCopy;
    juce::AudioBuffer<float> chainInput;
    std::vector<float> fadeGains;                    // a block's ramp or fade gains, sized at prepare
    std::atomic<bool> sidechainConnected { false };
    std::atomic<juce::uint32> lastSidechainMs { 0 };
    int lastReportedLatency = -1;
    std::atomic<int> latencySamples { -1 };
    // Raised by the audio thread when the active latency changed; the hop timer reports it.
    std::atomic<bool> latencyChanged { false };
    juce::ValueTree preScanState;                    // the undo point of an applied SCAN
    juce::ValueTree compareStates[2];
    std::atomic<int> pendingScanCommand { 0 };
    int maxBlockSize = 512;
    int subBlockOffset = 0;
    // The snapshot harness, only when VH_SNAPSHOT is set. Declared after the tree, the SCAN session
    // and the broadcaster, so the editor it may still hold goes while they exist.
    std::unique_ptr<juce::Timer> snapshotHarness;
    GuardedString scanNotes;                         // written when a SCAN finishes or a state loads, read by host threads
    std::atomic<bool> scanCommandArmed { false };
    // Peaks of the host block being processed, over all of its sub-blocks: in L, in R, out L, out R.
    float blockPeaks[4] {};
    HopTimer hopTimer { *this };

    // A state loaded on a host thread forgets the A/B slots and the pre-SCAN state on the message
    // thread, which owns them.
    struct LoadCleanup : public juce::AsyncUpdater
    {
        explicit LoadCleanup (VHProcessor& p) : owner (p) {}
        void handleAsyncUpdate() override;
        VHProcessor& owner;
    };
    LoadCleanup loadCleanup { *this };

private:
    static BusesProperties makeBuses();

    // Message thread: the latency change the audio thread flagged, and a host SCAN command.
    void reportLatency();
    void runScanCommand();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // One sub-block, in named stages (audio thread): the host's channels cleaned and counted, the
    // sidechain copied, the input recorded (bypass ring, meters, streams), the transport read,
    // the latency followed, the chain run with its dry/wet mix, the output repaired, and the
    // bypass fade.
    void processSubBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    int intakeMain (juce::AudioBuffer<float>& buffer);
    bool intakeSidechain (const juce::AudioBuffer<float>& buffer);
    void recordInput (const juce::AudioBuffer<float>& io, bool haveSidechain);
    ProcessContext readTransport (juce::MidiBuffer& midi, const juce::AudioBuffer<float>* sidechain, double& hostTempo);
    int updateLatency();
    void runChain (juce::AudioBuffer<float>& io, const ProcessContext& context);
    void repairOutput (juce::AudioBuffer<float>& io);
    void applyBypassFade (juce::AudioBuffer<float>& io, int activeLatency);
    void runSlot (ChainSlot& slot, juce::AudioBuffer<float>& io, const ProcessContext& context);
    void forgetStatesBeforeLoad();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VHProcessor)
};

} // namespace vh
