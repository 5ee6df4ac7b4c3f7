#include "modules/vocal_extra/AirBand.h"
#include "modules/vocal_extra/Exciter.h"
#include "tests/common/AllocationCounter.h"
#include "tests/unit/vocal_extra/AirExciterRig.h"

#include <gtest/gtest.h>

// The exciter's oversampler and designer, and the air band's glide, run on the audio thread: once
// prepared, processing (with moves of every control, odd block sizes and a reset in between)
// allocates nothing.
namespace vh::test
{
namespace
{

template <typename ModuleType>
std::int64_t allocationsWhileMoving (const char* id, const char* name,
                                     std::initializer_list<std::pair<const char*, float>> moves)
{
    ToneRig<ModuleType> rig (id, name);
    rig.module->prepare (48000.0, 512, 2);
    auto audio = toneSignal (48000.0, 4096, 2, 0.5f, 5000.0, 0.05f);
    auto second = audio;
    std::int64_t allocations = 0;
    {
        CountAllocations counter;
        rig.run (audio, 512);
        allocations += counter.count();
    }
    for (const auto& [key, value] : moves)   // the parameter names are built outside the count
        rig.set (key, value);
    CountAllocations counter;
    rig.run (second, 77);
    rig.module->reset();
    rig.run (audio, 1);
    return allocations + counter.count();
}

TEST (ToneModules, ProcessAndResetAllocateNothing)
{
    EXPECT_EQ (allocationsWhileMoving<Exciter> ("exc", "Harmonics",
                                                { { "freq", 9000.0f }, { "amount", 90.0f }, { "char", -60.0f },
                                                  { "body", 100.0f }, { "mix", 40.0f } }), 0);
    EXPECT_EQ (allocationsWhileMoving<AirBand> ("air", "Air", { { "freq", 3.0f }, { "gain", 12.0f } }), 0);
}

} // namespace
} // namespace vh::test
