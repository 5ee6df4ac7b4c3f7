/*
 * Holds the process-wide scalar switch and reports the vector targets found in both the
 * processor's supported set and this build's compiled set.
 */
#include "dsp/Simd.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <atomic>

namespace vh::simd
{

namespace
{
std::atomic<bool> scalarOnly { false };

// Isolates the lowest set bit: 12 (binary 1100) gives 4, and 0 stays 0.
long long bestOf (long long bits) noexcept { return bits & -bits; }   // lower bits are better targets
} // namespace

const char* targetName() noexcept
{
    if (scalarForced())
        return "scalar";
    return hwy::TargetName (bestOf (hwy::SupportedTargets() & HWY_TARGETS));
}

// Relaxed order is enough, as the flag publishes no other data.
void forceScalar (bool scalar) noexcept { scalarOnly.store (scalar, std::memory_order_relaxed); }
bool scalarForced() noexcept { return scalarOnly.load (std::memory_order_relaxed); }

int availableTargets (long long* bits, int maxTargets) noexcept
{
    int count = 0;
    const long long all = hwy::SupportedTargets() & HWY_TARGETS;
    // Each pass clears the bit just stored, so 12 yields 4, then 8.
    for (long long rest = all; rest != 0 && count < maxTargets; rest &= rest - 1)
        bits[count++] = bestOf (rest);
    return count;
}

void useOnly (long long bits) noexcept
{
    hwy::SetSupportedTargetsForTest (bits);
}

const char* nameOf (long long bits) noexcept { return hwy::TargetName (bits); }

} // namespace vh::simd
