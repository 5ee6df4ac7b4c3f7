#include "dsp/VectorLogExp.h"
#include "dsp/Simd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/VectorLogExp.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

HWY_BEFORE_NAMESPACE();
namespace vh::vectorlogexp::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Runs op over n values a vector at a time; the last few go through a padded copy.
template <class D, class Op>
HWY_INLINE void forEachVector (D d, const float* in, float* out, int n, Op op) noexcept
{
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (op (hn::LoadU (d, in + i)), d, out + i);
    if (i < n)
    {
        HWY_ALIGN float tail[hn::MaxLanes (d)];
        for (int j = 0; j < lanes; ++j)
            tail[j] = i + j < n ? in[i + j] : 1.0f;
        hn::Store (op (hn::Load (d, tail)), d, tail);
        for (int j = i; j < n; ++j)
            out[j] = tail[j - i];
    }
}

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void PowerToDecibels (const float* power, float* db, int n, float offset)
{
    const hn::ScalableTag<float> d;
    const auto add = hn::Set (d, offset), scale = hn::Set (d, tenOverLn10);
    const auto low = hn::Set (d, smallestNormal), high = hn::Set (d, largest);
    forEachVector (d, power, db, n, [&] (auto x) HWY_ATTR {
        x = hn::Add (x, add);
        x = hn::IfThenElse (hn::Gt (x, low), x, low);    // NaN fails the comparison: smallest normal
        x = hn::IfThenElse (hn::Lt (x, high), x, high);
        return hn::Mul (hn::Log (d, x), scale);
    });
}

// 2^x as 2^n e^(f ln 2) with n the nearest integer and f = x - n (exact), so the rounding of the
// product f ln 2 (|f| <= 1/2) costs under 1e-8 relative, and 2^n is exact.
void AttenuationToGain (const float* attenuationDb, float* gain, int n)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const auto scale = hn::Set (d, minusLog2TenOver20), ln2 = hn::Set (d, 0.693147180559945309f);
    const auto low = hn::Set (d, -exp2Limit), high = hn::Set (d, exp2Limit);
    forEachVector (d, attenuationDb, gain, n, [&] (auto a) HWY_ATTR {
        auto x = hn::Mul (a, scale);
        x = hn::IfThenElse (hn::Gt (x, low), x, low);   // NaN goes to the lower limit
        x = hn::IfThenElse (hn::Lt (x, high), x, high);
        const auto whole = hn::Round (x);
        const auto f = hn::Sub (x, whole);
        const auto power = hn::BitCast (d, hn::ShiftLeft<23> (hn::Add (hn::ConvertTo (di, whole), hn::Set (di, 127))));
        return hn::Mul (hn::Exp (d, hn::Mul (f, ln2)), power);
    });
}

} // namespace vh::vectorlogexp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace vectorlogexp
{
HWY_EXPORT (PowerToDecibels);
HWY_EXPORT (AttenuationToGain);

// Called from here: with one target the dispatch is a plain call into this namespace's copy.
void powerToDecibelsDispatched (const float* power, float* db, int n, float offset) noexcept
{
    HWY_DYNAMIC_DISPATCH (PowerToDecibels) (power, db, n, offset);
}

void attenuationToGainDispatched (const float* attenuationDb, float* gain, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (AttenuationToGain) (attenuationDb, gain, n);
}
} // namespace vectorlogexp

void powerToDecibels (const float* power, float* db, int n, float offset) noexcept
{
    if (simd::scalarForced())
    {
        for (int i = 0; i < n; ++i)
            db[i] = vectorlogexp::scalar::decibels (power[i], offset);
        return;
    }
    vectorlogexp::powerToDecibelsDispatched (power, db, n, offset);
}

void attenuationToGain (const float* attenuationDb, float* gain, int n) noexcept
{
    if (simd::scalarForced())
    {
        for (int i = 0; i < n; ++i)
            gain[i] = vectorlogexp::scalar::gain (attenuationDb[i]);
        return;
    }
    vectorlogexp::attenuationToGainDispatched (attenuationDb, gain, n);
}

} // namespace vh
#endif // HWY_ONCE
