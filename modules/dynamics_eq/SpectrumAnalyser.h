#pragma once

#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace vh
{

class SampleFifo;

// One live spectrum of the dynamic EQ's graph: a ring of the newest 8192 samples of one mono
// analysis stream, and a smoothed level in dB per bin of an 8192-point Hann-windowed FFT.
//
// Message thread only. The audio thread only ever writes the stream's SampleFifo, which drops what
// does not fit, so it never waits on this class. Everything is allocated by the constructor; drain
// and analyse allocate nothing.
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;   // 8192
    static constexpr int numBins = fftSize / 2 + 1; // 4097; bin k is k * fs / 8192
    static constexpr int chunkSize = 1024;          // samples taken from the stream per read
    static constexpr float floorDb = -140.0f;

    SpectrumAnalyser();

    // Moves every sample queued in the stream, oldest first, into the history. Returns how many.
    int drain (SampleFifo& fifo) noexcept;

    // New levels from the newest 8192 samples when samples arrived since the last call; otherwise
    // every level falls by 1.2 dB, down to the floor.
    void analyse() noexcept;

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> history;    // ring of the newest samples; writePos is the oldest
    std::vector<float> fftData;    // the transform's work area (twice the size)
    std::vector<float> levelsDb;   // one smoothed level per bin
    std::vector<float> window;     // symmetric Hann, 0 at both ends
    int writePos = 0;
    int pending = 0;               // samples taken since the last analysis (only zero or not matters)
};

} // namespace vh
