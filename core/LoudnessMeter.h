#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <vector>

namespace vh
{

// K-weighted loudness as ITU-R BS.1770 defines it, without gating: a two-stage K filter per
// channel, power summed over the channels, gathered in 100 ms blocks, and two sliding windows
// over the newest blocks (momentary: 4 blocks, short-term: 30 blocks).
//
// A plain record with no heap memory. process() runs on one thread per meter and allocates
// nothing; only the two readings cross threads, as atomics. prepare() and reset() must not run
// concurrently with process().
struct LoudnessMeter
{
    static constexpr int historySize = 30;
    static constexpr int momentaryBlocks = 4;
    static constexpr float floorLufs = -70.0f;

    // Usable straight away at 48 kHz; owners call prepare() with their real rate.
    LoudnessMeter() noexcept { prepare (48000.0); }

    // Computes the coefficients and the block size for this rate and restarts from silence.
    // A rate that is not a positive finite number is treated as 48 kHz.
    void prepare (double newSampleRate) noexcept;

    // Restarts from silence (filter states, the running block, the history, both readings -70).
    // Coefficients and block size stay.
    void reset() noexcept;

    // channels 0: no signal (silence is counted). 1: mono, counted on both sides.
    // 2 or more: l and r, further channels ignored. Non-finite samples count as silence.
    void process (const float* l, const float* r, int channels, int n) noexcept;

    // LUFS of the mean power of the newest min(blocks, historyCount) blocks, -70 with none.
    float windowLufs (int blocks) const noexcept;

    // 10 log10(m) - 0.691 for m above 1e-10, else exactly -70.
    static float toLufs (double meanPower) noexcept;

    double sampleRate = 48000.0;
    int blockSize = 4800;

    // K-weighting, a0 normalised to 1.
    double shelfB0 = 0, shelfB1 = 0, shelfB2 = 0;
    double highPassB0 = 0, highPassB1 = 0, highPassB2 = 0;
    double shelfA1 = 0, shelfA2 = 0;
    double highPassA1 = 0, highPassA2 = 0;

    // Transposed direct form II states: channel 0 shelf (2), channel 0 high-pass (2),
    // channel 1 shelf (2), channel 1 high-pass (2).
    double filterState[8] {};

    double blockSum = 0.0;
    int blockCount = 0;

    double history[historySize] {};
    int historyWrite = 0;
    int historyCount = 0;

    std::atomic<float> momentaryLufs { floorLufs };
    std::atomic<float> shortTermLufs { floorLufs };

private:
    void clearRunningState() noexcept;
    void finishBlock() noexcept;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};

// A meter with a staging buffer: the owner loads a stretch of audio and measures it in steps,
// getting one loudness value per 32-sample frame over the last 1 s and the last 3 s.
struct LoudnessCurve
{
    static constexpr int frameSize = 32;

    LoudnessMeter meter;
    juce::uint64 generation = 0;      // bumped by the owner whenever it loads new audio
    juce::AudioBuffer<float> audio;   // channel 0 and, when present, channel 1 are read
    int totalSamples = 0;
    int position = 0;
    int numChannels = 1;
    std::vector<float> loudness1s;    // the owner sizes both curves to the same length
    std::vector<float> loudness3s;
};

// Measures at most maxSamples more samples of the curve's staged audio. Allocates nothing.
void measureLoudnessCurve (LoudnessCurve& curve, int maxSamples) noexcept;

} // namespace vh
