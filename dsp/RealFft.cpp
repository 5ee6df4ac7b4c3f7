#include "dsp/RealFft.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

#if defined (__SSE2__)
inline __m128 reversed (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }
#endif

// Separates the half-length transform Z of the packed samples (even + i odd) into the bins X[0..half]
// of the real transform: X[k] = E[k] + W^k O[k], with E and O recovered from Z[k] and conj(Z[half - k]).
template <int stride>
void splitBins (const float* zr, const float* zi, const float* wr, const float* wi, int half, float* outRe,
                float* outIm) noexcept
{
    outRe[0] = zr[0] + zi[0];
    outIm[0] = 0.0f;
    outRe[half * stride] = zr[0] - zi[0];
    outIm[half * stride] = 0.0f;
    int k = 1;
#if defined (__SSE2__)
    // Four bins per step, their mirror bins read as one reversed group; same rounding per bin.
    const __m128 plusHalf = _mm_set1_ps (0.5f), minusHalf = _mm_set1_ps (-0.5f);
    for (; k + 4 <= half; k += 4)
    {
        const __m128 ar = _mm_loadu_ps (zr + k), ai = _mm_loadu_ps (zi + k);
        const __m128 br = reversed (_mm_loadu_ps (zr + half - k - 3)), bi = reversed (_mm_loadu_ps (zi + half - k - 3));
        const __m128 er = _mm_mul_ps (plusHalf, _mm_add_ps (ar, br)), ei = _mm_mul_ps (plusHalf, _mm_sub_ps (ai, bi));
        const __m128 orr = _mm_mul_ps (plusHalf, _mm_add_ps (ai, bi)), oi = _mm_mul_ps (minusHalf, _mm_sub_ps (ar, br));
        const __m128 cr = _mm_loadu_ps (wr + k), ci = _mm_loadu_ps (wi + k);
        const __m128 re = _mm_sub_ps (_mm_add_ps (er, _mm_mul_ps (cr, orr)), _mm_mul_ps (ci, oi));
        const __m128 im = _mm_add_ps (_mm_add_ps (ei, _mm_mul_ps (cr, oi)), _mm_mul_ps (ci, orr));
        if constexpr (stride == 2)
        {
            _mm_storeu_ps (outRe + 2 * k, _mm_unpacklo_ps (re, im));
            _mm_storeu_ps (outRe + 2 * k + 4, _mm_unpackhi_ps (re, im));
        }
        else
        {
            _mm_storeu_ps (outRe + k, re);
            _mm_storeu_ps (outIm + k, im);
        }
    }
#endif
    for (; k < half; ++k)
    {
        const float ar = zr[k], ai = zi[k], br = zr[half - k], bi = zi[half - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float orr = 0.5f * (ai + bi), oi = -0.5f * (ar - br);
        outRe[k * stride] = er + wr[k] * orr - wi[k] * oi;
        outIm[k * stride] = ei + wr[k] * oi + wi[k] * orr;
    }
}
} // namespace

void RealFft::prepare (int newOrder)
{
    order = std::clamp (newOrder, minOrder, maxOrder);
    size = 1 << order;
    half = size / 2;

    bitReverse.assign ((size_t) half, 0);
    const int bits = order - 1;
    for (int k = 0; k < half; ++k)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((k >> b) & 1) << (bits - 1 - b);
        bitReverse[(size_t) k] = r;
    }

    stageRe.clear();
    stageIm.clear();
    for (int h = 4; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const double a = -twoPi * j / (2.0 * h);
            stageRe.push_back ((float) std::cos (a));
            stageIm.push_back ((float) std::sin (a));
        }

    splitRe.assign ((size_t) half + 1, 0.0f);
    splitIm.assign ((size_t) half + 1, 0.0f);
    for (int k = 0; k <= half; ++k)
    {
        const double a = -twoPi * k / (double) size;
        splitRe[(size_t) k] = (float) std::cos (a);
        splitIm[(size_t) k] = (float) std::sin (a);
    }

    workRe.assign ((size_t) half, 0.0f);
    workIm.assign ((size_t) half, 0.0f);
}

