#pragma once

// The partitioned convolver's multiply-accumulate: for every bin, the sum over the partitions of
// the delayed input spectrum times the response spectrum, on the widest vectors the processor has
// (see dsp/Simd.h). Each bin's sum runs over the partitions in order with the plain form's
// arithmetic (no fused multiply-adds), so the result equals convolveraccumulate::scalar bit for
// bit. Plain C++; any thread; no allocation.
namespace vh
{

// Rows are binStride floats (a multiple of 16). Partition p of the response (hRe / hIm row p)
// meets the input spectrum in delay-ring slot (ringIndex + p) mod maxPartitions.
struct ConvolverRows
{
    const float* xRe;
    const float* xIm;
    const float* hRe;
    const float* hIm;
    int count, ringIndex, maxPartitions, binStride;
};

// re[b] + i im[b] = sum over p < count of X[slot(p)][b] H[p][b], b < binStride.
void accumulateSpectra (const ConvolverRows& rows, float* re, float* im) noexcept;

namespace convolveraccumulate::scalar
{
// Bins [from, to).
inline void accumulate (const ConvolverRows& rows, float* re, float* im, int from, int to) noexcept
{
    for (int b = from; b < to; ++b)
    {
        float accR = 0.0f, accI = 0.0f;
        int slot = rows.ringIndex;
        for (int p = 0; p < rows.count; ++p)
        {
            const float xr = rows.xRe[(long) slot * rows.binStride + b], xi = rows.xIm[(long) slot * rows.binStride + b];
            const float hr = rows.hRe[(long) p * rows.binStride + b], hi = rows.hIm[(long) p * rows.binStride + b];
            accR += xr * hr - xi * hi;
            accI += xr * hi + xi * hr;
            if (++slot == rows.maxPartitions)
                slot = 0;
        }
        re[b] = accR;
        im[b] = accI;
    }
}
} // namespace convolveraccumulate::scalar

} // namespace vh
