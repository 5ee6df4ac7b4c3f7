#include "dsp/LagKernels.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VH_LAG_KERNELS_SSE2 1
#endif

namespace vh
{

namespace
{
double squaredDifference (const double* x, int length, int lag) noexcept
{
    double sum = 0.0;
    for (int j = 0; j < length; ++j)
    {
        const double diff = x[j] - x[j - lag];
        sum += diff * diff;
    }
    return sum;
}

float dotProduct (const float* a, const float* b, int length) noexcept
{
    float sum = 0.0f;
    for (int j = 0; j < length; ++j)
        sum += a[j] * b[j];
    return sum;
}
} // namespace

void laggedSquaredDifferences (const double* x, int length, int firstLag, int numLags, double* out) noexcept
{
    int k = 0;
#if VH_LAG_KERNELS_SSE2
    // Eight lags per pass, two per register. A register holds the lag pair (tau + 1, tau) in that
    // order, the order their samples lie in memory, and is swapped back when stored.
    for (; k + 8 <= numLags; k += 8)
    {
        const double* back = x - (firstLag + k + 7);
        __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        for (int j = 0; j < length; ++j)
        {
            const __m128d now = _mm_set1_pd (x[j]);
            const __m128d d0 = _mm_sub_pd (now, _mm_loadu_pd (back + j + 6));
            const __m128d d1 = _mm_sub_pd (now, _mm_loadu_pd (back + j + 4));
            const __m128d d2 = _mm_sub_pd (now, _mm_loadu_pd (back + j + 2));
            const __m128d d3 = _mm_sub_pd (now, _mm_loadu_pd (back + j));
            s0 = _mm_add_pd (s0, _mm_mul_pd (d0, d0));
            s1 = _mm_add_pd (s1, _mm_mul_pd (d1, d1));
            s2 = _mm_add_pd (s2, _mm_mul_pd (d2, d2));
            s3 = _mm_add_pd (s3, _mm_mul_pd (d3, d3));
        }
        _mm_storeu_pd (out + k, _mm_shuffle_pd (s0, s0, 1));
        _mm_storeu_pd (out + k + 2, _mm_shuffle_pd (s1, s1, 1));
        _mm_storeu_pd (out + k + 4, _mm_shuffle_pd (s2, s2, 1));
        _mm_storeu_pd (out + k + 6, _mm_shuffle_pd (s3, s3, 1));
    }
    for (; k + 2 <= numLags; k += 2)
    {
        const double* back = x - (firstLag + k + 1);
        __m128d s = _mm_setzero_pd();
        for (int j = 0; j < length; ++j)
        {
            const __m128d d = _mm_sub_pd (_mm_set1_pd (x[j]), _mm_loadu_pd (back + j));
            s = _mm_add_pd (s, _mm_mul_pd (d, d));
        }
        _mm_storeu_pd (out + k, _mm_shuffle_pd (s, s, 1));
    }
#endif
    for (; k < numLags; ++k)
        out[k] = squaredDifference (x, length, firstLag + k);
}

void laggedDotProducts (const float* a, const float* b, int length, int numLags, float* out) noexcept
{
    int d = 0;
#if VH_LAG_KERNELS_SSE2
    // Sixteen lags per pass, four per register, lane i holding lag d + i.
    for (; d + 16 <= numLags; d += 16)
    {
        const float* s = b + d;
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int j = 0; j < length; ++j)
        {
            const __m128 w = _mm_set1_ps (a[j]);
            s0 = _mm_add_ps (s0, _mm_mul_ps (w, _mm_loadu_ps (s + j)));
            s1 = _mm_add_ps (s1, _mm_mul_ps (w, _mm_loadu_ps (s + j + 4)));
            s2 = _mm_add_ps (s2, _mm_mul_ps (w, _mm_loadu_ps (s + j + 8)));
            s3 = _mm_add_ps (s3, _mm_mul_ps (w, _mm_loadu_ps (s + j + 12)));
        }
        _mm_storeu_ps (out + d, s0);
        _mm_storeu_ps (out + d + 4, s1);
        _mm_storeu_ps (out + d + 8, s2);
        _mm_storeu_ps (out + d + 12, s3);
    }
    for (; d + 4 <= numLags; d += 4)
    {
        const float* s = b + d;
        __m128 acc = _mm_setzero_ps();
        for (int j = 0; j < length; ++j)
            acc = _mm_add_ps (acc, _mm_mul_ps (_mm_set1_ps (a[j]), _mm_loadu_ps (s + j)));
        _mm_storeu_ps (out + d, acc);
    }
#endif
    for (; d < numLags; ++d)
        out[d] = dotProduct (a, b + d, length);
}

} // namespace vh
