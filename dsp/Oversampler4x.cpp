/*
 * Computes the two coefficient tables of the 4x oversampler, the interpolator's by regrouping a
 * shared filter and the decimator's from a windowed sinc, and keeps each in a function-local
 * static that later calls return by reference.
 */
#include "dsp/Oversampler4x.h"
#include "dsp/SmallMath.h"

#include <cmath>

namespace vh
{

namespace
{
UpsamplePhaseTable buildUpsamplePhaseTable() noexcept
{
    const auto& h = oversamplingFir();
    UpsamplePhaseTable t;
    for (int k = 0; k < upsampleRows; ++k)
        for (int p = 0; p < 4; ++p)
        {
            const int tap = 4 * k + p;
            // Each output phase meets only every fourth tap, so the factor 4 restores the level.
            // In the last row (k = 32) only p = 0 is a real tap, 128; 129 to 131 are padding.
            t.rows[k][p] = tap < oversamplingFirTaps ? 4.0f * h[(size_t) tap] : 0.0f;
        }
    return t;
}
} // namespace

DecimatorFirTable buildDecimatorFir() noexcept
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr double edge = 0.21;   // of the high-rate Nyquist frequency: 0.42 of the base rate
    constexpr double beta = 9.0;

    double taps[decimatorFirTaps];
    const double norm = besselI0 (beta);
    double sum = 0.0;
    for (int k = 0; k < decimatorFirTaps; ++k)
    {
        const double n = (double) (k - decimatorFirCentre);
        // At the centre tap the quotient would be 0/0; its limit is edge.
        const double ideal = n == 0.0 ? edge : std::sin (edge * pi * n) / (pi * n);
        const double r = n / 64.0;
        // At the end taps r is -1 or 1, so the window falls to 1 / norm, not to zero.
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
        taps[k] = ideal * window;
        sum += taps[k];
    }
    DecimatorFirTable table {};
    for (int k = 0; k < decimatorFirTaps; ++k)
        table[(size_t) k] = (float) (taps[k] / sum);
    return table;
}

const DecimatorFirTable& decimatorFir() noexcept
{
    // Concurrent first callers wait here until the one build has finished.
    static const DecimatorFirTable table = buildDecimatorFir();
    return table;
}

const UpsamplePhaseTable& upsamplePhaseTable() noexcept
{
    static const UpsamplePhaseTable table = buildUpsamplePhaseTable();
    return table;
}

} // namespace vh
