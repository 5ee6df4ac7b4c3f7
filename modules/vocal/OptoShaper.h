#pragma once

#include <algorithm>
#include <cmath>

// The optical compressor's two colour curves, evaluated at four times the rate. Pure and inline.
namespace vh::opto
{

// z (z^2 + 27) / (9 z^2 + 27): slope 1 at 0, reaching +-1 with zero slope at +-3 and overshooting
// beyond, so the curves below hold its argument inside [-3, 3] and stay continuous.
inline float softCurve (float z) noexcept
{
    const float z2 = z * z;
    return z * (z2 + 27.0f) / (9.0f * z2 + 27.0f);
}

constexpr float tubeBias = 0.18f;          // makes the tube curve asymmetric (even harmonics)
constexpr float tubeSlopeRestore = 1.03283f;   // unit slope at the bias point

// The curve's value at the bias, computed exactly as the shaper computes it, so silence stays
// silent to the last bit.
inline float tubeOffset() noexcept { return softCurve (tubeBias); }

// Transformer colour with headroom B: symmetric, linear up to 0.9 B, then rounded off.
inline float ironShape (float x, float headroom, float invHeadroom) noexcept
{
    const float z = x * invHeadroom;
    const float over = std::abs (z) - 0.9f;
    const float a = over >= 0.0f ? 0.9f + 0.1f * softCurve (std::min (10.0f * over, 3.0f)) : std::abs (z);
    const float zs = std::copysign (a, z);
    return headroom * (zs - 0.08f * zs * zs * zs / (1.0f + 0.3f * zs * zs));
}

// Tube colour with headroom B: the biased curve with its offset at zero removed.
inline float tubeShape (float x, float headroom, float invHeadroom, float offset) noexcept
{
    const float z = std::clamp (x * invHeadroom + tubeBias, -3.0f, 3.0f);
    return headroom * ((softCurve (z) - offset) * tubeSlopeRestore);
}

} // namespace vh::opto
