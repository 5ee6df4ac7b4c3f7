#include "tests/unit/dynamics_eq/DynEQTestRig.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// A response builder that never finishes delays neither an offline render nor closing the
// plug-in for longer than their bounds: an offline block waits at most 400 x 1 ms and then plays
// the response already active; the destructor waits 1000 ms for the builder thread.
namespace
{
using vh::test::EqRig;
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void fillNoise (juce::AudioBuffer<float>& b, juce::Random& rng)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        b.setSample (0, i, rng.nextFloat() - 0.5f);
        b.setSample (1, i, 0.5f * (rng.nextFloat() - 0.5f));
    }
}

TEST (DynEQBoundedWaits, AnOfflineBlockWaitsAtMost400MsThenPlaysTheActiveResponse)
{
    // Both prepared with a +12 dB bell at 2 kHz in linear phase; then "held" moves it to 300 Hz
    // while a build is running that never ends (its busy flag stays set).
    EqRig held (4), reference (4);
    for (auto* rig : { &held, &reference })
    {
        rig->set ("eq_linear", 1.0f);
        rig->set ("eq_linres", 0.0f);
        rig->set ("eq_b1_use", 1.0f);
        rig->set ("eq_b1_freq", 2000.0f);
        rig->set ("eq_b1_gain", 12.0f);
        rig->prepare (48000.0, 256);
    }
    // Noise through both until the output (2304 samples late) is sounding.
    juce::Random rng (7);
    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    for (int block = 0; block < 12; ++block)
    {
        fillNoise (a, rng);
        b.makeCopyOf (a);
        held.process (a, true);
        reference.process (b, true);
    }
    ASSERT_GT (a.getMagnitude (0, 0, 256), 0.1f);

    held.eq().irBusy = true;
    held.set ("eq_b1_freq", 300.0f);
    for (int block = 0; block < 3; ++block)
    {
        fillNoise (a, rng);
        b.makeCopyOf (a);
        const auto start = Clock::now();
        held.process (a, true);
        const double waited = millisecondsSince (start);
        EXPECT_GE (waited, 390.0) << "block " << block << ": it waits for the build";
        EXPECT_LE (waited, 400.0 + 150.0) << "block " << block;
        reference.process (b, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1e-6f) << "block " << block << " ch " << c << " i " << i;
    }

    // Once the build has ended, the next offline block renders the new settings without a wait
    // (heard after the latency).
    held.eq().irBusy = false;
    double diff = 0.0;
    for (int block = 0; block < 12; ++block)
    {
        fillNoise (a, rng);
        b.makeCopyOf (a);
        const auto start = Clock::now();
        held.process (a, true);
        EXPECT_LT (millisecondsSince (start), 300.0);
        reference.process (b, true);
        for (int i = 0; i < 256; ++i)
            diff = std::max (diff, (double) std::abs (a.getSample (0, i) - b.getSample (0, i)));
    }
    EXPECT_GT (diff, 0.05) << "the moved band is heard";
}

// A dynamic EQ whose builder thread hangs in its pass and ignores every request to stop.
std::atomic<bool> hungBuilderEntered { false }, hungBuilderRelease { false }, hungBuilderLeft { false };

struct HungBuilderEq : vh::DynEQ
{
    using DynEQ::DynEQ;

protected:
    void runBuilderPass() override
    {
        hungBuilderEntered = true;
        while (! hungBuilderRelease.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        hungBuilderLeft = true;   // touches nothing of the (by now destroyed) module
    }
};

TEST (DynEQBoundedWaits, DestructionWaitsAtMost1000MsForABuilderThatNeverEnds)
{
    hungBuilderEntered = hungBuilderRelease = hungBuilderLeft = false;
    std::unique_ptr<vh::test::TreeHolder> parameters;   // the parameter tree, outliving the module
    std::vector<vh::ChainSlot> chain;
    vh::appendChainSlot (chain, std::make_unique<HungBuilderEq> (4, "Dynamic EQ"));
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        vh::declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        parameters = std::make_unique<vh::test::TreeHolder> (std::move (layout));
        vh::declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &parameters->state);
    }
    chain[0].module->prepare (48000.0, 256, 2);
    const auto entering = Clock::now();
    while (! hungBuilderEntered.load() && millisecondsSince (entering) < 5000.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (hungBuilderEntered.load());

    const auto start = Clock::now();
    chain.clear();
    const double waited = millisecondsSince (start);
    EXPECT_GE (waited, 950.0) << "it gives the builder its time";
    EXPECT_LE (waited, 1000.0 + 300.0);

    // The builder that was let go ends on its own once it returns.
    hungBuilderRelease = true;
    const auto leaving = Clock::now();
    while (! hungBuilderLeft.load() && millisecondsSince (leaving) < 5000.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (hungBuilderLeft.load());
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
}

} // namespace
