#include "tests/unit/dynamics_eq/DynEQTestRig.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>

using vh::test::EqRig;

namespace
{
// Plays `total` samples of a signal in blocks and returns channel 0 of the output.
template <typename Signal>
std::vector<float> play (EqRig& rig, int total, int block, Signal signal, bool offline = false)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                view.setSample (c, i, signal (start + i));
        rig.process (view, offline);
        for (int i = 0; i < n; ++i)
            out.push_back (view.getSample (0, i));
    }
    return out;
}
} // namespace

TEST (DynEQLinearPhase, ResponseLengthsFollowRateAndResolution)
{
    struct Case { double rate; int resolution, taps; };
    const Case cases[] = { { 44100, 0, 4096 }, { 48000, 2, 16384 }, { 50000, 3, 32768 }, { 88200, 1, 16384 },
                           { 96000, 3, 65536 }, { 192000, 0, 16384 }, { 384000, 3, 131072 }, { 48000, 7, 32768 } };
    for (const auto& c : cases)
        EXPECT_EQ (vh::linearPhaseIrLength (c.rate, c.resolution), c.taps) << c.rate << " " << c.resolution;
}

TEST (DynEQLinearPhase, LatencyAndTheBuilderThread)
{
    EqRig rig (4);
    rig.prepare (48000.0, 512);
    EXPECT_EQ (rig.eq().getLatencySamples(), 0);
    EXPECT_EQ (rig.eq().getMaxLatencySamples(), 16384 + 256);

    // Linux keeps thread names to 15 characters, so only JUCE's own name is checked.
    ASSERT_NE (rig.eq().irThread, nullptr);
    EXPECT_EQ (rig.eq().irThread->getThreadName(), "PELWYN linear phase");
    EXPECT_TRUE (rig.eq().irThread->isThreadRunning());

    rig.set ("eq_linear", 1.0f);
    rig.prepare (48000.0, 512);
    EXPECT_EQ (rig.eq().getLatencySamples(), 8192 + 256);
    rig.prepare (96000.0, 512);
    EXPECT_EQ (rig.eq().getLatencySamples(), 16384 + 256);
    EXPECT_EQ (rig.eq().getMaxLatencySamples(), 32768 + 256);
    EXPECT_TRUE (rig.eq().irThread->isThreadRunning());   // restarted by every prepare
}

TEST (DynEQLinearPhase, WithNoStaticBandTheOutputIsTheDelayedInput)
{
    EqRig rig (4);
    rig.set ("eq_linear", 1.0f);
    rig.set ("eq_b1_use", 1.0f);   // a dynamic band stays a minimum-phase filter; quiet input keeps it still
    rig.set ("eq_b1_dyn", -6.0f);
    rig.prepare (48000.0, 512);
    const int latency = rig.eq().getLatencySamples();
    ASSERT_EQ (latency, 8448);
    const auto out = play (rig, 12000, 512, [] (int i) { return i == 100 ? 0.5f : 0.0f; });
    const double centre = vh::linearPhaseWindow (8192, 16384);
    EXPECT_LT (centre, 1.0);
    EXPECT_GT (centre, 0.9999);
    for (size_t i = 0; i < out.size(); ++i)
    {
        if ((int) i == 100 + latency)
            EXPECT_NEAR (out[i], 0.5 * centre, 1e-5);
        else
            ASSERT_NEAR (out[i], 0.0f, 1e-5f) << i;
    }
}

TEST (DynEQLinearPhase, StaticBandsAreRenderedAsLinearPhase)
{
    // A +12 dB bell rendered by the response: its impulse response is symmetric about the latency.
    EqRig rig (4);
    rig.set ("eq_linear", 1.0f);
    rig.set ("eq_linres", 0.0f);
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_freq", 1000.0f);
    rig.set ("eq_b1_gain", 12.0f);
    rig.prepare (48000.0, 256);
    const int latency = rig.eq().getLatencySamples();
    ASSERT_EQ (latency, 2048 + 256);
    const auto out = play (rig, 6000, 256, [] (int i) { return i == 0 ? 1.0f : 0.0f; });
    EXPECT_GT (out[(size_t) latency], 0.05f);
    for (int k = 1; k < 1500; ++k)
        ASSERT_NEAR (out[(size_t) (latency - k)], out[(size_t) (latency + k)], 1e-5f) << k;
}

