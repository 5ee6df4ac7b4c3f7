#pragma once

// The one switch all vector kernels share. Every kernel under dsp/ and modules/ is written once with
// Highway (see cmake/VHSimd.cmake): block kernels are compiled for each instruction set Highway
// knows (SSE2-class to AVX-512 on x86-64, NEON on arm64) and the best one the processor has is
// chosen at run time; each kernel also keeps one plain scalar form, the oracle its test compares it
// with. Any thread; no allocation.
namespace vh::simd
{

// The instruction set the dispatched kernels run on ("AVX2", "SSE4", "NEON", ...), or "scalar"
// while the plain forms are forced.
const char* targetName() noexcept;

// For tests and benches: true makes every kernel run its plain scalar form. Not while audio runs.
void forceScalar (bool scalar) noexcept;
bool scalarForced() noexcept;

// For tests: the instruction sets this build can dispatch to on this processor, best first, as
// Highway target bits; useOnly (bits) restricts dispatch to one of them, useOnly (0) lifts it.
int availableTargets (long long* bits, int maxTargets) noexcept;
void useOnly (long long bits) noexcept;
const char* nameOf (long long bits) noexcept;

} // namespace vh::simd
