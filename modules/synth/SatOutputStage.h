#pragma once

#include <algorithm>
#include <cstdint>

namespace vh
{

// Small sample steps of the saturator's output stage, kept apart so each can be checked alone.
// Pure and allocation-free.

// The reconstruction filter run on the summed bands at the oversampled rate: three taps
// (-1/8, 5/4, -1/8), 1 at DC and 1.5 at the oversampled Nyquist frequency. Multiplied with the
// half-sample average that the anti-aliased curves and the dry alignment impose, the response is
// flat to second order. `state` holds the two previous inputs.
inline float satDroopStep (float x, float (&state)[2]) noexcept
{
    const float y = -0.125f * x + 1.25f * state[0] - 0.125f * state[1];
    state[1] = state[0];
    state[0] = x;
    return y;
}

// The S-shaped crossfade law of the delta and reconfiguration fades: f^2 (3 - 2 f).
inline float satSmoothStep (float f) noexcept
{
    return f * f * (3.0f - 2.0f * f);
}

// Four-point cubic Hermite read between y0 (e = 0) and y1 (e = 1); ym1 and y2 are the outer points.
inline float satHermite (float ym1, float y0, float y1, float y2, float e) noexcept
{
    return y0 + e * ((y1 - ym1) * 0.5f
                     + e * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 + e * (1.5f * (y0 - y1) + 0.5f * (y2 - ym1))));
}

// The wow's 48-bit linear congruential generator: advances the state and returns a value in
// [0, 0.9999999] from its upper 32 bits.
inline float satWowRandom (unsigned long long& state) noexcept
{
    state = (state * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
    const double u = (double) (std::uint32_t) (state >> 16) * (1.0 / 4294967296.0);
    return (float) std::min (u, 0.9999999);
}

} // namespace vh
