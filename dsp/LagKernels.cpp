#include "dsp/LagKernels.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/LagKernels.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::lagkernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Passes of R registers of N lanes (R independent sums in flight), register r covering the N
// consecutive lags from first[r] on. Each lane adds its lag's products in the plain loop's order;
// nothing is fused. A lag's sum does not depend on which register computes it, so registers may
// overlap (the last one ends at the last lag) instead of reading past the caller's rows.

// A register loaded from back + j holds N lags in memory order, the newest lag first: lane i reads
// back to lag tau + N - 1 - i, so the lanes are reversed when stored.
template <int R, class D>
void squaredDifferencesPass (D d, const double* x, int length, int firstLag, const int* first, double* out) noexcept
{
    const int n = (int) hn::Lanes (d);
    const double* back[R];
    hn::Vec<D> s[R];
    for (int r = 0; r < R; ++r)
    {
        back[r] = x - (firstLag + first[r] + n - 1);
        s[r] = hn::Zero (d);
    }
    for (int j = 0; j < length; ++j)
    {
        const auto now = hn::Set (d, x[j]);
        for (int r = 0; r < R; ++r)
        {
            const auto diff = hn::Sub (now, hn::LoadU (d, back[r] + j));
            s[r] = hn::Add (s[r], hn::Mul (diff, diff));
        }
    }
    for (int r = 0; r < R; ++r)
        hn::StoreU (hn::Reverse (d, s[r]), d, out + first[r]);
}

// Lane i of register r holds lag first[r] + i.
template <int R, class D>
void dotProductPass (D d, const float* a, const float* b, int length, const int* first, float* out) noexcept
{
    hn::Vec<D> acc[R];
    for (int r = 0; r < R; ++r)
        acc[r] = hn::Zero (d);
    for (int j = 0; j < length; ++j)
    {
        const auto w = hn::Set (d, a[j]);
        for (int r = 0; r < R; ++r)
            acc[r] = hn::Add (acc[r], hn::Mul (w, hn::LoadU (d, b + first[r] + j)));
    }
    for (int r = 0; r < R; ++r)
        hn::StoreU (acc[r], d, out + first[r]);
}

// Covers lags [0, numLags) with passes of four registers; the last pass, and a run of fewer lags,
// uses as many registers as it needs, the last one ending at the last lag. Returns the number of
// lags covered: all of them, or none when there are fewer than N.
template <class D, class Pass>
int coverLags (D d, int numLags, Pass&& pass) noexcept
{
    const int n = (int) hn::Lanes (d);
    if (numLags < n)
        return 0;
    for (int k = 0; k < numLags; k += 4 * n)
    {
        int first[4];
        int registers = 0;
        for (; registers < 4 && k + registers * n < numLags; ++registers)
            first[registers] = std::min (k + registers * n, numLags - n);
        switch (registers)
        {
            case 4: pass (std::integral_constant<int, 4>(), first); break;
            case 3: pass (std::integral_constant<int, 3>(), first); break;
            case 2: pass (std::integral_constant<int, 2>(), first); break;
            default: pass (std::integral_constant<int, 1>(), first); break;
        }
    }
    return numLags;
}

template <class D>
int squaredDifferencesPasses (D d, const double* x, int length, int firstLag, int numLags, double* out) noexcept
{
    return coverLags (d, numLags, [&] (auto registers, const int* first) {
        squaredDifferencesPass<decltype (registers)::value> (d, x, length, firstLag, first, out);
    });
}

template <class D>
int dotProductPasses (D d, const float* a, const float* b, int length, int numLags, float* out) noexcept
{
    return coverLags (d, numLags, [&] (auto registers, const int* first) {
        dotProductPass<decltype (registers)::value> (d, a, b, length, first, out);
    });
}

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void SquaredDifferences (const double* x, int length, int firstLag, int numLags, double* out)
{
    if (squaredDifferencesPasses (hn::ScalableTag<double>(), x, length, firstLag, numLags, out) == numLags)
        return;
    const int k = squaredDifferencesPasses (hn::CappedTag<double, 2>(), x, length, firstLag, numLags, out);
    scalar::squaredDifferences (x, length, firstLag, k, numLags, out);
}

void DotProducts (const float* a, const float* b, int length, int numLags, float* out)
{
    if (dotProductPasses (hn::ScalableTag<float>(), a, b, length, numLags, out) == numLags)
        return;
    const int d = dotProductPasses (hn::CappedTag<float, 4>(), a, b, length, numLags, out);
    scalar::dotProducts (a, b, length, d, numLags, out);
}

} // namespace vh::lagkernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace lagkernels
{
HWY_EXPORT (SquaredDifferences);
HWY_EXPORT (DotProducts);

// Called from here: with one target the dispatch is a plain call into this namespace's copy.
void squaredDifferencesDispatched (const double* x, int length, int firstLag, int numLags, double* out) noexcept
{
    HWY_DYNAMIC_DISPATCH (SquaredDifferences) (x, length, firstLag, numLags, out);
}

void dotProductsDispatched (const float* a, const float* b, int length, int numLags, float* out) noexcept
{
    HWY_DYNAMIC_DISPATCH (DotProducts) (a, b, length, numLags, out);
}
} // namespace lagkernels

void laggedSquaredDifferences (const double* x, int length, int firstLag, int numLags, double* out) noexcept
{
    if (simd::scalarForced())
        lagkernels::scalar::squaredDifferences (x, length, firstLag, 0, numLags, out);
    else
        lagkernels::squaredDifferencesDispatched (x, length, firstLag, numLags, out);
}

void laggedDotProducts (const float* a, const float* b, int length, int numLags, float* out) noexcept
{
    if (simd::scalarForced())
        lagkernels::scalar::dotProducts (a, b, length, 0, numLags, out);
    else
        lagkernels::dotProductsDispatched (a, b, length, numLags, out);
}

} // namespace vh
#endif // HWY_ONCE
