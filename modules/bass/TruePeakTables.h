#pragma once

#include <array>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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
// (the channels share the rows). The scalar form is the reference the vector form is tested against.
template <int N>
inline void polyphase8Scalar (const TruePeakLayout<N>& t, const float* a, const float* b, float outA[8],
                              float outB[8]) noexcept
{
    for (int p = 0; p < 8; ++p)
        outA[p] = outB[p] = 0.0f;
    for (int j = 0; j < TruePeakLayout<N>::positions; ++j)
        for (int p = 0; p < 8; ++p)
        {
            outA[p] += t.rows[j][p] * a[j];
            outB[p] += t.rows[j][p] * b[j];
        }
}

#if defined (__SSE2__)
template <int N>
inline void polyphase8Sse (const TruePeakLayout<N>& t, const float* a, const float* b, float outA[8],
                           float outB[8]) noexcept
{
    // Eight independent sums over two rows at a time, so the adds pipeline instead of waiting on
    // each other; the odd last row joins the first set.
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
    __m128 c0 = _mm_setzero_ps(), c1 = _mm_setzero_ps(), d0 = _mm_setzero_ps(), d1 = _mm_setzero_ps();
    int j = 0;
    for (; j + 1 < TruePeakLayout<N>::positions; j += 2)
    {
        const __m128 lo = _mm_load_ps (t.rows[j]);
        const __m128 hi = _mm_load_ps (t.rows[j] + 4);
        const __m128 lo2 = _mm_load_ps (t.rows[j + 1]);
        const __m128 hi2 = _mm_load_ps (t.rows[j + 1] + 4);
        const __m128 xa = _mm_set1_ps (a[j]);
        const __m128 xb = _mm_set1_ps (b[j]);
        const __m128 xa2 = _mm_set1_ps (a[j + 1]);
        const __m128 xb2 = _mm_set1_ps (b[j + 1]);
        a0 = _mm_add_ps (a0, _mm_mul_ps (lo, xa));
        a1 = _mm_add_ps (a1, _mm_mul_ps (hi, xa));
        b0 = _mm_add_ps (b0, _mm_mul_ps (lo, xb));
        b1 = _mm_add_ps (b1, _mm_mul_ps (hi, xb));
        c0 = _mm_add_ps (c0, _mm_mul_ps (lo2, xa2));
        c1 = _mm_add_ps (c1, _mm_mul_ps (hi2, xa2));
        d0 = _mm_add_ps (d0, _mm_mul_ps (lo2, xb2));
        d1 = _mm_add_ps (d1, _mm_mul_ps (hi2, xb2));
    }
    for (; j < TruePeakLayout<N>::positions; ++j)
    {
        const __m128 lo = _mm_load_ps (t.rows[j]);
        const __m128 hi = _mm_load_ps (t.rows[j] + 4);
        const __m128 xa = _mm_set1_ps (a[j]);
        const __m128 xb = _mm_set1_ps (b[j]);
        a0 = _mm_add_ps (a0, _mm_mul_ps (lo, xa));
        a1 = _mm_add_ps (a1, _mm_mul_ps (hi, xa));
        b0 = _mm_add_ps (b0, _mm_mul_ps (lo, xb));
        b1 = _mm_add_ps (b1, _mm_mul_ps (hi, xb));
    }
    _mm_storeu_ps (outA, _mm_add_ps (a0, c0));
    _mm_storeu_ps (outA + 4, _mm_add_ps (a1, c1));
    _mm_storeu_ps (outB, _mm_add_ps (b0, d0));
    _mm_storeu_ps (outB + 4, _mm_add_ps (b1, d1));
}
#endif

template <int N>
inline void polyphase8 (const TruePeakLayout<N>& t, const float* a, const float* b, float outA[8], float outB[8]) noexcept
{
#if defined (__SSE2__)
    polyphase8Sse (t, a, b, outA, outB);
#else
    polyphase8Scalar (t, a, b, outA, outB);
#endif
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
