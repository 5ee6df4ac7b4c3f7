#include "tests/unit/dynamics_eq/DynEQTestRig.h"
#include <gtest/gtest.h>
#include <cmath>

// A second change of the linear-phase mode while the output waits in silence for the first (the
// convolver filling) is applied after that wait, and the output comes back. (A request that came
// during the wait used to hold the wait's countdown, while the request waited for the countdown:
// the output stayed silent for good. Automation of the two switches leaves exactly that behind.)
namespace
{
using vh::test::EqRig;

struct SecondChange
{
    const char* what;
    float linearThen, resolutionThen;
    int latencyAfter;   // at 48 kHz
};

class DynEQSwitchDuringWait : public ::testing::TestWithParam<SecondChange> {};

TEST_P (DynEQSwitchDuringWait, TheOutputComesBack)
{
    const auto& change = GetParam();
    EqRig rig (4);
    rig.set ("eq_linres", 2.0f);
    rig.prepare (48000.0, 64);
    const float dc = 0.5f;
    juce::AudioBuffer<float> block (2, 64);
    const auto play = [&] (int samples) {
        float last = 0.0f;
        for (int done = 0; done < samples; done += 64)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), dc, 64);
            rig.process (block, true);   // offline: every response is built before its block plays
            last = block.getSample (0, 63);
        }
        return last;
    };
    play (4800);
    rig.set ("eq_linear", 1.0f);
    EXPECT_EQ (play (1280), 0.0f) << "faded out, the wait has begun";
    ASSERT_GT (rig.eq().muteCountdown, 0);

    rig.set ("eq_linear", change.linearThen);
    rig.set ("eq_linres", change.resolutionThen);
    EXPECT_EQ (play (1280), 0.0f);
    EXPECT_NEAR (play (48000), dc, 1e-3f) << change.what;
    EXPECT_EQ (rig.eq().getLatencySamples(), change.latencyAfter) << change.what;
}

INSTANTIATE_TEST_SUITE_P (Changes, DynEQSwitchDuringWait,
                          ::testing::Values (SecondChange { "resolution Low", 1.0f, 0.0f, 2048 + 256 },
                                             SecondChange { "resolution Max", 1.0f, 3.0f, 16384 + 256 },
                                             SecondChange { "linear phase off", 0.0f, 2.0f, 0 }));

} // namespace
