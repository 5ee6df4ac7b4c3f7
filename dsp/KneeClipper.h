#pragma once

#include <cmath>

namespace vh
{

// A clipper with a soft knee that approaches 1 and never reaches it, and its first-order
// antiderivative step, which removes most of the aliasing a clipper makes at a given rate.
//
// In normalised units (the clip level is 1): with knee width w and knee start E = 1 - w, the curve
// is the identity up to E and sign(x) (E + w tanh((|x| - E) / w)) beyond it. A width below
// hardWidth makes it a hard clip at +-1. The antiderivative step returns the mean of the curve over
// the straight line from the previous input to this one, (F(x) - F(previous)) / (x - previous); it
// delays the curve by half a sample, so callers compare it with the mean of the two clean inputs.
//
// A plain value type: pure functions of the knee, double precision, no allocation (any thread). The
// transcendental functions run only above the knee start; below it the antiderivative is a square.
struct KneeClipper
{
    static constexpr double hardWidth = 1.0e-4;
    static constexpr double flatStep = 1.0e-9;   // a smaller step is shaped directly, without the division

    double width = 0.0;   // w; hard clip below hardWidth (and for a width that is no number)
    double start = 1.0;   // E = 1 - w
    bool hard = true;

    KneeClipper() noexcept = default;
    explicit KneeClipper (double kneeWidth) noexcept { setWidth (kneeWidth); }

    void setWidth (double kneeWidth) noexcept
    {
        hard = ! (kneeWidth >= hardWidth);
        width = hard ? 0.0 : kneeWidth;
        start = 1.0 - width;
    }

    // The static curve k(x): odd, slope 1 up to the knee start, |k| < 1 (hard: clamp to +-1).
    double curve (double x) const noexcept
    {
        if (hard)
            return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x);
        const double a = std::abs (x);
        if (a <= start)
            return x;
        const double y = start + width * std::tanh ((a - start) / width);
        return x < 0.0 ? -y : y;
    }

    // F(x), the antiderivative of the curve that is 0 at 0 (even): x^2 / 2 up to the knee start,
    // then E^2 / 2 + E (|x| - E) + w^2 ln cosh q with q = (|x| - E) / w, written with
    // ln cosh q = q + ln(1 + e^(-2q)) - ln 2 so that it stays exact for large q.
    // Hard: x^2 / 2 up to 1, |x| - 1/2 beyond.
    double antiderivative (double x) const noexcept
    {
        const double a = std::abs (x);
        if (hard)
            return a <= 1.0 ? 0.5 * x * x : a - 0.5;
        if (a <= start)
            return 0.5 * x * x;
        constexpr double ln2 = 0.693147180559945309417232121458;
        const double q = (a - start) / width;
        return 0.5 * start * start + start * (a - start) + width * width * (std::log1p (std::exp (-2.0 * q)) + q - ln2);
    }

    // The antiderivative step from the previous input to x.
    double step (double x, double previous) const noexcept
    {
        return step (x, antiderivative (x), previous, antiderivative (previous));
    }

    // The same with both antiderivatives given, for a caller that keeps F of its previous input
    // (half the transcendental work above the knee).
    double step (double x, double fx, double previous, double fPrevious) const noexcept
    {
        const double d = x - previous;
        if (std::abs (d) < flatStep)
            return curve (0.5 * (x + previous));
        return (fx - fPrevious) / d;
    }
};

} // namespace vh
