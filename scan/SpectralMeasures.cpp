/*
 * Reduces power spectra summed over many frames to a few figures: octave levels, a 64-point curve
 * with its tilt, energy shares of fixed bands, and the strength and centre of sibilance. Each
 * function derives the bin width from the spectrum's own size, taking the last index n as half the
 * sample rate. DC is left out of the sums.
 */
#include "scan/AnalysisStages.h"
#include "scan/Percentile.h"
#include "scan/ScanEngine.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    constexpr double kOctaveCentres[10] = { 31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };

    // Log-spaced points: j = 0 gives 20 Hz, j = 21 gives 200 Hz and j = 63 gives 20 kHz.
    double spectrumFrequency (int j)
    {
        return 20.0 * std::pow (1000.0, j / 63.0);
    }
}

void ScanEngine::computeBandLevels (const std::vector<double>& powerSums, double frames, double rate,
                                    float* bandLevels, float* spectrumLevels, float* spectrumFrequencies,
                                    float* tilt)
{
    const int n = (int) powerSums.size() - 1;
    // Without a spectrum the output arrays stay as the caller left them. The negated test also
    // catches a NaN rate.
    if (n < 1 || ! (rate > 0.0))
        return;

    // With 1025 sums at 48 kHz, n is 1024 and a bin is 23.4 Hz wide.
    const double binHz = rate / (2.0 * n);
    const double F = std::max (frames, 1.0);
    const auto& S = powerSums;

    double bandMean = 0.0;
    for (int b = 0; b < 10; ++b)
    {
        const double c = kOctaveCentres[b];
        // A band runs half an octave either side of its centre. At 23.4 Hz per bin the 31.5 Hz
        // band spans 22.3 to 44.5 Hz, which leaves bin 1 alone.
        const int lo = std::max (1, (int) (c / std::sqrt (2.0) / binHz));
        const int hi = std::min (n, (int) (c * std::sqrt (2.0) / binHz));
        // A band wholly above the spectrum keeps this floor, about -117 dB, so the logarithm stays
        // finite.
        double power = 2.0e-12;
        if (lo <= hi)
        {
            double sum = 0.0;
            for (int k = lo; k <= hi; ++k)
                sum += S[(size_t) k];
            power = sum / F + 1.0e-12;
        }
        bandLevels[b] = (float) (10.0 * std::log10 (power));
        // The reference is the mean of the 63 Hz to 8 kHz bands; the two outermost bands do not
        // shift it.
        if (b >= 1 && b <= 8)
            bandMean += bandLevels[b];
    }
    bandMean /= 8.0;
    for (int b = 0; b < 10; ++b)
        bandLevels[b] = (float) (bandLevels[b] - bandMean);

    const double sixth = std::pow (2.0, 1.0 / 6.0);
    for (int j = 0; j < 64; ++j)
    {
        const double f = spectrumFrequency (j);
        const double fLo = f / sixth, fHi = f * sixth;
        const int lo0 = (int) (fLo / binHz);
        const int lo = std::max (1, lo0);
        // Low points are narrower than a bin, so the upper end is pushed to at least `lo0 + 1`. At
        // 20 Hz with 23.4 Hz bins, lo0 is 0 and the range becomes bin 1 instead of being empty.
        const int hi = std::min (n, std::max (lo0 + 1, (int) (fHi / binHz)));
        double t = 1.0e-12;
        if (lo <= hi)
        {
            double sum = 0.0;
            for (int k = lo; k <= hi; ++k)
                sum += S[(size_t) k];
            t = sum / (hi - lo + 1) / F;
        }
        // The mean power per bin is multiplied by the exact width in bins, so the curve does not
        // step when the whole-bin count changes.
        spectrumLevels[j] = (float) (10.0 * std::log10 ((fHi - fLo) * t / binHz + 1.0e-12));
        if (spectrumFrequencies != nullptr)
            spectrumFrequencies[j] = (float) f;
    }

    // Least-squares slope over 100 Hz .. 10 kHz, in dB per octave.
    double sx = 0.0, sy = 0.0;
    int points = 0;
    for (int j = 0; j < 64; ++j)
    {
        const double f = spectrumFrequency (j);
        if (f >= 100.0 && f <= 10000.0)
        {
            sx += std::log2 (f / 1000.0);
            sy += spectrumLevels[j];
            ++points;
        }
    }
    // `tilt` may be null, as may `spectrumFrequencies`; the levels are computed either way.
    if (points >= 3 && tilt != nullptr)
    {
        const double mx = sx / points, my = sy / points;
        double num = 0.0, den = 0.0;
        for (int j = 0; j < 64; ++j)
        {
            const double f = spectrumFrequency (j);
            if (f >= 100.0 && f <= 10000.0)
            {
                const double dx = std::log2 (f / 1000.0) - mx;
                num += dx * (spectrumLevels[j] - my);
                den += dx * dx;
            }
        }
        *tilt = den != 0.0 ? (float) (num / den) : 0.0f;
    }

    // Centres the curve on its mean between 60 Hz and 12 kHz, so overall loudness drops out. This
    // must follow the tilt only in order, not in value: a constant offset leaves a slope
    // unchanged.
    double mean = 0.0;
    int count = 0;
    for (int j = 0; j < 64; ++j)
    {
        const double f = spectrumFrequency (j);
        if (f >= 60.0 && f <= 12000.0)
        {
            mean += spectrumLevels[j];
            ++count;
        }
    }
    mean /= (count < 2 ? 1 : count);
    for (int j = 0; j < 64; ++j)
        spectrumLevels[j] = (float) (spectrumLevels[j] - mean);
}

