/*
 * Runs a real transform as a complex one of half the length. The samples are packed in pairs into
 * the work rows in bit-reversed order, the butterflies combine them in place, and a split step
 * turns the result into bins; the inverse rebuilds the packed spectrum first and then goes through
 * the same forward butterflies. The vector steps stop at their last full vector and hand the index
 * reached to the scalar step, which finishes the row. RealFft owns the tables and rows, lends them
 * to one call through a Plan, and picks the scalar or the dispatched path; prepare has to come
 * first.
 */
#include "dsp/RealFft.h"
#include "dsp/RealFftScalar.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>

// The vector steps, compiled once per instruction set (Highway re-includes this file for each).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/RealFft.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::realfft::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Every lane computes the same expression as the scalar step, operation for operation (nothing is
// fused: see cmake/VHSimd.cmake), so the vector forms equal the scalar ones bit for bit.
struct Steps
{
    // Groups of four, N at a time: LoadInterleaved4 puts member m of N groups in one register.
    void firstStages (const Plan& p, int from, int to) const noexcept
    {
        const hn::ScalableTag<float> d;
        const int n = (int) hn::Lanes (d);
        float* zr = p.zr;
        float* zi = p.zi;
        int a = from;
        // One step covers 4 * n values. With eight lanes that is 32, so at half = 16 the loop does
        // not run and the scalar step takes all four groups.
        for (; a + 4 * n <= to; a += 4 * n)
        {
            hn::Vec<decltype (d)> x0, x1, x2, x3, y0, y1, y2, y3;
            hn::LoadInterleaved4 (d, zr + a, x0, x1, x2, x3);
            hn::LoadInterleaved4 (d, zi + a, y0, y1, y2, y3);
            const auto r0 = hn::Add (x0, x1), i0 = hn::Add (y0, y1);
            const auto r1 = hn::Sub (x0, x1), i1 = hn::Sub (y0, y1);
            const auto r2 = hn::Add (x2, x3), i2 = hn::Add (y2, y3);
            const auto r3 = hn::Sub (x2, x3), i3 = hn::Sub (y2, y3);
            // Multiplying by -i swaps r3 and i3 and flips one sign, so members 1 and 3 take i3 in
            // the real row and r3, with the opposite signs, in the imaginary row. No twiddle has
            // to be loaded.
            hn::StoreInterleaved4 (hn::Add (r0, r2), hn::Add (r1, i3), hn::Sub (r0, r2), hn::Sub (r1, i3), d, zr + a);
            hn::StoreInterleaved4 (hn::Add (i0, i2), hn::Sub (i1, r3), hn::Sub (i0, i2), hn::Add (i1, r3), d, zi + a);
        }
        scalar::firstStages (p, a, to);
    }

    // Runs butterflies from j for as long as a whole vector fits below h and returns the first one
    // not done, so calls with narrower tags can be chained.
    template <class D>
    static int radix4Lanes (D d, float* r0, float* i0, int h, const float* w1r, const float* w1i, const float* w2r,
                            const float* w2i, int j) noexcept
    {
        const int n = (int) hn::Lanes (d);
        float* r1 = r0 + h;
        float* i1 = i0 + h;
        float* r2 = r0 + 2 * h;
        float* i2 = i0 + 2 * h;
        float* r3 = r0 + 3 * h;
        float* i3 = i0 + 3 * h;
        for (; j + n <= h; j += n)
        {
            // Stage h turns rows 1 and 3 by the same twiddle, then pairs them with rows 0 and 2.
            // All four rows are loaded before the first store, because the results replace them in
            // place.
            const auto ar = hn::LoadU (d, w1r + j), ai = hn::LoadU (d, w1i + j);
            const auto x1r = hn::LoadU (d, r1 + j), x1i = hn::LoadU (d, i1 + j);
            const auto x3r = hn::LoadU (d, r3 + j), x3i = hn::LoadU (d, i3 + j);
            const auto x0r = hn::LoadU (d, r0 + j), x0i = hn::LoadU (d, i0 + j);
            const auto x2r = hn::LoadU (d, r2 + j), x2i = hn::LoadU (d, i2 + j);
            const auto t1r = hn::Sub (hn::Mul (x1r, ar), hn::Mul (x1i, ai));
            const auto t1i = hn::Add (hn::Mul (x1r, ai), hn::Mul (x1i, ar));
            const auto t3r = hn::Sub (hn::Mul (x3r, ar), hn::Mul (x3i, ai));
            const auto t3i = hn::Add (hn::Mul (x3r, ai), hn::Mul (x3i, ar));
            const auto b0r = hn::Add (x0r, t1r), b0i = hn::Add (x0i, t1i);
            const auto b1r = hn::Sub (x0r, t1r), b1i = hn::Sub (x0i, t1i);
            const auto b2r = hn::Add (x2r, t3r), b2i = hn::Add (x2i, t3i);
            const auto b3r = hn::Sub (x2r, t3r), b3i = hn::Sub (x2i, t3i);

            const auto cr = hn::LoadU (d, w2r + j), ci = hn::LoadU (d, w2i + j);
            const auto ur = hn::Sub (hn::Mul (b2r, cr), hn::Mul (b2i, ci));
            const auto ui = hn::Add (hn::Mul (b2r, ci), hn::Mul (b2i, cr));
            // Stage 2h has 2h twiddles: the first h serve the pair b0 and b2, the next h the pair
            // b1 and b3, hence the extra offset of h.
            const auto dr = hn::LoadU (d, w2r + j + h), di = hn::LoadU (d, w2i + j + h);
            const auto vr = hn::Sub (hn::Mul (b3r, dr), hn::Mul (b3i, di));
            const auto vi = hn::Add (hn::Mul (b3r, di), hn::Mul (b3i, dr));
            hn::StoreU (hn::Add (b0r, ur), d, r0 + j);
            hn::StoreU (hn::Add (b0i, ui), d, i0 + j);
            hn::StoreU (hn::Sub (b0r, ur), d, r2 + j);
            hn::StoreU (hn::Sub (b0i, ui), d, i2 + j);
            hn::StoreU (hn::Add (b1r, vr), d, r1 + j);
            hn::StoreU (hn::Add (b1i, vi), d, i1 + j);
            hn::StoreU (hn::Sub (b1r, vr), d, r3 + j);
            hn::StoreU (hn::Sub (b1i, vi), d, i3 + j);
        }
        return j;
    }

