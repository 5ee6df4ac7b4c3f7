#pragma once

#include "core/Module.h"
#include "dsp/SvfSection.h"

#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <memory>

namespace vh
{

// Adds synthetic harmonics above an adjustable frequency: the band above "freq" is normalised by
// its own level and bent by the second and third Chebyshev polynomials (the "char" blend: -100 odd
// only, +100 even only), cleaned above 1.15 x "freq" and mixed back in. "body" adds harmonics of
// the low end (below 220 Hz, kept between 160 and 1400 Hz). The generator runs at four times the
// rate through JUCE's polyphase IIR oversampler, whose up- and down-sampling filters stay in the
// path whatever the settings; the module reports that oversampler's latency.
//
// Threads: prepare (which replaces the oversampler, the only allocation) on the preparing thread;
// reset and process on the audio thread, allocation-free. harmonicsMeter is written once per block
// and read by the panel on the message thread. suggest and createPanel run on the message thread.
class Exciter : public Module
{
public:
    Exciter (juce::String moduleId, juce::String name);
    ~Exciter() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    // The meter reading for one block's peaks (linear, input and added harmonics): the added level
    // relative to the input's, 0 at -40 dB or below, 1 at the input's level or above. An input at or
    // below 1e-6 (silence) reads 0, not "as loud as the input".
    static float meterReading (float inputPeak, float addedPeak) noexcept;

    // Damping of the five sections (a touch above the crossover's sqrt 2).
    static constexpr float damping = 1.4142271f;
    static constexpr float rampMs = 30.0f;

    FloatParam frequency, amount, character, body, mix;

    std::atomic<float> harmonicsMeter { 0.0f };   // 0..1, see meterReading
    double sampleRate = 48000.0;
    double oversampledRate = 192000.0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    SvfSection bandHighpass;      // at "freq": the band that drives the generator
    SvfSection harmonicHighpass;  // at 1.15 x "freq": cleans the generated harmonics
    SvfSection bodyLowpass;       // 220 Hz: the low end that drives the body generator
    SvfSection bodyHighpass;      // 160 Hz on the body harmonics
    SvfSection bodyTopLowpass;    // 1400 Hz on the body harmonics

    LinearRamp amountRamp, bodyRamp, mixRamp, characterRamp;   // parameter / 100
    float lastFrequency = -1.0f;                               // -1: the band filters wait for a tune
    float envelope[2] = { 0.0f, 0.0f };                        // mean square of the band, per channel
    float envelopeCoeff = 0.001f;

private:
    struct Peaks
    {
        float input = 0.0f, added = 0.0f;
    };

    // Runs the generator over one oversampled channel in place; t runs over [0, 1) for the ramps.
    void generate (float* x, int channel, int count, float a0, float a1, float b0, float b1, float m0, float m1,
                   float c0, float c1, Peaks& peaks) noexcept;
    bool stateIsFinite() const noexcept;
    void clearSignalState() noexcept;

    int oversamplerChannels = 0;
    int maxChunk = 0;   // the block size the oversampler was prepared for

    JUCE_DECLARE_NON_COPYABLE (Exciter)
};

} // namespace vh
