// The settled sections on vectors, compiled for every instruction set (dsp/Simd.h), in double
// precision. On 128-bit vectors a section's two channels share one vector. Where vectors hold four
// doubles, two sections share one: lanes 0-1 are section 2p + 1, lanes 2-3 section 2p, which works
// one pair of samples ahead, so one load of four doubles gives both their inputs. The arithmetic of
// each lane stays the plain form's.
#include "modules/dynamics_eq/SettledStages.h"
#include "dsp/Simd.h"

#undef HWY_TARGET_INCLUDE
// Highway includes this file again for each target through this path, so the path must follow the
// file if it moves.
#define HWY_TARGET_INCLUDE "modules/dynamics_eq/SettledStages.cpp"
#include <hwy/foreach_target.h>   // before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vh::settledstages::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_HAVE_FLOAT64
// Keeps the states of G sections in local vectors during the run, left and right in one vector,
// and writes them back at the end. G is a compile-time constant, so the loops over sections have a
// fixed length.
template <int G>
void runSkewed (const SettledStage* st, double* run, int n)
{
    const hn::FixedTag<double, 2> d;
    using V = hn::Vec<decltype (d)>;
    V s1[G], s2[G];
    for (int j = 0; j < G; ++j)
    {
        s1[j] = hn::LoadU (d, st[j].ic1);
        s2[j] = hn::LoadU (d, st[j].ic2);
    }
    // Working in place is possible because section j reads pair i one step after section j - 1
    // wrote it. At step 3, section 0 takes pair 3 while section 1 takes pair 2, finished by
    // section 0 at step 2.
    skew<G> (n, [&] (int j, int i) {
        const auto& f = st[j].f;
        double* x = run + 2 * i;
        const auto u = hn::LoadU (d, x);
        // Separate multiplies and adds, grouped as in the plain form, keep the results
        // bit-identical; a fused multiply-add would round once instead of twice.
        const auto y = hn::Add (hn::Add (hn::Mul (hn::Set (d, f.c1), s1[j]), hn::Mul (hn::Set (d, f.c2), s2[j])),
                                hn::Mul (hn::Set (d, f.d), u));
        const auto n1 = hn::Add (hn::Add (hn::Mul (hn::Set (d, f.a11), s1[j]), hn::Mul (hn::Set (d, f.a12), s2[j])),
                                 hn::Mul (hn::Set (d, f.b1), u));
        const auto n2 = hn::Add (hn::Add (hn::Mul (hn::Set (d, f.a21), s1[j]), hn::Mul (hn::Set (d, f.a22), s2[j])),
                                 hn::Mul (hn::Set (d, f.b2), u));
        // The states change only after the output and both new states have been computed from the
        // old ones.
        s1[j] = n1;
        s2[j] = n2;
        hn::StoreU (y, d, x);
    });
    for (int j = 0; j < G; ++j)
    {
        hn::StoreU (s1[j], d, st[j].ic1);
        hn::StoreU (s2[j], d, st[j].ic2);
    }
}
#endif