void RealFft::loadSamples (const float* x) noexcept
{
    const int* rev = bitReverse.data();
    float* zr = workRe.data();
    float* zi = workIm.data();
    for (int k = 0; k < half; ++k)
    {
        zr[k] = x[2 * rev[k]];
        zi[k] = x[2 * rev[k] + 1];
    }
}

void RealFft::loadBins (const float* re, const float* im, int stride) noexcept
{
    // Rebuilds Z' = (X[k] + conj X[half - k]) + i conj(W^k) (X[k] - conj X[half - k]) and stores its
    // conjugate, scaled by 1/n, in bit-reversed order: a forward transform then gives the conjugate
    // of the packed samples. DC and Nyquist count as real.
    const int* rev = bitReverse.data();
    const float* wr = splitRe.data();
    const float* wi = splitIm.data();
    float* zr = workRe.data();
    float* zi = workIm.data();
    const float scale = 1.0f / (float) size;

    const float x0 = re[0], xh = re[half * stride];
    zr[0] = scale * (x0 + xh);
    zi[0] = -scale * (x0 - xh);
    int k = 1;
#if defined (__SSE2__)
    // Four bins per step (their mirrors read as one reversed group), scattered one by one to their
    // bit-reversed places; same rounding per bin.
    if (stride == 2 && im == re + 1)
    {
        const __m128 plusScale = _mm_set1_ps (scale), minusScale = _mm_set1_ps (-scale);
        alignas (16) float outR[4], outI[4];
        for (; k + 4 <= half; k += 4)
        {
            const __m128 lo = _mm_loadu_ps (re + 2 * k), hi = _mm_loadu_ps (re + 2 * k + 4);
            const __m128 ar = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 ai = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 mlo = _mm_loadu_ps (re + 2 * (half - k - 3)), mhi = _mm_loadu_ps (re + 2 * (half - k - 3) + 4);
            const __m128 br = reversed (_mm_shuffle_ps (mlo, mhi, _MM_SHUFFLE (2, 0, 2, 0)));
            const __m128 bi = reversed (_mm_shuffle_ps (mlo, mhi, _MM_SHUFFLE (3, 1, 3, 1)));
            const __m128 sr = _mm_add_ps (ar, br), si = _mm_sub_ps (ai, bi);
            const __m128 dr = _mm_sub_ps (ar, br), di = _mm_add_ps (ai, bi);
            const __m128 cr = _mm_loadu_ps (wr + k), ci = _mm_loadu_ps (wi + k);
            const __m128 tr = _mm_add_ps (_mm_mul_ps (cr, dr), _mm_mul_ps (ci, di));
            const __m128 ti = _mm_sub_ps (_mm_mul_ps (cr, di), _mm_mul_ps (ci, dr));
            _mm_store_ps (outR, _mm_mul_ps (plusScale, _mm_sub_ps (sr, ti)));
            _mm_store_ps (outI, _mm_mul_ps (minusScale, _mm_add_ps (si, tr)));
            for (int j = 0; j < 4; ++j)
            {
                zr[rev[k + j]] = outR[j];
                zi[rev[k + j]] = outI[j];
            }
        }
    }
#endif
    for (; k < half; ++k)
    {
        const float ar = re[k * stride], ai = im[k * stride];
        const float br = re[(half - k) * stride], bi = im[(half - k) * stride];
        const float sr = ar + br, si = ai - bi;
        const float dr = ar - br, di = ai + bi;
        const float tr = wr[k] * dr + wi[k] * di, ti = wr[k] * di - wi[k] * dr;
        zr[rev[k]] = scale * (sr - ti);
        zi[rev[k]] = -scale * (si + tr);
    }
}

