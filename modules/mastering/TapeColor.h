#pragma once

#include "core/Module.h"
#include "dsp/LinearRamp.h"
#include "dsp/Oversampler4x.h"
#include "dsp/SvfSection.h"

#include <array>
#include <atomic>

namespace vh
{

// The colour of analogue tape: a gentle program compressor around -22 dBFS, then a four-times
// oversampled saturation stage inside a pre-/de-emphasis pair with the tape's high-frequency loss,
// its level held by a drive compensation table, and finally a head bump with a low cut whose
// frequencies follow the tape speed. The whole signal runs through the oversampler, so the latency
// is a constant 32 samples. Channels from the third on pass unchanged.
//
// Threads: prepare, reset and process on the audio thread, without allocation or locks. compGr and
// saturationDb are written once per block and may be read from any thread (the panel). suggest and
// createPanel run on the message thread.
class TapeColor : public Module
{
public:
    TapeColor (juce::String moduleId, juce::String name);
    ~TapeColor() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return Oversampler4x::latencySamples; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    // The saturation curve: the mean of x / sqrt(x^2 + 1) and the shared clip curve (flat from +-3).
    static double tapeShape (double x) noexcept;

    // The compensation (dB) that brings a -14 dB RMS sine driven by `driveDb` and shaped back to its
    // undriven level, for drive 0..24 dB in whole decibels.
    static std::array<float, 25> buildDriveCompTable() noexcept;

    // The table read at a drive between whole decibels (clamped to 0..24), linear in between.
    float compensationDb (float driveDb) const noexcept;

    // Where the compensation and gains of one block's drive glide stand at a fraction of the block
    // (0 at its first oversampled sample): both glide linearly in linear gain.
    struct DriveSpan
    {
        float driveStart = 1.0f, driveEnd = 1.0f, compStart = 1.0f, compEnd = 1.0f;
        float driveAt (float frac) const noexcept { return driveStart + (driveEnd - driveStart) * frac; }
        float compAt (float frac) const noexcept { return compStart + (compEnd - compStart) * frac; }
    };
    DriveSpan driveSpan (float startDb, float endDb) const noexcept;

    // Head bump and low cut corners per speed (0 "15 ips", 1 "30 ips").
    static constexpr float bumpHz[2] { 68.0f, 105.0f };
    static constexpr float lowCutHz[2] { 24.0f, 34.0f };
    static constexpr float lowCutDamping = 1.5384616f;

    FloatParam drive, bump, comp, speed;

    std::atomic<float> compGr { 0.0f };         // largest compressor gain reduction of the last block, dB
    std::atomic<float> saturationDb { 0.0f };   // how far the last block's peak was pressed, dB

    double sampleRate = 48000.0;
    double oversampledRate = 4.0 * 48000.0;

    Oversampler4x oversampler;    // interpolator histories and decimator rings
    SvfSection bumpFilter;        // bell, at the base rate
    SvfSection lowCutFilter;      // high-pass, at the base rate
    float envelope = 0.0f;        // compressor detector

    // Per channel: pre-emphasis, de-emphasis and high-frequency loss low-pass states.
    float preState[2] {}, deState[2] {}, lossState[2] {};
    double previousInput[2] {};   // the shaper's previous input, for its antiderivative step
    double previousIntegral[2] {};

    LinearRamp driveRamp;   // dB, 40 ms
    LinearRamp compRamp;    // 0..1, 60 ms
    std::array<float, 25> driveCompTable {};
    int lastSpeed = -1;
    float lastBump = -1.0f;

private:
    void retune (int speedIndex, float bumpPercent) noexcept;
    float compress (float* const* channels, int chans, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE (TapeColor)
};

} // namespace vh
