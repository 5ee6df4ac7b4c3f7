#pragma once

#include "dsp/OversamplingFir.h"
#include <algorithm>
#include <array>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define VH_OVERSAMPLER4X_SSE 1
#else
 #define VH_OVERSAMPLER4X_SSE 0
#endif

namespace vh
{

// Four-times polyphase oversampling for nonlinear stages that run one base-rate sample at a time:
// the interpolating step upsample4x (with the shared oversamplingFir), a decimation step that takes
// its 129-tap table (decimatorFir, or oversamplingFir for users that want the wider band), and the
// clean delay that keeps a base-rate path aligned with the oversampled one. Both filters are linear
// phase, 16 base-rate samples each, so up, process, down is a fixed 32-sample latency.
//
// Tables: process-wide, built once behind function-local statics. Constructing an Oversampler4x
// builds both (constructors run on the message thread), so the audio thread never builds one.
//
// State: Oversampler4x holds one or two channels; it allocates nothing and is touched only by its
// owner's audio thread. Both filters read their history as one contiguous run: each ring is stored
// twice (a write lands at p and p + length) and grows downwards, so the newest value comes first and
// meets tap 0. Wrapping costs a mask.

constexpr int decimatorFirTaps = 129;
constexpr int decimatorFirCentre = 64;
using DecimatorFirTable = std::array<float, decimatorFirTaps>;

// The decimation low-pass: Kaiser-windowed (beta 9) ideal low-pass with its edge at 0.42 of the
// base rate, normalised to unit gain at DC; entry k is the tap at offset k - 64. Pure.
DecimatorFirTable buildDecimatorFir() noexcept;

// The shared decimation table, built on the first call anywhere in the process.
const DecimatorFirTable& decimatorFir() noexcept;

// oversamplingFir rearranged for the four interpolation phases: row k holds 4 h[4k + p] for
// p = 0..3 (zero past tap 128), so one row times x[n - k] adds to all four outputs at once.
constexpr int upsampleRows = 33;
struct alignas (16) UpsamplePhaseTable
{
    float rows[upsampleRows][4] {};
};
const UpsamplePhaseTable& upsamplePhaseTable() noexcept;

struct Oversampler4x
{
    static constexpr int maxChannels = 2;
    static constexpr int latencySamples = 32;      // base-rate samples, up plus down
    static constexpr int historyLength = 64;       // base-rate inputs kept by the interpolator
    static constexpr int decimationLength = 64;    // groups of four high-rate values kept
    static constexpr int cleanLength = 64;

    Oversampler4x() noexcept : upTable (&upsamplePhaseTable()) { decimatorFir(); }

    // Clears every ring and position (tables stay).
    void reset() noexcept
    {
        for (auto& h : history)
            h.fill (0.0f);
        for (auto& r : decimation)
            r.fill (0.0f);
        for (auto& p : pending)
            p.fill (0.0f);
        for (auto& c : clean)
            c.fill (0.0f);
        historyPos.fill (0);
        decimationPos.fill (0);
        cleanPos = 0;
    }

    // Stores x for channel ch at the shared clean-delay position and returns the value written
    // latencySamples earlier. Call advanceCleanDelay once after all channels of a sample.
    float cleanDelay (int ch, float x) noexcept
    {
        auto& ring = clean[(size_t) ch];
        ring[(size_t) cleanPos] = x;
        return ring[(size_t) ((cleanPos - latencySamples) & (cleanLength - 1))];
    }

    void advanceCleanDelay() noexcept { cleanPos = (cleanPos + 1) & (cleanLength - 1); }

    const UpsamplePhaseTable* upTable;

    // Interpolator input history per channel, newest first from historyPos.
    std::array<std::array<float, 2 * historyLength>, maxChannels> history {};
    std::array<int, maxChannels> historyPos {};

    // Decimator history per channel: one group of four per base-rate sample, newest group first from
    // decimationPos. Group n holds (v0[n], v3[n-1], v2[n-1], v1[n-1]), the high-rate values
    // 4n, 4n-1, 4n-2, 4n-3, so the taps d[4k .. 4k+3] meet group n-k in order.
    alignas (16) std::array<std::array<float, 2 * 4 * decimationLength>, maxChannels> decimation {};
    std::array<int, maxChannels> decimationPos {};
    std::array<std::array<float, 3>, maxChannels> pending {};   // phases 1..3 of the last sample

