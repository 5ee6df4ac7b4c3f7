#include "modules/synth/FilterMotion.h"
#include "tests/common/AllocationCounter.h"
#include "tests/unit/synth/FilterMotionRig.h"

#include <gtest/gtest.h>

// Once prepared, the motion filter processes (every type and shape, drive on, the host playing and
// stopped, odd block sizes, a reset in between) without allocating.
TEST (FilterMotionRealtime, ProcessAndResetAllocateNothing)
{
    using namespace vh::test;
    MotionRig rig;
    rig.set ("drive", 9).set ("lfo", 60).set ("env", 40).set ("phase", 90).restart();
    auto audio = makeSignal (2, 4096, [] (int ch, int i) { return 0.6f * sine (900.0 + 200.0 * ch, 48000.0, i); });
    const auto playing = [] (int start) {
        vh::ProcessContext c;
        c.isPlaying = true;
        c.ppqPosition = start / 24000.0;
        return c;
    };
    std::int64_t allocations = 0;
    for (int type = 0; type < 6; ++type)
    {
        rig.set ("type", (float) type).set ("shape", (float) type);   // set outside the count
        CountAllocations counter;
        rig.run (audio, 77, playing);
        rig.module->reset();
        rig.run (audio, 1);
        rig.run (audio, 512);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0);
}