void RealFft::transform() noexcept
{
    // Decimation in time on bit-reversed input, two radix-2 stages per pass (a radix-4 pass), so the
    // rows are read and written half as often.
    float* zr = workRe.data();
    float* zi = workIm.data();

    if (half == 2)
    {
        const float r = zr[1], i = zi[1];
        zr[1] = zr[0] - r;
        zi[1] = zi[0] - i;
        zr[0] += r;
        zi[0] += i;
        return;
    }

    // Widths 2 and 4: twiddles 1 and -i only.
    int a = 0;
#if defined (__SSE2__)
    // Four groups at a time: transposed so that each register holds the same member of four
    // groups, computed as below lane by lane, and transposed back.
    for (; a + 16 <= half; a += 16)
    {
        __m128 x0 = _mm_loadu_ps (zr + a), x1 = _mm_loadu_ps (zr + a + 4);
        __m128 x2 = _mm_loadu_ps (zr + a + 8), x3 = _mm_loadu_ps (zr + a + 12);
        __m128 y0 = _mm_loadu_ps (zi + a), y1 = _mm_loadu_ps (zi + a + 4);
        __m128 y2 = _mm_loadu_ps (zi + a + 8), y3 = _mm_loadu_ps (zi + a + 12);
        _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
        const __m128 r0 = _mm_add_ps (x0, x1), i0 = _mm_add_ps (y0, y1);
        const __m128 r1 = _mm_sub_ps (x0, x1), i1 = _mm_sub_ps (y0, y1);
        const __m128 r2 = _mm_add_ps (x2, x3), i2 = _mm_add_ps (y2, y3);
        const __m128 r3 = _mm_sub_ps (x2, x3), i3 = _mm_sub_ps (y2, y3);
        x0 = _mm_add_ps (r0, r2);
        y0 = _mm_add_ps (i0, i2);
        x2 = _mm_sub_ps (r0, r2);
        y2 = _mm_sub_ps (i0, i2);
        x1 = _mm_add_ps (r1, i3);
        y1 = _mm_sub_ps (i1, r3);
        x3 = _mm_sub_ps (r1, i3);
        y3 = _mm_add_ps (i1, r3);
        _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
        _mm_storeu_ps (zr + a, x0);
        _mm_storeu_ps (zr + a + 4, x1);
        _mm_storeu_ps (zr + a + 8, x2);
        _mm_storeu_ps (zr + a + 12, x3);
        _mm_storeu_ps (zi + a, y0);
        _mm_storeu_ps (zi + a + 4, y1);
        _mm_storeu_ps (zi + a + 8, y2);
        _mm_storeu_ps (zi + a + 12, y3);
    }
#endif
    for (; a < half; a += 4)
    {
        const float r0 = zr[a] + zr[a + 1], i0 = zi[a] + zi[a + 1];
        const float r1 = zr[a] - zr[a + 1], i1 = zi[a] - zi[a + 1];
        const float r2 = zr[a + 2] + zr[a + 3], i2 = zi[a + 2] + zi[a + 3];
        const float r3 = zr[a + 2] - zr[a + 3], i3 = zi[a + 2] - zi[a + 3];
        zr[a] = r0 + r2;
        zi[a] = i0 + i2;
        zr[a + 2] = r0 - r2;
        zi[a + 2] = i0 - i2;
        // (r3 + i i3) (-i) = i3 - i r3
        zr[a + 1] = r1 + i3;
        zi[a + 1] = i1 - r3;
        zr[a + 3] = r1 - i3;
        zi[a + 3] = i1 + r3;
    }

    const float* twRe = stageRe.data();
    const float* twIm = stageIm.data();
    int h = 4;
    for (; 2 * h < half; h *= 4)
    {
        // Stage h (twiddles w1, h of them), then stage 2h (w2, 2h of them) on the same four rows.
        const float* __restrict w1r = twRe;
        const float* __restrict w1i = twIm;
        const float* __restrict w2r = twRe + h;
        const float* __restrict w2i = twIm + h;
        for (int base = 0; base < half; base += 4 * h)
        {
            float* __restrict r0 = zr + base;
            float* __restrict i0 = zi + base;
            float* __restrict r1 = r0 + h;
            float* __restrict i1 = i0 + h;
            float* __restrict r2 = r0 + 2 * h;
            float* __restrict i2 = i0 + 2 * h;
            float* __restrict r3 = r0 + 3 * h;
            float* __restrict i3 = i0 + 3 * h;
            int j = 0;
#if defined (__SSE2__)
            // Four butterflies at a time (h is a multiple of 4), each lane rounding exactly as the
            // scalar expressions below do.
            for (; j + 4 <= h; j += 4)
            {
                const __m128 ar = _mm_loadu_ps (w1r + j), ai = _mm_loadu_ps (w1i + j);
                const __m128 x1r = _mm_loadu_ps (r1 + j), x1i = _mm_loadu_ps (i1 + j);
                const __m128 x3r = _mm_loadu_ps (r3 + j), x3i = _mm_loadu_ps (i3 + j);
                const __m128 x0r = _mm_loadu_ps (r0 + j), x0i = _mm_loadu_ps (i0 + j);
                const __m128 x2r = _mm_loadu_ps (r2 + j), x2i = _mm_loadu_ps (i2 + j);
                const __m128 t1r = _mm_sub_ps (_mm_mul_ps (x1r, ar), _mm_mul_ps (x1i, ai));
                const __m128 t1i = _mm_add_ps (_mm_mul_ps (x1r, ai), _mm_mul_ps (x1i, ar));
                const __m128 t3r = _mm_sub_ps (_mm_mul_ps (x3r, ar), _mm_mul_ps (x3i, ai));
                const __m128 t3i = _mm_add_ps (_mm_mul_ps (x3r, ai), _mm_mul_ps (x3i, ar));
                const __m128 b0r = _mm_add_ps (x0r, t1r), b0i = _mm_add_ps (x0i, t1i);
                const __m128 b1r = _mm_sub_ps (x0r, t1r), b1i = _mm_sub_ps (x0i, t1i);
                const __m128 b2r = _mm_add_ps (x2r, t3r), b2i = _mm_add_ps (x2i, t3i);
                const __m128 b3r = _mm_sub_ps (x2r, t3r), b3i = _mm_sub_ps (x2i, t3i);

                const __m128 cr = _mm_loadu_ps (w2r + j), ci = _mm_loadu_ps (w2i + j);
                const __m128 ur = _mm_sub_ps (_mm_mul_ps (b2r, cr), _mm_mul_ps (b2i, ci));
                const __m128 ui = _mm_add_ps (_mm_mul_ps (b2r, ci), _mm_mul_ps (b2i, cr));
                const __m128 dr = _mm_loadu_ps (w2r + j + h), di = _mm_loadu_ps (w2i + j + h);
                const __m128 vr = _mm_sub_ps (_mm_mul_ps (b3r, dr), _mm_mul_ps (b3i, di));
                const __m128 vi = _mm_add_ps (_mm_mul_ps (b3r, di), _mm_mul_ps (b3i, dr));
                _mm_storeu_ps (r0 + j, _mm_add_ps (b0r, ur));
                _mm_storeu_ps (i0 + j, _mm_add_ps (b0i, ui));
                _mm_storeu_ps (r2 + j, _mm_sub_ps (b0r, ur));
                _mm_storeu_ps (i2 + j, _mm_sub_ps (b0i, ui));
                _mm_storeu_ps (r1 + j, _mm_add_ps (b1r, vr));
                _mm_storeu_ps (i1 + j, _mm_add_ps (b1i, vi));
                _mm_storeu_ps (r3 + j, _mm_sub_ps (b1r, vr));
                _mm_storeu_ps (i3 + j, _mm_sub_ps (b1i, vi));
            }
#endif
            for (; j < h; ++j)
            {
                const float ar = w1r[j], ai = w1i[j];
                const float t1r = r1[j] * ar - i1[j] * ai, t1i = r1[j] * ai + i1[j] * ar;
                const float t3r = r3[j] * ar - i3[j] * ai, t3i = r3[j] * ai + i3[j] * ar;
                const float b0r = r0[j] + t1r, b0i = i0[j] + t1i;
                const float b1r = r0[j] - t1r, b1i = i0[j] - t1i;
                const float b2r = r2[j] + t3r, b2i = i2[j] + t3i;
                const float b3r = r2[j] - t3r, b3i = i2[j] - t3i;

                const float cr = w2r[j], ci = w2i[j];
                const float ur = b2r * cr - b2i * ci, ui = b2r * ci + b2i * cr;
                const float dr = w2r[j + h], di = w2i[j + h];
                const float vr = b3r * dr - b3i * di, vi = b3r * di + b3i * dr;
                r0[j] = b0r + ur;
                i0[j] = b0i + ui;
                r2[j] = b0r - ur;
                i2[j] = b0i - ui;
                r1[j] = b1r + vr;
                i1[j] = b1i + vi;
                r3[j] = b1r - vr;
                i3[j] = b1i - vi;
            }
        }
        twRe += 3 * h;
        twIm += 3 * h;
    }

    if (h < half)
    {
        // One stage left over (an odd number of stages above width 4).
        for (int base = 0; base < half; base += 2 * h)
        {
            float* __restrict ar = zr + base;
            float* __restrict ai = zi + base;
            float* __restrict br = zr + base + h;
            float* __restrict bi = zi + base + h;
            const float* __restrict wr = twRe;
            const float* __restrict wi = twIm;
            int j = 0;
#if defined (__SSE2__)
            for (; j + 4 <= h; j += 4)
            {
                const __m128 xr = _mm_loadu_ps (br + j), xi = _mm_loadu_ps (bi + j);
                const __m128 cr = _mm_loadu_ps (wr + j), ci = _mm_loadu_ps (wi + j);
                const __m128 tr = _mm_sub_ps (_mm_mul_ps (xr, cr), _mm_mul_ps (xi, ci));
                const __m128 ti = _mm_add_ps (_mm_mul_ps (xr, ci), _mm_mul_ps (xi, cr));
                const __m128 yr = _mm_loadu_ps (ar + j), yi = _mm_loadu_ps (ai + j);
                _mm_storeu_ps (br + j, _mm_sub_ps (yr, tr));
                _mm_storeu_ps (bi + j, _mm_sub_ps (yi, ti));
                _mm_storeu_ps (ar + j, _mm_add_ps (yr, tr));
                _mm_storeu_ps (ai + j, _mm_add_ps (yi, ti));
            }
#endif
            for (; j < h; ++j)
            {
                const float tr = br[j] * wr[j] - bi[j] * wi[j];
                const float ti = br[j] * wi[j] + bi[j] * wr[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
        }
    }
}

void RealFft::forward (float* data) noexcept
{
    if (size == 0)
        return;
    loadSamples (data);
    transform();
    splitBins<2> (workRe.data(), workIm.data(), splitRe.data(), splitIm.data(), half, data, data + 1);
}

void RealFft::forwardSplit (const float* input, float* re, float* im) noexcept
{
    if (size == 0)
        return;
    loadSamples (input);
    transform();
    splitBins<1> (workRe.data(), workIm.data(), splitRe.data(), splitIm.data(), half, re, im);
}

void RealFft::inverse (float* data) noexcept
{
    if (size == 0)
        return;
    loadBins (data, data + 1, 2);
    transform();
    const float* zr = workRe.data();
    const float* zi = workIm.data();
    int k = 0;
#if defined (__SSE2__)
    const __m128 sign = _mm_set1_ps (-0.0f);
    for (; k + 4 <= half; k += 4)
    {
        const __m128 r = _mm_loadu_ps (zr + k);
        const __m128 i = _mm_xor_ps (_mm_loadu_ps (zi + k), sign);
        _mm_storeu_ps (data + 2 * k, _mm_unpacklo_ps (r, i));
        _mm_storeu_ps (data + 2 * k + 4, _mm_unpackhi_ps (r, i));
    }
#endif
    for (; k < half; ++k)
    {
        data[2 * k] = zr[k];
        data[2 * k + 1] = -zi[k];
    }
}

void RealFft::inverseSplit (const float* re, const float* im, float* output) noexcept
{
    if (size == 0)
        return;
    loadBins (re, im, 1);
    transform();
    const float* zr = workRe.data();
    const float* zi = workIm.data();
    for (int k = 0; k < half; ++k)
    {
        output[2 * k] = zr[k];
        output[2 * k + 1] = -zi[k];
    }
}

} // namespace vh
