#include "dsp/LinearRamp.h"
#include <gtest/gtest.h>

// A 30 ms mix ramp at 48 kHz (1440 samples): halfway at 15 ms, on the target at 30 ms and after.
TEST (LinearRamp, ReachesItsTargetAtItsLength)
{
    vh::LinearRamp r;
    r.length = 1440;
    r.setTarget (1.0f);   // the first target jumps
    EXPECT_EQ (r.current, 1.0f);
    EXPECT_FALSE (r.isRamping());

    r.setTarget (0.0f);
    EXPECT_TRUE (r.isRamping());
    float v = 1.0f;
    for (int i = 0; i < 720; ++i)
        v = r.advance();
    EXPECT_NEAR (v, 0.5f, 1e-4f);
    for (int i = 720; i < 1439; ++i)
        v = r.advance();
    EXPECT_GT (v, 0.0f);   // one sample short of 30 ms
    EXPECT_EQ (r.advance(), 0.0f);
    EXPECT_FALSE (r.isRamping());
    EXPECT_EQ (r.advance(), 0.0f);
}

// jumpTo stands at a value at once, cancelling a running ramp; a reset ramp and a fresh one that
// jumped to the same value then ramp alike.
TEST (LinearRamp, JumpCancelsARampAndMatchesAFreshRamp)
{
    vh::LinearRamp used, fresh;
    used.length = fresh.length = 100;
    used.setTarget (0.2f);
    used.setTarget (0.9f);
    for (int i = 0; i < 37; ++i)
        used.advance();
    used.jumpTo (0.4f);
    EXPECT_FALSE (used.isRamping());
    EXPECT_EQ (used.advance(), 0.4f);

    fresh.jumpTo (0.4f);
    used.setTarget (0.7f);
    fresh.setTarget (0.7f);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ (used.advance(), fresh.advance()) << i;
}
