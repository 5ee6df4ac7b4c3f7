#pragma once

namespace vh
{

// Inner loops of lag searches (pitch periods, waveform alignment), evaluated for several lags at
// once on the widest vectors the processor has (see dsp/Simd.h). Every lag's sum runs over j in
// ascending order with the same arithmetic as the plain loop in the comment (lagkernels::scalar),
// so each result is bit for bit what that loop gives: callers may swap one for the other without
// moving a threshold decision. Any thread; no allocation.

// out[k] = sum over j = 0 .. length - 1 of (x[j] - x[j - (firstLag + k)])^2, k = 0 .. numLags - 1.
// x must be readable from x[-(firstLag + numLags - 1)] on. The samples are floats widened to
// double (exactly), so the sums are those of the float signal in double precision.
void laggedSquaredDifferences (const double* x, int length, int firstLag, int numLags, double* out) noexcept;

// out[d] = sum over j = 0 .. length - 1 of a[j] * b[d + j] in single precision, d = 0 .. numLags - 1
// (b readable up to b[numLags - 1 + length - 1]).
void laggedDotProducts (const float* a, const float* b, int length, int numLags, float* out) noexcept;

namespace lagkernels::scalar
{
// The plain loops, for lags [from, numLags): the oracle, and the vector forms' last few lags.
inline void squaredDifferences (const double* x, int length, int firstLag, int from, int numLags, double* out) noexcept
{
    for (int k = from; k < numLags; ++k)
    {
        const int lag = firstLag + k;
        double sum = 0.0;
        for (int j = 0; j < length; ++j)
        {
            const double diff = x[j] - x[j - lag];
            sum += diff * diff;
        }
        out[k] = sum;
    }
}

inline void dotProducts (const float* a, const float* b, int length, int from, int numLags, float* out) noexcept
{
    for (int d = from; d < numLags; ++d)
    {
        float sum = 0.0f;
        for (int j = 0; j < length; ++j)
            sum += a[j] * b[d + j];
        out[d] = sum;
    }
}
} // namespace lagkernels::scalar

} // namespace vh
