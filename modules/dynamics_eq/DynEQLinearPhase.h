#pragma once

#include "dsp/RealFft.h"
#include <atomic>
#include <memory>
#include <vector>

namespace vh
{

// Length of the linear-phase impulse response for a sample rate and resolution 0..3 ("Low" ..
// "Max"): 4096, 8192 or 16384 taps at the lowest resolution (up to 50 kHz, 100 kHz, above), doubled
// per step.
int linearPhaseBaseLength (double sampleRate) noexcept;
int linearPhaseIrLength (double sampleRate, int resolution) noexcept;

// Power response of one band's analogue prototype at f Hz, with the band-filter designer's limits
// (5 Hz .. ceiling, Q 0.025..60, Air at Q 0.42, Tilt relative to its low end, Butterworth cuts by
// slope). Types outside 0..8 give 1. Pure; any thread.
double bandPrototypePower (int type, int slope, double bandHz, double gainDb, double q, double sampleRate,
                           double f) noexcept;

// Kaiser window value (beta 8) of tap i of an n-tap response.
double linearPhaseWindow (int i, int n) noexcept;

// Uniformly partitioned FFT convolution of up to two channels with 256-sample blocks (latency 256),
// with two response banks so that a new response can be handed over while the old one plays: the
// builder fills the inactive bank while pendingIr is clear and then sets it; the audio thread
// crossfades to it over the next block and flips activeBank. Spectra are stored as separate real and
// imaginary rows of binStride floats (257 bins and zero padding), 16-byte aligned.
//
// prepare allocates (FFT engine, banks, delay lines); everything else is the audio thread's and
// allocates nothing. The FFT is our own (RealFft): a library FFT may allocate inside its transform.
class PartitionedConvolver
{
public:
    static constexpr int blockSize = 256;
    static constexpr int fftSize = 512;
    static constexpr int numBins = 257;
    static constexpr int binStride = 272;   // 257 bins padded to whole groups of 16

    struct Bank
    {
        std::vector<float> re, im;   // maxPartitions rows of binStride
        int partitions = 0;
        int irLength = 0;
    };

    void prepare (int maxPartitionsToUse);
    void clearStreams() noexcept;

    // Streams n samples of numChannels (0..2) channels in place.
    void process (float* const* channels, int numChannels, int n) noexcept;

    int maxPartitions = 0;
    Bank banks[2];
    std::atomic<int> activeBank { 0 };
    std::atomic<int> pendingIr { 0 };
    int ringIndex = 0;
    int inputPos = 0;

private:
    void step (int numChannels) noexcept;
    void accumulate (const Bank& bank, int channel, float* accRe, float* accIm) const noexcept;

    RealFft fft;
    std::vector<float> delayRe[2], delayIm[2];   // frequency-domain delay lines, maxPartitions rows
    std::vector<float> input[2], output[2];
    std::vector<float> work[2];
    std::vector<float> accRe[2], accIm[2];
};

// What a response build needs besides the convolver: FFT engines for every response length the
// prepared rate allows, an engine for the 512-point partitions and the work memory. Made in prepare,
// so a build (on the builder thread, or on the audio thread while rendering offline) allocates
// nothing and takes no lock. One build at a time (the owner's irBusy flag).
struct LinearPhaseBuilder
{
    void prepare (double sampleRate);

    // Writes an n-tap response into the given bank: partitions of 256 taps, each zero-padded to 512
    // and transformed.
    void writePartitions (PartitionedConvolver::Bank& bank, const float* response, int n, int maxPartitions) noexcept;

    // The engine for an n-point response, or nullptr when n is not one of the prepared lengths.
    RealFft* engineFor (int n) noexcept;

    int baseLength = 4096;
    RealFft irFft[4];
    RealFft partitionFft;
    std::vector<float> spectrum;        // 2 * max response length
    std::vector<float> partitionWork;   // 1024
};

} // namespace vh
