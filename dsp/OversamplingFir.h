#pragma once

#include <array>

namespace vh
{

// The process-wide 129-tap linear-phase low-pass used for 4x oversampling, both as the interpolation
// filter of the up-sampler and as the anti-alias filter of the down-sampler: a Kaiser-windowed ideal
// low-pass (beta 8.6) with its cutoff at 0.985 of the base-rate Nyquist frequency, normalised to unit
// gain at DC. Entry k is the tap at offset k - 64; entry 64 is the centre.
//
// The table is built once per process, on the first call of oversamplingFir(); call it from prepare
// so that the build never lands on the audio thread. Afterwards it is read-only and may be read from
// any thread without locks.
constexpr int oversamplingFirTaps = 129;
constexpr int oversamplingFirCentre = 64;
using OversamplingFirTable = std::array<float, oversamplingFirTaps>;

// Computes the table (pure; the getter below calls it once).
OversamplingFirTable buildOversamplingFir() noexcept;

// The shared table, built on first use.
const OversamplingFirTable& oversamplingFir() noexcept;

} // namespace vh
