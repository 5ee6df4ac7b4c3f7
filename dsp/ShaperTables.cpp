#include "dsp/ShaperTables.h"

namespace vh
{

void initShaperTables (ShaperTables& t) noexcept
{
    constexpr int n = ShaperTables::gridPoints;
    for (int i = 0; i < n; ++i)
        t.integral[i] = t.curve[i] = 0.0;

    // Stored as literals: the amp's closed-form stage is tuned to these exact values.
    t.bias = 0.25;
    t.biasCurve = 0.24546485260770975;
    t.biasSlopeInv = 1.0567264929603535;
    t.biasIntegral = 0.03096460515920313;
    t.pushPullGain = 1.0309278350515465;

    constexpr double cell = 1.0 / 512.0;
    for (int i = 0; i < n; ++i)
        t.curve[i] = asymCurve ((double) i * cell - 3.0);

    // Three-point Gauss-Legendre per cell.
    constexpr double delta = 0.0007564420598061361;   // sqrt (0.6) / 1024
    double sum = 0.0;
    t.integral[0] = 0.0;
    for (int k = 0; k < n - 1; ++k)
    {
        const double m = ((double) k * cell - 3.0) + 1.0 / 1024.0;
        sum += cell * (5.0 * asymCurve (m - delta) + 8.0 * asymCurve (m) + 5.0 * asymCurve (m + delta)) / 18.0;
        t.integral[k + 1] = sum;
    }

    const double atZero = t.integral[(n - 1) / 2];
    for (int i = 0; i < n; ++i)
        t.integral[i] -= atZero;
}

const ShaperTables& shaperTables() noexcept
{
    // Static storage (constant-initialised to zeros), filled once under the one-time guard.
    static ShaperTables tables;
    static const bool built = (initShaperTables (tables), true);
    (void) built;
    return tables;
}

} // namespace vh
