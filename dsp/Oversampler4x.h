#pragma once

#include "dsp/OversamplingFir.h"
#include <algorithm>
#include <array>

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
//
// Kernels: the two steps run on the widest vectors the processor has (dsp/Simd.h), picked when the
// oversampler is constructed, and give the same bits as their plain forms oversampling::
// upsample4xScalar / decimate4xScalar on every instruction set: both sum in the vector form's order.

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

struct Oversampler4x;

// The pair of steps one oversampler calls: the dispatched forms of the best instruction set this
// processor has, or the plain forms while vh::simd::forceScalar is on. Message thread.
struct Oversampler4xKernels
{
    void (*up) (Oversampler4x&, int, float*, float);
    float (*down) (Oversampler4x&, int, const float*, const float*);
};
Oversampler4xKernels oversampler4xKernels() noexcept;

struct Oversampler4x
{
    static constexpr int maxChannels = 2;
    static constexpr int latencySamples = 32;      // base-rate samples, up plus down
    static constexpr int historyLength = 64;       // base-rate inputs kept by the interpolator
    static constexpr int decimationLength = 64;    // groups of four high-rate values kept
    static constexpr int cleanLength = 64;

    Oversampler4x() noexcept : upTable (&upsamplePhaseTable()), kernels (oversampler4xKernels()) { decimatorFir(); }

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
    Oversampler4xKernels kernels;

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
// The plain forms: the oracle the dispatched kernels are tested against, and what runs while the
// scalar forms are forced. Each sums in the order the vector kernels do (four running sums, joined
// pairwise), so every form gives the same bits.

inline float* pushHistory (Oversampler4x& s, int ch, float x) noexcept
{
    auto& pos = s.historyPos[(size_t) ch];
    pos = (pos - 1) & (Oversampler4x::historyLength - 1);
    auto& h = s.history[(size_t) ch];
    h[(size_t) pos] = x;
    h[(size_t) (pos + Oversampler4x::historyLength)] = x;
    return h.data() + pos;   // x[n - k] is element k, for k < historyLength
}

// Moves the decimator's ring one group on and returns where the new group goes (group n - k then
// starts at element 4k); fills group[0..3] with its values and keeps phases 1..3 for the next one.
inline float* advanceGroup (Oversampler4x& s, int ch, const float v[4], float group[4]) noexcept
{
    auto& pos = s.decimationPos[(size_t) ch];
    pos = (pos - 1) & (Oversampler4x::decimationLength - 1);
    auto& pend = s.pending[(size_t) ch];
    group[0] = v[0];
    group[1] = pend[2];
    group[2] = pend[1];
    group[3] = pend[0];
    pend[0] = v[1];
    pend[1] = v[2];
    pend[2] = v[3];
    return s.decimation[(size_t) ch].data() + 4 * pos;
}

inline const float* pushGroup (Oversampler4x& s, int ch, const float v[4]) noexcept
{
    float group[4];
    float* a = advanceGroup (s, ch, v, group);
    float* b = a + 4 * Oversampler4x::decimationLength;
    for (int i = 0; i < 4; ++i)
        a[i] = b[i] = group[i];
    return a;
}

// Rows k = 4i + j feed running sum j (row 32 joins sum 0); out = (sum0 + sum1) + (sum2 + sum3).
inline void upsample4xScalar (Oversampler4x& s, int ch, float out[4], float x) noexcept
{
    const float* xs = pushHistory (s, ch, x);
    const auto& rows = s.upTable->rows;
    for (int p = 0; p < 4; ++p)
    {
        float acc[4];
        for (int j = 0; j < 4; ++j)
            acc[j] = rows[j][p] * xs[j];
        for (int k = 4; k < upsampleRows - 1; ++k)
            acc[k & 3] += rows[k][p] * xs[k];
        acc[0] += rows[upsampleRows - 1][p] * xs[upsampleRows - 1];
        out[p] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }
}

// Taps m = 16i + 4j + l feed lane l of running sum j; the sixteen sums are joined as a four-lane
// vector form does it (pairs of sums, then lanes 0 + 2 and 1 + 3, then those two), and the last
// tap is added to that.
inline float decimate4xScalar (Oversampler4x& s, int ch, const float* table, const float v[4]) noexcept
{
    const float* g = pushGroup (s, ch, v);
    float acc[16];
    for (int m = 0; m < 16; ++m)
        acc[m] = table[m] * g[m];
    for (int m = 16; m < decimatorFirTaps - 1; ++m)
        acc[m & 15] += table[m] * g[m];
    float lane[4];
    for (int l = 0; l < 4; ++l)
        lane[l] = (acc[l] + acc[4 + l]) + (acc[8 + l] + acc[12 + l]);
    return ((lane[0] + lane[2]) + (lane[1] + lane[3])) + table[decimatorFirTaps - 1] * g[decimatorFirTaps - 1];
}
} // namespace oversampling

// One base-rate sample x of channel ch in, its four high-rate samples out[0..3] in time order.
inline void upsample4x (Oversampler4x& s, int ch, float out[4], float x) noexcept
{
    s.kernels.up (s, ch, out, x);
}

// The four high-rate values v[0..3] of one base-rate sample of channel ch in (phase 0 first), one
// base-rate value out: the 129-tap dot product of `table` with the history, taken right after phase
// 0 is stored, so the newest value meets table[0] and phases 1..3 only reach later outputs.
inline float decimate4x (Oversampler4x& s, int ch, const float* table, const float v[4]) noexcept
{
    return s.kernels.down (s, ch, table, v);
}

} // namespace vh