#if HWY_TARGET != HWY_SCALAR && HWY_HAVE_FLOAT64 && HWY_MAX_BYTES >= 32
// Steps sections two at a time in one vector, with an odd last section on its own. G must be at
// least 2, since the arrays hold G / 2 entries; Run sends a lone section to runSkewed instead.
template <int G>
void runPaired (const SettledStage* st, double* run, int n)
{
    const hn::FixedTag<double, 4> d;
    const hn::FixedTag<double, 2> h;
    using V = hn::Vec<decltype (d)>;
    constexpr int P = G / 2;
    struct Rows
    {
        V a11, a12, a21, a22, b1, b2, c1, c2, dd;
    };
    Rows f[P];
    V s1[P], s2[P];
    // Combine takes the upper half first, so section 2p lands in lanes 2-3 and section 2p + 1 in
    // lanes 0-1. The state loads below and the write-back at the end must keep this order.
    const auto both = [&] (int p, double SettledSection::*m) {
        return hn::Combine (d, hn::Set (h, st[2 * p].f.*m), hn::Set (h, st[2 * p + 1].f.*m));
    };
    for (int p = 0; p < P; ++p)
    {
        f[p] = { both (p, &SettledSection::a11), both (p, &SettledSection::a12), both (p, &SettledSection::a21),
                 both (p, &SettledSection::a22), both (p, &SettledSection::b1), both (p, &SettledSection::b2),
                 both (p, &SettledSection::c1), both (p, &SettledSection::c2), both (p, &SettledSection::d) };
        s1[p] = hn::Combine (d, hn::LoadU (h, st[2 * p].ic1), hn::LoadU (h, st[2 * p + 1].ic1));
        s2[p] = hn::Combine (d, hn::LoadU (h, st[2 * p].ic2), hn::LoadU (h, st[2 * p + 1].ic2));
    }
    // The odd last section, if any, on its own.
    const SettledSection& lastF = st[G - 1].f;
    // With an even G this section already belongs to the last pair; these copies are then neither
    // stepped nor written back.
    auto lastS1 = hn::LoadU (h, st[G - 1].ic1), lastS2 = hn::LoadU (h, st[G - 1].ic2);

    const auto stepPair = [&] (int p, V u) {
        const auto& r = f[p];
        const auto y = hn::Add (hn::Add (hn::Mul (r.c1, s1[p]), hn::Mul (r.c2, s2[p])), hn::Mul (r.dd, u));
        const auto n1 = hn::Add (hn::Add (hn::Mul (r.a11, s1[p]), hn::Mul (r.a12, s2[p])), hn::Mul (r.b1, u));
        const auto n2 = hn::Add (hn::Add (hn::Mul (r.a21, s1[p]), hn::Mul (r.a22, s2[p])), hn::Mul (r.b2, u));
        s1[p] = n1;
        s2[p] = n2;
        return y;
    };
    const auto stepLast = [&] (double* x) {
        const auto u = hn::LoadU (h, x);
        const auto y = hn::Add (hn::Add (hn::Mul (hn::Set (h, lastF.c1), lastS1), hn::Mul (hn::Set (h, lastF.c2), lastS2)),
                                hn::Mul (hn::Set (h, lastF.d), u));
        const auto n1 = hn::Add (hn::Add (hn::Mul (hn::Set (h, lastF.a11), lastS1), hn::Mul (hn::Set (h, lastF.a12), lastS2)),
                                 hn::Mul (hn::Set (h, lastF.b1), u));
        const auto n2 = hn::Add (hn::Add (hn::Mul (hn::Set (h, lastF.a21), lastS1), hn::Mul (hn::Set (h, lastF.a22), lastS2)),
                                 hn::Mul (hn::Set (h, lastF.b2), u));
        lastS1 = n1;
        lastS2 = n2;
        hn::StoreU (y, h, x);
    };

    // Each section starts one step after the one before it, so the last needs G - 1 extra steps: 4
    // sections over 10 pairs take 13.
    const int steps = n + G - 1;
    for (int t = 0; t < steps; ++t)
    {
        // For 4 sections and 10 pairs this covers steps 3 to 9. A run shorter than G never gets
        // here and is handled entirely by the masked branch.
        if (t >= G - 1 && t < n)   // every section busy: both halves of each pair whole
        {
            for (int p = 0; p < P; ++p)
            {
                // At step 5 with p = 1 this points at pair 2: the load gives pair 2 to section 3
                // and pair 3 to section 2. Different p touch separate pairs, so their order within
                // a step does not matter.
                double* x = run + 2 * (t - 2 * p - 1);
                hn::StoreU (stepPair (p, hn::LoadU (d, x)), d, x);
            }
        }
        else   // filling or draining: a half whose sample lies outside the run keeps its states
        {
            for (int p = 0; p < P; ++p)
            {
                const int lo = t - 2 * p - 1, hi = t - 2 * p;
                const bool loIn = lo >= 0 && lo < n, hiIn = hi >= 0 && hi < n;
                if (! loIn && ! hiIn)
                    continue;
                // Samples go through a local buffer because a direct load of four doubles could
                // reach outside the run. At step 0 the first pair has lo = -1 and hi = 0, so only
                // section 0 has input.
                HWY_ALIGN double x[4] = { 0.0, 0.0, 0.0, 0.0 };
                for (int c = 0; c < 2; ++c)
                {
                    if (loIn)
                        x[c] = run[2 * lo + c];
                    if (hiIn)
                        x[2 + c] = run[2 * hi + c];
                }
                // stepPair advances both halves, so the old states are kept and put back for the
                // half without a sample; otherwise its zero input would count as a real one.
                const auto keep1 = s1[p], keep2 = s2[p];
                hn::Store (stepPair (p, hn::Load (d, x)), d, x);
                const auto lower = hn::FirstN (d, 2);
                // FirstN (d, 2) selects lanes 0-1, the half of section 2p + 1; its complement
                // selects section 2p.
                const auto in = loIn && hiIn ? hn::FirstN (d, 4) : loIn ? lower : hn::Not (lower);
                s1[p] = hn::IfThenElse (in, s1[p], keep1);
                s2[p] = hn::IfThenElse (in, s2[p], keep2);
                for (int c = 0; c < 2; ++c)
                {
                    if (loIn)
                        run[2 * lo + c] = x[c];
                    if (hiIn)
                        run[2 * hi + c] = x[2 + c];
                }
            }
        }
        // With G = 3 the last section takes pair t - 2, which section 1 finished in the previous
        // step.
        if ((G & 1) != 0 && t - (G - 1) >= 0 && t - (G - 1) < n)
            stepLast (run + 2 * (t - (G - 1)));
    }

    HWY_ALIGN double lanes[4];
    for (int p = 0; p < P; ++p)
    {
        // Store needs an aligned address, which the caller's state pointers need not have, so the
        // lanes pass through an aligned array.
        hn::Store (s1[p], d, lanes);
        for (int c = 0; c < 2; ++c)
        {
            st[2 * p + 1].ic1[c] = lanes[c];
            st[2 * p].ic1[c] = lanes[2 + c];
        }
        hn::Store (s2[p], d, lanes);
        for (int c = 0; c < 2; ++c)
        {
            st[2 * p + 1].ic2[c] = lanes[c];
            st[2 * p].ic2[c] = lanes[2 + c];
        }
    }
    if ((G & 1) != 0)
    {
        hn::StoreU (lastS1, h, st[G - 1].ic1);
        hn::StoreU (lastS2, h, st[G - 1].ic2);
    }
}
#endif