    std::array<std::array<float, cleanLength>, maxChannels> clean {};
    int cleanPos = 0;
};

namespace oversampling
{
// The two forms of each step. upsample4x and decimate4x pick the vector form where the target has
// one; tests run both over the same cases.

inline float* pushHistory (Oversampler4x& s, int ch, float x) noexcept
{
    auto& pos = s.historyPos[(size_t) ch];
    pos = (pos - 1) & (Oversampler4x::historyLength - 1);
    auto& h = s.history[(size_t) ch];
    h[(size_t) pos] = x;
    h[(size_t) (pos + Oversampler4x::historyLength)] = x;
    return h.data() + pos;   // x[n - k] is element k, for k < historyLength
}

inline const float* pushGroup (Oversampler4x& s, int ch, const float v[4]) noexcept
{
    auto& pos = s.decimationPos[(size_t) ch];
    pos = (pos - 1) & (Oversampler4x::decimationLength - 1);
    auto& pend = s.pending[(size_t) ch];
    float* a = s.decimation[(size_t) ch].data() + 4 * pos;
    float* b = a + 4 * Oversampler4x::decimationLength;
    a[0] = b[0] = v[0];
    a[1] = b[1] = pend[2];
    a[2] = b[2] = pend[1];
    a[3] = b[3] = pend[0];
    pend[0] = v[1];
    pend[1] = v[2];
    pend[2] = v[3];
    return a;   // group n - k starts at element 4k
}

inline void upsample4xScalar (Oversampler4x& s, int ch, float out[4], float x) noexcept
{
    const float* xs = pushHistory (s, ch, x);
    const auto& rows = s.upTable->rows;
    float acc[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int k = 0; k < upsampleRows; ++k)
        for (int p = 0; p < 4; ++p)
            acc[p] += rows[k][p] * xs[k];
    for (int p = 0; p < 4; ++p)
        out[p] = acc[p];
}

inline float decimate4xScalar (Oversampler4x& s, int ch, const float* table, const float v[4]) noexcept
{
    const float* g = pushGroup (s, ch, v);
    float acc = 0.0f;
    for (int m = 0; m < decimatorFirTaps; ++m)
        acc += table[m] * g[m];
    return acc;
}

#if VH_OVERSAMPLER4X_SSE
// Four independent sums per step, so the adds pipeline instead of waiting on each other.
inline void upsample4xSse (Oversampler4x& s, int ch, float out[4], float x) noexcept
{
    const float* xs = pushHistory (s, ch, x);
    const auto& rows = s.upTable->rows;
    __m128 a0 = _mm_mul_ps (_mm_load_ps (rows[0]), _mm_set1_ps (xs[0]));
    __m128 a1 = _mm_mul_ps (_mm_load_ps (rows[1]), _mm_set1_ps (xs[1]));
    __m128 a2 = _mm_mul_ps (_mm_load_ps (rows[2]), _mm_set1_ps (xs[2]));
    __m128 a3 = _mm_mul_ps (_mm_load_ps (rows[3]), _mm_set1_ps (xs[3]));
    for (int k = 4; k < upsampleRows - 1; k += 4)
    {
        a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_load_ps (rows[k]), _mm_set1_ps (xs[k])));
        a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_load_ps (rows[k + 1]), _mm_set1_ps (xs[k + 1])));
        a2 = _mm_add_ps (a2, _mm_mul_ps (_mm_load_ps (rows[k + 2]), _mm_set1_ps (xs[k + 2])));
        a3 = _mm_add_ps (a3, _mm_mul_ps (_mm_load_ps (rows[k + 3]), _mm_set1_ps (xs[k + 3])));
    }
    a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_load_ps (rows[upsampleRows - 1]), _mm_set1_ps (xs[upsampleRows - 1])));
    _mm_storeu_ps (out, _mm_add_ps (_mm_add_ps (a0, a1), _mm_add_ps (a2, a3)));
}

inline float decimate4xSse (Oversampler4x& s, int ch, const float* table, const float v[4]) noexcept
{
    // The new group is built in a register and stored whole: four scalar stores read back as one
    // vector would stall on store forwarding.
    auto& pos = s.decimationPos[(size_t) ch];
    pos = (pos - 1) & (Oversampler4x::decimationLength - 1);
    auto& pend = s.pending[(size_t) ch];
    float* g = s.decimation[(size_t) ch].data() + 4 * pos;
    const __m128 group = _mm_setr_ps (v[0], pend[2], pend[1], pend[0]);
    _mm_store_ps (g, group);
    _mm_store_ps (g + 4 * Oversampler4x::decimationLength, group);
    pend[0] = v[1];
    pend[1] = v[2];
    pend[2] = v[3];
    __m128 a0 = _mm_mul_ps (_mm_loadu_ps (table), group);
    __m128 a1 = _mm_mul_ps (_mm_loadu_ps (table + 4), _mm_load_ps (g + 4));
    __m128 a2 = _mm_mul_ps (_mm_loadu_ps (table + 8), _mm_load_ps (g + 8));
    __m128 a3 = _mm_mul_ps (_mm_loadu_ps (table + 12), _mm_load_ps (g + 12));
    for (int m = 16; m < decimatorFirTaps - 1; m += 16)
    {
        a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_loadu_ps (table + m), _mm_load_ps (g + m)));
        a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_loadu_ps (table + m + 4), _mm_load_ps (g + m + 4)));
        a2 = _mm_add_ps (a2, _mm_mul_ps (_mm_loadu_ps (table + m + 8), _mm_load_ps (g + m + 8)));
        a3 = _mm_add_ps (a3, _mm_mul_ps (_mm_loadu_ps (table + m + 12), _mm_load_ps (g + m + 12)));
    }
    __m128 sum = _mm_add_ps (_mm_add_ps (a0, a1), _mm_add_ps (a2, a3));
    sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
    sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
    return _mm_cvtss_f32 (sum) + table[decimatorFirTaps - 1] * g[decimatorFirTaps - 1];
}
#endif
} // namespace oversampling

// One base-rate sample x of channel ch in, its four high-rate samples out[0..3] in time order.
inline void upsample4x (Oversampler4x& s, int ch, float out[4], float x) noexcept
{
#if VH_OVERSAMPLER4X_SSE
    oversampling::upsample4xSse (s, ch, out, x);
#else
    oversampling::upsample4xScalar (s, ch, out, x);
#endif
}

// The four high-rate values v[0..3] of one base-rate sample of channel ch in (phase 0 first), one
// base-rate value out: the 129-tap dot product of `table` with the history, taken right after phase
// 0 is stored, so the newest value meets table[0] and phases 1..3 only reach later outputs.
inline float decimate4x (Oversampler4x& s, int ch, const float* table, const float v[4]) noexcept
{
#if VH_OVERSAMPLER4X_SSE
    return oversampling::decimate4xSse (s, ch, table, v);
#else
    return oversampling::decimate4xScalar (s, ch, table, v);
#endif
}

} // namespace vh
