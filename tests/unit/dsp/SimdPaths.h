#pragma once

#include "dsp/Simd.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vh::test
{

// Runs check once on each instruction set this build dispatches to on this processor (AVX2, SSE4,
// ... on x86-64; NEON on arm64), then restores the normal choice.
template <typename Check>
void onEverySimdTarget (Check&& check)
{
    long long targets[16];
    const int count = simd::availableTargets (targets, 16);
    ASSERT_GT (count, 0);
    for (int t = 0; t < count; ++t)
    {
        simd::useOnly (targets[t]);
        SCOPED_TRACE (simd::nameOf (targets[t]));
        check();
    }
    simd::useOnly (0);
}

// Runs make() with the plain scalar forms forced and gives back what it returned.
template <typename Make>
auto scalarOracle (Make&& make)
{
    simd::forceScalar (true);
    auto result = make();
    simd::forceScalar (false);
    return result;
}

// Bit-for-bit equality of two float or double rows, reporting the first index that differs.
template <typename T>
::testing::AssertionResult sameBits (const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (T)) != 0)
            return ::testing::AssertionFailure() << "index " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// Uniform noise in [-1, 1), reproducible.
inline std::vector<float> uniformNoise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = u (rng);
    return v;
}

} // namespace vh::test
