#include "dsp/LagKernels.h"
#include <atomic>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VH_LAG_KERNELS_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define VH_LAG_KERNELS_AVX 1
#endif

namespace vh
{

namespace
{
std::atomic<bool> sse2Only { false };

#if VH_LAG_KERNELS_AVX
bool detectAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}
const bool hasAvx = detectAvx();

bool useAvx() noexcept { return hasAvx && ! sse2Only.load (std::memory_order_relaxed); }

// The AVX forms of the passes below: twice the lanes, the same additions in the same order (AVX
// alone brings no fused multiply-add, so nothing is contracted). The last pass takes the 1 to 15
// lags left over, with masked loads: lanes past the last lag read nothing and are not stored.
__attribute__ ((target ("avx"))) void squaredDifferencesAvx (const double* x, int length, int firstLag, int numLags,
                                                              double* out) noexcept
{
    for (int k = 0; k < numLags; k += 16)
    {
        // A register holds four lags in memory order, (tau + 3, tau + 2, tau + 1, tau): lane i
        // reads back to lag tau + 3 - i, and register r holds tau = firstLag + k + 4 r.
        const int lags = numLags - k < 16 ? numLags - k : 16;
        const double* back = x - (firstLag + k + 15);
        __m256i mask[4];
        for (int r = 0; r < 4; ++r)
        {
            const int base = 4 * r;
            mask[r] = _mm256_set_epi64x (base < lags ? -1 : 0, base + 1 < lags ? -1 : 0,
                                         base + 2 < lags ? -1 : 0, base + 3 < lags ? -1 : 0);
        }
        __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        if (lags == 16)
        {
            for (int j = 0; j < length; ++j)
            {
                const __m256d now = _mm256_set1_pd (x[j]);
                const __m256d d0 = _mm256_sub_pd (now, _mm256_loadu_pd (back + j + 12));
                const __m256d d1 = _mm256_sub_pd (now, _mm256_loadu_pd (back + j + 8));
                const __m256d d2 = _mm256_sub_pd (now, _mm256_loadu_pd (back + j + 4));
                const __m256d d3 = _mm256_sub_pd (now, _mm256_loadu_pd (back + j));
                s0 = _mm256_add_pd (s0, _mm256_mul_pd (d0, d0));
                s1 = _mm256_add_pd (s1, _mm256_mul_pd (d1, d1));
                s2 = _mm256_add_pd (s2, _mm256_mul_pd (d2, d2));
                s3 = _mm256_add_pd (s3, _mm256_mul_pd (d3, d3));
            }
        }
        else
        {
            for (int j = 0; j < length; ++j)
            {
                const __m256d now = _mm256_set1_pd (x[j]);
                const __m256d d0 = _mm256_sub_pd (now, _mm256_maskload_pd (back + j + 12, mask[0]));
                const __m256d d1 = _mm256_sub_pd (now, _mm256_maskload_pd (back + j + 8, mask[1]));
                const __m256d d2 = _mm256_sub_pd (now, _mm256_maskload_pd (back + j + 4, mask[2]));
                const __m256d d3 = _mm256_sub_pd (now, _mm256_maskload_pd (back + j, mask[3]));
                s0 = _mm256_add_pd (s0, _mm256_mul_pd (d0, d0));
                s1 = _mm256_add_pd (s1, _mm256_mul_pd (d1, d1));
                s2 = _mm256_add_pd (s2, _mm256_mul_pd (d2, d2));
                s3 = _mm256_add_pd (s3, _mm256_mul_pd (d3, d3));
            }
        }
        alignas (32) double lanes[16];
        _mm256_store_pd (lanes, s0);
        _mm256_store_pd (lanes + 4, s1);
        _mm256_store_pd (lanes + 8, s2);
        _mm256_store_pd (lanes + 12, s3);
        for (int i = 0; i < lags; ++i)
            out[k + i] = lanes[(i & ~3) + 3 - (i & 3)];
    }
}

__attribute__ ((target ("avx"))) void dotProductsAvx (const float* a, const float* b, int length, int numLags,
                                                      float* out) noexcept
{
    for (int d = 0; d < numLags; d += 32)
    {
        // Lane i of register r holds lag d + 8 r + i.
        const int lags = numLags - d < 32 ? numLags - d : 32;
        const float* s = b + d;
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        if (lags == 32)
        {
            for (int j = 0; j < length; ++j)
            {
                const __m256 w = _mm256_set1_ps (a[j]);
                s0 = _mm256_add_ps (s0, _mm256_mul_ps (w, _mm256_loadu_ps (s + j)));
                s1 = _mm256_add_ps (s1, _mm256_mul_ps (w, _mm256_loadu_ps (s + j + 8)));
                s2 = _mm256_add_ps (s2, _mm256_mul_ps (w, _mm256_loadu_ps (s + j + 16)));
                s3 = _mm256_add_ps (s3, _mm256_mul_ps (w, _mm256_loadu_ps (s + j + 24)));
            }
        }
        else
        {
            __m256i mask[4];
            for (int r = 0; r < 4; ++r)
            {
                alignas (32) int m[8];
                for (int i = 0; i < 8; ++i)
                    m[i] = 8 * r + i < lags ? -1 : 0;
                mask[r] = _mm256_load_si256 (reinterpret_cast<const __m256i*> (m));
            }
            for (int j = 0; j < length; ++j)
            {
                const __m256 w = _mm256_set1_ps (a[j]);
                s0 = _mm256_add_ps (s0, _mm256_mul_ps (w, _mm256_maskload_ps (s + j, mask[0])));
                s1 = _mm256_add_ps (s1, _mm256_mul_ps (w, _mm256_maskload_ps (s + j + 8, mask[1])));
                s2 = _mm256_add_ps (s2, _mm256_mul_ps (w, _mm256_maskload_ps (s + j + 16, mask[2])));
                s3 = _mm256_add_ps (s3, _mm256_mul_ps (w, _mm256_maskload_ps (s + j + 24, mask[3])));
            }
        }
        alignas (32) float lanes[32];
        _mm256_store_ps (lanes, s0);
        _mm256_store_ps (lanes + 8, s1);
        _mm256_store_ps (lanes + 16, s2);
        _mm256_store_ps (lanes + 24, s3);
        for (int i = 0; i < lags; ++i)
            out[d + i] = lanes[i];
    }
}
#endif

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

const char* lagKernelsInstructionSet() noexcept
{
#if VH_LAG_KERNELS_AVX
    if (useAvx())
        return "avx";
#endif
#if VH_LAG_KERNELS_SSE2
    return "sse2";
#else
    return "scalar";
#endif
}

void limitLagKernelsToSse2 (bool limit) noexcept
{
    sse2Only.store (limit, std::memory_order_relaxed);
}

void laggedSquaredDifferences (const double* x, int length, int firstLag, int numLags, double* out) noexcept
{
#if VH_LAG_KERNELS_AVX
    if (useAvx())
        return squaredDifferencesAvx (x, length, firstLag, numLags, out);
#endif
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
#if VH_LAG_KERNELS_AVX
    if (useAvx())
        return dotProductsAvx (a, b, length, numLags, out);
#endif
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
