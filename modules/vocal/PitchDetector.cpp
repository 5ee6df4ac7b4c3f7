/*
 * Finds the period of the voice in two stages: a coarse search over lags of the decimated signal,
 * then a fine search at the full rate around the lag it chose. pushSample fills both rings and
 * reports when a frame is due; runFrame then reads the newest samples from them, so it must be
 * called with the same n. The last accepted period and voicing steer the next frame's window,
 * octave check and threshold. The result given out is a median over the voiced entries among the
 * last five frames.
 */
#include "modules/vocal/PitchDetector.h"
#include "dsp/LagKernels.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// Rounds up to a power of two, so that a bitwise and with size - 1 wraps an index: 28800 becomes
// 32768.
int64_t ringSizeAtLeast (int64_t n)
{
    int64_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

void designLowPass (StateVariableFilter& f, double sampleRate, double hz)
{
    f.sampleRate = sampleRate;
    // The tangent runs off to infinity at half the sample rate, so callers cap hz at 0.49 of it.
    const float g = std::tan ((float) (pi * hz / sampleRate));
    f.setCoefficients (SvfType::lowPass, g, 1.0f / 0.7071f, 0.0f, 0.0f, 1.0f);
    f.clear();
}

// count samples of a ring from time first on, widened to double.
void copyFromRing (const float* ring, int64_t mask, int64_t first, int count, double* out) noexcept
{
    // In at most two straight runs, split where the ring wraps.
    for (int j = 0; j < count;)
    {
        const auto start = (int64_t) ((first + j) & mask);
        const int run = (int) std::min ((int64_t) (count - j), mask + 1 - start);
        const float* from = ring + start;
        for (int i = 0; i < run; ++i)
            out[j + i] = from[i];
        j += run;
    }
}

// Insertion sort of at most five values.
void sortSmall (float* v, int count) noexcept
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && v[j] < v[j - 1]; --j)
            std::swap (v[j], v[j - 1]);
}

struct TypeRange { float fmin, fmax; };
// Lowest and highest pitch in Hz for each input type.
constexpr TypeRange typeRanges[3] = { { 150.0f, 1200.0f }, { 80.0f, 1000.0f }, { 55.0f, 600.0f } };
} // namespace

PitchSizes PitchSizes::compute (double sampleRate, int mode, int inputType) noexcept
{
    PitchSizes s;
    // 48 kHz gives 4 and a detector rate of 12000 Hz; 44.1 kHz also rounds to 4 and gives 11025
    // Hz.
    s.decim = std::max (1, (int) std::round (sampleRate / 12000.0));
    s.ds = sampleRate / s.decim;
    s.frameStep = 16 * s.decim;
    // 52 Hz lies below the lowest fmin in the table, so buffers sized from it hold the lags of
    // every input type. At 48 kHz this is 233.
    s.maxLagD = (int) std::ceil (s.ds / 52.0) + 2;
    s.maxPeriod = (int) std::ceil (sampleRate / 52.0);
    const bool live = mode == 1;
    s.hop = std::max (16, (int) std::round ((live ? 0.0025 : 0.004) * sampleRate));
    s.latencySamples = (int) std::round ((live ? 0.0107 : 0.0195) * sampleRate);
    s.setInputType (sampleRate, inputType);
    return s;
}

void PitchSizes::setInputType (double sampleRate, int inputType) noexcept
{
    const auto range = typeRanges[std::clamp (inputType, 0, 2)];
    fmin = range.fmin;
    fmax = range.fmax;
    // Alto / Tenor at 48 kHz: lags 12 to 152 in decimated samples, and a longest period of 600
    // full-rate samples.
    maxLag = std::min ((int) std::ceil (ds / fmin) + 2, maxLagD);
    minLag = (int) std::floor (ds / fmax);
    if (minLag < 3)
        minLag = 2;
    maxPeriodT = std::min ((int) std::ceil (sampleRate / fmin), maxPeriod);
    const int x = std::max ((int) (0.55 * latencySamples), (int) (0.64 * maxPeriodT));
    const int lowest = hop + 2;
    // At 48 kHz, Low Male in Live asks for 558 samples, but latency 514 less hop 120 less 4 leaves
    // 390. The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    grainDelay = std::clamp (x, lowest, std::max (lowest, latencySamples - hop - 4));
}

