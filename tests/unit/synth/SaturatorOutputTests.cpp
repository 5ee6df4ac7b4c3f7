#include "modules/synth/SatOutputStage.h"
#include "tests/unit/synth/SaturatorAudio.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace vh::test;

namespace
{
constexpr double rate = 48000.0;

Stereo twoTones (int n, float amplitude = 0.5f)
{
    return { sineWave (1000, rate, n, amplitude), sineWave (700, rate, n, 0.8f * amplitude, 1.0) };
}

// Stages a block of the input, scaled, into the saturator's loudness reference, as an EQ earlier in
// the chain does.
void stageReference (vh::Saturator& sat, const Stereo& in, int start, int len, float gain)
{
    auto& m = sat.autoGainMeter;
    for (int i = 0; i < len; ++i)
    {
        m.audio.setSample (0, i, gain * in.l[(size_t) (start + i)]);
        m.audio.setSample (1, i, gain * in.r[(size_t) (start + i)]);
    }
    m.totalSamples = len;
    m.position = 0;
    m.numChannels = 2;
    ++m.generation;
}

bool isAlignedInput (const Stereo& out, const Stereo& in, int i, int latency)
{
    return out.l[(size_t) i] == in.l[(size_t) (i - latency)] && out.r[(size_t) i] == in.r[(size_t) (i - latency)];
}
} // namespace

// The reconstruction filter passes a constant and lifts an alternating +-1 to +-1.5 (its centre tap
// delays by one sample).
TEST (SaturatorOutput, ReconstructionFilter)
{
    float state[2] {};
    float y = 0.0f;
    for (int i = 0; i < 4; ++i)
        y = vh::satDroopStep (0.7f, state);
    EXPECT_FLOAT_EQ (y, 0.7f);

    float alt[2] {};
    for (int i = 0; i < 8; ++i)
    {
        y = vh::satDroopStep (i % 2 == 0 ? 1.0f : -1.0f, alt);
        if (i >= 2)
        {
            EXPECT_FLOAT_EQ (y, i % 2 == 0 ? -1.5f : 1.5f) << i;   // one sample late
        }
    }
}

// Switching HQ: the output fades to the input delayed by the latency within 10 ms, stays exactly on
// it for the latency plus 32 samples (and at most one sub-block more), then fades back within
// 10 ms; the reported latency never moves.
TEST (SaturatorOutput, SwitchingHqFadesThroughTheAlignedInput)
{
    SaturatorRig rig (4);
    rig.set ("b1_drive", 24).set ("autogain", 0).prepare (rate);
    const int latency = rig.sat->getLatencySamples();
    ASSERT_EQ (latency, 84);
    const int n = 9600, switchAt = 2400;
    const auto in = twoTones (n);
    std::vector<float> fadeAtBlock;
    const auto out = renderSat (rig, in, 32, [&] (int start) {
        if (start == switchAt)
            rig.set ("hq", 1);
        fadeAtBlock.push_back (rig.sat->fadeGain);
        EXPECT_EQ (rig.sat->getLatencySamples(), latency);
    });

    for (int i = latency; i < switchAt; ++i)
        ASSERT_FALSE (isAlignedInput (out, in, i, latency)) << i;   // processed before the switch
    int firstDry = switchAt;
    while (firstDry < n && ! isAlignedInput (out, in, firstDry, latency))
        ++firstDry;
    EXPECT_GE (firstDry - switchAt, 470);   // a fade, not a jump
    EXPECT_LE (firstDry - switchAt, 482);   // 10 ms
    int end = firstDry;
    while (end < n && isAlignedInput (out, in, end, latency))
        ++end;
    EXPECT_GE (end - firstDry, latency + 32);
    EXPECT_LT (end - firstDry, latency + 32 + 32);
    EXPECT_EQ (rig.sat->activeLog2Factor, 4);

    // Back in: partly faded within 10 ms, fully processed after it.
    for (int block = 0; block < (int) fadeAtBlock.size(); ++block)
    {
        const int start = block * 32;
        if (start > end && start + 32 < end + 480)
        {
            EXPECT_TRUE (fadeAtBlock[(size_t) block] > 0.0f && fadeAtBlock[(size_t) block] < 1.0f) << start;
        }
        if (start >= end + 480 + 32)
        {
            EXPECT_EQ (fadeAtBlock[(size_t) block], 1.0f) << start;
        }
    }
}

