#pragma once

#include <cmath>

namespace vh
{

// The soft-clipping curve family shared by the amp and the saturators, and the process-wide record
// of the biased stage's constants and of the tabulated antiderivative of the asymmetric curve.
// Clipping stages remove aliasing by first-order antiderivative evaluation, so every curve comes with
// its antiderivative. The functions are pure and allocation-free (any thread).

// x (x^2 + 27) / (9 x^2 + 27) inside (-3, 3), exactly +-1 beyond: odd, slope 1 at 0, flat from +-3.
inline double clipCurve (double x) noexcept
{
    if (x >= 3.0)
        return 1.0;
    if (x <= -3.0)
        return -1.0;
    const double x2 = x * x;
    return x * (x2 + 27.0) / (9.0 * x2 + 27.0);
}

// clipCurve in single precision, for curves that are evaluated in float throughout (the saturation
// styles' Tape, Console and Warm Clip curves). Same pieces and the same +-3 switch.
inline float clipCurveFloat (float x) noexcept
{
    if (x >= 3.0f)
        return 1.0f;
    if (x <= -3.0f)
        return -1.0f;
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// The antiderivative of clipCurve that is 0 at 0 (even).
inline double clipIntegral (double x) noexcept
{
    const double a = std::abs (x);
    if (a >= 3.0)
        return a - 3.0 + 2.348392481493187;   // the value at 3: 1/2 + (4/3) ln 4
    const double x2 = x * x;
    return x2 / 18.0 + (4.0 / 3.0) * std::log1p (x2 / 3.0);
}

// clipCurve made asymmetric: positive excursions expanded, negative ones compressed; 0 at 0 with
// slope 1 there.
inline double asymCurve (double x) noexcept
{
    const double y = clipCurve (x);
    return y + 0.6 * (std::sqrt (y * y + 0.01) - 0.1);
}

// One per process, read-only once built. Fields in this order.
struct ShaperTables
{
    static constexpr int gridPoints = 3073;        // x_i = -3 + i / 512, i = 0..3072
    static constexpr double cellsPerUnit = 512.0;

    double bias = 0.0;           // operating point of the biased single-ended stage
    double biasCurve = 0.0;      // clipCurve (bias)
    double biasSlopeInv = 0.0;   // 1 / clipCurve'(bias)
    double biasIntegral = 0.0;   // clipIntegral (bias)
    double pushPullGain = 0.0;   // 1 / 0.97
    double integral[gridPoints] {};   // antiderivative of asymCurve at x_i, 0 at x = 0
    double curve[gridPoints] {};      // asymCurve at x_i

    // The antiderivative of asymCurve from the tables: cubic Hermite inside [-3, 3] (the curve table
    // gives the slopes), linear beyond. A NaN argument reads as 0.
    double integralAt (double x) const noexcept
    {
        if (x >= 3.0)
            return integral[gridPoints - 1] + (x - 3.0) * curve[gridPoints - 1];
        if (x <= -3.0)
            return integral[0] + (x + 3.0) * curve[0];
        if (std::isnan (x))
            return 0.0;
        const double u = (x + 3.0) * cellsPerUnit;
        int h = (int) u;
        if (h > gridPoints - 2)
            h = gridPoints - 2;
        const double t = u - h, t2 = t * t, t3 = t2 * t;
        return integral[h] * (2.0 * t3 - 3.0 * t2 + 1.0) + (curve[h] / cellsPerUnit) * (t3 - 2.0 * t2 + t)
             + integral[h + 1] * (3.0 * t2 - 2.0 * t3) + (curve[h + 1] / cellsPerUnit) * (t3 - t2);
    }
};

// Fills a record (pure; the getter below calls it once).
void initShaperTables (ShaperTables& tables) noexcept;

// The shared record, built on the first call anywhere in the process. Every module that reads it
// calls this from prepare, so the build never lands on the audio thread; later calls cost only the
// check of the one-time guard. Read the tables in place; never copy them.
const ShaperTables& shaperTables() noexcept;

} // namespace vh