// Exported for dispatch: no noexcept (Highway's tables take plain function types).
void Run (const SettledStage* stages, int count, double* run, int n)
{
#if HWY_TARGET == HWY_SCALAR || ! HWY_HAVE_FLOAT64
    scalar::run (stages, count, run, n);
#else
    // Groups run one after another, each over the whole run: 6 sections become 4 and then 2, and
    // the second group reads what the first left in the buffer.
    inGroups (count, [&] (int g, int size) {
        switch (size)
        {
#if HWY_MAX_BYTES >= 32
            case 4: runPaired<4> (stages + g, run, n); break;
            case 3: runPaired<3> (stages + g, run, n); break;
            case 2: runPaired<2> (stages + g, run, n); break;
#else
            case 4: runSkewed<4> (stages + g, run, n); break;
            case 3: runSkewed<3> (stages + g, run, n); break;
            case 2: runSkewed<2> (stages + g, run, n); break;
#endif
            // Reached only with a size of 1, as inGroups never passes 0.
            default: runSkewed<1> (stages + g, run, n); break;
        }
    });
#endif
}

} // namespace vh::settledstages::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vh
{

namespace settledstages
{
// Builds the table of per-target versions of Run. It sits inside HWY_ONCE so that it is defined
// once, although the file is compiled several times.
HWY_EXPORT (Run);

// Called from here: with one target the dispatch is a plain call into this namespace's copy.
void runDispatched (const SettledStage* stages, int count, double* run, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Run) (stages, count, run, n);
}
} // namespace settledstages

void runSettledStages (const SettledStage* stages, int count, double* run, int n) noexcept
{
    // Both paths follow the same order and arithmetic, so forcing the plain one changes the speed
    // and not the output.
    if (simd::scalarForced())
        settledstages::scalar::run (stages, count, run, n);
    else
        settledstages::runDispatched (stages, count, run, n);
}

} // namespace vh
#endif // HWY_ONCE
