#pragma once

#include "core/Module.h"
#include "dsp/Oversampler4x.h"
#include "dsp/SvfSection.h"
#include <atomic>

namespace vh
{

// A levelling compressor after an optical gain cell: a feedback detector (its own output, or the
// sidechain) with a treble-emphasis shelf, a two-part cell whose slow release lengthens the longer
// and harder it was driven ("memory"), a Compress or Limit law, stereo link, and a colour stage that
// runs at four times the rate. The flavour picks the Iron (transformer) or Tube colour and the cell
// timing. Fixed latency of 32 samples at every rate.
//
// Threads: prepare/reset/process on the audio thread (prepare sizes everything; process allocates
// nothing). meterValue (gain reduction, dB), outputPeakDb and vuDb are written once per block and
// may be read from any thread. suggest and createPanel run on the message thread.
class OptoComp : public Module
{
public:
    // ironFlavour: 1 Iron, 0 Tube. Read when parameters are declared and in prepare.
    OptoComp (int ironFlavour, juce::String displayName);

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return Oversampler4x::latencySamples; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    FloatParam peak, gain, emphasis, color, memory, mode, meter, link, externalSidechain;

    std::atomic<float> outputPeakDb { -120.0f };
    std::atomic<float> vuDb { -40.0f };

    int ironFlavour = 1;

private:
    struct Flavour
    {
        float attackMs, fastReleaseMs, slowBaseReleaseMs, slowLongReleaseMs, softening, headroomAt0, headroomAt100;
    };
    const Flavour& flavour() const noexcept;

    // The three stages, run on pieces of at most gainBuffer's length.
    void computeGain (float* const* channels, int numChannels, int numSamples, const float* const* sidechain) noexcept;
    void colourStage (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyMakeup (float* const* channels, int numChannels, int numSamples) noexcept;

    // Per-block values the stages share.
    struct BlockState
    {
        bool link = true, limit = false;
        float emphasisAmount = 0.0f, memoryScale = 0.6f, detectorScale = 1.0f;
        float colourMix = 0.35f, headroom = 3.0f;
        float largestOnePlusP = 1.0f, largestOutput = 0.0f;
        int vuDivisor = 2;
    } blockState;

    // One-pole coefficients fixed by the rate and flavour (prepare).
    float followerAttack = 0.0f, followerRelease = 0.0f, chargeUp = 0.0f, chargeDown = 0.0f;
    float cellAttack = 0.0f, cellFastRelease = 0.0f, vuCoefficient = 0.0f;
    float drivePeak = -1.0f, drive = 1.0f;   // drive for the peak value last seen

    Oversampler4x oversampler;
    StateVariableFilter emphasisFilter[2];
    float dcCoefficient = 0.0f;
    float dcPrevIn[2] {}, dcPrevOut[2] {};

    float follower[2] {}, memoryCharge[2] {}, cellFast[2] {}, cellSlow[2] {}, lastOutput[2] {};
    float vuPower = 0.0f;

    LinearRamp makeupRamp, peakRamp;
    juce::AudioBuffer<float> gainBuffer;

    float tubeOffset = 0.0f;   // S(0.18) exactly as the shaper computes it
    double sampleRate = 48000.0;
};

} // namespace vh
