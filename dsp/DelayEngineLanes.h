#pragma once

#include "dsp/DelayMath.h"
#include "dsp/LazyClearLine.h"
#include "dsp/SvfSection.h"

#include <cmath>
#include <cstdint>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

// The delay engine's left and right channels side by side: lane 0 is the left, lane 1 the right.
// Every operation rounds exactly as the same scalar float expression does (no fused or reordered
// arithmetic, and min, max and clamp keep the operand order of std::min, std::max and std::clamp,
// also for NaNs and signed zeros), so a channel computed in its lane equals the channel computed
// alone, bit for bit. Header-only; no allocation, any thread.
namespace vh::delaylanes
{

#if defined (__SSE2__)

// The upper two lanes repeat the lower two, so they never hold values the pair would not.
struct Pair
{
    __m128 v;

    static Pair of (float l, float r) noexcept { return { _mm_setr_ps (l, r, l, r) }; }
    static Pair all (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Pair load (const float* p) noexcept { return of (p[0], p[1]); }
    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
    void store (float* p) const noexcept { p[0] = left(); p[1] = right(); }
    Pair swapped() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)) }; }
};

struct Mask
{
    __m128 m;
    int bits() const noexcept { return _mm_movemask_ps (m) & 3; }   // bit 0 left, bit 1 right
    bool any() const noexcept { return bits() != 0; }
    bool both() const noexcept { return bits() == 3; }
    static Mask of (bool l, bool r) noexcept
    {
        const __m128i b = _mm_setr_epi32 (l ? -1 : 0, r ? -1 : 0, l ? -1 : 0, r ? -1 : 0);
        return { _mm_castsi128_ps (b) };
    }
};

inline Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline Pair operator/ (Pair a, Pair b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
inline Pair operator- (Pair a) noexcept { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }

inline Mask operator< (Pair a, Pair b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline Mask operator<= (Pair a, Pair b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline Mask operator> (Pair a, Pair b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline Mask operator>= (Pair a, Pair b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
inline Mask operator== (Pair a, Pair b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }

// m ? a : b, lane by lane.
inline Pair select (Mask m, Pair a, Pair b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (m.m, a.v), _mm_andnot_ps (m.m, b.v)) };
}

// std::min (a, b) is (b < a) ? b : a; minps (x, y) is (x < y) ? x : y.
inline Pair min (Pair a, Pair b) noexcept { return { _mm_min_ps (b.v, a.v) }; }
// std::max (a, b) is (a < b) ? b : a; maxps (x, y) is (x > y) ? x : y.
inline Pair max (Pair a, Pair b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
inline Pair abs (Pair a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
inline Pair copysign (Pair magnitude, Pair sign) noexcept
{
    const __m128 s = _mm_set1_ps (-0.0f);
    return { _mm_or_ps (_mm_andnot_ps (s, magnitude.v), _mm_and_ps (s, sign.v)) };
}
inline Pair sqrt (Pair a) noexcept { return { _mm_sqrt_ps (a.v) }; }
// (float) (int) x, for |x| below 2^31.
inline Pair truncated (Pair a) noexcept { return { _mm_cvtepi32_ps (_mm_cvttps_epi32 (a.v)) }; }

// Two 32-bit generator states.
struct Bits
{
    __m128i v;
    static Bits of (uint32_t l, uint32_t r) noexcept { return { _mm_setr_epi32 ((int) l, (int) r, (int) l, (int) r) }; }
    uint32_t left() const noexcept { return (uint32_t) _mm_cvtsi128_si32 (v); }
    uint32_t right() const noexcept { return (uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 1, 1, 1))); }
};

// vh::xorshift32 in both lanes.
inline Bits xorshift (Bits x) noexcept
{
    __m128i s = x.v;
    s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 13));
    s = _mm_xor_si128 (s, _mm_srli_epi32 (s, 17));
    s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 5));
    return { s };
}

// vh::randomBipolar in both lanes.
inline Pair bipolar (Bits x) noexcept
{
    const __m128 u = _mm_cvtepi32_ps (_mm_srli_epi32 (x.v, 8));   // below 2^24: exact
    return Pair { u } * Pair::all (2.0f / 16777216.0f) - Pair::all (1.0f);
}

#else

struct Pair
{
    float v[2];