TEST (DynEQLinearPhase, SwitchingFadesOutWaitsInSilenceAndFadesIn)
{
    EqRig rig (4);
    rig.prepare (48000.0, 64);
    const float dc = 0.5f;
    play (rig, 4800, 64, [&] (int) { return dc; });
    rig.set ("eq_linear", 1.0f);
    const auto out = play (rig, 48000, 64, [&] (int) { return dc; });

    const int fade = (int) (0.012 * 48000.0);   // 576 samples
    int silentFrom = -1, silentTo = -1, fullFrom = -1;
    for (int i = 0; i < (int) out.size(); ++i)
    {
        if (out[(size_t) i] == 0.0f)
        {
            if (silentFrom < 0)
                silentFrom = i;
            silentTo = i;
        }
        else if (silentFrom >= 0 && fullFrom < 0 && out[(size_t) i] >= dc * 0.9999f)
            fullFrom = i;
    }
    ASSERT_GE (silentFrom, 0);
    EXPECT_NEAR (silentFrom, fade, 2);                         // 12 ms fade-out from the switch
    EXPECT_GT (out[(size_t) (fade / 2)], 0.1f * dc);           // ... a fade, not a cut
    EXPECT_LT (out[(size_t) (fade / 2)], 0.9f * dc);
    EXPECT_GE (silentTo - silentFrom + 1, 8192 + 320);         // silent while the convolver fills
    EXPECT_NEAR (fullFrom - silentTo, fade, 4);                // 12 ms fade-in (smoothstep is flat at its end)
    EXPECT_EQ (rig.eq().getLatencySamples(), 8448);

    // Back off: the same gated sequence, then the dry signal with no latency.
    rig.set ("eq_linear", 0.0f);
    const auto back = play (rig, 4800, 64, [&] (int) { return dc; });
    EXPECT_EQ (rig.eq().getLatencySamples(), 0);
    EXPECT_FLOAT_EQ (back.back(), dc);
}

TEST (DynEQLinearPhase, OfflineBlocksRenderTheirOwnSettings)
{
    // Two instances hear the same noise; one is prepared flat and gets a +12 dB bell, the other is
    // prepared with it. Offline, the first renders with the new response from its next block on.
    EqRig changed (4), reference (4);
    for (auto* rig : { &changed, &reference })
    {
        rig->set ("eq_linear", 1.0f);
        rig->set ("eq_linres", 0.0f);
        rig->set ("eq_b1_freq", 2000.0f);
        rig->set ("eq_b1_gain", 12.0f);
    }
    reference.set ("eq_b1_use", 1.0f);
    changed.prepare (48000.0, 256);
    reference.prepare (48000.0, 256);
    juce::Random rng (3);
    std::vector<float> noise (20000);
    for (auto& v : noise)
        v = rng.nextFloat() - 0.5f;
    changed.set ("eq_b1_use", 1.0f);
    const auto a = play (changed, 20000, 256, [&] (int i) { return noise[(size_t) i]; }, true);
    const auto b = play (reference, 20000, 256, [&] (int i) { return noise[(size_t) i]; }, true);
    for (size_t i = 512; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-4f) << i;
}

TEST (DynEQLinearPhase, RepreparingWhileBuildsRunIsSafe)
{
    // The builder thread is stopped before the engine and banks it writes are replaced; a response
    // change before every prepare keeps a build running.
    EqRig rig (8);
    rig.set ("eq_linear", 1.0f);
    rig.set ("eq_linres", 3.0f);
    rig.set ("eq_b1_use", 1.0f);
    const double rates[] = { 384000.0, 44100.0, 192000.0, 8000.0, 96000.0 };
    for (int round = 0; round < 10; ++round)
    {
        rig.set ("eq_b1_gain", (float) round);
        rig.prepare (rates[round % 5], 128);
        rig.set ("eq_b1_freq", 500.0f + 100.0f * (float) round);
        const auto out = play (rig, 2048, 128, [] (int i) { return (float) std::sin (0.01 * i); });
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (DynEQLinearPhase, DestructionStopsARunningBuildPromptly)
{
    EqRig rig (8);
    rig.set ("eq_linear", 1.0f);
    rig.set ("eq_linres", 3.0f);
    rig.set ("eq_b1_use", 1.0f);
    rig.prepare (384000.0, 128);
    rig.set ("eq_b1_gain", 6.0f);   // the thread rebuilds a 131072-tap response
    rig.eq().irThread->notify();
    const auto start = std::chrono::steady_clock::now();
    rig.chain.clear();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
}
