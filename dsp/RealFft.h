#pragma once

#include <juce_dsp/juce_dsp.h>
#include <complex>
#include <memory>
#include <vector>

namespace vh
{

// A real-input FFT of N = 2^order points built on one complex FFT of N/2 points: the even and odd
// samples become the real and imaginary parts, and one pass of twiddles splits the result. The
// layout and scaling are juce::dsp::FFT's real-only ones: forward leaves bins 0..N/2 as interleaved
// complex values in data[0 .. N + 1]; inverse reads those bins and writes N samples scaled by 1/N.
//
// Why not juce::dsp::FFT's real-only calls: with FFTW behind them (Linux) they run in place, and
// FFTW's in-place real plans allocate a buffer on every call, which the audio thread must not do.
// Its out-of-place complex plans allocate nothing.
//
// Thread contract: the constructor allocates and plans (FFTW planning takes a process-wide lock):
// build it off the audio thread. forward and inverse touch only memory made by the constructor;
// one instance serves one thread at a time.
class RealFft
{
public:
    explicit RealFft (int order);   // order 2 .. 16

    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies = true) noexcept;
    void performRealOnlyInverseTransform (float* data) noexcept;

    int getSize() const noexcept { return size; }

private:
    int size = 0;                                   // N
    int half = 0;                                   // N / 2
    juce::dsp::FFT complexFft;
    std::vector<std::complex<float>> spectrum;      // the half-size complex spectrum
    std::vector<float> cosTable, sinTable;          // exp (-2 pi i k / N) = cos + i sin, k = 0 .. N/2
};

} // namespace vh
