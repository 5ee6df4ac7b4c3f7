#pragma once

#include "dsp/RealFft.h"

#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vh
{

// The resonance suppressor's settings for one block, read from its parameters once per block so
// that the frame code needs no parameter tree. Percentages are already divided by 100.
struct ResonanceSettings
{
    float depth = 0.0f;             // 0..1
    float sharpness = 0.55f;        // 0..1
    float selectivity = 0.5f;       // 0..1
    float attackMs = 5.0f;
    float releaseMs = 90.0f;
    float lowHz = 200.0f;
    float highHz = 16000.0f;
    float tiltDbPerOct = 0.0f;
    bool hard = false;
    bool delta = false;
    float protect = 0.0f;           // 0..1
    float protectLowHz = 300.0f;
    float protectHighHz = 1500.0f;
    int stereoMode = 0;             // 0 stereo, 1 mid, 2 side
};

// What one analysis frame hands to the module's meters.
struct ResonanceFrameMeters
{
    float peakDb = 0.0f;            // largest smoothed attenuation over all bins
    double rangeMeanDb = 0.0;       // mean smoothed attenuation inside the frequency range
};

// One complete STFT engine of the resonance suppressor: square-root Hann analysis and synthesis
// windows at 75 % overlap, the two baselines, the attenuation mask and overlap-add.
//
// Thread contract: prepare() allocates (and plans the FFT, which takes FFTW's process-wide lock),
// so it runs off the audio thread only. Everything else (clear*, runFrame) touches only memory
// made by prepare() and is real-time safe. The published display arrays are written with relaxed
// atomic stores, one element at a time.
class SpectralStage
{
public:
    static constexpr int displayPoints = 160;

    void prepare (int fftOrder, double sampleRate);

    // Rings, attenuation state, write position and hop counter: what a stage must forget before it
    // takes over the signal. Cheap enough for the audio thread.
    void clearRunState() noexcept;
    // The long-term picture (average, frame count, excess). Also cheap.
    void clearHistory() noexcept;
    // The stage's own falling display values.
    void clearDisplay() noexcept;

    // Runs one analysis frame over the last `size` samples of the rings (the oldest sits at
    // writePos) and overlap-adds the resynthesised frame into the output rings.
    // `channels` is 1 or 2; `useKey` analyses the key ring instead of the signal.
    ResonanceFrameMeters runFrame (const ResonanceSettings& settings, int channels, bool useKey,
                                   std::atomic<float>* displayOut, std::atomic<float>* curveOut) noexcept;

    bool isPrepared() const noexcept { return size > 0; }

    int order = 0;
    int size = 0;                   // N
    int hop = 0;                    // N / 4
    int bins = 0;                   // N / 2 + 1
    double sampleRate = 48000.0;
    double binHz = 0.0;

    std::unique_ptr<RealFft> fft;              // allocation-free on the audio thread
    std::vector<float> window;                  // periodic square-root Hann
    std::vector<float> inputRing[2], outputRing[2], work[2];
    std::vector<float> keyRing, keyWork;

    // Per bin (bins values each).
    std::vector<float> power;                   // detection power, sine amplitude squared
    std::vector<float> peakHeld;                // power after the peak hold
    std::vector<float> shortTermDb;
    std::vector<float> shortTermBaselineDb;
    std::vector<float> scratch;
    std::vector<float> attenuationDb;           // time-smoothed attenuation, kept between frames
    std::vector<float> smoothedAttenuationDb;   // the same, smoothed across frequency
    std::vector<float> longTermAverage;         // power, kept between frames
    std::vector<float> longTermDb;
    std::vector<float> longTermBaselineDb;
    std::vector<float> longTermExcessDb;
    std::vector<float> mask;
    std::vector<double> log2Hz;                 // log2 (max (f(k), 1)), fixed at prepare

    // Running sums and counts for the moving averages. Double precision: a float sum of powers
    // loses quiet bins entirely once a loud low end has been summed.
    std::vector<double> prefixSum;
    std::vector<int> prefixCount;
    std::vector<double> inverseCount;          // per bin: 1 / the included bins of its baseline range
    std::vector<double> reciprocals;           // 1 / n for n = 1 .. bins, and 0 for n = 0
    std::vector<float> includedWeight;         // per bin: 1 when the baseline includes it, else 0
    std::vector<float> terms;                  // per bin: what one baseline pass sums

    std::array<float, displayPoints> display {};
    std::array<int, displayPoints> displayBin {};
    std::array<float, displayPoints> displayFrac {};

    int writePos = 0;
    int hopCount = 0;
    int frameCount = 0;

    // Inclusive bin ranges of a moving average, one per bin, rebuilt only when the width that
    // shaped them changes (the parameters behind them move rarely; the rounding is costly).
    struct BinWindows
    {
        std::vector<int> lo, hi;
        std::vector<double> inverseLength;   // 1 / (hi - lo + 1), 0 for an empty window
        double width = -1.0;
        int minHalfWidth = -1;
    };

private:
    void peakHold (int top) noexcept;
    const BinWindows& octaveWindows (BinWindows& w, double widthOctaves, int minHalfWidth) noexcept;
    const BinWindows& baselineWindows (double q) noexcept;
    const std::vector<float>& narrowBias (double bw) noexcept;
    const std::vector<double>& binWeights (double lowHz, double highHz, double protect, double protectLowHz,
                                           double protectHighHz, int top) noexcept;
    const std::vector<double>& tiltTerms (double dbPerOctave) noexcept;
    void smoothOctaves (const float* in, float* out, const BinWindows& w) noexcept;
    void baseline (const float* spectrumDb, float floorDb, float clipDb, const BinWindows& w, int lastIncluded, float* result) noexcept;

    BinWindows spectrumWindows, baselineSmoothWindows, attenuationWindows, baselineRanges, holdWindows;

    // The peak hold's table of maxima: row l (1 .. holdRows - 1, stored one after another) holds,
    // for every start bin, the largest power over 2^l bins from there (row 0 is the power itself).
    // A window's maximum is then the larger of two overlapping runs of the same length.
    std::vector<float> holdTable;
    std::vector<int> holdRow;           // per bin: floor (log2 (window length)), -1 for no window
    int holdRows = 1;
    std::vector<float> biasDb;          // -2 / sqrt (max (span, 3)) per bin for the width biasWidth
    double biasWidth = -1.0;

    // Per bin: how much of the attenuation the range and the protected band let through (0 below
    // 20 Hz and above `top`), and the tilt in dB; each rebuilt when its parameters move.
    std::vector<double> binWeight;
    std::array<double, 6> weightKey {};
    bool weightValid = false;
    std::vector<double> tiltDb;
    double tiltKey = 0.0;
    bool tiltValid = false;
    float interpolateDisplay (const std::vector<float>& values, int point) const noexcept;
};

} // namespace vh
