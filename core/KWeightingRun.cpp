// The stereo K-weighting run on vectors, compiled for every instruction set (dsp/Simd.h): lane 0 is
// the left channel, lane 1 the right, in double precision. The filters are recursive, so the lanes
// are the channels rather than samples; wider vectors gain nothing here.
#include "core/KWeightingRun.h"
#include "dsp/Simd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/KWeightingRun.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::kweighting::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
double StereoRun (const KWeighting& k, double* state, const float* l, const float* r, int n)
{
#if HWY_TARGET == HWY_SCALAR || ! HWY_HAVE_FLOAT64
    return scalar::stereoRun (k, state, l, r, n);
#else
    const hn::FixedTag<double, 2> d;
    const auto sb0 = hn::Set (d, k.shelfB0), sb1 = hn::Set (d, k.shelfB1), sb2 = hn::Set (d, k.shelfB2);
    const auto sa1 = hn::Set (d, k.shelfA1), sa2 = hn::Set (d, k.shelfA2);
    const auto hb0 = hn::Set (d, k.highPassB0), hb1 = hn::Set (d, k.highPassB1), hb2 = hn::Set (d, k.highPassB2);
    const auto ha1 = hn::Set (d, k.highPassA1), ha2 = hn::Set (d, k.highPassA2);
    const auto pair = [d] (double left, double right) { return hn::InterleaveLower (d, hn::Set (d, left), hn::Set (d, right)); };
    auto s0 = pair (state[0], state[4]);
    auto s1 = pair (state[1], state[5]);
    auto s2 = pair (state[2], state[6]);
    auto s3 = pair (state[3], state[7]);
    auto sum = hn::Zero (d);
    const auto zero = hn::Zero (d);

    for (int i = 0; i < n; ++i)
    {
        auto x = pair ((double) l[i], (double) r[i]);
        x = hn::IfThenElseZero (hn::Eq (hn::Sub (x, x), zero), x);   // infinity and NaN give NaN: 0
        const auto y1 = hn::Add (hn::Mul (sb0, x), s0);
        s0 = hn::Add (hn::Sub (hn::Mul (sb1, x), hn::Mul (sa1, y1)), s1);
        s1 = hn::Sub (hn::Mul (sb2, x), hn::Mul (sa2, y1));
        const auto y2 = hn::Add (hn::Mul (hb0, y1), s2);
        s2 = hn::Add (hn::Sub (hn::Mul (hb1, y1), hn::Mul (ha1, y2)), s3);
        s3 = hn::Sub (hn::Mul (hb2, y1), hn::Mul (ha2, y2));
        sum = hn::Add (sum, hn::Mul (y2, y2));
    }

    HWY_ALIGN double lanes[2];
    const auto put = [&] (hn::Vec<decltype (d)> v, int j) {
        hn::Store (v, d, lanes);
        state[j] = lanes[0];
        state[4 + j] = lanes[1];
    };
    put (s0, 0);
    put (s1, 1);
    put (s2, 2);
    put (s3, 3);
    hn::Store (sum, d, lanes);
    return lanes[0] + lanes[1];
#endif
}

} // namespace vh::kweighting::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace kweighting
{
HWY_EXPORT (StereoRun);

// Called from here: with one target the dispatch is a plain call into this namespace's copy.
double stereoRunDispatched (const KWeighting& k, double* state, const float* l, const float* r, int n) noexcept
{
    return HWY_DYNAMIC_DISPATCH (StereoRun) (k, state, l, r, n);
}
} // namespace kweighting

double kWeightStereoRun (const KWeighting& k, double state[8], const float* l, const float* r, int n) noexcept
{
    if (simd::scalarForced())
        return kweighting::scalar::stereoRun (k, state, l, r, n);
    return kweighting::stereoRunDispatched (k, state, l, r, n);
}

} // namespace vh
#endif // HWY_ONCE
