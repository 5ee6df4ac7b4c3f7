#pragma once

#include "dsp/KneeClipper.h"
#include "dsp/Oversampler4x.h"
#include "dsp/ShaperTables.h"

namespace vh
{

// The maximizer's shaping stage: its style's saturation and knee clipper run on a 4x-oversampled
// copy of the signal, and only their effect (shaped minus clean) comes back to the base rate,
// through the 129-tap decimator and a 5 Hz DC blocker, added to the signal delayed by the 32 samples
// of up- and down-sampling. A style that does not shape gives back the input exactly, 32 samples
// late (once the DC blocker has forgotten an earlier shaping style).
//
// Per sample: beginSample, process for each channel, endSample. Audio thread only; no allocation
// (the tables are built when the first shaper is constructed).
struct MaximizerShaper
{
    static constexpr int latencySamples = Oversampler4x::latencySamples;
    // Samples of silence in the decimator after which its output is exactly 0 (129 taps of 4x
    // values, with margin).
    static constexpr int settledSamples = 40;

    // What one block's style asks of the stage.
    struct Law
    {
        float saturationMix = 0.0f;
        bool warm = false;
        bool clipper = false;
        double clipFactor = 1.0;   // clip level over the ceiling, linear
        KneeClipper knee;

        bool shapes() const noexcept { return saturationMix > 0.0f || clipper; }
    };

    MaximizerShaper() noexcept : decimator (decimatorFir().data()) {}

    void prepare (double sampleRate) noexcept
    {
        dcCoeff = (float) (1.0 - 10.0 * 3.141592653589793 / sampleRate);
        reset();
    }

    void reset() noexcept
    {
        oversampler.reset();
        for (int ch = 0; ch < 2; ++ch)
        {
            clipPrevious[ch] = 0.0;
            clipPreviousIntegral[ch] = 0.0;
            clipIntegralWidth[ch] = -1.0;
            clipPreviousInput[ch] = 0.0f;
            dcIn[ch] = dcOut[ch] = 0.0f;
        }
        quietSamples = settledSamples;
    }

    // Whether this sample runs the oversampled law: always while the style shapes, and until the
    // decimator has emptied after it stops.
    void beginSample (const Law& law) noexcept
    {
        quietSamples = law.shapes() ? 0 : (quietSamples < settledSamples ? quietSamples + 1 : quietSamples);
        running = quietSamples < settledSamples;
    }

    // One sample x (after gain and the Warm low band) of channel ch; c is the ceiling (linear).
    float process (int ch, float x, const Law& law, float c) noexcept
    {
        float v = 0.0f;
        if (running)
        {
            float up[4], delta[4];
            upsample4x (oversampler, ch, up, x);
            for (int k = 0; k < 4; ++k)
                delta[k] = shapeDelta (ch, up[k], law, c);
            v = decimate4x (oversampler, ch, decimator, delta);
        }
        else
        {
            oversampling::pushHistory (oversampler, ch, x);   // keeps the interpolator's history current
        }

        const float b = (v - dcIn[ch]) + dcCoeff * dcOut[ch];
        dcIn[ch] = v;
        dcOut[ch] = b;
        return oversampler.cleanDelay (ch, x) + b;
    }

    void endSample() noexcept { oversampler.advanceCleanDelay(); }

    // The shaping law for one 4x-rate sample u: the shaped value minus the clean one.
    float shapeDelta (int ch, float u, const Law& law, float c) noexcept
    {
        double shaped = u;
        if (law.saturationMix > 0.0f)
        {
            const double twoC = 2.0 * (double) c;
            double v = (double) u / twoC;
            double curve;
            if (law.warm)
            {
                // Offset into the curve for even harmonics, with the offset's own value taken off
                // and the slope at the new rest point brought back to 1.
                v += 0.12;
                curve = (clipCurve (v) - 0.119490445) * 1.0144838;
            }
            else
            {
                curve = clipCurve (v);
            }
            shaped = (double) u + law.saturationMix * (twoC * curve - (double) u);
        }

        if (! law.clipper)
            return (float) (shaped - (double) u);

        const double level = (double) c * law.clipFactor;
        const double h = shaped / level;
        if (law.knee.width != clipIntegralWidth[ch])   // F of the previous input, for this knee
        {
            clipIntegralWidth[ch] = law.knee.width;
            clipPreviousIntegral[ch] = law.knee.antiderivative (clipPrevious[ch]);
        }
        const double integral = law.knee.antiderivative (h);
        const double mean = law.knee.step (h, integral, clipPrevious[ch], clipPreviousIntegral[ch]);
        const float inputNorm = (float) ((double) u / level);
        const double delta = level * mean - level * ((double) clipPreviousInput[ch] + (double) inputNorm) * 0.5;
        clipPrevious[ch] = h;
        clipPreviousIntegral[ch] = integral;
        clipPreviousInput[ch] = inputNorm;
        return (float) delta;
    }

    Oversampler4x oversampler;
    const float* decimator;
    double clipPrevious[2] {};        // the last normalised shaped sample
    double clipPreviousIntegral[2] {};
    double clipIntegralWidth[2] { -1.0, -1.0 };   // the knee clipPreviousIntegral was taken for
    float clipPreviousInput[2] {};    // the last normalised clean sample
    float dcCoeff = 0.99934552f;      // 1 - 10 pi / 48000
    float dcIn[2] {}, dcOut[2] {};
    int quietSamples = settledSamples;
    bool running = false;
};

} // namespace vh
