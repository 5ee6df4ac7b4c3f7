#pragma once

namespace vh
{

// Small pure functions more than one place computes; one definition each, so every caller gets
// the same bits. Any thread; no state.

// The smallest power of two above n (at least 1): a ring that holds n samples and one more.
inline int powerOfTwoAbove (int n) noexcept
{
    int size = 1;
    while (size <= n)
        size <<= 1;
    return size;
}

// 3x^2 - 2x^3 for x in [0, 1], as (3 - 2x) x x: a fade whose ends are flat.
inline float smoothstep (float x) noexcept
{
    return (3.0f - 2.0f * x) * x * x;
}

// The pitch class (C = 0 .. B = 11) of a note number, also below zero.
inline int pitchClassOf (long note) noexcept
{
    const auto m = (int) (note % 12);
    return m < 0 ? m + 12 : m;
}

// The modified Bessel function I0 (of Kaiser windows) by its power series, the first `terms`
// terms: sum over m of ((x/2)^m / m!)^2, each term the previous times (x / 2m)^2. 40 terms hold
// double precision up to x = 20.
inline double besselI0 (double x, int terms = 40) noexcept
{
    double term = 1.0, sum = 1.0;
    for (int m = 1; m < terms; ++m)
    {
        const double r = x / (2.0 * m);
        term *= r * r;
        sum += term;
    }
    return sum;
}

} // namespace vh
