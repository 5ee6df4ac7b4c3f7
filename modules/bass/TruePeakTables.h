#pragma once

#include <array>

namespace vh
{

// The maximizer's true-peak filters: two windowed-sinc prototypes for 8x interpolation (257 and
// 1025 taps, Kaiser window with beta 8), their polyphase layouts, and the four-phase 48-tap
// interpolator of ITU-R BS.1770-4 (Annex 2).
//
// Tables: process-wide, built once each behind function-local statics (a thread-safe one-time
// guard). The maximizer's prepare asks for all of them, so the audio thread only ever reads.

// I0 by its power series, exactly 20 terms (sum over m = 0..19 of ((x / 2)^m / m!)^2). Pure.
double besselI0Series20 (double x) noexcept;

// A prototype of 8 N + 1 taps, centre at 4 N: tap 4 N + i is sin(i pi / 8) / (i pi) (1/8 at 0)
// times the Kaiser window I0(8 sqrt(1 - (i / 4N)^2)) / I0(8), all scaled so that the taps sum to 8
// (each of the eight phases then has unit gain at DC).
template <int N>
struct TruePeakPrototype
{
    static constexpr int taps = 8 * N + 1;
    std::array<float, taps> tap {};
};

// The same prototype in eight phases of N + 1 positions. Phase p holds at position j the tap
// 8 (N - j) + p (0 where that lies beyond the prototype: position 0 of phases 1..7). Stored by
// position, eight phases to a row, so one row times one sample adds to all eight outputs. Applied to
// a window whose position j holds the sample N - j back (oldest first), phase p gives the value p/8
// of a sample after the sample N/2 back.
template <int N>
struct alignas (16) TruePeakLayout
{
    static constexpr int positions = N + 1;
    float rows[positions][8] {};

    float at (int phase, int position) const noexcept { return rows[position][phase]; }
};

using TruePeakPrototype257 = TruePeakPrototype<32>;
using TruePeakPrototype1025 = TruePeakPrototype<128>;
using TruePeakLayout257 = TruePeakLayout<32>;
using TruePeakLayout1025 = TruePeakLayout<128>;

TruePeakPrototype257 buildTruePeakPrototype257() noexcept;
TruePeakPrototype1025 buildTruePeakPrototype1025() noexcept;

// The shared tables, built on the first call anywhere in the process.
const TruePeakPrototype257& truePeakPrototype257() noexcept;
const TruePeakPrototype1025& truePeakPrototype1025() noexcept;
const TruePeakLayout257& truePeakLayout257() noexcept;
const TruePeakLayout1025& truePeakLayout1025() noexcept;

// Builds every table above (call from prepare).
void ensureTruePeakTables() noexcept;

// The 48-tap interpolation filter of ITU-R BS.1770-4, Annex 2, as its four 12-tap phases; tap 0 of
// each phase meets the oldest sample of a 12-sample window.
constexpr int bs1770PhaseTaps = 12;
inline constexpr float bs1770Phases[4][bs1770PhaseTaps] = {
    { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f, 0.1373291015625f,
      0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f },
    { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f, 0.4650878906250f,
      0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f },
    { -0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f, 0.7797851562500f,
      0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f, 0.0292968750000f, -0.0291748046875f },
    { -0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f, 0.9721679687500f,
      0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f, 0.0109863281250f, 0.0017089843750f }
};

// The largest absolute value of the four BS.1770 phases over a 12-sample window (oldest first).
inline float bs1770Peak (const float* window) noexcept
{
    float peak = 0.0f;
    for (const auto& phase : bs1770Phases)
    {
        float acc = 0.0f;
        for (int j = 0; j < bs1770PhaseTaps; ++j)
            acc += phase[j] * window[j];
        peak = acc > peak ? acc : (-acc > peak ? -acc : peak);
    }
    return peak;
}

// The eight phases of a layout over one window (positions oldest first), for two windows at once
// (the channels share the rows): rows times samples summed over the positions, on the widest vectors
// the processor has (dsp/Simd.h). Each window's sum runs in two halves, the even positions (with the
// odd last one) and the odd ones, added at the end, so the adds pipeline instead of waiting on each
// other; every form gives the bits of polyphase8Scalar, which sums in the same order.
void truePeakPolyphase8 (const float (*rows)[8], int positions, const float* a, const float* b, float outA[8],
                         float outB[8]) noexcept;

inline void truePeakPolyphase8Scalar (const float (*rows)[8], int positions, const float* a, const float* b,
                                      float outA[8], float outB[8]) noexcept
{
    for (int p = 0; p < 8; ++p)
    {
        float evenA = 0.0f, oddA = 0.0f, evenB = 0.0f, oddB = 0.0f;
        int j = 0;
        for (; j + 1 < positions; j += 2)
        {
            evenA += rows[j][p] * a[j];
            evenB += rows[j][p] * b[j];
            oddA += rows[j + 1][p] * a[j + 1];
            oddB += rows[j + 1][p] * b[j + 1];
        }
        if (j < positions)
        {
            evenA += rows[j][p] * a[j];
            evenB += rows[j][p] * b[j];
        }
        outA[p] = evenA + oddA;
        outB[p] = evenB + oddB;
    }
}

template <int N>
inline void polyphase8Scalar (const TruePeakLayout<N>& t, const float* a, const float* b, float outA[8],
                              float outB[8]) noexcept
{
    truePeakPolyphase8Scalar (t.rows, TruePeakLayout<N>::positions, a, b, outA, outB);
}

template <int N>
inline void polyphase8 (const TruePeakLayout<N>& t, const float* a, const float* b, float outA[8], float outB[8]) noexcept
{
    truePeakPolyphase8 (t.rows, TruePeakLayout<N>::positions, a, b, outA, outB);
}

inline float peakOf8 (const float v[8]) noexcept
{
    float peak = 0.0f;
    for (int p = 0; p < 8; ++p)
    {
        const float m = v[p] < 0.0f ? -v[p] : v[p];
        peak = m > peak ? m : peak;
    }
    return peak;
}

} // namespace vh
