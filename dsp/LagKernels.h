#pragma once

namespace vh
{

// Inner loops of lag searches (pitch periods, waveform alignment), evaluated for several lags at
// once. Every lag's sum runs over j in ascending order with the same arithmetic as the plain loop
// in the comment, so each result is bit for bit what that loop gives: callers may swap one for
// the other without moving a threshold decision. Any thread; no allocation.

// out[k] = sum over j = 0 .. length - 1 of (x[j] - x[j - (firstLag + k)])^2, k = 0 .. numLags - 1.
// x must be readable from x[-(firstLag + numLags - 1)] on. The samples are floats widened to
// double (exactly), so the sums are those of the float signal in double precision.
void laggedSquaredDifferences (const double* x, int length, int firstLag, int numLags, double* out) noexcept;

// out[d] = sum over j = 0 .. length - 1 of a[j] * b[d + j] in single precision, d = 0 .. numLags - 1
// (b readable up to b[numLags - 1 + length - 1]).
void laggedDotProducts (const float* a, const float* b, int length, int numLags, float* out) noexcept;

// The widest instruction set the kernels use on this machine: "avx", "sse2" or "scalar".
const char* lagKernelsInstructionSet() noexcept;
// For tests: keeps the kernels to SSE2 even where AVX exists (false lifts it). Not while audio runs.
void limitLagKernelsToSse2 (bool limit) noexcept;

} // namespace vh