    static Pair of (float l, float r) noexcept { return { { l, r } }; }
    static Pair all (float x) noexcept { return { { x, x } }; }
    static Pair load (const float* p) noexcept { return of (p[0], p[1]); }
    float left() const noexcept { return v[0]; }
    float right() const noexcept { return v[1]; }
    void store (float* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    Pair swapped() const noexcept { return { { v[1], v[0] } }; }
};

struct Mask
{
    bool m[2];
    int bits() const noexcept { return (m[0] ? 1 : 0) | (m[1] ? 2 : 0); }
    bool any() const noexcept { return m[0] || m[1]; }
    bool both() const noexcept { return m[0] && m[1]; }
    static Mask of (bool l, bool r) noexcept { return { { l, r } }; }
};

#define VH_LANE_OP(op) \
    inline Pair operator op (Pair a, Pair b) noexcept { return { { a.v[0] op b.v[0], a.v[1] op b.v[1] } }; }
VH_LANE_OP (+)
VH_LANE_OP (-)
VH_LANE_OP (*)
VH_LANE_OP (/)
#undef VH_LANE_OP
#define VH_LANE_CMP(op) \
    inline Mask operator op (Pair a, Pair b) noexcept { return { { a.v[0] op b.v[0], a.v[1] op b.v[1] } }; }
VH_LANE_CMP (<)
VH_LANE_CMP (<=)
VH_LANE_CMP (>)
VH_LANE_CMP (>=)
VH_LANE_CMP (==)
#undef VH_LANE_CMP

inline Pair operator- (Pair a) noexcept { return { { -a.v[0], -a.v[1] } }; }
inline Pair select (Mask m, Pair a, Pair b) noexcept { return { { m.m[0] ? a.v[0] : b.v[0], m.m[1] ? a.v[1] : b.v[1] } }; }
inline Pair min (Pair a, Pair b) noexcept { return { { b.v[0] < a.v[0] ? b.v[0] : a.v[0], b.v[1] < a.v[1] ? b.v[1] : a.v[1] } }; }
inline Pair max (Pair a, Pair b) noexcept { return { { a.v[0] < b.v[0] ? b.v[0] : a.v[0], a.v[1] < b.v[1] ? b.v[1] : a.v[1] } }; }
inline Pair abs (Pair a) noexcept { return { { std::abs (a.v[0]), std::abs (a.v[1]) } }; }
inline Pair copysign (Pair m, Pair s) noexcept { return { { std::copysign (m.v[0], s.v[0]), std::copysign (m.v[1], s.v[1]) } }; }
inline Pair sqrt (Pair a) noexcept { return { { std::sqrt (a.v[0]), std::sqrt (a.v[1]) } }; }
inline Pair truncated (Pair a) noexcept { return { { (float) (int) a.v[0], (float) (int) a.v[1] } }; }

struct Bits
{
    uint32_t v[2];
    static Bits of (uint32_t l, uint32_t r) noexcept { return { { l, r } }; }
    uint32_t left() const noexcept { return v[0]; }
    uint32_t right() const noexcept { return v[1]; }
};

inline Bits xorshift (Bits x) noexcept { return { { xorshift32 (x.v[0]), xorshift32 (x.v[1]) } }; }
inline Pair bipolar (Bits x) noexcept { return { { randomBipolar (x.v[0]), randomBipolar (x.v[1]) } }; }

#endif

// std::clamp (v, lo, hi) for lo <= hi: (v < lo) ? lo : (hi < v) ? hi : v, NaN passing through.
inline Pair clamp (Pair v, Pair lo, Pair hi) noexcept { return max (min (v, hi), lo); }

inline Pair smoothstep (Pair x) noexcept { return (Pair::all (3.0f) - Pair::all (2.0f) * x) * x * x; }

// delaymath::rationalClip in both lanes.
inline Pair rationalClip (Pair v) noexcept
{
    const Pair v2 = v * v;
    const Pair r = v * (v2 + Pair::all (27.0f)) / (Pair::all (9.0f) * v2 + Pair::all (27.0f));
    return select (v > Pair::all (4.97f), Pair::all (1.0f), select (v < Pair::all (-4.97f), Pair::all (-1.0f), r));
}

// delaymath::sinTurns in both lanes.
inline Pair sinTurns (Pair t) noexcept
{
    const Pair shifted = t + Pair::all (0.5f);
    Pair whole = truncated (shifted);
    whole = select (shifted < whole, whole - Pair::all (1.0f), whole);
    t = t - whole;
    t = select (t > Pair::all (0.25f), Pair::all (0.5f) - t, select (t < Pair::all (-0.25f), Pair::all (-0.5f) - t, t));
    const Pair x = Pair::all (6.28318530717958647692f) * t;
    const Pair x2 = x * x;
    auto c = [] (float k) { return Pair::all (k); };
    return x * (c (1.0f) + x2 * (c (-1.6666667e-1f) + x2 * (c (8.3333333e-3f) + x2 * (c (-1.9841270e-4f)
                + x2 * (c (2.7557319e-6f) + x2 * (c (-2.5052108e-8f) + x2 * c (1.6059044e-10f)))))));
}

// (env - target) * (target > env ? attack : release) + target in both lanes.
inline Pair envelopeStep (Pair env, Pair target, float attack, float release) noexcept
{
    return (env - target) * select (target > env, Pair::all (attack), Pair::all (release)) + target;
}

// Two vh::SvfSection records run side by side: the left record's slot 0 in lane 0, the right
// record's slot 0 in lane 1. Load before a run, store the states back after it.
struct SvfPair
{
    Pair a1, a2, a3, m0, m1, m2, s1, s2;

