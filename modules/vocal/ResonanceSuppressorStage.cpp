#include "modules/vocal/ResonanceSuppressorStage.h"
#include "dsp/Window.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    float clamp01 (double v) noexcept { return (float) std::clamp (v, 0.0, 1.0); }

    // sum[0] = 0, sum[k + 1] = sum[k] + in[k] for k < n. Four values are added up among themselves
    // before the running total takes them, so the loop does not wait on one long chain of adds.
    void prefixSums (const float* in, double* sum, int n) noexcept
    {
        double total = 0.0;
        sum[0] = 0.0;
        int k = 0;
        for (; k + 4 <= n; k += 4)
        {
            const double a0 = in[k];
            const double a1 = a0 + in[k + 1];
            const double a2 = a1 + in[k + 2];
            const double a3 = a2 + in[k + 3];
            sum[k + 1] = total + a0;
            sum[k + 2] = total + a1;
            sum[k + 3] = total + a2;
            sum[k + 4] = total + a3;
            total += a3;
        }
        for (; k < n; ++k)
        {
            total += in[k];
            sum[k + 1] = total;
        }
    }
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
    prefixCount.assign (b + 1, 0);
    inverseCount.assign (b, 0.0);
    reciprocals.assign (b + 1, 0.0);
    for (size_t i = 1; i <= b; ++i)
        reciprocals[i] = 1.0 / (double) i;
    includedWeight.assign (b, 0.0f);
    terms.assign (b, 0.0f);
    for (auto* w : { &spectrumWindows, &baselineSmoothWindows, &attenuationWindows, &baselineRanges, &holdWindows })
    {
        w->lo.assign (b, 0);
        w->hi.assign (b, 0);
        w->inverseLength.assign (b, 0.0);
        w->width = -1.0;
        w->minHalfWidth = -1;
    }
    biasDb.assign (b, 0.0f);
    biasWidth = -1.0;
    binWeight.assign (b, 0.0);
    weightValid = false;
    tiltDb.assign (b, 0.0);
    tiltValid = false;

    // Peak hold: at least +-120 Hz, +-4 % higher up, within 1 .. the last bin below 20 kHz.
    const int top = std::min (bins - 1, (int) (20000.0 / binHz));
    holdRow.assign (b, -1);
    int longest = 1;
    for (int k = 0; k <= top; ++k)
    {
        const int h = std::max (1, (int) std::ceil (std::max (0.04 * k * binHz, 120.0) / binHz));
        const int lo = std::max (1, k - h);
        const int hi = std::min (k + h, top);
        holdWindows.lo[(size_t) k] = lo;
        holdWindows.hi[(size_t) k] = hi;
        if (hi >= lo)
        {
            int row = 0;
            while ((2 << row) <= hi - lo + 1)
                ++row;
            holdRow[(size_t) k] = row;
            longest = std::max (longest, hi - lo + 1);
        }
    }
    holdRows = 1;
    while ((2 << (holdRows - 1)) <= longest)
        ++holdRows;
    holdTable.assign ((size_t) (holdRows - 1) * b, 0.0f);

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

