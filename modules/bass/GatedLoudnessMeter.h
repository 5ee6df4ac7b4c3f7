#pragma once

#include <atomic>
#include <cstdint>

namespace vh
{

// Loudness as ITU-R BS.1770-4 measures it, with gating: K-weighting (the coefficients every meter
// of the system shares, core/KWeighting.h), 100 ms blocks, momentary (400 ms) and short-term (up
// to 3 s) loudness, and the gated integrated loudness and loudness range from histograms of 0.1 LU
// bins (-80 .. +20 LUFS). Not the framework's LoudnessMeter: this one keeps histograms and gives
// integrated loudness and range.
//
// Threads: prepare and reset where the owner prepares (or on the audio thread: reset touches only
// this record); feed and closeBlock on one audio thread. The four readings are atomics that any
// thread may load. No heap memory.
struct GatedLoudnessMeter
{
    static constexpr int ringBlocks = 30;
    static constexpr int momentaryBlocks = 4;
    static constexpr int bins = 1000;
    static constexpr float unmeasured = -70.0f;   // nothing measured yet
    static constexpr float silenceLufs = -80.0f;  // a measured mean square at or below 1e-12

    GatedLoudnessMeter() noexcept { prepare (48000.0); }

    // Coefficients and block length for the rate (a rate that is no positive finite number counts as
    // 48 kHz), then the reset values.
    void prepare (double newSampleRate) noexcept;

    // Clears memories, sums, the ring and the histograms; readings -70 (range 0).
    void reset() noexcept;

    // One sample of each channel through the K-weighting; true when the block is full (the owner
    // then calls closeBlock).
    bool feed (float left, float right) noexcept
    {
        const double yl = weight (0, left), yr = weight (1, right);
        blockSum += yl * yl + yr * yr;
        return ++blockCount >= blockLength;
    }

    // A single channel, counted twice.
    bool feedMono (float x) noexcept
    {
        const double y = weight (0, x);
        blockSum += 2.0 * y * y;
        return ++blockCount >= blockLength;
    }

    // Feeds n samples and closes every block that fills (channels: 1 mono, 2 stereo, 0 silence).
    void process (const float* left, const float* right, int channels, int n) noexcept;

    // Ends the running block: ring, readings, histograms, integrated loudness and range.
    void closeBlock() noexcept;

    // 10 log10(z) - 0.691 for z above 1e-12, else -80.
    static double loudnessOf (double meanSquare) noexcept;
    // The histogram bin of a loudness: clamp(floor((L + 80) x 10), 0, 999).
    static int binOf (double lufs) noexcept;

    double sampleRate = 48000.0;
    int blockLength = 4800;

    double shelfB0 = 0, shelfB1 = 0, shelfB2 = 0, shelfA1 = 0, shelfA2 = 0;
    double highPassA1 = 0, highPassA2 = 0;

    struct Memories
    {
        double shelfZ1 = 0, shelfZ2 = 0, highPassZ1 = 0, highPassZ2 = 0;
    };
    Memories memories[2];

    double blockSum = 0.0;
    int blockCount = 0;

    double ring[ringBlocks] {};
    int ringWrite = 0;
    int ringFilled = 0;

    std::int64_t momentaryCounts[bins] {};
    std::int64_t shortTermCounts[bins] {};
    double momentarySums[bins] {};
    double shortTermSums[bins] {};

    std::atomic<float> momentary { unmeasured };
    std::atomic<float> shortTerm { unmeasured };
    std::atomic<float> integrated { unmeasured };
    std::atomic<float> range { 0.0f };

private:
    // Shelf, then high-pass, each in transposed direct form II.
    double weight (int ch, float x) noexcept
    {
        auto& m = memories[ch];
        const double in = (double) x;
        const double y1 = shelfB0 * in + m.shelfZ1;
        m.shelfZ1 = shelfB1 * in - shelfA1 * y1 + m.shelfZ2;
        m.shelfZ2 = shelfB2 * in - shelfA2 * y1;
        const double y2 = y1 + m.highPassZ1;
        m.highPassZ1 = -2.0 * y1 - highPassA1 * y2 + m.highPassZ2;
        m.highPassZ2 = y1 - highPassA2 * y2;
        return y2;
    }

    void publishIntegrated() noexcept;
    void publishRange() noexcept;

    GatedLoudnessMeter (const GatedLoudnessMeter&) = delete;
    GatedLoudnessMeter& operator= (const GatedLoudnessMeter&) = delete;
};

} // namespace vh
