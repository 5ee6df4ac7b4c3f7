#pragma once

#include "core/LoudnessMeter.h"
#include "core/Module.h"
#include "dsp/BandFilter.h"
#include "dsp/SvfSection.h"

#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <mutex>
#include <vector>

namespace vh
{

// Fills the five stage designs of a built-in cabinet (0 "1x12 Open", 1 "2x12 Closed", 2 "4x12
// Vintage") for a microphone position of 0..100 % and returns true; any other index writes nothing
// and returns false. Pure: the amp and its response curve share it.
bool designCabinet (int cabinet, BandDesign designs[5], float micPercent, double sampleRate) noexcept;

// Guitar amplifier and speaker cabinet. Oversampled (16x, 8x or 4x by rate) preamp with one or two
// biased soft-clipping stages, a three-band tone stack and a soft-knee power stage, all anti-aliased
// by antiderivative evaluation; then at the base rate a built-in cabinet with a short microphone
// comb, no cabinet, or a user impulse response by direct convolution; a DC blocker, an optional
// loudness match against the module's own input and the output level.
//
// Threads: process/reset on the audio thread (no allocation, no lock, no waiting). The user
// response lives as text in the plug-in state; loadUserIrFromState turns it into taps on the thread
// that changed the state or prepares, serialised by reloadLock (which the audio thread never takes),
// writes only a buffer the audio thread has let go of, and publishes it with one atomic store.
class AmpCab : public Module, private juce::ValueTree::Listener
{
public:
    AmpCab();
    ~AmpCab() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    // Rebuilds the user response from the state text (see the class comment).
    void loadUserIrFromState();

    static constexpr int maxIrTaps = 4096;
    static constexpr int curvePoints = 121;
    static constexpr int subBlock = 32;

    // Model constants, by the nearest integer of "amp".
    static float driveDb (int model, float gain) noexcept;
    static float trimDb (int model, float gain) noexcept;

    // The text stored for a mono response of n samples at a rate: "<rate with one decimal> <n>
    // <base64 of little-endian floats>".
    static juce::String userIrText (const float* samples, int n, double rate);
    // Strict parse of such a text: a finite rate of at least 8000 Hz, an integer N from 1 to the
    // decoded sample count, and finite samples. False for anything else.
    static bool parseUserIrText (const juce::String& text, double& rate, std::vector<float>& samples);

    // The taps the audio thread plays now (0 = none) and their buffer.
    int activeIrIndex() const noexcept { return irSwitch.load (std::memory_order_acquire) & 1; }
    int activeIrLength() const noexcept { return irLength[activeIrIndex()]; }

    FloatParam amp, cab, gain, bass, mid, treble, mic, level, autolevel;

    std::atomic<float> preampPeakDb { 0.0f };
    std::atomic<float> irResponseDb[curvePoints] {};

    double sampleRate = 48000.0;
    double oversampledRate = 768000.0;

    SvfSection preFilter, postFilter[2];   // at the oversampled rate

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int oversamplingFactor = 16;
    int oversamplerChannels = 2;

    // Anti-aliasing memory: previous input and antiderivative value.
    struct Adaa
    {
        double x0 = 0.0, f0 = 0.0;
    };
    struct ChannelState
    {
        float lowCut = 0, smooth1 = 0, smooth2 = 0;
        Adaa stage1, stage2, power;
        float osDcIn = 0, osDcOut = 0, dcIn = 0, dcOut = 0;
    };
    ChannelState ch[2];
    float dcCoefOs = 0.0f, dcCoef = 0.0f;

    FilterCascade toneStack[3];
    FilterCascade cabinet[5];

    std::vector<float> micRing;
    int micSize = 0, micMask = 0, micWrite = 0;

    LinearRamp gainRamp, levelRamp;
    LoudnessMeter inputMeter, outputMeter;
    float autoLevelDb = 0.0f, autoLevelTarget = 0.0f;
    bool autoLevelPrimed = false;
    // Meter blocks finished since the gain, tone or cabinet last glided. The auto level reads only
    // those: a host may set its values after prepare, while the first blocks come in.
    int settledBlocks = LoudnessMeter::historySize;
    int lastMeterWrite = 0;

    // What the current designs were made from: the four tone controls themselves (a folded key
    // would miss changes that cancel in it), the cabinet and the mic position.
    float lastTone[4] { -1.0f, -1.0f, -1.0f, -1.0f };   // model, bass, mid, treble
    int lastCab = -1;
    float lastMic = -1.0f;

    // User response: two buffers of reversed, right-aligned taps and their lengths.
    std::vector<float> irBuffers[2];
    int irLength[2] { 0, 0 };
    // Bit 0: the buffer the audio thread plays. Bit 1: the audio thread is inside a sub-block.
    // Bits 2..: count of finished sub-blocks, so a loader can tell when a buffer was let go of.
    std::atomic<unsigned> irSwitch { 0 };
    std::vector<float> irHistory[2];
    int irWritePos = 0;
    int irHistoryWritten = 0;   // samples written since the history was last cleared (capped)

    juce::AudioProcessorValueTreeState* stateTree = nullptr;
    juce::Identifier userIrKey { "amp_userir" };
    juce::Identifier userIrNameKey { "amp_userirname" };

    // Redesigns the tone stack and the cabinet from the controls when they changed (force: always,
    // jumping with cleared states). Audio thread, or reset.
    void updateToneStack (bool force);

private:
    void processSubBlock (juce::AudioBuffer<float>& block, int start, int n);
    void clearSignalState() noexcept;
    void clearIrHistory() noexcept;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    std::mutex reloadLock;
    bool lastPublishWhileBusy = false;
    unsigned lastPublishCount = 0;

    JUCE_DECLARE_NON_COPYABLE (AmpCab)
};

// Reads a chosen impulse-response file into the amp's state. Returns an empty string on success
// (the state holds the response and its name, and "cab" is "User IR"), otherwise the message to
// show; then the state and "cab" are unchanged. Message thread.
juce::String loadImpulseFile (AmpCab& amp, const juce::File& file);

} // namespace vh
