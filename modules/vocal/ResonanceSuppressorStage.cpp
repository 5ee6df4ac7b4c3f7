#include "modules/vocal/ResonanceSuppressorStage.h"
#include "dsp/Window.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    float clamp01 (double v) noexcept { return (float) std::clamp (v, 0.0, 1.0); }
}

void SpectralStage::prepare (int fftOrder, double rate)
{
    order = fftOrder;
    size = 1 << order;
    hop = size / 4;
    bins = size / 2 + 1;
    sampleRate = rate;
    binHz = rate / size;

    fft = std::make_unique<RealFft>();
    fft->prepare (order);

    // Square-root Hann: used for analysis and again for synthesis, so the overlapped products sum
    // to the periodic Hann's constant 2 at 75 % overlap.
    window = periodicHann (size);
    for (auto& w : window)
        w = std::sqrt (std::max (w, 0.0f));

    const auto n = (size_t) size;
    const auto b = (size_t) bins;
    for (int c = 0; c < 2; ++c)
    {
        inputRing[c].assign (n, 0.0f);
        outputRing[c].assign (n, 0.0f);
        work[c].assign (2 * n, 0.0f);
    }
    keyRing.assign (n, 0.0f);
    keyWork.assign (2 * n, 0.0f);

    power.assign (b, -120.0f);
    peakHeld.assign (b, 0.0f);
    shortTermDb.assign (b, 0.0f);
    shortTermBaselineDb.assign (b, -120.0f);
    scratch.assign (b, 0.0f);
    attenuationDb.assign (b, 0.0f);
    smoothedAttenuationDb.assign (b, 0.0f);
    longTermAverage.assign (b, 0.0f);
    longTermDb.assign (b, 0.0f);
    longTermBaselineDb.assign (b, 1.0f);
    longTermExcessDb.assign (b, 0.0f);
    mask.assign (b, 1.0f);
    log2Hz.resize (b);
    for (int k = 0; k < bins; ++k)
        log2Hz[(size_t) k] = std::log2 (std::max (k * binHz, 1.0));

    prefixSum.assign (b + 1, 0.0);
    prefixCount.assign (b + 1, 0.0);
    for (auto* w : { &spectrumWindows, &baselineSmoothWindows, &attenuationWindows, &baselineRanges, &holdWindows })
    {
        w->lo.assign (b, 0);
        w->hi.assign (b, 0);
        w->width = -1.0;
        w->minHalfWidth = -1;
    }
    biasDb.assign (b, 0.0f);
    biasWidth = -1.0;

    // Peak hold: at least +-120 Hz, +-4 % higher up, within 1 .. the last bin below 20 kHz.
    const int top = std::min (bins - 1, (int) (20000.0 / binHz));
    for (int k = 0; k <= top; ++k)
    {
        const int h = std::max (1, (int) std::ceil (std::max (0.04 * k * binHz, 120.0) / binHz));
        holdWindows.lo[(size_t) k] = std::max (1, k - h);
        holdWindows.hi[(size_t) k] = std::min (k + h, top);
    }

    // The display's fixed log-spaced points. The fraction is limited to one bin: at low rates the
    // upper points lie beyond Nyquist, where extrapolating from the last two bins would be noise.
    const int s = size / 2;
    for (int i = 0; i < displayPoints; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, i / (double) (displayPoints - 1));
        const double x = f / binHz;
        const int j = std::clamp ((int) std::floor (x), 0, s - 1);
        displayBin[(size_t) i] = j;
        displayFrac[(size_t) i] = clamp01 (x - j);
    }

    clearRunState();
    clearHistory();
    clearDisplay();
}

void SpectralStage::clearRunState() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (inputRing[c].begin(), inputRing[c].end(), 0.0f);
        std::fill (outputRing[c].begin(), outputRing[c].end(), 0.0f);
    }
    std::fill (keyRing.begin(), keyRing.end(), 0.0f);
    std::fill (attenuationDb.begin(), attenuationDb.end(), 0.0f);
    writePos = 0;
    hopCount = 0;
}

void SpectralStage::clearHistory() noexcept
{
    std::fill (longTermAverage.begin(), longTermAverage.end(), 0.0f);
    std::fill (longTermExcessDb.begin(), longTermExcessDb.end(), 0.0f);
    std::fill (shortTermBaselineDb.begin(), shortTermBaselineDb.end(), -120.0f);
    frameCount = 0;
}

void SpectralStage::clearDisplay() noexcept
{
    display.fill (-120.0f);
}

