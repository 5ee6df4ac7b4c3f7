#pragma once

#include "core/KWeighting.h"
#include "dsp/ShaperTables.h"

#include <cmath>

namespace vh
{

// Small pieces of the vocal glue's Vocal role: its own K-weighted level, the glue saturation and
// the output bend. Plain records for the owner's audio thread; nothing allocates.

// The BS.1770 K-weighting (the loudness meter's two stages and coefficients) with a state of its
// own in double precision, for channel 0 and the last processed channel.
struct GlueKWeighting
{
    KWeighting k;
    double state[2][4] {};   // per channel: shelf (2), high-pass (2), transposed direct form II

    void prepare (double sampleRate) noexcept
    {
        k = designKWeighting (sampleRate);
        clear();
    }

    void clear() noexcept
    {
        for (auto& channel : state)
            for (auto& s : channel)
                s = 0.0;
    }

    double step (int channel, double x) noexcept
    {
        double* s = state[channel];
        const double y1 = k.shelfB0 * x + s[0];
        s[0] = k.shelfB1 * x - k.shelfA1 * y1 + s[1];
        s[1] = k.shelfB2 * x - k.shelfA2 * y1;
        const double y2 = k.highPassB0 * y1 + s[2];
        s[2] = k.highPassB1 * y1 - k.highPassA1 * y2 + s[3];
        s[3] = k.highPassB2 * y1 - k.highPassA2 * y2;
        return y2;
    }

    // The block mean square over the processed channels (1 or 2): the sum of the squared weighted
    // samples divided by n, doubled for a mono block, as if the one channel sat on both sides.
    // Non-finite samples count as silence.
    double meanSquare (const float* x0, const float* x1, int channels, int n) noexcept
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double a = step (0, std::isfinite (x0[i]) ? (double) x0[i] : 0.0);
            sum += a * a;
            if (channels > 1)
            {
                const double b = step (1, std::isfinite (x1[i]) ? (double) x1[i] : 0.0);
                sum += b * b;
            }
        }
        if (! std::isfinite (sum))
        {
            clear();
            return 0.0;
        }
        return (channels > 1 ? sum : 2.0 * sum) / (double) n;
    }
};

// tanh(d u) / d with first-order antiderivative anti-aliasing, one channel. F(u) = ln(cosh(d u)) / d^2,
// written so that it neither overflows nor loses the small values.
struct GlueSaturation
{
    double previousInput = 0.0;
    double previousIntegral = 0.0;
    double drive = 1.0;

    void clear() noexcept
    {
        previousInput = previousIntegral = 0.0;
        drive = 1.0;
    }

    static double integral (double u, double d) noexcept
    {
        const double a = std::abs (d * u);
        return (a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453) / (d * d);
    }

    // The saturated sample for input y with drive d and mix m: y plus m times what the curve adds
    // to the half-sample average. Stores y, F(y) and d.
    float process (double y, double d, double m) noexcept
    {
        const double p = previousInput;
        if (d != drive)
            previousIntegral = integral (p, d);
        const double fy = integral (y, d);
        const double s = std::abs (y - p) > 1e-7 ? (fy - previousIntegral) / (y - p) : std::tanh (d * 0.5 * (y + p)) / d;
        const double out = m > 0.0 ? y + m * (s - 0.5 * (y + p)) : y;
        previousInput = y;
        previousIntegral = fy;
        drive = d;
        return (float) out;
    }
};

// The last resort after the limiter: samples beyond +-4 bend softly towards +-16 and never past it.
inline float glueOutputBend (float x) noexcept
{
    const float a = std::abs (x);
    if (! (a > 4.0f))
        return x;
    const float bent = 4.0f * (1.0f + 3.0f * (float) clipCurve ((a / 4.0f - 1.0f) / 3.0f));
    return x < 0.0f ? -bent : bent;
}

} // namespace vh
