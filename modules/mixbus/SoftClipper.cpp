/*
 * Clips the driven signal at 4x the sample rate and adds just the difference between clipped and
 * clean to a delayed copy of the input. Each sample is multiplied by the drive, upsampled, put
 * through an antiderivative step against the previous 4x value, decimated, freed of DC and summed
 * with the clean path before trim. The previous input, its integral and the DC blocker's memory
 * carry over from block to block. prepare must run before process, since it sets the ramp lengths
 * and the filter coefficient.
 */
#include "modules/mixbus/SoftClipper.h"
#include "dsp/OversamplingFir.h"
#include "dsp/SampleGuard.h"
#include "dsp/ShaperTables.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
inline float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, 0.05f * db);
}
} // namespace

SoftClipper::SoftClipper (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name)) {}

SoftClipper::~SoftClipper() = default;

void SoftClipper::addParameters (ParamDeclarer& d)
{
    // ClipPanel builds its parameter ids from these same keys, so a key changed here must change
    // there; "knee" is the one shown as Shape.
    d.flt (drive, "drive", "Drive", 0.0f, 18.0f, 0.0f, "dB", noSkew, 1);
    d.flt (thresh, "thresh", "Threshold", -18.0f, 0.0f, -1.0f, "dB", noSkew, 1);
    d.flt (knee, "knee", "Shape", 0.0f, 100.0f, 40.0f, "%", noSkew, 1);
    d.flt (trim, "trim", "Trim", -12.0f, 12.0f, 0.0f, "dB", noSkew, 1);
}

// The knee's width as a fraction of the ceiling: 40 % gives 0.36, so bending starts at 0.64 of the
// ceiling. At 100 % it still starts at 0.1.
double SoftClipper::kneeWidthOf (float shapePercent) noexcept
{
    const float fraction = shapePercent > 0.0f ? std::min (shapePercent / 100.0f, 1.0f) : 0.0f;   // NaN: 0
    return 0.9 * (double) fraction;
}

float SoftClipper::meteringCurve (float x, float width) noexcept
{
    const float start = 1.0f - width;
    const float a = std::abs (x);
    if (a <= start)
        return x;
    float y = 1.0f;
    // A width below hardWidth skips the division, which a width of 0 would break, and leaves y at
    // the ceiling.
    if (! ((double) width < KneeClipper::hardWidth))
        y = std::min ((float) clipCurve ((double) ((a - start) / width)) * width + start, 1.0f);
    return x < 0.0f ? -y : y;
}

void SoftClipper::prepare (double newSampleRate, int, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    (void) oversamplingFir();   // both tables built here at the latest, never first on the audio thread
    (void) decimatorFir();

    dcCoeff = (float) (1.0 - 31.41592653589793 / sampleRate);   // a 5 Hz DC blocker

    // Settings glide over 20 ms, 960 samples at 48 kHz; the lower bound of 1 keeps the length from
    // reaching 0.
    const int length = std::max (1, (int) (0.02 * sampleRate));
    for (auto* ramp : { &driveGainRamp, &ceilingRamp, &trimGainRamp })
    {
        ramp->length = length;
        ramp->remaining = 0;
        ramp->initialised = false;
    }
    reset();
}

void SoftClipper::reset()
{
    oversampler.reset();
    for (int c = 0; c < 2; ++c)
    {
        prevIn[c] = prevIntegral[c] = 0.0;   // the antiderivative is 0 at 0 for every knee
        prevInF[c] = 0.0f;
        dcX1[c] = dcY1[c] = 0.0f;
    }
    driveGainRamp.jumpTo (decibelsToGain (drive.get()));
    ceilingRamp.jumpTo (decibelsToGain (thresh.get()));
    trimGainRamp.jumpTo (decibelsToGain (trim.get()));
}

void SoftClipper::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    if (n <= 0)
        return;
    const int chans = std::min (block.getNumChannels(), 2);

    driveGainRamp.setTarget (decibelsToGain (drive.get()));
    ceilingRamp.setTarget (decibelsToGain (thresh.get()));
    trimGainRamp.setTarget (decibelsToGain (trim.get()));

    const double width = kneeWidthOf (knee.get());
    const KneeClipper clipper (width);
    if (width != integralWidth)
    {
        // The step pairs the new integral with the stored one, so both must belong to the same
        // knee; mixing two knees would produce a jump at the change.
        for (int c = 0; c < 2; ++c)
            prevIntegral[c] = clipper.antiderivative (prevIn[c]);
        integralWidth = width;
    }
    const float meterStart = (float) (1.0 - width);
    const float meterWidth = (float) width;
    const float* table = decimatorFir().data();

    float* channels[2] = { nullptr, nullptr };
    for (int c = 0; c < chans; ++c)
        channels[c] = block.getWritePointer (c);

    float largestReduction = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float g = driveGainRamp.advance();
        const float ceiling = ceilingRamp.advance();
        const float t = trimGainRamp.advance();
        // Below this level the curve is the identity, so the meter can skip its logarithms.
        const float kneeLevel = meterStart * ceiling;

        for (int c = 0; c < chans; ++c)
        {
            // A sample that is no number (an earlier module may have made one) enters as silence, so
            // that it cannot stay in the histories, the antiderivative step or the DC blocker.
            const float u = unbrokenOrZero (channels[c][i]) * g;
            float J[4];
            upsample4x (oversampler, c, J, u);

            alignas (16) float difference[4];
            double I = prevIn[c], FI = prevIntegral[c];
            float P = prevInF[c];
            for (int k = 0; k < 4; ++k)
            {
                const float K = J[k] / ceiling;
                const double L = (double) K;
                const double FL = clipper.antiderivative (L);
                const double m = clipper.step (L, FL, I, FI);
                // The step sits half a 4x sample late: compare it with the clean value there.
                difference[k] = (float) ((double) ceiling * m - (double) ceiling * (double) (P + K) * 0.5);

                const float level = std::abs (J[k]);
                if (level > kneeLevel)
                {
                    // The meter uses the static curve rather than the step's output; the tiny
                    // offset keeps the logarithm away from zero.
                    const float shaped = std::abs (meteringCurve (K, meterWidth) * ceiling) + 1.0e-9f;
                    const float reduction = 20.0f * std::log10 (std::max (level, 1.0e-10f))
                                          - 20.0f * std::log10 (std::max (shaped, 1.0e-10f));
                    largestReduction = std::max (largestReduction, reduction);
                }
                P = K;
                I = L;
                FI = FL;
            }
            prevIn[c] = I;
            prevIntegral[c] = FI;
            prevInF[c] = P;

            const float clean = oversampler.cleanDelay (c, u);
            const float sum = decimate4x (oversampler, c, table, difference);
            // The blocker acts on the difference alone, so it removes the offset that clipping
            // adds and leaves the clean path untouched.
            const float y = sum - dcX1[c] + dcCoeff * dcY1[c];
            dcX1[c] = sum;
            dcY1[c] = y;
            channels[c][i] = (clean + y) * t;
        }
        // Moves on once per sample, after the channels have used the current position.
        oversampler.advanceCleanDelay();
    }

    meterValue.store (chans > 0 ? largestReduction : 0.0f);
}

} // namespace vh
