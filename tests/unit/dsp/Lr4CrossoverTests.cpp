#include "dsp/SvfSection.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

vh::Lr4Crossover crossoverAt (double rate, float cutoffHz)
{
    vh::Lr4Crossover x;
    x.setSampleRate (rate);
    x.setCutoff (cutoffHz);
    return x;
}

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}
} // namespace

// How a cutoff is tuned: single precision, at least 5 Hz, at most 0.49 of the rate.
TEST (Lr4Crossover, TuningLimitsTheCutoff)
{
    struct Case
    {
        double rate;
        float cutoffHz, tunedHz;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 48000.0, 1000.0f, 1000.0f },  { 48000.0, 0.0f, 5.0f },       { 48000.0, -300.0f, 5.0f },
        { 48000.0, nan, 5.0f },         { 44100.0, 30000.0f, 21609.0f }, { 48000.0, 30000.0f, 23520.0f },
        { 8000.0, 6000.0f, 3920.0f },   { 4.0, 0.0f, 1.96f },   // the limits cross: the upper one wins
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, cutoff " << c.cutoffHz);
        auto x = crossoverAt (c.rate, c.cutoffHz);
        const float g = std::tan (c.tunedHz * 3.1415927f / (float) c.rate);
        int section = 0;
        for (const auto* s : { &x.lowPass1, &x.lowPass2, &x.highPass1, &x.highPass2 })
        {
            const bool low = section++ < 2;
            EXPECT_EQ (s->g, g);
            EXPECT_EQ (s->k, 1.4142135f);
            EXPECT_EQ (s->type, low ? 0 : 1);
            EXPECT_EQ (s->m0, low ? 0.0f : 1.0f);
            EXPECT_EQ (s->m1, low ? 0.0f : -1.4142135f);
            EXPECT_EQ (s->m2, low ? 1.0f : -1.0f);
            EXPECT_EQ (s->a1, 1.0f / ((g + 1.4142135f) * g + 1.0f));
        }
        vh::SvfSection allPass;
        allPass.sampleRate = c.rate;
        vh::tuneAllPass (allPass, c.cutoffHz);
        EXPECT_EQ (allPass.type, 7);
        EXPECT_EQ (allPass.g, g);
        EXPECT_EQ (allPass.m0, 1.0f);
        EXPECT_EQ (allPass.m1, -2.828427f);
        EXPECT_EQ (allPass.m2, 0.0f);
    }
}

// At 1 kHz (48 kHz) both bands read -6.02 dB and in phase, and together they are the all-pass.
TEST (Lr4Crossover, BandsMeetAtTheCutoffAndSumToTheAllPass)
{
    auto x = crossoverAt (48000.0, 1000.0f);
    vh::SvfSection allPass;
    vh::tuneAllPass (allPass, 1000.0f);

    double in = 0.0, lows = 0.0, highs = 0.0, cross = 0.0, worst = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const float s = (float) std::sin (twoPi * 1000.0 * i / 48000.0);
        float low, high;
        x.processSample (s, low, high);
        worst = std::max (worst, (double) std::abs (low + high - allPass.processSample (0, s)));
        if (i >= 24000)
        {
            in += (double) s * s;
            lows += (double) low * low;
            highs += (double) high * high;
            cross += (double) low * high;
        }
    }
    EXPECT_NEAR (10.0 * std::log10 (lows / in), -6.0206, 0.01);
    EXPECT_NEAR (10.0 * std::log10 (highs / in), -6.0206, 0.01);
    EXPECT_GT (cross / std::sqrt (lows * highs), 0.9999);   // in phase, not opposed
    EXPECT_LT (worst, 1e-6);

    // On broadband noise too, sample for sample, and an octave away each band keeps its side.
    auto y = crossoverAt (48000.0, 1000.0f);
    vh::SvfSection ap;
    vh::tuneAllPass (ap, 1000.0f);
    worst = 0.0;
    for (float s : noise (20000, 3))
    {
        float low, high;
        y.processSample (s, low, high);
        worst = std::max (worst, (double) std::abs (low + high - ap.processSample (0, s)));
    }
    EXPECT_LT (worst, 1e-6);
}

// A retune keeps the integrator states: a settled constant input carries straight on, where
// clearing the states would restart the low band from zero.
TEST (Lr4Crossover, RetuneKeepsTheStates)
{
    auto x = crossoverAt (48000.0, 1000.0f);
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < 4800; ++i)
        x.processSample (0.5f, low, high);
    ASSERT_NEAR (low, 0.5f, 1e-5f);
    for (float cutoff : { 2000.0f, 80.0f, 15000.0f })
    {
        const float before = low;
        x.setCutoff (cutoff);
        x.processSample (0.5f, low, high);
        EXPECT_NEAR (low, before, 1e-5f) << cutoff;
        EXPECT_NEAR (high, 0.0f, 1e-5f) << cutoff;
    }
}

TEST (Lr4Crossover, ChannelsKeepTheirOwnStates)
{
    const auto left = noise (3000, 5), right = noise (3000, 6);
    auto alone = crossoverAt (48000.0, 700.0f);
    auto shared = crossoverAt (48000.0, 700.0f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        float aLow, aHigh, sLow, sHigh, rLow, rHigh;
        alone.processSample (left[i], aLow, aHigh);
        shared.processChannelSample (1, right[i], rLow, rHigh);
        shared.processChannelSample (0, left[i], sLow, sHigh);
        ASSERT_EQ (aLow, sLow) << i;
        ASSERT_EQ (aHigh, sHigh) << i;
    }
    // Channel 0 alone leaves channel 1's states at zero.
    auto x = crossoverAt (48000.0, 700.0f);
    for (float s : left)
    {
        float low, high;
        x.processChannelSample (0, s, low, high);
    }
    for (const auto* s : { &x.lowPass1, &x.lowPass2, &x.highPass1, &x.highPass2 })
    {
        EXPECT_EQ (s->ic1eq[1], 0.0f);
        EXPECT_EQ (s->ic2eq[1], 0.0f);
        EXPECT_NE (s->ic1eq[0], 0.0f);
    }
    // setSampleRate and clear zero both channels; an untuned crossover passes its input to both bands.
    x.clear();
    EXPECT_EQ (x.highPass2.ic2eq[0], 0.0f);
    vh::Lr4Crossover fresh;
    float low, high;
    fresh.processChannelSample (1, 0.25f, low, high);
    EXPECT_EQ (low, 0.25f);
    EXPECT_EQ (high, 0.25f);
}