    // Full vectors, then four lanes (h is a multiple of four, possibly narrower than a vector).
    void radix4 (float* r0, float* i0, int h, const float* w1r, const float* w1i, const float* w2r,
                 const float* w2i) const noexcept
    {
        int j = radix4Lanes (hn::ScalableTag<float>(), r0, i0, h, w1r, w1i, w2r, w2i, 0);
        // With eight lanes and h = 4 the call above returns 0, this one does butterflies 0 to 3
        // and returns 4, and the scalar step finds nothing left.
        j = radix4Lanes (hn::CappedTag<float, 4>(), r0, i0, h, w1r, w1i, w2r, w2i, j);
        scalar::radix4 (r0, i0, h, w1r, w1i, w2r, w2i, j);
    }

    // Keeps to the same contract as radix4Lanes: it starts at j and returns the first butterfly
    // not done. The second row lies h values after the first, and sum and difference overwrite
    // both.
    template <class D>
    static int radix2Lanes (D d, float* ar, float* ai, int h, const float* wr, const float* wi, int j) noexcept
    {
        const int n = (int) hn::Lanes (d);
        float* br = ar + h;
        float* bi = ai + h;
        for (; j + n <= h; j += n)
        {
            const auto xr = hn::LoadU (d, br + j), xi = hn::LoadU (d, bi + j);
            const auto cr = hn::LoadU (d, wr + j), ci = hn::LoadU (d, wi + j);
            const auto tr = hn::Sub (hn::Mul (xr, cr), hn::Mul (xi, ci));
            const auto ti = hn::Add (hn::Mul (xr, ci), hn::Mul (xi, cr));
            const auto yr = hn::LoadU (d, ar + j), yi = hn::LoadU (d, ai + j);
            hn::StoreU (hn::Sub (yr, tr), d, br + j);
            hn::StoreU (hn::Sub (yi, ti), d, bi + j);
            hn::StoreU (hn::Add (yr, tr), d, ar + j);
            hn::StoreU (hn::Add (yi, ti), d, ai + j);
        }
        return j;
    }

    // transform needs this only when one stage is left after the radix-4 passes. At half = 8 that
    // is the stage of width 4; at half = 16 a single radix-4 pass covers widths 4 and 8, and this
    // is not called.
    void radix2 (float* ar, float* ai, int h, const float* wr, const float* wi) const noexcept
    {
        int j = radix2Lanes (hn::ScalableTag<float>(), ar, ai, h, wr, wi, 0);
        j = radix2Lanes (hn::CappedTag<float, 4>(), ar, ai, h, wr, wi, j);
        scalar::radix2 (ar, ai, h, wr, wi, j);
    }
};