void measureSpectralShares (const FeatureTracker& tracker, double sampleRate, ScanAnalysis& r)
{
    const auto& S = tracker.powerSum;
    const int n = (int) S.size() - 1;
    if (n < 1 || ! (sampleRate > 0.0))
        return;

    const double binHz = sampleRate / (2.0 * n);
    double total = 0.0, weighted = 0.0, below120 = 0.0, below60 = 0.0, above10k = 0.0;
    double lowMid = 0.0, upperMid = 0.0, presence = 0.0, body = 0.0;
    for (int k = 1; k <= n; ++k)
    {
        const double s = S[(size_t) k];
        const double f = k * binHz;
        total += s;
        weighted += s * f;
        if (f < 120.0) below120 += s;
        if (f < 60.0) below60 += s;
        if (f > 10000.0) above10k += s;
        // The lower edge is included and the upper one is not, so a bin at exactly 500 Hz counts
        // in `body` alone.
        if (f >= 200.0 && f < 500.0) lowMid += s;
        if (f >= 1000.0 && f < 4000.0) upperMid += s;
        if (f >= 2500.0 && f < 5000.0) presence += s;
        if (f >= 500.0 && f < 2500.0) body += s;
    }

    constexpr double eps = 1.0e-12;
    // A tenth of the power gives -10 dB. The small constant keeps silence finite: two empty sums
    // give 0 dB.
    auto ratioDb = [] (double a, double b) { return (float) (10.0 * std::log10 ((a + eps) / (b + eps))); };
    r.centroidHz = total > 0.0 ? (float) (weighted / total) : 1000.0f;
    r.lowRatio = ratioDb (below120, total);
    r.subRatio = ratioDb (below60, total);
    r.airRatio = ratioDb (above10k, total);
    r.lowMidRatio = ratioDb (lowMid, upperMid);
    r.harshRatio = ratioDb (presence, body);
}

void measureSibilance (const FeatureTracker& tracker, double sampleRate, ScanAnalysis& r)
{
    const auto& track = tracker.brightnessTrack;
    if (track.empty())
    {
        r.sibilanceDb = 0.0f;
        r.brightnessDb = -120.0f;
    }
    else
    {
        // The gap between the 95th percentile and the median shows how far bright moments stand
        // out. A steadily bright sound therefore scores near 0.
        const float p95 = percentile (track, 0.95f);
        r.sibilanceDb = p95 - percentile (track, 0.50f);
        r.brightnessDb = p95;
    }

    const auto& B = tracker.brightPowerSum;
    const int n = (int) B.size() - 1;
    // Set before the early returns, so a missing, silent or too narrow spectrum still leaves a
    // usable frequency.
    r.sibilanceHz = 6500.0f;
    if (n < 1 || ! (sampleRate > 0.0))
        return;

    const double binHz = sampleRate / (2.0 * n);
    const int i0 = (int) (4000.0 / binHz);
    const int i1 = std::min (n, (int) (11000.0 / binHz));
    if (i1 < i0)
        return;

    int best = 0;
    double bestSum = 0.0;
    for (int i = i0; i <= i1; ++i)
    {
        double s = 0.0;
        // Sums 13 bins around the candidate so that one stray bin does not decide. The clamp
        // repeats the edge bin where the window runs over the end.
        for (int m = i - 6; m <= i + 6; ++m)
            s += B[(size_t) std::clamp (m, 1, n)];
        // On a tie the lower frequency stays; in silence `best` remains 0 and the default is kept.
        if (s > bestSum)
        {
            bestSum = s;
            best = i;
        }
    }
    if (best >= 1)
        r.sibilanceHz = (float) (best * binHz);
}

} // namespace vh
