#pragma once

#include <cmath>

// Decibel conversions over whole spectra, on the widest vectors the processor has (see dsp/Simd.h),
// with Highway's vector logarithm and exponential. Spectral frames convert every bin between power
// and decibels, and a library call per bin costs more than the rest of such a pass.
//
// Accuracy: the logarithm is within a few float ulps of the library's (about 1e-6 dB at the levels
// audio reaches); the exponential within 2e-7 relative of 2^x for its float argument x (rounding
// that argument adds about 1e-8 per dB), and exactly 1 for 0 dB. Out-of-domain input stays finite:
// powers at or below zero (and NaN) count as the smallest normal float, an infinite power as the
// largest float; attenuations beyond about +-758 dB (and NaN) clamp there, NaN to the small end.
//
// Writes only the caller's memory (in place is allowed), no allocation, any thread.
namespace vh
{

// db[i] = 10 log10 (power[i] + offset), the sum rounded to float first.
void powerToDecibels (const float* power, float* db, int n, float offset) noexcept;

// gain[i] = 10^(-attenuationDb[i] / 20): the gain that takes attenuationDb[i] off.
void attenuationToGain (const float* attenuationDb, float* gain, int n) noexcept;

namespace vectorlogexp
{
    constexpr float tenOverLn10 = 4.342944819032518f;           // 10 / ln (10)
    constexpr float minusLog2TenOver20 = -0.1660964047443681f;   // -log2 (10) / 20
    constexpr float exp2Limit = 126.0f;
    constexpr float smallestNormal = 1.17549435e-38f, largest = 3.40282347e+38f;

    // The plain forms (the oracle of the vector ones), with the same out-of-domain rules.
    namespace scalar
    {
        inline float decibels (float power, float offset) noexcept
        {
            const float x = power + offset;
            return 10.0f * std::log10 (x > smallestNormal ? (x < largest ? x : largest) : smallestNormal);
        }

        inline float gain (float attenuationDb) noexcept
        {
            const float x = attenuationDb * minusLog2TenOver20;
            return std::exp2 (x > -exp2Limit ? (x < exp2Limit ? x : exp2Limit) : -exp2Limit);
        }
    } // namespace scalar
} // namespace vectorlogexp

} // namespace vh
