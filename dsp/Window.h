#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace vh
{

// Periodic Hann window, w[n] = 0.5 - 0.5 cos(2 pi n / size), computed in double and stored as float.
// The periodic form (not the symmetric one) is what overlapped STFT frames need. Any thread; it
// writes only into the caller's memory.
inline void fillHannWindow (float* w, int size) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    for (int n = 0; n < size; ++n)
        w[n] = (float) (0.5 - 0.5 * std::cos (twoPi * n / size));
}

// The same window in a new vector (allocates: preparation only).
inline std::vector<float> periodicHann (int size)
{
    std::vector<float> w ((std::size_t) (size > 0 ? size : 0));
    fillHannWindow (w.data(), (int) w.size());
    return w;
}

} // namespace vh