// A style changed and changed back within 5 ms: the output dips toward dry and returns, without a
// rebuild (no hold, the old style stays in force).
TEST (SaturatorOutput, StyleUndoneWithinFiveMsDipsWithoutRebuild)
{
    SaturatorRig rig (4);
    rig.set ("b1_drive", 24).set ("autogain", 0).prepare (rate);
    const int n = 4800, switchAt = 1600, backAt = switchAt + 224;   // 4.7 ms
    float lowest = 1.0f;
    int longestHold = 0;
    bool styleKept = true;
    renderSat (rig, twoTones (n), 32, [&] (int start) {
        if (start == switchAt)
            rig.set ("b1_style", vh::SatStyle::tube);
        if (start == backAt)
            rig.set ("b1_style", vh::SatStyle::tape);
        lowest = std::min (lowest, rig.sat->fadeGain);
        longestHold = std::max (longestHold, rig.sat->holdSamples);
        styleKept = styleKept && rig.sat->activeStyles[0] == vh::SatStyle::tape;
    });
    EXPECT_NEAR (lowest, 1.0f - 224.0f / 480.0f, 0.01f);
    EXPECT_EQ (longestHold, 0);
    EXPECT_TRUE (styleKept);
    EXPECT_EQ (rig.sat->fadeGain, 1.0f);
    EXPECT_FALSE (rig.sat->fading);
}

// Wow at 0, with no Tape band, or with every Tape band bypassed: the wow line is a fixed delay of its
// centre D (17 at 48 kHz, 15 at 44.1 kHz), so the whole module is the input late by its latency.
TEST (SaturatorOutput, WowIsAFixedDelayWithoutPlayingTapeBands)
{
    struct Case
    {
        double rate;
        int style;
        float wow;
        bool bypass;
        int centre;
    };
    const Case cases[] = { { 48000, vh::SatStyle::tape, 0, false, 17 },
                           { 48000, vh::SatStyle::tube, 100, false, 17 },
                           { 48000, vh::SatStyle::tape, 100, true, 17 },
                           { 44100, vh::SatStyle::console, 100, false, 15 },
                           { 44100, vh::SatStyle::tape, 100, true, 15 } };
    for (const auto& c : cases)
    {
        SaturatorRig rig (4, c.rate);
        rig.set ("b1_style", (float) c.style).set ("wow", c.wow).set ("autogain", 0);
        rig.set ("b1_mix", 0).set ("b1_byp", c.bypass ? 1.0f : 0.0f).prepare (c.rate);
        ASSERT_EQ (rig.sat->wowCentreSamples, c.centre);
        const int latency = rig.sat->getLatencySamples();
        EXPECT_EQ (latency, c.centre + std::max (rig.sat->latency8, rig.sat->latency16));
        const int n = 9600;
        const Stereo in { sineWave (1000, c.rate, n, 0.5f), sineWave (600, c.rate, n, 0.5f) };
        const auto out = renderSat (rig, in);
        EXPECT_LT (errorDb (out.l, in.l, latency, 2000, n), -70.0) << c.rate << " " << c.style;
        EXPECT_LT (errorDb (out.r, in.r, latency, 2000, n), -70.0) << c.rate << " " << c.style;
    }
}

