#include "modules/dynamics_eq/ConvolverAccumulate.h"
#include "dsp/Simd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/dynamics_eq/ConvolverAccumulate.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::convolveraccumulate::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Sixteen bins at a time (as many registers as that takes), every partition in turn, so the sums
// stay in registers.
template <class D>
int accumulateLanes (D d, const ConvolverRows& rows, float* re, float* im) noexcept
{
    constexpr int maxRegisters = 4;
    const int n = (int) hn::Lanes (d);
    const int registers = 16 / n;
    if (registers < 1 || registers > maxRegisters)
        return 0;
    const long stride = rows.binStride;
    int b0 = 0;
    for (; b0 + 16 <= rows.binStride; b0 += 16)
    {
        hn::Vec<D> accR[maxRegisters], accI[maxRegisters];
        for (int v = 0; v < registers; ++v)
            accR[v] = accI[v] = hn::Zero (d);
        int slot = rows.ringIndex;
        for (int p = 0; p < rows.count; ++p)
        {
            const float* xr = rows.xRe + slot * stride + b0;
            const float* xi = rows.xIm + slot * stride + b0;
            const float* hr = rows.hRe + p * stride + b0;
            const float* hi = rows.hIm + p * stride + b0;
            for (int v = 0; v < registers; ++v)
            {
                const auto a = hn::LoadU (d, xr + v * n), b = hn::LoadU (d, xi + v * n);
                const auto c = hn::LoadU (d, hr + v * n), e = hn::LoadU (d, hi + v * n);
                accR[v] = hn::Add (accR[v], hn::Sub (hn::Mul (a, c), hn::Mul (b, e)));
                accI[v] = hn::Add (accI[v], hn::Add (hn::Mul (a, e), hn::Mul (b, c)));
            }
            if (++slot == rows.maxPartitions)
                slot = 0;
        }
        for (int v = 0; v < registers; ++v)
        {
            hn::StoreU (accR[v], d, re + b0 + v * n);
            hn::StoreU (accI[v], d, im + b0 + v * n);
        }
    }
    return b0;
}

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void Accumulate (const ConvolverRows& rows, float* re, float* im)
{
    const int done = accumulateLanes (hn::CappedTag<float, 16>(), rows, re, im);
    scalar::accumulate (rows, re, im, done, rows.binStride);
}

} // namespace vh::convolveraccumulate::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace convolveraccumulate
{
HWY_EXPORT (Accumulate);

// Called from here: with one target the dispatch is a plain call into this namespace's copy.
void accumulateDispatched (const ConvolverRows& rows, float* re, float* im) noexcept
{
    HWY_DYNAMIC_DISPATCH (Accumulate) (rows, re, im);
}
} // namespace convolveraccumulate

void accumulateSpectra (const ConvolverRows& rows, float* re, float* im) noexcept
{
    if (simd::scalarForced())
        convolveraccumulate::scalar::accumulate (rows, re, im, 0, rows.binStride);
    else
        convolveraccumulate::accumulateDispatched (rows, re, im);
}

} // namespace vh
#endif // HWY_ONCE
