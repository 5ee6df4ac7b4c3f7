#pragma once

namespace vh
{

// The two K-weighting stages of ITU-R BS.1770 for one sample rate: a high shelf (the head's
// acoustic effect) and a high-pass, each a biquad with a0 normalised to 1. The high-pass numerator
// is left unnormalised (1, -2, 1), as the standard gives it. Every loudness meter of the system
// takes its coefficients from here, so they all weight the same way.
struct KWeighting
{
    double shelfB0 = 0, shelfB1 = 0, shelfB2 = 0, shelfA1 = 0, shelfA2 = 0;
    double highPassB0 = 1, highPassB1 = -2, highPassB2 = 1, highPassA1 = 0, highPassA2 = 0;
};

// The design for a rate in Hz (double precision; at 48 kHz the standard's tabulated values). The
// caller passes a positive finite rate. Pure; any thread.
KWeighting designKWeighting (double sampleRate) noexcept;

} // namespace vh
