#pragma once

#include <cmath>

namespace vh::delaymath
{

// Small shaping functions of the delay engine and its styles. Pure; any thread.

inline float smoothstep (float x) noexcept { return (3.0f - 2.0f * x) * x * x; }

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

// Rounds halves away from zero.
inline float roundAway (float v) noexcept { return std::round (v); }

} // namespace vh::delaymath
