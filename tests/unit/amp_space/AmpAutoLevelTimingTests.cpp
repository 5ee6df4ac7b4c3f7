// The amp's Auto Level as heard over time. Switched off, the correction glides back to 0 dB with a
// 0.8 s time constant, so against a twin that never had Auto Level on (same input, same drive) the
// output sits T e^(-t / 0.8 s) dB away, T being the correction when the switch went off. The twin
// comparison cancels everything but the output gain, and each channel is checked on its own input.

#include "tests/unit/amp_space/AmpTestRig.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace vh::test;

namespace
{
double windowDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int centre, int half)
{
    return 20.0 * std::log10 (a.getRMSLevel (channel, centre - half, 2 * half) / b.getRMSLevel (channel, centre - half, 2 * half));
}
} // namespace

TEST (AmpCabTiming, AutoLevelOffGlidesBackWithAPointEightSecondTimeConstant)
{
    constexpr double rate = 48000.0;
    auto on = makeAmp ({ { "amp", 2.0f }, { "gain", 9.5f }, { "autolevel", 1.0f } }, rate);
    auto off = makeAmp ({ { "amp", 2.0f }, { "gain", 9.5f }, { "autolevel", 0.0f } }, rate);

    // Left and right differ: independent noise at different levels.
    auto lead = ampNoise (2, (int) (2.0 * rate), 0.03f, 11);
    lead.applyGain (1, 0, lead.getNumSamples(), 0.5f);
    auto twin = lead;
    on->run (lead, 256);
    off->run (twin, 256);
    ASSERT_TRUE (on->module->autoLevelPrimed);
    const double correction = on->module->autoLevelDb;
    ASSERT_LT (correction, -6.0) << "a driven lead amp is louder than its input; Auto Level turns it down";

    on->set ("autolevel", 0.0f);
    auto a = ampNoise (2, (int) (2.0 * rate), 0.03f, 12);
    a.applyGain (1, 0, a.getNumSamples(), 0.5f);
    auto b = a;
    on->run (a, 256);
    off->run (b, 256);

    struct Row { double ms, expectedFraction; };
    const Row rows[] = { { 400.0, std::exp (-0.5) }, { 800.0, std::exp (-1.0) }, { 1600.0, std::exp (-2.0) } };
    for (const auto& r : rows)
        for (int channel = 0; channel < 2; ++channel)
        {
            const int centre = (int) std::lround (r.ms * 0.001 * rate);
            const double expectedDb = correction * r.expectedFraction;
            EXPECT_NEAR (windowDb (a, b, channel, centre, 240), expectedDb, 0.05 * std::abs (correction) + 0.1)
                << r.ms << " ms, channel " << channel;
        }
}
