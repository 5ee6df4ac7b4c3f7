#pragma once

// The de-esser's two block passes on the widest vectors the processor has (dsp/Simd.h): detector
// powers to decibels, and the split shelf's design from the smoothed reductions. The dispatched
// forms and the plain ones below give the same bits. Plain C++; any thread; no allocation.
#include <cstdint>
#include <cstring>

namespace vh::deesser
{

// 10 log10 (x) of count positive, normal powers: x = m 2^e with m in [0.75, 1.5), log2 m from the
// atanh series to the t^7 term (|t| <= 0.2, error below 2e-7).
void powerDb (const float* in, float* out, int count) noexcept;

// The split shelf's design for count reductions (0..24 dB, the range's limit) with their corner
// coefficients: q = g^(1/4) = 10^(-dB / 80) from the exponential series to the z^8 term on
// [-0.7, 0] (error below 1e-7; exactly 1 at 0 dB, so that no reduction passes the signal bit for
// bit), A = sqrt g, g, G = corner q and the shelf's a1.
struct ShelfDesigns
{
    float* q;
    float* a;
    float* g;
    float* bigG;
    float* a1;
};
void designShelves (const float* reductionDb, const float* cornerG, const ShelfDesigns& out, int count) noexcept;

constexpr float shelfK = 1.4142135f;   // sqrt 2

namespace scalar
{
inline void powerDb (const float* in, float* out, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        std::int32_t bits;
        std::memcpy (&bits, in + k, sizeof (bits));
        const std::int32_t e = (bits - 0x3f400000) >> 23;
        const std::int32_t mantissaBits = bits - (std::int32_t) ((std::uint32_t) e << 23);
        float m;
        std::memcpy (&m, &mantissaBits, sizeof (m));
        const float t = (m - 1.0f) / (m + 1.0f);
        const float t2 = t * t;
        const float log2x = (float) e + t * (2.8853900818f + t2 * (0.9617966939f + t2 * (0.5770780164f + t2 * 0.4121985831f)));
        out[k] = log2x * 3.0102999566f;
    }
}

// The exponential series' coefficients, highest first after c8, and -ln 10 / 80.
constexpr float seriesC8 = 1.0f / 40320.0f, seriesC7 = 1.0f / 5040.0f, perDb = -0.028782314f;
constexpr float series[7] = { 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f, 1.0f };

inline void designShelves (const float* reductionDb, const float* cornerG, const ShelfDesigns& out, int from, int to) noexcept
{
    for (int j = from; j < to; ++j)
    {
        const float x = reductionDb[j] * perDb;
        const float z = x > -0.7f ? x : -0.7f;   // a NaN becomes the limit
        float p = seriesC7 + z * seriesC8;
        for (float coefficient : series)
            p = coefficient + z * p;
        const float G = cornerG[j] * p;
        out.q[j] = p;
        out.a[j] = p * p;
        out.g[j] = out.a[j] * out.a[j];
        out.bigG[j] = G;
        out.a1[j] = 1.0f / (1.0f + G * (G + shelfK));
    }
}
} // namespace scalar

} // namespace vh::deesser
