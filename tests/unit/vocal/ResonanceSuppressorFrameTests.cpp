#include "tests/unit/vocal/ResonanceSuppressorRig.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

// The frame's shortcuts (the peak hold's table of maxima, and the per-bin terms kept between
// frames) must give what the plain definitions give, at every rate and after any parameter move.
namespace vh::test
{
namespace
{

constexpr double kRateForFrames = 48000.0;

// Stereo pink noise with two ringing peaks at rate-independent frequencies.
juce::AudioBuffer<float> ringingNoise (double rate, double seconds, int seed)
{
    const int n = (int) (rate * seconds);
    auto l = pinkNoise (n, seed);
    auto r = pinkNoise (n, seed + 1);
    addResonance (l, rate, 900.0, 18.0, 8.0);
    addResonance (r, rate, std::min (3100.0, 0.4 * rate), 18.0, 8.0);
    return toBuffer (l, r);
}

// Peak hold by its definition: half-width max(1, ceil(max(0.04 f, 120 Hz) / binHz)) bins, inside
// 1 .. the last bin at or below 20 kHz, 0 for an empty window, and the top value repeated above.
TEST (ResonanceSuppressorFrame, PeakHoldIsTheLargestPowerInEachWindowAtEveryRate)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (float latency : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, latency " << latency);
            ResonanceRig rig;
            rig.set ("latency", latency);
            rig.prepare (rate);
            auto audio = ringingNoise (rate, 0.3, 5);
            rig.run (audio, 480);

            const auto& st = latency > 0.5f ? rig.res->lowStage : rig.res->normalStage;
            const int s = st.size / 2;
            const int top = std::min (s, (int) (20000.0 / st.binHz));
            for (int k = 0; k <= s; ++k)
            {
                float expected = 0.0f;
                const int at = std::min (k, top);
                const int h = std::max (1, (int) std::ceil (std::max (0.04 * at * st.binHz, 120.0) / st.binHz));
                for (int j = std::max (1, at - h); j <= std::min (at + h, top); ++j)
                    expected = std::max (expected, st.power[(size_t) j]);
                ASSERT_EQ (st.peakHeld[(size_t) k], expected) << "bin " << k;
            }
        }
    }
}

// An instance whose range, protection, tilt, sharpness, selectivity and mode move part-way
// through ends up where one set that way from the start is: nothing kept between frames may
// outlive the parameters it was made from.
TEST (ResonanceSuppressorFrame, MovedParametersReachWhatFreshOnesGive)
{
    struct Setting { const char* key; float before, after; };
    const Setting moves[] = {
        { "lowfreq", 200.0f, 1500.0f },
        { "highfreq", 16000.0f, 2500.0f },
        { "protect", 0.0f, 80.0f },
        { "protlo", 300.0f, 700.0f },
        { "prothi", 1500.0f, 1200.0f },
        { "tilt", 0.0f, -4.5f },
        { "sharpness", 55.0f, 90.0f },
        { "selectivity", 50.0f, 20.0f },
        { "mode", 0.0f, 1.0f },
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.key);
        ResonanceRig moved, fresh;
        for (auto* rig : { &moved, &fresh })
        {
            rig->set ("depth", 100.0f);
            rig->set ("protect", 50.0f);
        }
        moved.set (move.key, move.before);
        fresh.set (move.key, move.after);
        moved.prepare (kRateForFrames);
        fresh.prepare (kRateForFrames);

        auto first = ringingNoise (kRateForFrames, 1.5, 21);
        auto firstCopy = first;
        moved.run (first);
        fresh.run (firstCopy);
        moved.set (move.key, move.after);

        // The attenuation forgets its past at the release rate (90 ms): after three seconds the
        // two differ by less than a millionth of what they held.
        auto second = ringingNoise (kRateForFrames, 3.0, 23);
        auto secondCopy = second;
        moved.run (second);
        fresh.run (secondCopy);
        const auto& a = moved.res->normalStage.attenuationDb;
        const auto& b = fresh.res->normalStage.attenuationDb;
        float worst = 0.0f, largest = 0.0f;
        for (size_t k = 0; k < a.size(); ++k)
        {
            worst = std::max (worst, std::abs (a[k] - b[k]));
            largest = std::max (largest, b[k]);
        }
        EXPECT_GT (largest, 1.0f);
        EXPECT_LT (worst, 1.0e-4f);
    }
}

} // namespace
} // namespace vh::test
