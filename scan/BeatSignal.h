#pragma once

// Signal helpers shared by the rhythm and the harmonic evidence of the beat key estimator.

#include "dsp/SvfSection.h"
#include "dsp/SmallMath.h"
#include <cmath>
#include <cstddef>
#include <vector>

namespace vh::beatsignal
{

constexpr double pi = 3.141592653589793238462643383279;

// |X_k| of a real-only forward transform (interleaved re, im). Computed in double, so the
// plain square root is as safe as hypot here and much cheaper.
inline double binMagnitude (const std::vector<float>& spectrum, int k) noexcept
{
    const double re = spectrum[(std::size_t) (2 * k)];
    const double im = spectrum[(std::size_t) (2 * k + 1)];
    return std::sqrt (re * re + im * im);
}

// A low-pass section in double precision from its damping k = 1/Q.
inline SvfSectionOf<double> lowPassSection (double rate, double cutoff, double k) noexcept
{
    SvfSectionOf<double> s;
    s.sampleRate = rate;
    s.designLowPassDamped (cutoff, k);
    return s;
}

// Fourth-order low-pass, then every factor-th sample (the first included).
inline std::vector<float> lowPassDecimate (const float* x, std::size_t n, double rate, double cutoff, int factor)
{
    auto first = lowPassSection (rate, cutoff, 1.8518518);
    auto second = lowPassSection (rate, cutoff, 0.76335883);
    std::vector<float> out;
    out.reserve (n / (std::size_t) factor + 1);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double y = second.processSample (0, first.processSample (0, x[i]));
        if (i % (std::size_t) factor == 0)
            out.push_back ((float) y);
    }
    return out;
}

} // namespace vh::beatsignal
