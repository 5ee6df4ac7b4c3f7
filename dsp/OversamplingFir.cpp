/*
 * Computes the filter in double precision, narrows each tap to float and hands out one shared copy
 * of the table.
 */
#include "dsp/OversamplingFir.h"
#include "dsp/SmallMath.h"

#include <algorithm>
#include <cmath>

namespace vh
{

OversamplingFirTable buildOversamplingFir() noexcept
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr double cutoff = 0.7736171909464865;   // 0.24625 pi: 0.985 of the base-rate Nyquist at 4x
    constexpr double beta = 8.6;

    OversamplingFirTable taps {};
    const double norm = besselI0 (beta);
    double sum = 0.0;
    for (int k = 0; k < oversamplingFirTaps; ++k)
    {
        const double n = (double) (k - oversamplingFirCentre);
        // At n = 0 the quotient would be 0 / 0, so its limit, cutoff / pi = 0.24625, is written
        // out.
        const double ideal = n == 0.0 ? 0.24625 : std::sin (cutoff * n) / (pi * n);
        const double r = n / 64.0;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
        const double tap = window * ideal;
        taps[(size_t) k] = (float) tap;
        sum += tap;
    }
    for (auto& t : taps)
        t = (float) ((double) t / sum);
    return taps;
}

const OversamplingFirTable& oversamplingFir() noexcept
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const OversamplingFirTable table = buildOversamplingFir();
    return table;
}

} // namespace vh
