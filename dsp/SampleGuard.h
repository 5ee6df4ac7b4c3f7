#pragma once

#include <cmath>
#include <limits>

namespace vh
{

// Guards for samples and values from outside (a host, an earlier module, a parameter): a NaN or
// an infinity, or a sample past a sane bound, reads as silence, so it cannot stay in a recursive
// state (a filter, an envelope) for good. Pure; any thread; no branches the compiler cannot turn
// into a select.

// x when finite, else 0.
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;   // false for NaN
}

inline double finiteOrZero (double x) noexcept
{
    return std::abs (x) <= std::numeric_limits<double>::max() ? x : 0.0;
}

// x when finite, else the fallback (a parameter's default).
inline float finiteOr (float x, float fallback) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : fallback;
}

// The level above which a sample counts as broken rather than loud (+120 dBFS): as broken as a
// non-finite one, since its square would overflow an envelope or a power sum that would then
// never recover.
constexpr float brokenSampleLimit = 1.0e6f;

// x when its magnitude is at most brokenSampleLimit, else 0 (also for NaN).
inline float unbrokenOrZero (float x) noexcept
{
    return std::abs (x) <= brokenSampleLimit ? x : 0.0f;
}

} // namespace vh
