#pragma once

// Signal helpers shared by the rhythm and the harmonic evidence of the beat key estimator.

#include <cmath>
#include <cstddef>
#include <vector>

namespace vh::beatsignal
{

constexpr double pi = 3.141592653589793238462643383279;

inline int pc12 (long v) noexcept
{
    const auto m = (int) (v % 12);
    return m < 0 ? m + 12 : m;
}

// |X_k| of a real-only forward transform (interleaved re, im). Computed in double, so the
// plain square root is as safe as hypot here and much cheaper.
inline double binMagnitude (const std::vector<float>& spectrum, int k) noexcept
{
    const double re = spectrum[(std::size_t) (2 * k)];
    const double im = spectrum[(std::size_t) (2 * k + 1)];
    return std::sqrt (re * re + im * im);
}

// Topology-preserving state-variable low-pass section.
struct LowPass
{
    double a1 = 0, a2 = 0, a3 = 0, s1 = 0, s2 = 0;

    LowPass (double rate, double cutoff, double k)
    {
        const double g = std::tan (pi * cutoff / rate);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    double process (double x) noexcept
    {
        const double v3 = x - s2;
        const double bp = a1 * s1 + a2 * v3;
        const double lp = s2 + a2 * s1 + a3 * v3;
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        return lp;
    }
};

// Fourth-order low-pass, then every factor-th sample (the first included).
inline std::vector<float> lowPassDecimate (const float* x, std::size_t n, double rate, double cutoff, int factor)
{
    LowPass first (rate, cutoff, 1.8518518);
    LowPass second (rate, cutoff, 0.76335883);
    std::vector<float> out;
    out.reserve (n / (std::size_t) factor + 1);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double y = second.process (first.process (x[i]));
        if (i % (std::size_t) factor == 0)
            out.push_back ((float) y);
    }
    return out;
}

} // namespace vh::beatsignal
