#pragma once

#include "dsp/RealFftScalar.h"

#include <vector>

namespace vh
{

// Real FFT of 2^order points (order 2..20) that never allocates once prepared: the audio thread can
// run it. Twiddle factors, the bit-reversal table and the work memory are all made in prepare. The
// transform runs as a complex FFT of half the length on split real and imaginary rows (radix-4,
// contiguous twiddles per stage) and a split step that separates the even and odd halves. The steps
// run on the widest vectors the processor has (chosen at run time, see dsp/Simd.h), rounding exactly
// as their plain forms in dsp/RealFftScalar.h do, so results do not depend on the instruction set.
//
// Layouts match juce::dsp::FFT's real-only transforms, so either can stand in for the other:
// - forward: n real samples in, n/2 + 1 complex bins out, interleaved (re, im), unscaled;
// - inverse: n/2 + 1 interleaved bins in, n real samples out, scaled by 1/n. The imaginary parts of
//   the DC and Nyquist bins are ignored.
// The split forms take and give the bins as separate rows of n/2 + 1 values.
//
// Threads: prepare on any thread while nobody transforms; the transforms use the object's work
// memory, so one thread at a time per object.
class RealFft
{
public:
    static constexpr int minOrder = 2, maxOrder = 20;

    // Allocates for 2^order points (order clamped to minOrder..maxOrder).
    void prepare (int order);

    bool isPrepared() const noexcept { return size > 0; }
    int getSize() const noexcept { return size; }
    int getOrder() const noexcept { return order; }

    // In place on n + 2 floats: n samples in, n/2 + 1 interleaved bins out.
    void forward (float* data) noexcept;
    // In place on n + 2 floats: n/2 + 1 interleaved bins in, n samples out (scaled by 1/n).
    void inverse (float* data) noexcept;

    // n samples in; n/2 + 1 bins out in re and im (which may not alias the input).
    void forwardSplit (const float* input, float* re, float* im) noexcept;
    // n/2 + 1 bins in; n samples out (scaled by 1/n; the output may not alias the bins).
    void inverseSplit (const float* re, const float* im, float* output) noexcept;

private:
    realfft::Plan plan() noexcept;
    void run (const float* input, float* re, float* im, int stride) noexcept;
    void runInverse (const float* re, const float* im, int stride, float* output) noexcept;

    int order = 0, size = 0, half = 0;
    std::vector<int> bitReverse;            // half entries
    std::vector<float> stageRe, stageIm;    // the twiddles of every stage of width >= 8, one after another
    std::vector<float> splitRe, splitIm;    // e^(-2 pi i k / n), k = 0 .. half
    std::vector<float> workRe, workIm;      // half entries each
    std::vector<float> binsRe, binsIm;      // the inverse's rebuilt bins before reordering, half each
};

} // namespace vh
