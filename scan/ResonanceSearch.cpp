/*
 * Finds narrow peaks in a long-term power spectrum, then drops those that are probably musical
 * notes. findResonances resamples the linear bins onto a logarithmic grid, subtracts a moving
 * mean, measures each local peak that stands out, and keeps the strongest ones that are far enough
 * apart. filterResonances works later on the stored list, because it needs the pitch and source
 * class from the analysis result.
 */
#include "scan/AnalysisStages.h"
#include <algorithm>
#include <cmath>

namespace vh
{

std::vector<Resonance> findResonances (const std::vector<double>& powerSums, double sampleRate)
{
    std::vector<Resonance> found;
    const int n = (int) powerSums.size() - 1;
    // The negated comparison also rejects a NaN sample rate.
    if (n < 4 || ! (sampleRate > 0.0))
        return found;

    const auto& S = powerSums;
    // The sums run from 0 Hz to half the sample rate inclusive, so 1025 of them at 48 kHz are 23.4
    // Hz apart.
    const double binHz = sampleRate / (2.0 * n);
    const double fMax = std::min (0.45 * sampleRate, 12000.0);
    if (fMax <= 120.0)
        return found;

    // Fine spectrum, 1/24 octave apart.
    std::vector<double> F, D;
    const double halfStep = std::pow (2.0, 1.0 / 48.0);
    for (int i = 0;; ++i)
    {
        const double f = 120.0 * std::pow (2.0, i / 24.0);
        if (i > 0 && f >= fMax)
            break;
        const int lo0 = (int) (f / halfStep / binHz);
        const int lo = std::max (1, lo0);
        // At low frequencies a grid step is narrower than a bin, so at least the next bin is
        // included: at 120 Hz with 23.4 Hz bins, bins 5 and 6 are averaged.
        const int hi = std::min (n, std::max (lo0 + 1, (int) (f * halfStep / binHz)));
        double mean = 0.0;
        if (lo <= hi)
        {
            for (int k = lo; k <= hi; ++k)
                mean += S[(size_t) k];
            mean /= (hi - lo + 1);
        }
        F.push_back (f);
        D.push_back (10.0 * std::log10 (mean + 1.0e-12));
    }

    const int M = (int) F.size();
    if (M < 3)
        return found;

    // One-octave moving mean as the baseline, and each point's excess over it.
    std::vector<double> e ((size_t) M);
    for (int i = 0; i < M; ++i)
    {
        double sum = 0.0;
        int count = 0;
        // The window shrinks at both ends of the grid, which is why the divisor is counted and not
        // fixed at 25.
        for (int j = std::max (0, i - 12); j <= std::min (M - 1, i + 12); ++j)
        {
            sum += D[(size_t) j];
            ++count;
        }
        e[(size_t) i] = D[(size_t) i] - sum / count;
    }

    std::vector<Resonance> candidates;
    const double quarterStep = std::pow (2.0, 1.0 / 24.0);
    for (int i = 1; i <= M - 2; ++i)
    {
        const double excess = e[(size_t) i];
        if (! (excess > 3.0 && D[(size_t) i] >= D[(size_t) i - 1] && D[(size_t) i] >= D[(size_t) i + 1]))
            continue;

        // The width is taken where the excess falls to half its peak value. A side that never
        // falls that far ends at the edge of the grid.
        const double h = excess / 2.0;
        int L = i;
        while (L > 0 && e[(size_t) L] > h)
            --L;
        int R = M - 1;
        for (int j = i + 1; j <= M - 2; ++j)
            if (e[(size_t) j] <= h)
            {
                R = j;
                break;
            }

        const double w = std::max ((R - L) / 24.0, 1.0 / 24.0);
        // Converts a bandwidth in octaves to Q: 8 grid steps are 1/3 octave and give about 4.3,
        // while a single step would give about 34.6 and is limited to 18.
        const double q = std::clamp (1.0 / (2.0 * std::sinh (w * std::log (2.0) / 2.0)), 1.0, 18.0);

        // The grid only locates the peak roughly, so the strongest raw bin within about 1/24
        // octave of it is looked up.
        const int kLo = std::max (2, (int) (F[(size_t) i] / quarterStep / binHz));
        const int kHi = std::min (n - 2, (int) (F[(size_t) i] * quarterStep / binHz) + 1);
        int k = kLo;
        for (int b = kLo + 1; b <= kHi; ++b)
            if (S[(size_t) b] > S[(size_t) k])
                k = b;
        // Both neighbours of k are read below, so k must stay off the first and last bin.
        k = std::clamp (k, 1, n - 1);

        const double a = std::log (S[(size_t) k - 1] + 1.0e-20);
        const double b = std::log (S[(size_t) k] + 1.0e-20);
        const double c = std::log (S[(size_t) k + 1] + 1.0e-20);
        const double d = a - 2.0 * b + c;
        // Vertex of the parabola through three log powers, at most half a bin away from k. A
        // nearly flat triple has no usable vertex and keeps the bin centre.
        const double shift = std::abs (d) > 1.0e-12 ? std::clamp (0.5 * (a - c) / d, -0.5, 0.5) : 0.0;

        candidates.push_back ({ (float) ((k + shift) * binHz), (float) excess, (float) q });
    }

    // Strongest first, so that the spacing rule below sacrifices the weaker of two neighbours;
    // equal gains stay in ascending grid order.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Resonance& x, const Resonance& y) { return x.gainDb > y.gainDb; });

    for (const auto& c : candidates)
    {
        bool tooClose = false;
        // Peaks under 1/3 octave apart count as one: 1200 Hz is 0.26 octave above 1000 Hz and is
        // dropped if 1000 Hz was taken.
        for (const auto& taken : found)
            tooClose = tooClose || std::abs (std::log2 (c.freqHz / taken.freqHz)) < 1.0 / 3.0;
        if (! tooClose)
            found.push_back (c);
        if (found.size() >= 6)
            break;
    }
    return found;
}

void filterResonances (ScanAnalysis& r)
{
    // A vocal without steady, well-tuned pitch gets a narrower note test, applied only below 1
    // kHz.
    const bool unsteadyVocal = r.sourceClass == SourceClass::vocal && ! (r.voicedRatio > 0.75f && r.pitchDeviation < 25.0f);
    std::vector<Resonance> kept;
    for (const auto& res : r.resonances)
    {
        const double m = 12.0 * std::log2 (res.freqHz / 440.0);
        // Distance to the nearest semitone of A = 440 Hz: 450 Hz lies 38.9 cents off and does not
        // count as a note.
        const double cents = std::abs (m - std::round (m)) * 100.0;
        const bool onNote = unsteadyVocal ? (res.freqHz < 1000.0f && cents < 20.0) : cents < 30.0;

        bool harmonic = false;
        if (r.voicedRatio > 0.3f && r.pitchHz > 50.0f)
        {
            const double ratio = (double) res.freqHz / r.pitchHz;
            const double h = std::round (ratio);
            // The tolerance is relative to the harmonic number: with a pitch of 100 Hz, 510 Hz has
            // ratio 5.1, is 2 % off the fifth harmonic and is removed.
            harmonic = h >= 1.0 && h <= 24.0 && std::abs (ratio - h) / h < 0.025;
        }

        if (! onNote && ! harmonic)
            kept.push_back (res);
    }
    r.resonances = std::move (kept);
}

} // namespace vh