void PitchDetector::prepare (double sampleRate, const PitchSizes& sizes)
{
    sr = sampleRate;
    sz = sizes;
    const int64_t detectorSize = ringSizeAtLeast ((int64_t) (0.6 * sampleRate));
    detectorRing.assign ((size_t) detectorSize, 0.0f);
    detectorMask = detectorSize - 1;
    // A frame reads at most twice maxLagD samples, since its window is never longer than maxLag.
    const int64_t decimSize = ringSizeAtLeast (4 * (int64_t) sizes.maxLagD + 64);
    decimRing.assign ((size_t) decimSize, 0.0f);
    decimMask = decimSize - 1;
    work.assign ((size_t) (2 * sizes.maxLagD + 4), 0.0);
    lagSums.assign ((size_t) (sizes.maxLagD + 4), 0.0);
    cmnd.assign ((size_t) (sizes.maxLagD + 4), 1.0f);
    // The refinement window (W decim, W at most maxLagD) and its longest lag ((maxLagD + 1) decim + 1).
    fine.assign ((size_t) ((2 * sizes.maxLagD + 2) * sizes.decim + 8), 0.0);

    designLowPass (preFilter, sampleRate, std::min (2000.0, 0.49 * sampleRate));
    const double decimCorner = std::clamp (0.21 * sizes.ds, 5.0, 2400.0);
    designLowPass (decimFilter, sampleRate, std::min (decimCorner, 0.49 * sampleRate));
    reset();
}

void PitchDetector::setRange (const PitchSizes& sizes) noexcept
{
    // Only the mode and input type change between prepares; the buffers depend on neither.
    const int maxLagD = sz.maxLagD;
    // maxLagD is kept from prepare because the scratch buffers were sized by it.
    sz = sizes;
    sz.maxLagD = maxLagD;
    sz.maxLag = std::min (sz.maxLag, maxLagD);
    // No sample time follows on from -2, so the next pushSample works out its phases afresh.
    phaseTime = -2;
}

void PitchDetector::reset() noexcept
{
    preFilter.clear();
    decimFilter.clear();
    decimCount = 0;
    phaseTime = -2;
    for (auto& e : history)
        e = Entry {};
    historyIndex = 0;
    lastPeriod = 0.0f;
    previousVoiced = false;
}

bool PitchDetector::pushSample (float x, int64_t n) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;
    const float y = preFilter.processSample (0, x);
    detectorRing[(size_t) (n & detectorMask)] = y;
    // The second filter takes the output of the first and runs on every sample, though only one in
    // decim is kept; its state would be wrong if the others were skipped.
    const float z = decimFilter.processSample (0, y);
    // The phases within the decimation and the frame step follow n one sample at a time; a jump
    // in n (or a change of rate) takes the division again.
    if (n == phaseTime + 1 && n > 0)
    {
        if (++decimPhase == sz.decim)
            decimPhase = 0;
        if (++framePhase == sz.frameStep)
            framePhase = 0;
    }
    else
    {
        decimPhase = (int) (n % sz.decim);
        // Counted from n + 1, so a frame falls due on the last sample of each step: n = 63, 127
        // and so on for a step of 64.
        framePhase = (int) ((n + 1) % sz.frameStep);
    }
    phaseTime = n;
    if (decimPhase == 0)
        decimRing[(size_t) (decimCount++ & decimMask)] = z;
    return framePhase == 0;
}

