#pragma once

// Two channels of the K-weighting chain (a high shelf, then a high-pass, each a biquad in transposed
// direct form II) run over a stretch of samples, side by side on vector lanes (dsp/Simd.h), with the
// sum of the squared outputs: the part of a loudness meter that runs on every product's audio
// thread. Every form gives the same bits: each channel's arithmetic is the plain expression's, each
// channel's squares are summed on their own, and the two sums are added at the end. Plain C++; any
// thread; no allocation.
#include "core/KWeighting.h"

#include <cmath>

namespace vh
{

// Runs l[0..n) and r[0..n) through their chains and returns the left's sum of squared outputs plus
// the right's. state holds the left's four states (shelf, shelf, high-pass, high-pass) then the
// right's, and is updated. A non-finite sample counts as 0, so it never reaches the states.
double kWeightStereoRun (const KWeighting& k, double state[8], const float* l, const float* r, int n) noexcept;

namespace kweighting::scalar
{
inline double finiteOrZero (float v) noexcept { return std::isfinite (v) ? (double) v : 0.0; }

// One sample through one channel's chain (states s[0..3]); returns the chain's output.
inline double step (const KWeighting& k, double* s, double x) noexcept
{
    const double y1 = k.shelfB0 * x + s[0];
    s[0] = (k.shelfB1 * x - k.shelfA1 * y1) + s[1];
    s[1] = k.shelfB2 * x - k.shelfA2 * y1;
    const double y2 = k.highPassB0 * y1 + s[2];
    s[2] = (k.highPassB1 * y1 - k.highPassA1 * y2) + s[3];
    s[3] = k.highPassB2 * y1 - k.highPassA2 * y2;
    return y2;
}

inline double stereoRun (const KWeighting& k, double state[8], const float* l, const float* r, int n) noexcept
{
    double left[4] = { state[0], state[1], state[2], state[3] };
    double right[4] = { state[4], state[5], state[6], state[7] };
    double sumLeft = 0.0, sumRight = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double a = step (k, left, finiteOrZero (l[i]));
        const double b = step (k, right, finiteOrZero (r[i]));
        sumLeft += a * a;
        sumRight += b * b;
    }
    for (int j = 0; j < 4; ++j)
    {
        state[j] = left[j];
        state[4 + j] = right[j];
    }
    return sumLeft + sumRight;
}
} // namespace kweighting::scalar

} // namespace vh
