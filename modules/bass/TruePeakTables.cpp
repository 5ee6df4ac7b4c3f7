/*
 * Computes the windowed-sinc taps in double precision, rescales and narrows them to float, then
 * reorders them into rows of eight phases. Each layout accessor pulls in its prototype on first
 * use, so asking for the two layouts is enough to build all four tables.
 */
#include "modules/bass/TruePeakTables.h"

#include "dsp/Oversampler4x.h"
#include "dsp/OversamplingFir.h"
#include "dsp/SmallMath.h"

#include <algorithm>
#include <cmath>

namespace vh
{

double besselI0Series20 (double x) noexcept
{
    return besselI0 (x, 20);
}

namespace
{
template <int N>
TruePeakPrototype<N> buildPrototype() noexcept
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr int half = 4 * N;
    const double norm = besselI0Series20 (8.0);

    double taps[TruePeakPrototype<N>::taps];
    double sum = 0.0;
    for (int i = -half; i <= half; ++i)
    {
        // The quotient would be 0 / 0 at the centre, so its limit (pi / 8) / pi = 0.125 is written
        // out.
        const double sinc = i == 0 ? 0.125 : std::sin (i * pi / 8.0) / (i * pi);
        const double r = (double) i / half;
        // The max keeps rounding near the ends from handing sqrt a negative value; at i = half, r
        // is 1 and the window is 1 / I0(8).
        const double window = besselI0Series20 (8.0 * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
        taps[half + i] = sinc * window;
        sum += taps[half + i];
    }
    TruePeakPrototype<N> p;
    for (int k = 0; k < TruePeakPrototype<N>::taps; ++k)
        p.tap[(size_t) k] = (float) (taps[k] * 8.0 / sum);
    return p;
}

template <int N>
TruePeakLayout<N> buildLayout (const TruePeakPrototype<N>& prototype) noexcept
{
    TruePeakLayout<N> t;
    for (int p = 0; p < 8; ++p)
        for (int j = 0; j <= N; ++j)
        {
            // With N = 32, phase 3 takes tap 259 at position 0, past the last index 256, so it
            // stores 0; position 1 takes tap 251 and position 32 tap 3.
            const int index = 8 * (N - j) + p;
            t.rows[j][p] = index < TruePeakPrototype<N>::taps ? prototype.tap[(size_t) index] : 0.0f;
        }
    return t;
}
} // namespace

TruePeakPrototype257 buildTruePeakPrototype257() noexcept { return buildPrototype<32>(); }
TruePeakPrototype1025 buildTruePeakPrototype1025() noexcept { return buildPrototype<128>(); }

const TruePeakPrototype257& truePeakPrototype257() noexcept
{
    static const TruePeakPrototype257 table = buildTruePeakPrototype257();
    return table;
}

const TruePeakPrototype1025& truePeakPrototype1025() noexcept
{
    static const TruePeakPrototype1025 table = buildTruePeakPrototype1025();
    return table;
}

const TruePeakLayout257& truePeakLayout257() noexcept
{
    static const TruePeakLayout257 table = buildLayout (truePeakPrototype257());
    return table;
}

const TruePeakLayout1025& truePeakLayout1025() noexcept
{
    static const TruePeakLayout1025 table = buildLayout (truePeakPrototype1025());
    return table;
}

void ensureTruePeakTables() noexcept
{
    // Called only for the side effect of building; the returned references are dropped.
    oversamplingFir();
    decimatorFir();
    truePeakLayout257();
    truePeakLayout1025();
}

} // namespace vh
