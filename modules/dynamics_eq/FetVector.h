#pragma once

#include <cstring>

// Four-lane float arithmetic for the FET compressor's per-sample stages (GCC/Clang vector
// extensions: SSE on x86-64, NEON on ARM), with the log and exponential the gain stages need.
// Both stay within a few float ulps: well under 0.0001 dB across the compressor's range.
namespace vh::fetvec
{

typedef float V4 __attribute__ ((vector_size (16)));
typedef int I4 __attribute__ ((vector_size (16)));

inline V4 load (const float* p) noexcept { V4 v; std::memcpy (&v, p, sizeof (v)); return v; }
inline void store (float* p, V4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }
inline V4 splat (float x) noexcept { return V4 { x, x, x, x }; }
inline V4 select (I4 mask, V4 a, V4 b) noexcept { return (V4) ((mask & (I4) a) | (~mask & (I4) b)); }
inline V4 vmin (V4 a, V4 b) noexcept { return select (a < b, a, b); }
inline V4 vmax (V4 a, V4 b) noexcept { return select (a > b, a, b); }
inline V4 vabs (V4 a) noexcept { return (V4) ((I4) a & ~(I4) splat (-0.0f)); }

// Rows to columns: afterwards a holds the first lanes of a, b, c, d, and so on.
inline void transpose (V4& a, V4& b, V4& c, V4& d) noexcept
{
    const V4 ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const V4 cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

// 20 log10 x for positive normal x.
inline V4 decibels (V4 x) noexcept
{
    const I4 bits = (I4) x;
    I4 e = ((bits >> 23) & 0xff) - 127;
    V4 m = (V4) ((bits & 0x007fffff) | 0x3f800000);   // 1 <= m < 2
    const I4 high = m > splat (1.41421356f);
    m = select (high, m * 0.5f, m);
    e = e - high;                                       // high is -1 where set
    const V4 t = (m - 1.0f) / (m + 1.0f);
    const V4 t2 = t * t;
    const V4 lnm = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    const V4 ef = __builtin_convertvector (e, V4);
    return ef * 6.0205999132796239f + lnm * 8.6858896380650366f;   // 20 log10 2, 20 log10 e
}

// 10^(db / 20), for db within about +-700.
inline V4 gainOfDecibels (V4 db) noexcept
{
    V4 z = db * 0.16609640474436813f;                    // log2 10 / 20
    z = vmin (vmax (z, splat (-126.0f)), splat (126.0f));
    const V4 magic = splat (12582912.0f);                // 1.5 * 2^23: rounds to the nearest integer
    const V4 r = (z + magic) - magic;
    const V4 u = (z - r) * 0.69314718055994531f;         // |u| <= ln2 / 2
    const V4 p = 1.0f + u * (1.0f + u * (0.5f + u * (1.0f / 6.0f + u * (1.0f / 24.0f + u * (1.0f / 120.0f
                    + u * (1.0f / 720.0f + u * (1.0f / 5040.0f)))))));
    const I4 n = __builtin_convertvector (r, I4);
    return p * (V4) ((n + 127) << 23);
}

// The saturator w (w^2 + 27) / (9 w^2 + 27), flat at +-1 beyond +-4.97.
inline V4 saturate (V4 w) noexcept
{
    const V4 w2 = w * w;
    const V4 s = w * (w2 + 27.0f) / (9.0f * w2 + 27.0f);
    return select (w > splat (4.97f), splat (1.0f), select (w < splat (-4.97f), splat (-1.0f), s));
}

} // namespace vh::fetvec
