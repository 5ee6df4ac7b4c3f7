#pragma once

#include "dsp/SmallMath.h"
#include <cmath>

namespace vh::delaymath
{

// Small shaping functions of the delay engine and its styles. Pure; any thread.

using vh::smoothstep;

// The rational soft clip v (v^2 + 27) / (9 v^2 + 27), +-1 beyond |v| = 4.97.
inline float rationalClip (float v) noexcept
{
    if (v > 4.97f)
        return 1.0f;
    if (v < -4.97f)
        return -1.0f;
    const float v2 = v * v;
    return v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
}

// sin (2 pi t) for any finite t, from a reduction to a quarter turn and an odd polynomial
// (error below 1e-7): the LFOs call it every sample.
inline float sinTurns (float t) noexcept
{
    const float shifted = t + 0.5f;
    int whole = (int) shifted;
    whole -= shifted < (float) whole ? 1 : 0;   // floor, also below zero
    t -= (float) whole;                         // [-0.5, 0.5)
    if (t > 0.25f)
        t = 0.5f - t;
    else if (t < -0.25f)
        t = -0.5f - t;
    const float x = 6.28318530717958647692f * t;   // [-pi/2, pi/2]
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.6666667e-1f + x2 * (8.3333333e-3f + x2 * (-1.9841270e-4f
                + x2 * (2.7557319e-6f + x2 * (-2.5052108e-8f + x2 * 1.6059044e-10f))))));
}

// log cosh u, computed as |u| + log (1 + e^(-2|u|)) - ln 2 so that it stays exact for large |u|.
inline double logCosh (double u) noexcept
{
    // log (1 + t) rather than log1p (t): t lies in (0, 1], where the absolute error of the sum,
    // which is all the difference quotients need, is the same and log is the faster call.
    const double a = std::abs (u);
    return a + std::log (1.0 + std::exp (-2.0 * a)) - 0.69314718055994530942;
}

// tanh u from one exponential (a short series near 0, where 1 - e^(-2|u|) would cancel).
inline float tanhFast (float u) noexcept
{
    const float a = std::abs (u);
    if (a < 0.0625f)
    {
        const float a2 = u * u;
        return u * (1.0f + a2 * (-1.0f / 3.0f + a2 * (2.0f / 15.0f + a2 * (-17.0f / 315.0f))));
    }
    const float e = std::exp (-2.0f * a);
    return std::copysign ((1.0f - e) / (1.0f + e), u);
}

// The slope of log cosh between v and u, (F(u) - F(v)) / (u - v) with F = log cosh, given
// tv = tanh v: the antiderivative anti-aliasing of a tanh stage. It is evaluated as
// log (cosh u / cosh v) / d = log1p (cosh d - 1 + tv sinh d) / d with d = u - v, whose terms carry
// no cancellation, so single precision holds where the plain difference of F would need double.
// Neighbours closer than 1e-6 take the mean of the two tanh values; jumps of 0.5 or more the plain
// difference in double precision.
inline float logCoshSlope (float u, float v, float tv, float tu) noexcept
{
    const float d = u - v;
    const float ad = std::abs (d);
    if (ad <= 1e-6f)
        return 0.5f * (tu + tv);
    if (ad >= 0.5f)
        return (float) ((logCosh ((double) u) - logCosh ((double) v)) / ((double) u - (double) v));
    const float d2 = d * d;
    const float coshMinusOne = 0.5f * d2 * (1.0f + d2 * (1.0f / 12.0f) * (1.0f + d2 * (1.0f / 30.0f) * (1.0f + d2 * (1.0f / 56.0f))));
    const float sinhD = d * (1.0f + d2 * (1.0f / 6.0f) * (1.0f + d2 * (1.0f / 20.0f) * (1.0f + d2 * (1.0f / 42.0f))));
    // log1p (z) as log (w) z / (w - 1) with w = 1 + z: exact to rounding, and logf is the faster call.
    const float z = coshMinusOne + tv * sinhD;
    const float w = 1.0f + z;
    const float logW = w == 1.0f ? z : std::log (w) * (z / (w - 1.0f));
    return logW / d;
}

// A sine and cosine pair that advances by a fixed angle per step: the per-sample LFOs rotate it
// instead of evaluating sines, and re-set it from their phase now and then.
struct Rotor
{
    float c = 1.0f, s = 0.0f;     // cos and sin of the angle
    float rc = 1.0f, rs = 0.0f;   // cos and sin of the step

    void set (float turns, float stepTurns) noexcept
    {
        c = sinTurns (turns + 0.25f);
        s = sinTurns (turns);
        rc = sinTurns (stepTurns + 0.25f);
        rs = sinTurns (stepTurns);
    }

    void step() noexcept
    {
        const float nc = c * rc - s * rs;
        s = s * rc + c * rs;
        c = nc;
    }
};

// Rounds halves away from zero.
inline float roundAway (float v) noexcept { return std::round (v); }

} // namespace vh::delaymath
