#pragma once

#include "core/Module.h"
#include "dsp/KneeClipper.h"
#include "dsp/LinearRamp.h"
#include "dsp/Oversampler4x.h"

namespace vh
{

// The last stage of a bus: drives the signal into a ceiling set by the threshold through a clipper
// with an adjustable soft knee, at four times the rate with the antiderivative step against
// aliasing. Only the clipping difference goes through the oversampler; it is added, DC-blocked, to
// the driven signal delayed by the same 32 samples, and an output trim follows. Below the knee the
// output is the driven input, 32 samples late. Channels from the third on pass unchanged.
//
// Threads: prepare, reset and process on the audio thread, without allocation or locks. meterValue
// (the block's largest gain reduction, dB) is written once per block. suggest and createPanel run
// on the message thread; the panel reads meterValue and the threshold and shape parameters.
class SoftClipper : public Module
{
public:
    SoftClipper (juce::String moduleId, juce::String name);
    ~SoftClipper() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return Oversampler4x::latencySamples; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;

    // The knee width (fraction of the ceiling) a shape percentage gives: at most 0.9.
    static double kneeWidthOf (float shapePercent) noexcept;

    // The static curve the reading and the panel use, in units of the ceiling: the identity up to
    // the knee start 1 - width, then the shared clip curve over the knee, never above 1; a hard clip
    // for a width below KneeClipper::hardWidth.
    static float meteringCurve (float x, float width) noexcept;

    FloatParam drive, thresh, knee, trim;

    double sampleRate = 48000.0;

    // The upsampler histories, the rings of the decimated difference and the clean delay.
    Oversampler4x oversampler;

    // Per channel: the previous 4x input in units of the ceiling (as the float it was and in double)
    // and its antiderivative under the knee in use.
    double prevIn[2] {};
    float prevInF[2] {};
    double prevIntegral[2] {};
    double integralWidth = -1.0;   // the knee width prevIntegral belongs to

    float dcCoeff = 0.9995f;
    float dcX1[2] {}, dcY1[2] {};

    LinearRamp driveGainRamp, ceilingRamp, trimGainRamp;   // linear gains, 20 ms

private:
    JUCE_DECLARE_NON_COPYABLE (SoftClipper)
};

} // namespace vh
