/*
 * Turns a sample rate into the coefficients of two biquads, each mapped from its analogue corner
 * frequency by the bilinear transform and divided by its own a0.
 */
#include "core/KWeighting.h"

#include <cmath>

namespace vh
{

KWeighting designKWeighting (double fs) noexcept
{
    KWeighting k;

    // Stage 1: the high shelf that models the acoustic effect of the head.
    {
        // The tangent makes up for the transform's frequency warping: at 48 kHz t is about 0.1105.
        // The shelf's gain comes out as 1 at DC and vh at half the sample rate.
        const double t = std::tan (5284.078578647628 / fs);   // pi * 1681.974450955533 Hz
        const double q = 0.7071752369554196;
        const double vh = 1.5848647011308556;                 // 10^(3.999843853973347 / 20)
        const double vb = 1.2587209302325617;                 // vh^0.4996667741545416
        const double a0 = 1.0 + t / q + t * t;
        k.shelfB0 = (vh + vb * t / q + t * t) / a0;
        k.shelfB1 = 2.0 * (t * t - vh) / a0;
        k.shelfB2 = (vh - vb * t / q + t * t) / a0;
        k.shelfA1 = 2.0 * (t * t - 1.0) / a0;
        k.shelfA2 = (1.0 - t / q + t * t) / a0;
    }

    // Stage 2: the high-pass.
    {
        const double t = std::tan (119.8061151453059 / fs);   // pi * 38.13547087602444 Hz
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + t / q + t * t;
        // These sum to 0, so DC is removed entirely; only the feedback terms are divided by a0.
        k.highPassB0 = 1.0;
        k.highPassB1 = -2.0;
        k.highPassB2 = 1.0;
        k.highPassA1 = 2.0 * (t * t - 1.0) / a0;
        k.highPassA2 = (1.0 - t / q + t * t) / a0;
    }
    return k;
}

} // namespace vh
