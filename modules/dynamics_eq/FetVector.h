#pragma once

#include <cstring>

// Four- and eight-lane float arithmetic for the FET compressor's per-sample stages (GCC/Clang
// vector extensions: SSE or AVX on x86-64, NEON on ARM), with the log and exponential the gain
// stages need. Both stay within a few float ulps: well under 0.0001 dB across the compressor's
// range. Every function takes either width; V8 is meant for code compiled for AVX.
namespace vh::fetvec
{

// Eight-lane values only ever live inside functions compiled for AVX, where these helpers are
// inlined; the warning about passing them by value elsewhere does not apply.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

typedef float V4 __attribute__ ((vector_size (16)));
typedef int I4 __attribute__ ((vector_size (16)));
typedef float V8 __attribute__ ((vector_size (32)));
typedef int I8 __attribute__ ((vector_size (32)));

template <typename F> using IntOf = decltype (F {} < F {});
template <typename F> constexpr int lanes = (int) (sizeof (F) / sizeof (float));

template <typename F = V4> inline F load (const float* p) noexcept { F v; std::memcpy (&v, p, sizeof (v)); return v; }
template <typename F> inline void store (float* p, F v) noexcept { std::memcpy (p, &v, sizeof (v)); }
template <typename F = V4> inline F splat (float x) noexcept
{
    if constexpr (lanes<F> == 4)
        return F { x, x, x, x };
    else
        return F { x, x, x, x, x, x, x, x };   // (not F {} + x, which turns -0 into +0)
}
template <typename F> inline F select (IntOf<F> mask, F a, F b) noexcept
{
    using I = IntOf<F>;
    return (F) ((mask & (I) a) | (~mask & (I) b));
}
template <typename F> inline F vmin (F a, F b) noexcept { return select (a < b, a, b); }
template <typename F> inline F vmax (F a, F b) noexcept { return select (a > b, a, b); }
template <typename F> inline F vabs (F a) noexcept { return (F) ((IntOf<F>) a & ~(IntOf<F>) splat<F> (-0.0f)); }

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

inline V4 lowHalf (V4 v) noexcept { return v; }
inline V4 lowHalf (V8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
inline V4 highHalf (V8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

// 20 log10 x for positive normal x.
template <typename F> inline F decibels (F x) noexcept
{
    using I = IntOf<F>;
    const I bits = (I) x;
    I e = ((bits >> 23) & 0xff) - 127;
    F m = (F) ((bits & 0x007fffff) | 0x3f800000);   // 1 <= m < 2
    const I high = m > splat<F> (1.41421356f);
    m = select (high, m * 0.5f, m);
    e = e - high;                                     // high is -1 where set
    const F t = (m - 1.0f) / (m + 1.0f);
    const F t2 = t * t;
    const F lnm = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    const F ef = __builtin_convertvector (e, F);
    return ef * 6.0205999132796239f + lnm * 8.6858896380650366f;   // 20 log10 2, 20 log10 e
}

// 10^(db / 20), for db within about +-700.
template <typename F> inline F gainOfDecibels (F db) noexcept
{
    using I = IntOf<F>;
    F z = db * 0.16609640474436813f;                  // log2 10 / 20
    z = vmin (vmax (z, splat<F> (-126.0f)), splat<F> (126.0f));
    const F magic = splat<F> (12582912.0f);           // 1.5 * 2^23: rounds to the nearest integer
    const F r = (z + magic) - magic;
    const F u = (z - r) * 0.69314718055994531f;       // |u| <= ln2 / 2
    const F p = 1.0f + u * (1.0f + u * (0.5f + u * (1.0f / 6.0f + u * (1.0f / 24.0f + u * (1.0f / 120.0f
                    + u * (1.0f / 720.0f + u * (1.0f / 5040.0f)))))));
    const I n = __builtin_convertvector (r, I);
    return p * (F) ((n + 127) << 23);
}

// The saturator w (w^2 + 27) / (9 w^2 + 27), flat at +-1 beyond +-4.97.
template <typename F> inline F saturate (F w) noexcept
{
    const F w2 = w * w;
    const F s = w * (w2 + 27.0f) / (9.0f * w2 + 27.0f);
    return select (w > splat<F> (4.97f), splat<F> (1.0f), select (w < splat<F> (-4.97f), splat<F> (-1.0f), s));
}

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

} // namespace vh::fetvec
