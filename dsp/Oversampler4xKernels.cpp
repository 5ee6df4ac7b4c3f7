// The oversampler's two steps in vector form, compiled for every instruction set (dsp/Simd.h). Both
// keep four running sums of four lanes (one interpolation phase, or one tap of a group of four, per
// lane), so the adds pipeline instead of waiting on each other; where vectors hold eight floats, two
// of those sums share one vector. The plain forms in Oversampler4x.h sum in the same order, so
// every form gives the same bits.
#include "dsp/Oversampler4x.h"
#include "dsp/Simd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/Oversampler4xKernels.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::oversampling::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void Upsample (Oversampler4x& s, int ch, float* out, float x)
{
#if HWY_TARGET == HWY_SCALAR
    upsample4xScalar (s, ch, out, x);
#elif HWY_MAX_BYTES >= 32
    // Eight lanes: rows k and k + 1 side by side, so running sums 0 and 1 share one vector, 2 and 3
    // another.
    const hn::FixedTag<float, 4> d;
    const hn::FixedTag<float, 8> d8;
    const float* xs = pushHistory (s, ch, x);
    const auto& rows = s.upTable->rows;
    const auto samples = [&] (int k) { return hn::Combine (d8, hn::Set (d, xs[k + 1]), hn::Set (d, xs[k])); };
    auto a01 = hn::Mul (hn::LoadU (d8, rows[0]), samples (0));
    auto a23 = hn::Mul (hn::LoadU (d8, rows[2]), samples (2));
    for (int k = 4; k < upsampleRows - 1; k += 4)
    {
        a01 = hn::Add (a01, hn::Mul (hn::LoadU (d8, rows[k]), samples (k)));
        a23 = hn::Add (a23, hn::Mul (hn::LoadU (d8, rows[k + 2]), samples (k + 2)));
    }
    const auto a0 = hn::Add (hn::LowerHalf (d, a01),
                             hn::Mul (hn::Load (d, rows[upsampleRows - 1]), hn::Set (d, xs[upsampleRows - 1])));
    hn::StoreU (hn::Add (hn::Add (a0, hn::UpperHalf (d, a01)), hn::Add (hn::LowerHalf (d, a23), hn::UpperHalf (d, a23))), d, out);
#else
    const hn::FixedTag<float, 4> d;
    const float* xs = pushHistory (s, ch, x);
    const auto& rows = s.upTable->rows;
    auto a0 = hn::Mul (hn::Load (d, rows[0]), hn::Set (d, xs[0]));
    auto a1 = hn::Mul (hn::Load (d, rows[1]), hn::Set (d, xs[1]));
    auto a2 = hn::Mul (hn::Load (d, rows[2]), hn::Set (d, xs[2]));
    auto a3 = hn::Mul (hn::Load (d, rows[3]), hn::Set (d, xs[3]));
    for (int k = 4; k < upsampleRows - 1; k += 4)
    {
        a0 = hn::Add (a0, hn::Mul (hn::Load (d, rows[k]), hn::Set (d, xs[k])));
        a1 = hn::Add (a1, hn::Mul (hn::Load (d, rows[k + 1]), hn::Set (d, xs[k + 1])));
        a2 = hn::Add (a2, hn::Mul (hn::Load (d, rows[k + 2]), hn::Set (d, xs[k + 2])));
        a3 = hn::Add (a3, hn::Mul (hn::Load (d, rows[k + 3]), hn::Set (d, xs[k + 3])));
    }
    a0 = hn::Add (a0, hn::Mul (hn::Load (d, rows[upsampleRows - 1]), hn::Set (d, xs[upsampleRows - 1])));
    hn::StoreU (hn::Add (hn::Add (a0, a1), hn::Add (a2, a3)), d, out);
#endif
}