// H[k] = the largest power over bin k's window (0 for an empty one); H above top repeats H[top].
void SpectralStage::peakHold (int top) noexcept
{
    const int count = top + 1;
    const float* previous = power.data();
    for (int row = 1; row < holdRows; ++row)
    {
        float* current = holdTable.data() + (size_t) (row - 1) * (size_t) bins;
        const int half = 1 << (row - 1);
        const int starts = count - (1 << row) + 1;
        for (int j = 0; j < starts; ++j)
            current[j] = std::max (previous[j], previous[j + half]);
        previous = current;
    }

    for (int k = 0; k <= top; ++k)
    {
        const int row = holdRow[(size_t) k];
        float m = 0.0f;
        if (row >= 0)
        {
            const float* r = row == 0 ? power.data() : holdTable.data() + (size_t) (row - 1) * (size_t) bins;
            m = std::max (m, std::max (r[holdWindows.lo[(size_t) k]], r[holdWindows.hi[(size_t) k] - (1 << row) + 1]));
        }
        peakHeld[(size_t) k] = m;
    }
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
        const int length = w.hi[(size_t) k] - w.lo[(size_t) k] + 1;
        w.inverseLength[(size_t) k] = length > 0 ? 1.0 / length : 0.0;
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

// The range's soft edges fade over a third of an octave outside it; the protected band takes
// `protect` of the attenuation away inside it, with the same edges.
const std::vector<double>& SpectralStage::binWeights (double lowHz, double highHz, double protect,
                                                      double protectLowHz, double protectHighHz, int top) noexcept
{
    const std::array<double, 6> key { lowHz, highHz, protect, protectLowHz, protectHighHz, (double) top };
    if (weightValid && key == weightKey)
        return binWeight;
    const double log2Low = std::log2 (lowHz);
    const double log2High = std::log2 (highHz);
    const double log2ProtLow = std::log2 (std::max (protectLowHz, 1e-3));
    const double log2ProtHigh = std::log2 (std::max (protectHighHz, 1e-3));
    for (int k = 0; k < bins; ++k)
    {
        const double lf = log2Hz[(size_t) k];
        double weight = 1.0;
        if (k > top || k * binHz < 20.0)
            weight = 0.0;
        else
        {
            if (lf < log2Low)
                weight = std::clamp (3.0 * (lf - log2Low) + 1.0, 0.0, 1.0);
            if (lf > log2High)
                weight = std::min (weight, std::clamp (-3.0 * (lf - log2High) + 1.0, 0.0, 1.0));
            if (protect > 0.0)
            {
                double pw = 1.0;
                if (lf < log2ProtLow)
                    pw = std::clamp (3.0 * (lf - log2ProtLow) + 1.0, 0.0, 1.0);
                if (lf > log2ProtHigh)
                    pw = std::min (pw, std::clamp (-3.0 * (lf - log2ProtHigh) + 1.0, 0.0, 1.0));
                weight *= 1.0 - protect * pw;
            }
        }
        binWeight[(size_t) k] = weight;
    }
    weightKey = key;
    weightValid = true;
    return binWeight;
}

// The tilt pivots at 1 kHz.
const std::vector<double>& SpectralStage::tiltTerms (double dbPerOctave) noexcept
{
    if (tiltValid && tiltKey == dbPerOctave)
        return tiltDb;
    constexpr double log2Pivot = 9.965784284662087;   // log2 (1000)
    for (int k = 0; k < bins; ++k)
        tiltDb[(size_t) k] = (log2Hz[(size_t) k] - log2Pivot) * dbPerOctave;
    tiltKey = dbPerOctave;
    tiltValid = true;
    return tiltDb;
}

// Mean over each bin's window, from prefix sums so the pass stays linear in the bin count.
// In place is allowed.
void SpectralStage::smoothOctaves (const float* in, float* out, const BinWindows& w) noexcept
{
    const int s = bins - 1;
    double* sum = prefixSum.data();
    prefixSums (in, sum, bins);

    const int* los = w.lo.data();
    const int* his = w.hi.data();
    const double* inverse = w.inverseLength.data();
    for (int k = 0; k <= s; ++k)
    {
        const int lo = los[k];
        const int hi = his[k];
        out[k] = hi >= lo ? (float) ((sum[hi + 1] - sum[lo]) * inverse[k]) : in[k];
    }
}

// A baseline that peaks do not pull up: three passes of a mean over included bins, each pass
// clipping values to the previous baseline plus clipDb. Which bins are included does not change
// between the passes, so their counts are taken once.
void SpectralStage::baseline (const float* spectrumDb, float floorDb, float clipDb, const BinWindows& w,
                              int lastIncluded, float* result) noexcept
{
    const int s = bins - 1;
    const int last = std::min (s, lastIncluded);
    double* sum = prefixSum.data();
    int* count = prefixCount.data();
    float* keep = includedWeight.data();
    float* term = terms.data();
    double* inverse = inverseCount.data();
    const int* los = w.lo.data();
    const int* his = w.hi.data();

    // Bin 0 is never included, nor anything above `last`.
    std::fill (keep, keep + bins, 0.0f);
    for (int k = 1; k <= last; ++k)
        keep[k] = spectrumDb[k] > floorDb ? 1.0f : 0.0f;
    int included = 0;
    count[0] = 0;
    for (int k = 0; k <= s; ++k)
    {
        included += keep[k] > 0.0f ? 1 : 0;
        count[k + 1] = included;
    }
    const double* reciprocal = reciprocals.data();
    for (int k = 0; k <= s; ++k)
    {
        const int lo = los[k];
        const int hi = his[k];
        inverse[k] = reciprocal[hi >= lo ? count[hi + 1] - count[lo] : 0];
    }

    for (int pass = 0; pass < 3; ++pass)
    {
        if (pass == 0)
        {
            for (int k = 0; k <= s; ++k)
                term[k] = spectrumDb[k] * keep[k];
        }
        else
        {
            for (int k = 0; k <= s; ++k)
                term[k] = std::min (result[k] + clipDb, spectrumDb[k]) * keep[k];
        }
        prefixSums (term, sum, bins);
        for (int k = 0; k <= s; ++k)
        {
            const int lo = los[k];
            const int hi = his[k];
            result[k] = inverse[k] > 0.0 ? (float) ((sum[hi + 1] - sum[lo]) * inverse[k]) : spectrumDb[k];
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