// Wow 100 % with every band on Tape: the delay of the wow line swings between 4 and 30 samples at
// 48 kHz (read off a ramp, which the cubic interpolation passes exactly).
TEST (SaturatorOutput, WowSwingsBetween4And30Samples)
{
    SaturatorRig rig (4);
    rig.set ("wow", 100).set ("b1_mix", 0).set ("autogain", 0).prepare (rate);
    const int n = 48000 * 4;
    const double slope = 1.6 / n;
    Stereo in { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
        in.l[(size_t) i] = in.r[(size_t) i] = (float) (-0.8 + slope * i);
    const auto out = renderSat (rig, in);
    const int fixedPart = rig.sat->getLatencySamples() - rig.sat->wowCentreSamples;
    double lowest = 1e9, highest = -1e9;
    for (int i = 4800; i < n; ++i)
    {
        const double delay = (in.l[(size_t) i] - out.l[(size_t) i]) / slope - fixedPart;
        lowest = std::min (lowest, delay);
        highest = std::max (highest, delay);
    }
    EXPECT_GE (lowest, 4.0 - 0.3);
    EXPECT_LE (highest, 30.0 + 0.3);
    EXPECT_LT (lowest, 17.0 - 9.0);
    EXPECT_GT (highest, 17.0 + 9.0);
}

// The loudness match: with a fresh reference 6 dB louder than the input it heads to +6 dB with a
// 1.2 s time constant; switched off it glides back to 0 dB with the same constant while each band's
// table compensation ramps to 0 within 60 ms; a reference unfed for 8192 samples hands over to the
// module's own input loudness.
TEST (SaturatorOutput, LoudnessMatchFollowsTheReference)
{
    SaturatorRig rig (4);
    rig.set ("b1_mix", 0).prepare (rate);
    auto* sat = rig.sat;
    const int n = 48000 * 5;
    const auto in = twoTones (n, 0.1f);
    const double ref6 = 20.0 * std::log10 (2.0);
    const int offAt = 48000 * 2 + 512 * 10, onAt = 48000 * 3 + 512 * 40, unfedAt = onAt + 512 * 20;
    int targetSet = -1;
    float atOff = 0.0f;
    renderSat (rig, in, 512, [&] (int start) {
        if (targetSet < 0 && sat->loudnessMatchTargetDb > 0.0f)
            targetSet = start;
        if (targetSet >= 0 && start == targetSet + 57600 - 57600 % 512)
        {
            EXPECT_NEAR (sat->loudnessMatchDb, ref6 * (1.0 - std::exp (-1.0)), 0.15);
        }
        if (start == offAt)
        {
            EXPECT_NEAR (sat->loudnessMatchTargetDb, ref6, 0.1);
            EXPECT_NE (sat->bandState[0].autoGainDb.current, 0.0f);
            atOff = sat->loudnessMatchDb;
            rig.set ("autogain", 0);
        }
        if (start == offAt + 1024)
        {
            EXPECT_NE (sat->bandState[0].autoGainDb.current, 0.0f);
        }
        if (start == offAt + 3072)   // 64 ms
        {
            EXPECT_EQ (sat->bandState[0].autoGainDb.current, 0.0f);
            EXPECT_EQ (sat->loudnessMatchTargetDb, 0.0f);
        }
        if (start == offAt + 57344)   // 1.195 s
        {
            EXPECT_NEAR (sat->loudnessMatchDb, atOff * std::exp (-57344.0 / 57600.0), 0.05);
        }
        if (start == onAt)
            rig.set ("autogain", 1);
        if (start == unfedAt - 512)
        {
            EXPECT_NEAR (sat->loudnessMatchTargetDb, ref6, 0.1);
        }
        if (start == unfedAt + 8192 - 512)   // still fresh
        {
            EXPECT_NEAR (sat->loudnessMatchTargetDb, ref6, 0.1);
        }
        if (start == unfedAt + 8192 + 512)   // stale: the input is the reference
        {
            EXPECT_NEAR (sat->loudnessMatchTargetDb, 0.0f, 0.1);
        }
        if (start < unfedAt)
            stageReference (*sat, in, start, 512, 2.0f);
    });
    EXPECT_GT (targetSet, 0);
    EXPECT_LT (targetSet, 48000 / 5);
}

// The target keeps its value while the reference is quiet (an input at -50 LUFS) or while delta
// listening runs; at a normal level it follows.
TEST (SaturatorOutput, LoudnessMatchHoldsOnQuietInputAndDelta)
{
    struct Case
    {
        float amplitude;
        float deltaOn;
        bool keeps;
    };
    const Case cases[] = { { 0.00316f, 0, true }, { 0.1f, 1, true }, { 0.1f, 0, false } };
    for (const auto& c : cases)
    {
        SaturatorRig rig (4);
        rig.set ("b1_mix", 0).set ("delta", c.deltaOn).prepare (rate);
        rig.sat->loudnessMatchTargetDb = 4.0f;
        const int n = 24000;
        renderSat (rig, { sineWave (1000, rate, n, c.amplitude), sineWave (1000, rate, n, c.amplitude) });
        if (c.keeps)
        {
            EXPECT_EQ (rig.sat->loudnessMatchTargetDb, 4.0f) << c.amplitude;
        }
        else
        {
            EXPECT_NEAR (rig.sat->loudnessMatchTargetDb, 0.0f, 0.2f);
        }
    }
}

// After reset two renders are identical (the wow starts again from its seed).
TEST (SaturatorOutput, ResetRendersIdentically)
{
    SaturatorRig rig (4);
    // Auto gain off: its compensation ramp keeps where it stood across a reset, as every ramp does.
    rig.set ("bands", 1).set ("b2_style", 0).set ("wow", 100).set ("b1_dyn", 60).set ("b2_tone", 40).set ("autogain", 0);
    rig.prepare (rate);
    const auto in = twoTones (48000);
    renderSat (rig, in);
    rig.sat->reset();
    EXPECT_EQ (rig.sat->rngState, 19277u);
    const auto first = renderSat (rig, in);
    rig.sat->reset();
    const auto second = renderSat (rig, in);
    EXPECT_EQ (first.l, second.l);
    EXPECT_EQ (first.r, second.r);
}

// A steady -18 dB RMS sine straight after prepare comes out at a steady level (the compensation
// starts where the running lookup reads), near the input's level.
TEST (SaturatorOutput, SteadySineAfterPrepareIsSteady)
{
    SaturatorRig rig (4);
    const float amplitude = (float) (std::sqrt (2.0) * std::pow (10.0, -18.0 / 20.0));
    const int n = 48000;
    const auto out = renderSat (rig, { sineWave (1000, rate, n, amplitude), sineWave (1000, rate, n, amplitude) });
    double lowest = 1e9, highest = -1e9;
    for (int start = 480; start + 480 <= n; start += 480)
    {
        const double db = toDb (rmsOf (out.l, start, start + 480));
        lowest = std::min (lowest, db);
        highest = std::max (highest, db);
    }
    EXPECT_LT (highest - lowest, 0.2);
    EXPECT_NEAR (lowest, -18.0, 1.0);
}

// A sub-block holding a NaN comes out silent with no non-finite sample, and the next clean audio
// plays from the reset state: the same as an instance reset at that point.
TEST (SaturatorOutput, NonFiniteSubBlockIsSilencedAndResets)
{
    const auto make = [] {
        auto rig = std::make_unique<SaturatorRig> (4);
        rig->set ("bands", 1).set ("wow", 60).set ("b1_dyn", 50).set ("autogain", 0).prepare (rate);
        return rig;
    };
    auto a = make(), b = make();
    const auto before = twoTones (4800), after = twoTones (9600, 0.3f);
    renderSat (*a, before);
    renderSat (*b, before);

    Stereo bad { std::vector<float> (32, 0.2f), std::vector<float> (32, -0.1f) };
    bad.l[5] = std::numeric_limits<float>::quiet_NaN();
    const auto silenced = renderSat (*a, bad);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (silenced.l[(size_t) i], 0.0f);
        EXPECT_EQ (silenced.r[(size_t) i], 0.0f);
    }
    EXPECT_EQ (a->sat->fadeGain, 1.0f);
    EXPECT_EQ (a->sat->rngState, 19277u);

    b->sat->reset();
    const auto fromA = renderSat (*a, after), fromB = renderSat (*b, after);
    EXPECT_EQ (fromA.l, fromB.l);
    EXPECT_EQ (fromA.r, fromB.r);
    for (float x : fromA.l)
        ASSERT_TRUE (std::isfinite (x));
}
