#pragma once

#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

// Decibel conversions over whole spectra, four values per step. Spectral frames convert every bin
// between power and decibels, and a library call per bin costs more than the rest of such a pass.
//
// Accuracy: the logarithm is within a few float ulps of the library's (about 1e-6 dB at the levels
// audio reaches); the exponential within 2e-7 relative of 2^x for its float argument x (rounding
// that argument adds about 1e-8 per dB), and exactly 1 for 0 dB. Out-of-domain
// input stays finite: powers at or below zero (and NaN) count as the smallest normal float, an
// infinite power as the largest float; attenuations beyond about +-758 dB clamp there.
//
// Header-only; writes only the caller's memory (in place is allowed), no allocation, any thread.
namespace vh
{

namespace vectorlogexp
{
    constexpr float tenOverLn10 = 4.342944819032518f;           // 10 / ln (10)
    constexpr float minusLog2TenOver20 = -0.1660964047443681f;   // -log2 (10) / 20
    constexpr float exp2Limit = 126.0f;

#if defined (__SSE2__)
    // Natural logarithm: the mantissa is brought into [sqrt(0.5), sqrt(2)) and a degree-8 polynomial
    // of (mantissa - 1) does the rest; ln 2 is split in two parts so the exponent's share stays exact.
    inline __m128 ln (__m128 x) noexcept
    {
        x = _mm_max_ps (x, _mm_set1_ps (1.17549435e-38f));   // second operand wins for NaN
        x = _mm_min_ps (x, _mm_set1_ps (3.40282347e+38f));
        const __m128i bits = _mm_castps_si128 (x);
        __m128 e = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (126)));
        __m128 m = _mm_or_ps (_mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x007fffff))),
                              _mm_set1_ps (0.5f));                       // [0.5, 1)
        const __m128 low = _mm_cmplt_ps (m, _mm_set1_ps (0.707106781186547524f));
        const __m128 extra = _mm_and_ps (low, m);                        // m -> 2m for the low half
        m = _mm_sub_ps (m, _mm_set1_ps (1.0f));
        e = _mm_sub_ps (e, _mm_and_ps (low, _mm_set1_ps (1.0f)));
        m = _mm_add_ps (m, extra);

        const __m128 z = _mm_mul_ps (m, m);
        __m128 y = _mm_set1_ps (7.0376836292e-2f);
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-1.1514610310e-1f));
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (1.1676998740e-1f));
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-1.2420140846e-1f));
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (1.4249322787e-1f));
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-1.6668057665e-1f));
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (2.0000714765e-1f));
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-2.4999993993e-1f));
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (3.3333331174e-1f));
        y = _mm_mul_ps (_mm_mul_ps (y, m), z);
        y = _mm_add_ps (y, _mm_mul_ps (e, _mm_set1_ps (-2.12194440e-4f)));
        y = _mm_sub_ps (y, _mm_mul_ps (z, _mm_set1_ps (0.5f)));
        return _mm_add_ps (_mm_add_ps (m, y), _mm_mul_ps (e, _mm_set1_ps (0.693359375f)));
    }

    // 2^x: x = n + f with n an integer and f in [-0.5, 0.5]; a degree-6 polynomial gives 2^f and the
    // exponent field 2^n. Rounding does not depend on the thread's rounding mode.
    inline __m128 exp2 (__m128 x) noexcept
    {
        x = _mm_max_ps (x, _mm_set1_ps (-exp2Limit));   // NaN goes to the lower limit
        x = _mm_min_ps (x, _mm_set1_ps (exp2Limit));
        const __m128 shifted = _mm_add_ps (x, _mm_set1_ps (0.5f));
        __m128 n = _mm_cvtepi32_ps (_mm_cvttps_epi32 (shifted));           // truncation towards 0
        n = _mm_sub_ps (n, _mm_and_ps (_mm_cmpgt_ps (n, shifted), _mm_set1_ps (1.0f)));   // floor
        const __m128 f = _mm_sub_ps (x, n);

        __m128 p = _mm_set1_ps (1.535336188319500e-4f);
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (1.339887440266574e-3f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (9.618437357674640e-3f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (5.550332471162809e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (2.402264791363012e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (6.931472028550421e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (1.0f));

        const __m128i scale = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
        return _mm_mul_ps (p, _mm_castsi128_ps (scale));
    }

    // Runs op over n values four at a time; the last one to three go through a padded copy.
    template <typename Op>
    inline void forEachQuad (const float* in, float* out, int n, Op op) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (out + i, op (_mm_loadu_ps (in + i)));
        if (i < n)
        {
            alignas (16) float tail[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
            for (int j = i; j < n; ++j)
                tail[j - i] = in[j];
            _mm_store_ps (tail, op (_mm_load_ps (tail)));
            for (int j = i; j < n; ++j)
                out[j] = tail[j - i];
        }
    }
#endif
} // namespace vectorlogexp

// db[i] = 10 log10 (power[i] + offset), the sum rounded to float first.
inline void powerToDecibels (const float* power, float* db, int n, float offset) noexcept
{
#if defined (__SSE2__)
    const __m128 add = _mm_set1_ps (offset);
    const __m128 scale = _mm_set1_ps (vectorlogexp::tenOverLn10);
    vectorlogexp::forEachQuad (power, db, n, [&] (__m128 x)
                               { return _mm_mul_ps (vectorlogexp::ln (_mm_add_ps (x, add)), scale); });
#else
    for (int i = 0; i < n; ++i)
    {
        const float x = power[i] + offset;
        db[i] = 10.0f * std::log10 (x > 1.17549435e-38f ? std::fmin (x, 3.40282347e+38f) : 1.17549435e-38f);
    }
#endif
}

// gain[i] = 10^(-attenuationDb[i] / 20): the gain that takes attenuationDb[i] off.
inline void attenuationToGain (const float* attenuationDb, float* gain, int n) noexcept
{
#if defined (__SSE2__)
    const __m128 scale = _mm_set1_ps (vectorlogexp::minusLog2TenOver20);
    vectorlogexp::forEachQuad (attenuationDb, gain, n, [&] (__m128 a)
                               { return vectorlogexp::exp2 (_mm_mul_ps (a, scale)); });
#else
    for (int i = 0; i < n; ++i)
    {
        const float x = attenuationDb[i] * vectorlogexp::minusLog2TenOver20;
        gain[i] = std::exp2 (x > -vectorlogexp::exp2Limit ? std::fmin (x, vectorlogexp::exp2Limit) : -vectorlogexp::exp2Limit);
    }
#endif
}

} // namespace vh