// Fractional-octave windows: at least minHalfWidth bins each side of k, inside 1..N/2.
const SpectralStage::BinWindows& SpectralStage::octaveWindows (BinWindows& w, double widthOctaves, int minHalfWidth) noexcept
{
    if (w.width == widthOctaves && w.minHalfWidth == minHalfWidth)
        return w;
    const int s = bins - 1;
    const double down = std::exp2 (-0.5 * widthOctaves);
    const double up = std::exp2 (0.5 * widthOctaves);
    for (int k = 0; k <= s; ++k)
    {
        w.lo[(size_t) k] = std::max (1, std::min (k - minHalfWidth, (int) std::floor (k * down)));
        w.hi[(size_t) k] = std::min (s, std::max (k + minHalfWidth, (int) std::ceil (k * up)));
    }
    w.width = widthOctaves;
    w.minHalfWidth = minHalfWidth;
    return w;
}

// The baselines' ranges: a factor q each side, at least 3 bins.
const SpectralStage::BinWindows& SpectralStage::baselineWindows (double q) noexcept
{
    auto& w = baselineRanges;
    if (w.width == q)
        return w;
    const int s = bins - 1;
    for (int k = 0; k <= s; ++k)
    {
        w.lo[(size_t) k] = std::max (1, std::min ((int) std::floor (k / q), k - 3));
        w.hi[(size_t) k] = std::min (s, std::max ((int) std::ceil (q * k), k + 3));
    }
    w.width = q;
    return w;
}

// A narrow band's excess is biased down a little, less so the more bins the band spans.
const std::vector<float>& SpectralStage::narrowBias (double bw) noexcept
{
    if (biasWidth == bw)
        return biasDb;
    const double up = std::exp2 (0.5 * bw);
    const double down = std::exp2 (-0.5 * bw);
    for (int k = 0; k < bins; ++k)
    {
        const double span = std::ceil (k * up) - std::floor (k * down) + 1.0;
        biasDb[(size_t) k] = (float) (-2.0 / std::sqrt (std::max (span, 3.0)));
    }
    biasWidth = bw;
    return biasDb;
}

// Mean over each bin's window, from prefix sums so the pass stays linear in the bin count.
// In place is allowed.
void SpectralStage::smoothOctaves (const float* in, float* out, const BinWindows& w) noexcept
{
    const int s = bins - 1;
    double* sum = prefixSum.data();
    sum[0] = 0.0;
    for (int k = 0; k <= s; ++k)
        sum[k + 1] = sum[k] + in[k];

    for (int k = 0; k <= s; ++k)
    {
        const int lo = w.lo[(size_t) k];
        const int hi = w.hi[(size_t) k];
        out[k] = hi >= lo ? (float) ((sum[hi + 1] - sum[lo]) / (hi - lo + 1)) : in[k];
    }
}

// A baseline that peaks do not pull up: three passes of a mean over included bins, each pass
// clipping values to the previous baseline plus clipDb.
void SpectralStage::baseline (const float* spectrumDb, float floorDb, float clipDb, const BinWindows& w,
                              int lastIncluded, float* result) noexcept
{
    const int s = bins - 1;
    const int last = std::min (s, lastIncluded);
    double* sum = prefixSum.data();
    double* count = prefixCount.data();

    for (int pass = 0; pass < 3; ++pass)
    {
        sum[0] = count[0] = sum[1] = count[1] = 0.0;   // bin 0 is never included
        for (int k = 1; k <= s; ++k)
        {
            const bool included = k <= last && spectrumDb[k] > floorDb;
            const float v = pass == 0 ? spectrumDb[k] : std::min (result[k] + clipDb, spectrumDb[k]);
            sum[k + 1] = sum[k] + (included ? v : 0.0);
            count[k + 1] = count[k] + (included ? 1.0 : 0.0);
        }
        for (int k = 0; k <= s; ++k)
        {
            const int lo = w.lo[(size_t) k];
            const int hi = w.hi[(size_t) k];
            const double n = hi >= lo ? count[hi + 1] - count[lo] : 0.0;
            result[k] = n > 0.0 ? (float) ((sum[hi + 1] - sum[lo]) / n) : spectrumDb[k];
        }
    }
}

float SpectralStage::interpolateDisplay (const std::vector<float>& values, int point) const noexcept
{
    const int j = displayBin[(size_t) point];
    const float a = values[(size_t) j];
    return a + (values[(size_t) j + 1] - a) * displayFrac[(size_t) point];
}

} // namespace vh
