// The de-esser's block passes on vectors, compiled for every instruction set (dsp/Simd.h); each lane
// computes what the plain form computes for its value.
#include "modules/vocal/DeEsserKernels.h"
#include "dsp/Simd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/vocal/DeEsserKernels.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::deesser::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void PowerDb (const float* in, float* out, int count)
{
    // The tag carries the vector width of the instruction set being compiled, so n differs between
    // builds of this function. The signed tag di has the same lane count, which lets the bits of
    // each float be shifted as one integer.
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const int n = (int) hn::Lanes (d);
    int k = 0;
    for (; k + n <= count; k += n)
    {
        const auto bits = hn::BitCast (di, hn::LoadU (d, in + k));
        // 0x3f400000 is the bit pattern of 0.75f, so the exponent steps at 0.75, 1.5, 3 and so on
        // instead of at powers of two. For x = 3 the difference is 0x01000000, e = 2 and m = 0.75.
        // For x = 0.5 it is negative, and the arithmetic shift rounds down to e = -1 with m = 1,
        // which gives -3.01 dB.
        const auto e = hn::ShiftRight<23> (hn::Sub (bits, hn::Set (di, 0x3f400000)));
        const auto m = hn::BitCast (d, hn::Sub (bits, hn::ShiftLeft<23> (e)));
        const auto one = hn::Set (d, 1.0f);
        const auto t = hn::Div (hn::Sub (m, one), hn::Add (m, one));
        const auto t2 = hn::Mul (t, t);
        // Mul and Add stay separate: a fused multiply-add rounds once and could differ in the last
        // bit from the plain form.
        auto p = hn::Add (hn::Set (d, 0.5770780164f), hn::Mul (t2, hn::Set (d, 0.4121985831f)));
        p = hn::Add (hn::Set (d, 0.9617966939f), hn::Mul (t2, p));
        p = hn::Add (hn::Set (d, 2.8853900818f), hn::Mul (t2, p));
        const auto log2x = hn::Add (hn::ConvertTo (d, e), hn::Mul (t, p));
        hn::StoreU (hn::Mul (log2x, hn::Set (d, 3.0102999566f)), d, out + k);
    }
    // The plain form takes what is left from k on: with 8 lanes and count = 10 that is values 8
    // and 9, and with count below n all of them.
    scalar::powerDb (in, out, k, count);
}

void DesignShelves (const float* reductionDb, const float* cornerG, const ShelfDesigns& out, int count)
{
    const hn::ScalableTag<float> d;
    const int n = (int) hn::Lanes (d);
    const auto k = [d] (float v) { return hn::Set (d, v); };
    int j = 0;
    for (; j + n <= count; j += n)
    {
        const auto x = hn::Mul (hn::LoadU (d, reductionDb + j), k (scalar::perDb));
        // Written as a compare and select because a NaN fails the comparison and so becomes -0.7,
        // as in the plain form. The limit is reached at about 24.3 dB, so 12 dB passes unchanged:
        // x = -0.345, q = 0.708, A = 0.501 and g = 0.251.
        const auto z = hn::IfThenElse (hn::Gt (x, k (-0.7f)), x, k (-0.7f));
        auto p = hn::Add (k (scalar::seriesC7), hn::Mul (z, k (scalar::seriesC8)));
        for (float c : scalar::series)
            p = hn::Add (k (c), hn::Mul (z, p));
        const auto A = hn::Mul (p, p);
        const auto G = hn::Mul (hn::LoadU (d, cornerG + j), p);
        hn::StoreU (p, d, out.q + j);
        hn::StoreU (A, d, out.a + j);
        hn::StoreU (hn::Mul (A, A), d, out.g + j);
        hn::StoreU (G, d, out.bigG + j);
        hn::StoreU (hn::Div (k (1.0f), hn::Add (k (1.0f), hn::Mul (G, hn::Add (G, k (shelfK))))), d, out.a1 + j);
    }
    scalar::designShelves (reductionDb, cornerG, out, j, count);
}

} // namespace vh::deesser::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh::deesser
{

// Exported in just one of the passes over this file; the table then points to each instruction
// set's copy of the kernel.
HWY_EXPORT (PowerDb);
HWY_EXPORT (DesignShelves);

void powerDb (const float* in, float* out, int count) noexcept
{
    if (simd::scalarForced())
        scalar::powerDb (in, out, 0, count);
    else
        HWY_DYNAMIC_DISPATCH (PowerDb) (in, out, count);
}

void designShelves (const float* reductionDb, const float* cornerG, const ShelfDesigns& out, int count) noexcept
{
    if (simd::scalarForced())
        scalar::designShelves (reductionDb, cornerG, out, 0, count);
    else
        HWY_DYNAMIC_DISPATCH (DesignShelves) (reductionDb, cornerG, out, count);
}

} // namespace vh::deesser
#endif // HWY_ONCE
