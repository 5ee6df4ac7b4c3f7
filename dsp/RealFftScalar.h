#pragma once

// The real FFT's steps in plain C++: the oracle the vector forms in RealFft.cpp are tested against,
// and the form they use for what is left over after their last full vector. Each step takes a
// range, so the vector forms hand the rest of a row to the same code. Every value is computed by
// the same expression in both forms, so the two agree bit for bit.
namespace vh::realfft
{

// What a transform reads and writes; RealFft owns the memory.
struct Plan
{
    int half = 0;                  // n / 2
    const int* rev = nullptr;      // bit reversal of 0 .. half - 1
    const float* stageRe = nullptr;
    const float* stageIm = nullptr;   // twiddles of every stage of width >= 8, one after another
    const float* splitRe = nullptr;
    const float* splitIm = nullptr;   // e^(-2 pi i k / n), k = 0 .. half
    float* zr = nullptr;
    float* zi = nullptr;              // work rows, half entries each
    float* tr = nullptr;
    float* ti = nullptr;              // rows the inverse's bins are rebuilt in, in natural order
};

// Calls move (k, rev[k]) for every k, in an order that keeps both sides in the cache: the index
// is split into high, middle and low bits (three each at the ends), and for each middle part the
// 64 values read lie in eight runs of eight and the 64 written in eight other runs of eight.
// (Plain ascending k touches a new cache line on the reversed side at every step.)
template <typename Move>
inline void inBitReversedOrder (const Plan& p, Move&& move) noexcept
{
    const int half = p.half;
    if (half < 64)
    {
        for (int k = 0; k < half; ++k)
            move (k, p.rev[k]);
        return;
    }
    int bits = 0;
    while ((1 << bits) < half)
        ++bits;
    const int midBits = bits - 6;
    for (int mid = 0; mid < (1 << midBits); ++mid)
        for (int hi = 0; hi < 8; ++hi)
        {
            const int base = (hi << (midBits + 3)) | (mid << 3);
            for (int lo = 0; lo < 8; ++lo)
                move (base | lo, p.rev[base | lo]);
        }
}

namespace scalar
{
// Bins k in [from, to) (0 < from) of the real transform from the half-length transform Z of the
// packed samples: X[k] = E[k] + W^k O[k], with E and O recovered from Z[k] and conj(Z[half - k]).
inline void splitBins (const Plan& p, float* outRe, float* outIm, int stride, int from, int to) noexcept
{
    const float* zr = p.zr;
    const float* zi = p.zi;
    const int half = p.half;
    for (int k = from; k < to; ++k)
    {
        const float ar = zr[k], ai = zi[k], br = zr[half - k], bi = zi[half - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float orr = 0.5f * (ai + bi), oi = -0.5f * (ar - br);
        outRe[k * stride] = er + p.splitRe[k] * orr - p.splitIm[k] * oi;
        outIm[k * stride] = ei + p.splitRe[k] * oi + p.splitIm[k] * orr;
    }
}

inline void splitEnds (const Plan& p, float* outRe, float* outIm, int stride) noexcept
{
    outRe[0] = p.zr[0] + p.zi[0];
    outIm[0] = 0.0f;
    outRe[p.half * stride] = p.zr[0] - p.zi[0];
    outIm[p.half * stride] = 0.0f;
}

// Bins k in [from, to) (0 < from) rebuilt as Z' = (X[k] + conj X[half - k]) + i conj(W^k) (X[k] -
// conj X[half - k]), conjugated and scaled by 1/n, into tr / ti; moveBins then puts them in
// bit-reversed order, and a forward transform gives the conjugate of the packed samples.
inline void loadBins (const Plan& p, const float* re, const float* im, int stride, int from, int to) noexcept
{
    const int half = p.half;
    const float scale = 1.0f / (float) (2 * half);
    for (int k = from; k < to; ++k)
    {
        const float ar = re[k * stride], ai = im[k * stride];
        const float br = re[(half - k) * stride], bi = im[(half - k) * stride];
        const float sr = ar + br, si = ai - bi;
        const float dr = ar - br, di = ai + bi;
        const float tr = p.splitRe[k] * dr + p.splitIm[k] * di, ti = p.splitRe[k] * di - p.splitIm[k] * dr;
        p.tr[k] = scale * (sr - ti);
        p.ti[k] = -scale * (si + tr);
    }
}

// DC and Nyquist count as real.
inline void loadEnds (const Plan& p, const float* re, int stride) noexcept
{
    const float scale = 1.0f / (float) (2 * p.half);
    const float x0 = re[0], xh = re[p.half * stride];
    p.tr[0] = scale * (x0 + xh);
    p.ti[0] = -scale * (x0 - xh);
}

inline void moveBins (const Plan& p) noexcept
{
    inBitReversedOrder (p, [&] (int k, int r) {
        p.zr[r] = p.tr[k];
        p.zi[r] = p.ti[k];
    });
}

inline void loadSamples (const Plan& p, const float* x) noexcept
{
    inBitReversedOrder (p, [&] (int k, int r) {
        p.zr[k] = x[2 * r];
        p.zi[k] = x[2 * r + 1];
    });
}

// Widths 2 and 4 (twiddles 1 and -i only) on the groups of four in [a, end).
inline void firstStages (const Plan& p, int a, int end) noexcept
{
    float* zr = p.zr;
    float* zi = p.zi;
    for (; a < end; a += 4)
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
}

// Butterflies j in [from, h) of a radix-4 pass: stage h (twiddles w1), then stage 2h (w2, 2h of
// them) on the four rows of width h starting at r0 / i0.
inline void radix4 (float* r0, float* i0, int h, const float* w1r, const float* w1i, const float* w2r,
                    const float* w2i, int from) noexcept
{
    float* r1 = r0 + h;
    float* i1 = i0 + h;
    float* r2 = r0 + 2 * h;
    float* i2 = i0 + 2 * h;
    float* r3 = r0 + 3 * h;
    float* i3 = i0 + 3 * h;
    for (int j = from; j < h; ++j)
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

// Butterflies j in [from, h) of one radix-2 stage of width h.
inline void radix2 (float* ar, float* ai, int h, const float* wr, const float* wi, int from) noexcept
{
    float* br = ar + h;
    float* bi = ai + h;
    for (int j = from; j < h; ++j)
    {
        const float tr = br[j] * wr[j] - bi[j] * wi[j];
        const float ti = br[j] * wi[j] + bi[j] * wr[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

// Output k in [from, half) of the inverse: the conjugate of the transformed row, interleaved.
inline void storeSamples (const Plan& p, float* out, int from) noexcept
{
    for (int k = from; k < p.half; ++k)
    {
        out[2 * k] = p.zr[k];
        out[2 * k + 1] = -p.zi[k];
    }
}

// Decimation in time on bit-reversed input, two radix-2 stages per pass (a radix-4 pass), so the
// rows are read and written half as often; Steps supplies the steps (scalar or vector). The stages
// narrower than a block run block by block while the block sits in the cache, the wider ones over
// the whole row; every butterfly is the same either way.
template <typename Steps>
void transform (const Plan& p, Steps&& steps) noexcept
{
    constexpr int block = 2048;   // complex values: 16 kB of the two rows
    const int half = p.half;
    float* zr = p.zr;
    float* zi = p.zi;
    if (half == 2)
    {
        const float r = zr[1], i = zi[1];
        zr[1] = zr[0] - r;
        zi[1] = zi[0] - i;
        zr[0] += r;
        zi[0] += i;
        return;
    }
    // The twiddles of the stage of width h start at h - 4 (widths 4, 8, 16, ... one after another).
    const auto radix4Passes = [&] (int base, int end, int h, int widest) {
        for (; 2 * h < half && 4 * h <= widest; h *= 4)
            for (int b = base; b < end; b += 4 * h)
                steps.radix4 (zr + b, zi + b, h, p.stageRe + h - 4, p.stageIm + h - 4, p.stageRe + 2 * h - 4,
                              p.stageIm + 2 * h - 4);
        return h;
    };
    const int width = half < block ? half : block;
    int h = 4;
    for (int base = 0; base < half; base += width)
    {
        steps.firstStages (p, base, base + width);
        h = radix4Passes (base, base + width, 4, width);
    }
    h = radix4Passes (0, half, h, half);
    if (h < half)   // one stage left over (an odd number of stages above width 4)
        for (int base = 0; base < half; base += 2 * h)
            steps.radix2 (zr + base, zi + base, h, p.stageRe + h - 4, p.stageIm + h - 4);
}

struct Steps
{
    void firstStages (const Plan& p, int from, int to) const noexcept { scalar::firstStages (p, from, to); }
    void radix4 (float* r0, float* i0, int h, const float* w1r, const float* w1i, const float* w2r,
                 const float* w2i) const noexcept
    {
        scalar::radix4 (r0, i0, h, w1r, w1i, w2r, w2i, 0);
    }
    void radix2 (float* ar, float* ai, int h, const float* wr, const float* wi) const noexcept
    {
        scalar::radix2 (ar, ai, h, wr, wi, 0);
    }
};

// n samples in, bins 0 .. half out at outRe[k * stride], outIm[k * stride].
inline void forward (const Plan& p, const float* x, float* outRe, float* outIm, int stride) noexcept
{
    loadSamples (p, x);
    transform (p, Steps {});
    splitEnds (p, outRe, outIm, stride);
    splitBins (p, outRe, outIm, stride, 1, p.half);
}

// Bins in, n samples out (scaled by 1/n).
inline void inverse (const Plan& p, const float* re, const float* im, int stride, float* out) noexcept
{
    loadEnds (p, re, stride);
    loadBins (p, re, im, stride, 1, p.half);
    moveBins (p);
    transform (p, Steps {});
    storeSamples (p, out, 0);
}
} // namespace scalar

} // namespace vh::realfft
