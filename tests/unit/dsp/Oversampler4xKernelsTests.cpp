// The oversampler's dispatched steps on every instruction set against the plain forms, bit for bit
// (plain C++, so the arm64 leg runs it on NEON too).
#include "dsp/Oversampler4x.h"
#include "tests/unit/dsp/SimdPaths.h"

#include <cmath>
#include <memory>

// On every instruction set the two steps give the plain forms' bits, over both channels with
// different signals, rings that wrap many times, and the wider interpolation table as decimator.
TEST (Oversampler4x, EveryInstructionSetEqualsThePlainFormsBitForBit)
{
    const auto left = vh::test::uniformNoise (700, 11), right = vh::test::uniformNoise (700, 12);
    const auto run = [&] {
        auto os = std::make_unique<vh::Oversampler4x>();   // takes the kernels of the current choice
        std::vector<float> out;
        for (size_t i = 0; i < left.size(); ++i)
            for (int c = 0; c < 2; ++c)
            {
                float v[4];
                vh::upsample4x (*os, c, v, 3.0f * (c == 0 ? left : right)[i]);
                out.insert (out.end(), v, v + 4);
                const float* table = c == 0 ? vh::decimatorFir().data() : vh::oversamplingFir().data();
                v[1] = std::tanh (v[1]);   // something nonlinear between the two steps
                out.push_back (vh::decimate4x (*os, c, table, v));
            }
        return out;
    };
    const auto expected = vh::test::scalarOracle (run);
    vh::test::onEverySimdTarget ([&] { EXPECT_TRUE (vh::test::sameBits (run(), expected)); });
}