    void loadCoefficients (const SvfSection& l, const SvfSection& r) noexcept
    {
        a1 = Pair::of (l.a1, r.a1);
        a2 = Pair::of (l.a2, r.a2);
        a3 = Pair::of (l.a3, r.a3);
        m0 = Pair::of (l.m0, r.m0);
        m1 = Pair::of (l.m1, r.m1);
        m2 = Pair::of (l.m2, r.m2);
    }

    void load (const SvfSection& l, const SvfSection& r) noexcept
    {
        loadCoefficients (l, r);
        s1 = Pair::of (l.ic1eq[0], r.ic1eq[0]);
        s2 = Pair::of (l.ic2eq[0], r.ic2eq[0]);
    }

    void store (SvfSection& l, SvfSection& r) const noexcept
    {
        l.ic1eq[0] = s1.left();
        r.ic1eq[0] = s1.right();
        l.ic2eq[0] = s2.left();
        r.ic2eq[0] = s2.right();
    }

    void clear() noexcept { s1 = s2 = Pair::all (0.0f); }

    // SvfSection::processSample, term for term.
    Pair process (Pair x) noexcept
    {
        const Pair e = x - s2;
        const Pair band = a1 * s1 + a2 * e;
        const Pair low = s2 + a2 * s1 + a3 * e;
        s1 = Pair::all (2.0f) * band - s1;
        s2 = Pair::all (2.0f) * low - s2;
        return m0 * x + m1 * band + m2 * low;
    }
};

// Reads two lines at the lanes' delays, as LazyClearLine::read does for each.
inline Pair readPair (const LazyClearLine& l, const LazyClearLine& r, Pair delay) noexcept
{
    const float dl = delay.left(), dr = delay.right();
    const int nl = (int) dl, nr = (int) dr;
    if (! (nl + 2 < l.fresh && nr + 2 < r.fresh))
        return Pair::of (l.read (dl), r.read (dr));

    const float* bl = l.line.buffer.data();
    const float* br = r.line.buffer.data();
    const int il = l.line.writeIndex - nl, ir = r.line.writeIndex - nr;
    const int ml = l.line.mask, mr = r.line.mask;
    const Pair yNewer = Pair::of (bl[(il + 1) & ml], br[(ir + 1) & mr]);
    const Pair y0 = Pair::of (bl[il & ml], br[ir & mr]);
    const Pair y1 = Pair::of (bl[(il - 1) & ml], br[(ir - 1) & mr]);
    const Pair y2 = Pair::of (bl[(il - 2) & ml], br[(ir - 2) & mr]);
    const Pair f = Pair::of (dl - (float) nl, dr - (float) nr);
    const Pair c1 = Pair::all (0.5f) * (y1 - yNewer);
    const Pair c2 = yNewer - Pair::all (2.5f) * y0 + Pair::all (2.0f) * y1 - Pair::all (0.5f) * y2;
    const Pair c3 = Pair::all (0.5f) * (y2 - yNewer) + Pair::all (1.5f) * (y0 - y1);
    const Pair h = ((c3 * f + c2) * f + c1) * f + y0;
    return select (f < Pair::all (1e-6f), y0, h);
}

// A pair of delaymath::Rotor records.
struct RotorPair
{
    Pair c, s, rc, rs;

    void load (const delaymath::Rotor& l, const delaymath::Rotor& r) noexcept
    {
        c = Pair::of (l.c, r.c);
        s = Pair::of (l.s, r.s);
        rc = Pair::of (l.rc, r.rc);
        rs = Pair::of (l.rs, r.rs);
    }

    void store (delaymath::Rotor& l, delaymath::Rotor& r) const noexcept
    {
        l.c = c.left();
        r.c = c.right();
        l.s = s.left();
        r.s = s.right();
    }

    void step() noexcept
    {
        const Pair nc = c * rc - s * rs;
        s = s * rc + c * rs;
        c = nc;
    }
};

} // namespace vh::delaylanes
