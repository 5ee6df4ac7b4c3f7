// The true-peak filters' eight phases on vectors, compiled for every instruction set (dsp/Simd.h):
// the lanes are the phases, so a row of eight fills one 256-bit vector or two 128-bit ones, and the
// result is the same on every width.
#include "modules/bass/TruePeakTables.h"
#include "dsp/Simd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/bass/TruePeakKernels.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::truepeak::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void Polyphase8 (const float (*rows)[8], int positions, const float* a, const float* b, float* outA, float* outB)
{
#if HWY_TARGET == HWY_SCALAR
    truePeakPolyphase8Scalar (rows, positions, a, b, outA, outB);
#else
    const hn::CappedTag<float, 8> d;
    constexpr int lanes = (int) hn::MaxLanes (d);
    constexpr int parts = 8 / lanes;   // vectors to a row
    static_assert (parts * lanes == 8, "a row is whole vectors");
    using V = hn::Vec<decltype (d)>;
    V evenA[parts], oddA[parts], evenB[parts], oddB[parts];
    for (int q = 0; q < parts; ++q)
        evenA[q] = oddA[q] = evenB[q] = oddB[q] = hn::Zero (d);
    int j = 0;
    for (; j + 1 < positions; j += 2)
    {
        const auto xa = hn::Set (d, a[j]), xb = hn::Set (d, b[j]);
        const auto xa2 = hn::Set (d, a[j + 1]), xb2 = hn::Set (d, b[j + 1]);
        for (int q = 0; q < parts; ++q)
        {
            const auto row = hn::LoadU (d, rows[j] + q * lanes), row2 = hn::LoadU (d, rows[j + 1] + q * lanes);
            evenA[q] = hn::Add (evenA[q], hn::Mul (row, xa));
            evenB[q] = hn::Add (evenB[q], hn::Mul (row, xb));
            oddA[q] = hn::Add (oddA[q], hn::Mul (row2, xa2));
            oddB[q] = hn::Add (oddB[q], hn::Mul (row2, xb2));
        }
    }
    if (j < positions)
    {
        const auto xa = hn::Set (d, a[j]), xb = hn::Set (d, b[j]);
        for (int q = 0; q < parts; ++q)
        {
            const auto row = hn::LoadU (d, rows[j] + q * lanes);
            evenA[q] = hn::Add (evenA[q], hn::Mul (row, xa));
            evenB[q] = hn::Add (evenB[q], hn::Mul (row, xb));
        }
    }
    for (int q = 0; q < parts; ++q)
    {
        hn::StoreU (hn::Add (evenA[q], oddA[q]), d, outA + q * lanes);
        hn::StoreU (hn::Add (evenB[q], oddB[q]), d, outB + q * lanes);
    }
#endif
}

} // namespace vh::truepeak::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace truepeak
{
HWY_EXPORT (Polyphase8);

// Called from here: with one target the dispatch is a plain call into this namespace's copy.
void polyphase8Dispatched (const float (*rows)[8], int positions, const float* a, const float* b, float* outA,
                           float* outB) noexcept
{
    HWY_DYNAMIC_DISPATCH (Polyphase8) (rows, positions, a, b, outA, outB);
}
} // namespace truepeak

void truePeakPolyphase8 (const float (*rows)[8], int positions, const float* a, const float* b, float outA[8],
                         float outB[8]) noexcept
{
    if (simd::scalarForced())
        truePeakPolyphase8Scalar (rows, positions, a, b, outA, outB);
    else
        truepeak::polyphase8Dispatched (rows, positions, a, b, outA, outB);
}

} // namespace vh
#endif // HWY_ONCE