float Decimate (Oversampler4x& s, int ch, const float* table, const float* v)
{
#if HWY_TARGET == HWY_SCALAR
    return decimate4xScalar (s, ch, table, v);
#elif HWY_MAX_BYTES >= 32
    // Eight lanes: running sums 0 and 1 side by side in one vector, 2 and 3 in another.
    const hn::FixedTag<float, 4> d;
    const hn::FixedTag<float, 8> d8;
    float values[4];
    float* g = advanceGroup (s, ch, v, values);
    const auto group = hn::LoadU (d, values);
    hn::Store (group, d, g);
    hn::Store (group, d, g + 4 * Oversampler4x::decimationLength);
    auto a01 = hn::Mul (hn::LoadU (d8, table), hn::Combine (d8, hn::Load (d, g + 4), group));
    auto a23 = hn::Mul (hn::LoadU (d8, table + 8), hn::LoadU (d8, g + 8));
    for (int m = 16; m < decimatorFirTaps - 1; m += 16)
    {
        a01 = hn::Add (a01, hn::Mul (hn::LoadU (d8, table + m), hn::LoadU (d8, g + m)));
        a23 = hn::Add (a23, hn::Mul (hn::LoadU (d8, table + m + 8), hn::LoadU (d8, g + m + 8)));
    }
    const auto sum = hn::Add (hn::Add (hn::LowerHalf (d, a01), hn::UpperHalf (d, a01)),
                              hn::Add (hn::LowerHalf (d, a23), hn::UpperHalf (d, a23)));
    const auto pairs = hn::Add (sum, hn::ConcatUpperUpper (d, sum, sum));
    const float total = hn::GetLane (pairs) + hn::GetLane (hn::Shuffle2301 (pairs));
    return total + table[decimatorFirTaps - 1] * g[decimatorFirTaps - 1];
#else
    const hn::FixedTag<float, 4> d;
    // The new group is built in a register and stored whole: four scalar stores read back as one
    // vector would stall on store forwarding.
    float values[4];
    float* g = advanceGroup (s, ch, v, values);
    const auto group = hn::LoadU (d, values);
    hn::Store (group, d, g);
    hn::Store (group, d, g + 4 * Oversampler4x::decimationLength);
    auto a0 = hn::Mul (hn::LoadU (d, table), group);
    auto a1 = hn::Mul (hn::LoadU (d, table + 4), hn::Load (d, g + 4));
    auto a2 = hn::Mul (hn::LoadU (d, table + 8), hn::Load (d, g + 8));
    auto a3 = hn::Mul (hn::LoadU (d, table + 12), hn::Load (d, g + 12));
    for (int m = 16; m < decimatorFirTaps - 1; m += 16)
    {
        a0 = hn::Add (a0, hn::Mul (hn::LoadU (d, table + m), hn::Load (d, g + m)));
        a1 = hn::Add (a1, hn::Mul (hn::LoadU (d, table + m + 4), hn::Load (d, g + m + 4)));
        a2 = hn::Add (a2, hn::Mul (hn::LoadU (d, table + m + 8), hn::Load (d, g + m + 8)));
        a3 = hn::Add (a3, hn::Mul (hn::LoadU (d, table + m + 12), hn::Load (d, g + m + 12)));
    }
    const auto sum = hn::Add (hn::Add (a0, a1), hn::Add (a2, a3));
    // Lanes 0 + 2 and 1 + 3, then those two.
    const auto pairs = hn::Add (sum, hn::ConcatUpperUpper (d, sum, sum));
    const float total = hn::GetLane (pairs) + hn::GetLane (hn::Shuffle2301 (pairs));
    return total + table[decimatorFirTaps - 1] * g[decimatorFirTaps - 1];
#endif
}

} // namespace vh::oversampling::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace oversampling
{
HWY_EXPORT (Upsample);
HWY_EXPORT (Decimate);

// Taken here: with one target the dispatch names this namespace's copy directly.
Oversampler4xKernels dispatchedKernels() noexcept
{
    return { HWY_DYNAMIC_DISPATCH (Upsample), HWY_DYNAMIC_DISPATCH (Decimate) };
}
} // namespace oversampling

Oversampler4xKernels oversampler4xKernels() noexcept
{
    if (simd::scalarForced())
        return { oversampling::upsample4xScalar, oversampling::decimate4xScalar };
    // Settle the choice first, so the pointers taken are the chosen target's own forms rather than
    // the first-call entries that choose on every call.
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    return oversampling::dispatchedKernels();
}

} // namespace vh
#endif // HWY_ONCE