// N bins per step, their mirror bins read as one reversed group.
void splitBins (const Plan& p, float* outRe, float* outIm, int stride) noexcept
{
    const hn::ScalableTag<float> d;
    const int n = (int) hn::Lanes (d);
    const int half = p.half;
    const auto plusHalf = hn::Set (d, 0.5f), minusHalf = hn::Set (d, -0.5f);
    // Bin 0 is left out because its mirror, index half, lies one past the end of the work rows;
    // splitEnds writes bins 0 and half.
    int k = 1;
    for (; k + n <= half; k += n)
    {
        const auto ar = hn::LoadU (d, p.zr + k), ai = hn::LoadU (d, p.zi + k);
        // The mirrors of k to k + n - 1 run downwards from half - k, so the load starts at the
        // lowest of them and Reverse lines them up with k. With half = 16, n = 4 and k = 1 it
        // reads 12 to 15, and lane 0 gets 15.
        const auto br = hn::Reverse (d, hn::LoadU (d, p.zr + half - k - n + 1));
        const auto bi = hn::Reverse (d, hn::LoadU (d, p.zi + half - k - n + 1));
        const auto er = hn::Mul (plusHalf, hn::Add (ar, br)), ei = hn::Mul (plusHalf, hn::Sub (ai, bi));
        // The odd half is (Z[k] - conj Z[half - k]) / 2i. Dividing by i moves the imaginary sum
        // into the real part and the negated real difference into the imaginary part.
        const auto orr = hn::Mul (plusHalf, hn::Add (ai, bi)), oi = hn::Mul (minusHalf, hn::Sub (ar, br));
        const auto cr = hn::LoadU (d, p.splitRe + k), ci = hn::LoadU (d, p.splitIm + k);
        // The terms are added left to right as in the scalar expression; another grouping could
        // round differently and break the bitwise match.
        const auto re = hn::Sub (hn::Add (er, hn::Mul (cr, orr)), hn::Mul (ci, oi));
        const auto im = hn::Add (hn::Add (ei, hn::Mul (cr, oi)), hn::Mul (ci, orr));
        if (stride == 2)
        {
            // Both parts go out through outRe, so stride 2 requires outIm to be outRe + 1, as
            // forward passes it.
            hn::StoreInterleaved2 (re, im, d, outRe + 2 * k);
        }
        else
        {
            hn::StoreU (re, d, outRe + k);
            hn::StoreU (im, d, outIm + k);
        }
    }
    scalar::splitBins (p, outRe, outIm, stride, k, half);
}

// N bins per step, their mirrors read as one reversed group.
void loadBins (const Plan& p, const float* re, const float* im, int stride) noexcept
{
    const hn::ScalableTag<float> d;
    const int n = (int) hn::Lanes (d);
    const int half = p.half;
    // 2 * half is n, so the whole 1/n scaling happens while the bins are loaded and no later step
    // scales.
    const float scale = 1.0f / (float) (2 * half);
    const auto plusScale = hn::Set (d, scale), minusScale = hn::Set (d, -scale);
    int k = 1;
    for (; k + n <= half; k += n)
    {
        hn::Vec<decltype (d)> ar, ai, br, bi;
        // Interleaved pairs and separate rows have vector loads. Any other layout breaks out on
        // the first pass, with k still 1, and the scalar step below takes every bin.
        if (stride == 2 && im == re + 1)
        {
            hn::LoadInterleaved2 (d, re + 2 * k, ar, ai);
            hn::LoadInterleaved2 (d, re + 2 * (half - k - n + 1), br, bi);
        }
        else if (stride == 1)
        {
            ar = hn::LoadU (d, re + k);
            ai = hn::LoadU (d, im + k);
            br = hn::LoadU (d, re + half - k - n + 1);
            bi = hn::LoadU (d, im + half - k - n + 1);
        }
        else
            break;
        br = hn::Reverse (d, br);
        bi = hn::Reverse (d, bi);
        const auto sr = hn::Add (ar, br), si = hn::Sub (ai, bi);
        const auto dr = hn::Sub (ar, br), di = hn::Add (ai, bi);
        const auto cr = hn::LoadU (d, p.splitRe + k), ci = hn::LoadU (d, p.splitIm + k);
        // This is the difference times the conjugate twiddle. A further factor i makes it -ti + i
        // tr, which is why ti is subtracted from the real sum and tr added to the imaginary one;
        // the negative scale then conjugates the result.
        const auto tr = hn::Add (hn::Mul (cr, dr), hn::Mul (ci, di));
        const auto ti = hn::Sub (hn::Mul (cr, di), hn::Mul (ci, dr));
        hn::StoreU (hn::Mul (plusScale, hn::Sub (sr, ti)), d, p.tr + k);
        hn::StoreU (hn::Mul (minusScale, hn::Add (si, tr)), d, p.ti + k);
    }
    scalar::loadBins (p, re, im, stride, k, half);
}

