#pragma once

#include <algorithm>
#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define VH_OPTO_SHAPER_SSE 1
#else
 #define VH_OPTO_SHAPER_SSE 0
#endif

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

// What one block of the colour stage needs.
struct ColourSettings
{
    bool iron = true;
    float mix = 0.0f;           // "color" / 100
    float headroom = 1.0f;      // B
    float invHeadroom = 1.0f;
    float offset = 0.0f;        // tubeOffset()
};

// The colour stage on the four high-rate values of one sample: peak rounding by u (more gain
// reduction rounds the peaks more; r^2 / (1 + r^2 / 3) saturates at 3), the flavour's curve mixed
// in by the colour amount, and the difference from the input, which is all that gets decimated.
inline void colourDifferenceScalar (const float v[4], float u, const ColourSettings& cs, float diff[4]) noexcept
{
    constexpr float invBiasSquare = 1.0f / (0.18f * 0.18f);
    for (int k = 0; k < 4; ++k)
    {
        const float r2 = std::min (v[k] * v[k] * invBiasSquare, 1.0e30f);
        const float soft = v[k] * (1.0f - u * (3.0f * r2 / (3.0f + r2)));
        const float shaped = cs.iron ? ironShape (soft, cs.headroom, cs.invHeadroom)
                                     : tubeShape (soft, cs.headroom, cs.invHeadroom, cs.offset);
        diff[k] = soft + cs.mix * (shaped - soft) - v[k];
    }
}

#if VH_OPTO_SHAPER_SSE
// The same arithmetic, operation for operation, on all four values at once.
inline __m128 softCurveSse (__m128 z) noexcept
{
    const __m128 z2 = _mm_mul_ps (z, z);
    return _mm_div_ps (_mm_mul_ps (z, _mm_add_ps (z2, _mm_set1_ps (27.0f))),
                       _mm_add_ps (_mm_mul_ps (_mm_set1_ps (9.0f), z2), _mm_set1_ps (27.0f)));
}

inline void colourDifferenceSse (const float v[4], float u, const ColourSettings& cs, float diff[4]) noexcept
{
    constexpr float invBiasSquare = 1.0f / (0.18f * 0.18f);
    const __m128 x = _mm_loadu_ps (v);
    const __m128 three = _mm_set1_ps (3.0f);
    const __m128 r2 = _mm_min_ps (_mm_mul_ps (_mm_mul_ps (x, x), _mm_set1_ps (invBiasSquare)), _mm_set1_ps (1.0e30f));
    const __m128 w = _mm_div_ps (_mm_mul_ps (three, r2), _mm_add_ps (three, r2));
    const __m128 soft = _mm_mul_ps (x, _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (u), w)));
    const __m128 headroom = _mm_set1_ps (cs.headroom);
    const __m128 z = _mm_mul_ps (soft, _mm_set1_ps (cs.invHeadroom));
    __m128 shaped;
    if (cs.iron)
    {
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128 magnitude = _mm_andnot_ps (signBit, z);
        const __m128 over = _mm_sub_ps (magnitude, _mm_set1_ps (0.9f));
        const __m128 rounded = _mm_add_ps (_mm_set1_ps (0.9f),
            _mm_mul_ps (_mm_set1_ps (0.1f), softCurveSse (_mm_min_ps (_mm_mul_ps (_mm_set1_ps (10.0f), over), three))));
        const __m128 isOver = _mm_cmpge_ps (over, _mm_setzero_ps());
        const __m128 a = _mm_or_ps (_mm_and_ps (isOver, rounded), _mm_andnot_ps (isOver, magnitude));
        const __m128 zs = _mm_or_ps (a, _mm_and_ps (signBit, z));
        const __m128 cubic = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.08f), zs), zs), zs);
        const __m128 denominator = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.3f), zs), zs));
        shaped = _mm_mul_ps (headroom, _mm_sub_ps (zs, _mm_div_ps (cubic, denominator)));
    }
    else
    {
        const __m128 biased = _mm_min_ps (_mm_max_ps (_mm_add_ps (z, _mm_set1_ps (tubeBias)), _mm_set1_ps (-3.0f)), three);
        shaped = _mm_mul_ps (headroom, _mm_mul_ps (_mm_sub_ps (softCurveSse (biased), _mm_set1_ps (cs.offset)),
                                                   _mm_set1_ps (tubeSlopeRestore)));
    }
    const __m128 y = _mm_add_ps (soft, _mm_mul_ps (_mm_set1_ps (cs.mix), _mm_sub_ps (shaped, soft)));
    _mm_storeu_ps (diff, _mm_sub_ps (y, x));
}
#endif

inline void colourDifference (const float v[4], float u, const ColourSettings& cs, float diff[4]) noexcept
{
#if VH_OPTO_SHAPER_SSE
    colourDifferenceSse (v, u, cs, diff);
#else
    colourDifferenceScalar (v, u, cs, diff);
#endif
}

} // namespace vh::opto