PitchFrame PitchDetector::runFrame (int64_t n) noexcept
{
    PitchFrame out;
    const int maxLag = sz.maxLag, minLag = sz.minLag, decim = sz.decim;

    int W;
    if (previousVoiced && lastPeriod > 0.0f)
        W = std::min (maxLag, std::max ((int) std::ceil (2.2f * lastPeriod / (float) decim), 2 * std::max (minLag, 12)));
    else
        W = std::max (std::min (maxLag, 24), 3 * maxLag / 5);

    Entry result;
    bool candidate = false;
    float P = 0.0f;

    // Right after a reset the rings still hold old samples. This count ensures that the decimated
    // window, and the longer full-rate one used further down, contain only new ones.
    if (decimCount >= (int64_t) (maxLag + W + 2))
    {
        const int total = maxLag + W;
        double* x = work.data();
        copyFromRing (decimRing.data(), decimMask, decimCount - total, total, x);

        double energy = 0.0;
        for (int j = maxLag; j < total; ++j)
            energy += x[j] * x[j];
        // The small constant keeps the logarithm finite: digital silence reads -200 dB.
        out.level = (float) (10.0 * std::log10 (energy / W + 1e-20));

        double* d = lagSums.data();
        laggedSquaredDifferences (x + maxLag, W, 1, maxLag, d + 1);
        cmnd[0] = 1.0f;
        double running = 0.0;
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            running += d[tau];
            // Each difference is divided by the mean of those up to its lag: differences 4, 6, 2
            // give 2 * 3 / 12 = 0.5 at lag 3. Silence gives 1, which never counts as voiced.
            cmnd[(size_t) tau] = running > 0.0 ? (float) (d[tau] * tau / running) : 1.0f;
        }

        int h = minLag;
        if (minLag <= maxLag)
        {
            int tau = minLag;
            // The first lag under the threshold wins, not the lowest value overall, because
            // multiples of the true period match just as well and would read an octave or more too
            // low. The walk that follows goes down to the bottom of that dip.
            while (tau <= maxLag && ! (cmnd[(size_t) tau] < 0.14f))
                ++tau;
            if (tau <= maxLag)
            {
                while (tau < maxLag && cmnd[(size_t) tau] > cmnd[(size_t) tau + 1])
                    ++tau;
                h = tau;
            }
            else
            {
                // No clear dip: the best lag of all is taken, and the voicing threshold decides
                // later whether it counts.
                h = minLag;
                for (int t = minLag + 1; t <= maxLag; ++t)
                    if (cmnd[(size_t) t] < cmnd[(size_t) h])
                        h = t;
            }
        }
        float a = h <= maxLag ? cmnd[(size_t) h] : 1.0f;

        // A sudden halving or doubling of the lag is far more often an octave error than a leap.
        if (previousVoiced && lastPeriod > 0.0f && minLag <= maxLag)
        {
            const float q = lastPeriod / (float) decim;
            const float r = (float) h / q;
            // Example: a last period of 60 lags and a new lag of 120 give r = 2, so lags 58 to 62
            // are looked at again.
            if ((r > 0.45f && r < 0.55f) || (r > 1.85f && r < 2.15f))
            {
                const int c0 = std::clamp ((int) std::lround (q), minLag, maxLag);
                int best = c0;
                for (int t = std::max (c0 - 2, minLag); t <= std::min (c0 + 2, maxLag); ++t)
                    if (cmnd[(size_t) t] < cmnd[(size_t) best])
                        best = t;
                // The old octave is kept even when it matches somewhat worse: with a = 0.15 it may
                // go up to 0.23.
                if (cmnd[(size_t) best] < std::max (a + 0.08f, 0.2f))
                {
                    h = best;
                    a = cmnd[(size_t) best];
                }
            }
        }
        out.lag = h;

        // It takes a better match to start a voice than to hold one, so voicing does not flicker
        // near the threshold.
        const float theta = previousVoiced ? 0.32f : 0.2f;
        if (out.level > -62.0f && a < theta)
        {
            const int lo = std::max ((h - 1) * decim - 1, 2);
            // Covers one decimated lag either side of h: for h = 60 and decim 4, lags 235 to 245.
            // The cap of 64 lags keeps the results inside D.
            const int hi = std::min (lo + 63, (h + 1) * decim + 1);
            const int o = W * decim;
            // s[n - o + 1 - hi .. n] in one piece; the window starts hi samples in.
            double* s = fine.data();
            copyFromRing (detectorRing.data(), detectorMask, n - o + 1 - hi, o + hi, s);
            double D[64 + 2];
            laggedSquaredDifferences (s + hi, o, lo, hi - lo + 1, D);
            int best = lo;
            for (int tau = lo + 1; tau <= hi; ++tau)
                if (D[tau - lo] < D[best - lo])
                    best = tau;
            double delta = 0.0;
            if (lo < best && best < hi)
            {
                const double dm = D[best - 1 - lo], d0 = D[best - lo], dp = D[best + 1 - lo];
                const double den = dm - 2.0 * d0 + dp;
                // Places the minimum between samples with a parabola through three points: 3, 1, 2
                // give 0.5 * (3 - 2) / 3, about 0.17 towards the lower neighbour. A flat or
                // inverted curve leaves the whole lag.
                if (den > 1e-12)
                    delta = std::clamp (0.5 * (dm - dp) / den, -0.5, 0.5);
            }
            P = (float) (best + delta);
            // A tenth of tolerance beyond the band: Alto / Tenor at 48 kHz accepts 43.2 to 660
            // samples. Only accepted periods become lastPeriod.
            if (P >= 0.9f * (float) sr / sz.fmax && P <= 1.1f * (float) sr / sz.fmin)
            {
                candidate = true;
                lastPeriod = P;
                result = { P, a, true };
            }
        }
    }

    if (! candidate)
        result = { lastPeriod > 0.0f ? lastPeriod : (float) sz.hop, 1.0f, false };
    // This is the frame's own decision, not the majority, so the next frame's window and
    // thresholds react at once.
    previousVoiced = result.voiced;
    out.rawVoiced = result.voiced;

    history[historyIndex] = result;
    historyIndex = (historyIndex + 1) % 5;
    float periods[5], aps[5];
    int k = 0;
    for (const auto& e : history)
        if (e.voiced)
        {
            periods[k] = e.period;
            aps[k] = e.aperiodicity;
            ++k;
        }
    out.voiced = k >= 3;
    if (out.voiced)
    {
        sortSmall (periods, k);
        sortSmall (aps, k);
        // The median drops a lone octave slip: 200, 201 and 400 give 201. With four entries the
        // upper of the middle two is taken.
        out.period = periods[k / 2];
        out.aperiodicity = aps[k / 2];
    }
    else
    {
        out.period = result.period;
        out.aperiodicity = 1.0f;
    }
    // Two frame steps to the middle of the five votes, then half the window and half the period.
    // At 48 kHz with W = 132 and a period of 240 this is 128 + 264 + 120 = 512 samples.
    out.delay = 2.0f * (float) sz.frameStep + (float) (W * decim) / 2.0f + out.period / 2.0f;
    return out;
}

} // namespace vh
