#pragma once

#include "core/Module.h"
#include "dsp/BandFilter.h"

namespace vh
{

// A high-frequency lift: one "Air" band of the EQ band designer at one of five fixed frequencies
// with 0..15 dB of gain, run through a FilterCascade. Frequency (on a log scale) and gain glide
// toward their settings with a 25 ms time constant in steps of 32 samples; the cascade ramps its
// coefficients across each step, so moving either control never clicks. The steps run on across
// host blocks, so the band is designed at most once per 32 samples whatever the block size, and
// only while something still glides. No latency, no tail.
//
// Threads: prepare, reset and process on the audio thread (nothing allocates). The panel reads
// the parameters, never the gliding values. suggest and createPanel run on the message thread.
class AirBand : public Module
{
public:
    AirBand (juce::String moduleId, juce::String name);
    ~AirBand() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    static constexpr int numChoices = 5;
    static constexpr float choiceHz[numChoices] = { 2500.0f, 5000.0f, 10000.0f, 20000.0f, 40000.0f };
    static constexpr int stepSamples = 32;

    // The choice index a raw "freq" value selects (nearest, limited to 0..4) and its frequency.
    static int choiceIndex (float rawValue) noexcept;
    static float frequencyForChoice (float rawValue) noexcept { return choiceHz[choiceIndex (rawValue)]; }

    // The band as designed for a frequency, gain and rate (the module's and the panel's one design).
    static void design (BandDesign& out, double freqHz, double gainDb, double sampleRate) noexcept;

    FloatParam airFreq, airGain;
    double sampleRate = 48000.0;
    FilterCascade cascade;
    float currentFreq = 10000.0f;   // Hz, gliding
    float currentGain = 0.0f;       // dB, gliding
    int stepLeft = 0;               // samples left in the current 32-sample step

private:
    bool cascadeIsFinite() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (AirBand)
};

} // namespace vh
