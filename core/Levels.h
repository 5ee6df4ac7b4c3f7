#pragma once

#include <cmath>

namespace vh
{

// A linear peak as dBFS; a dBFS measure with nothing to measure (-120 dB and below) reads -120.
inline float peakToDbfs (float peak) noexcept
{
    return peak > 1.0e-6f ? 20.0f * std::log10 (peak) : -120.0f;
}

} // namespace vh