// Negating the imaginary row undoes the conjugation made when the bins were loaded. Sample 2k
// comes from zr[k] and sample 2k + 1 from zi[k].
void storeSamples (const Plan& p, float* out) noexcept
{
    const hn::ScalableTag<float> d;
    const int n = (int) hn::Lanes (d);
    int k = 0;
    for (; k + n <= p.half; k += n)
        hn::StoreInterleaved2 (hn::LoadU (d, p.zr + k), hn::Neg (hn::LoadU (d, p.zi + k)), d, out + 2 * k);
    scalar::storeSamples (p, out, k);
}

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void Forward (const Plan& p, const float* x, float* outRe, float* outIm, int stride)
{
    // Every sample is copied to the work rows before any bin is written, which lets forward use
    // one buffer for input and output.
    scalar::loadSamples (p, x);
    scalar::transform (p, Steps {});
    scalar::splitEnds (p, outRe, outIm, stride);
    splitBins (p, outRe, outIm, stride);
}

void Inverse (const Plan& p, const float* re, const float* im, int stride, float* out)
{
    scalar::loadEnds (p, re, stride);
    loadBins (p, re, im, stride);
    // Has to come after both load steps and before transform, which expects bit-reversed input
    // while the rebuilt bins still lie in natural order.
    scalar::moveBins (p);
    scalar::transform (p, Steps {});
    storeSamples (p, out);
}

} // namespace vh::realfft::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace realfft
{
HWY_EXPORT (Forward);
HWY_EXPORT (Inverse);

// Called from here: with one target the dispatch is a plain call into this namespace's copy.
void forwardDispatched (const Plan& p, const float* x, float* re, float* im, int stride) noexcept
{
    HWY_DYNAMIC_DISPATCH (Forward) (p, x, re, im, stride);
}

void inverseDispatched (const Plan& p, const float* re, const float* im, int stride, float* out) noexcept
{
    HWY_DYNAMIC_DISPATCH (Inverse) (p, re, im, stride, out);
}
} // namespace realfft

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

void RealFft::prepare (int newOrder)
{
    // A request for order 1 becomes 2, giving size 4 and half 2, the one length that transform
    // handles in a branch of its own.
    order = std::clamp (newOrder, minOrder, maxOrder);
    size = 1 << order;
    half = size / 2;

    bitReverse.assign ((size_t) half, 0);
    // Indices below half have order - 1 bits. At order 4 that is three, so k = 1 (001) maps to 4
    // (100) and k = 3 (011) to 6 (110).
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
    // The stage of width h adds h entries and so starts at 4 + 8 + ... + h / 2 = h - 4, the offset
    // transform relies on. At half = 32 the widths 4, 8 and 16 start at 0, 4 and 12.
    for (int h = 4; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            // Each angle is worked out in double from its own index, so rounding errors do not
            // build up along the row.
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
    // The rebuilt bins need rows of their own: reordering within the work rows by plain copies
    // would overwrite entries not yet read.
    binsRe.assign ((size_t) half, 0.0f);
    binsIm.assign ((size_t) half, 0.0f);
}

// The pointers refer to the object's vectors and may dangle after the next prepare, so each
// transform takes a fresh plan.
realfft::Plan RealFft::plan() noexcept
{
    realfft::Plan p;
    p.half = half;
    p.rev = bitReverse.data();
    p.stageRe = stageRe.data();
    p.stageIm = stageIm.data();
    p.splitRe = splitRe.data();
    p.splitIm = splitIm.data();
    p.zr = workRe.data();
    p.zi = workIm.data();
    p.tr = binsRe.data();
    p.ti = binsIm.data();
    return p;
}

void RealFft::run (const float* input, float* re, float* im, int stride) noexcept
{
    // size stays 0 until prepare has run; the call then returns with the output untouched instead
    // of using empty tables.
    if (size == 0)
        return;
    const auto p = plan();
    if (simd::scalarForced())
        realfft::scalar::forward (p, input, re, im, stride);
    else
        realfft::forwardDispatched (p, input, re, im, stride);
}

void RealFft::runInverse (const float* re, const float* im, int stride, float* output) noexcept
{
    if (size == 0)
        return;
    const auto p = plan();
    if (simd::scalarForced())
        realfft::scalar::inverse (p, re, im, stride, output);
    else
        realfft::inverseDispatched (p, re, im, stride, output);
}

// Stride 2 with im one past re describes interleaved bins. At n = 8, bin 4 lands in data[8] and
// data[9], hence the n + 2 floats.
void RealFft::forward (float* data) noexcept { run (data, data, data + 1, 2); }
void RealFft::forwardSplit (const float* input, float* re, float* im) noexcept { run (input, re, im, 1); }
void RealFft::inverse (float* data) noexcept { runInverse (data, data + 1, 2, data); }
void RealFft::inverseSplit (const float* re, const float* im, float* output) noexcept { runInverse (re, im, 1, output); }

} // namespace vh
#endif // HWY_ONCE
