#include "scan/HarmonicNotes.h"
#include "dsp/SmallMath.h"
#include "dsp/Window.h"
#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Semitones from a fundamental to its harmonics 1 .. 8, and how much each harmonic counts.
constexpr int harmonicSteps[8] = { 0, 12, 19, 24, 28, 31, 34, 36 };
constexpr double harmonicWeights[8] = { 1.0, 0.85, 0.72, 0.61, 0.52, 0.44, 0.38, 0.32 };

constexpr int lowestNote = 28;     // E1, 41 Hz
constexpr int highestNote = 100;   // E7 fundamentals are rare; their series runs out of band
constexpr int maxNotesPerFrame = 5;
constexpr double keepRatio = 0.2;  // a further series counts down to this share of the first
constexpr double secondVoiceRatio = 0.45;

// A second voice is a series of its own only when its fundamental lies two semitones or more
// from every partial of the first: closer, it is the first voice's own partials split between
// two semitones by vibrato, chorus or an ensemble's spread.
bool independentOf (int firstNote, int note)
{
    for (int step : harmonicSteps)
        if (std::abs (note - (firstNote + step)) < 2)
            return false;
    return true;
}

struct Peak
{
    float midi;
    float weight;
};

// Fourth-order Butterworth low-pass at min(0.45 d, 5 kHz) and every factor-th sample kept.
std::vector<float> reduce (const float* x, std::size_t n, double rate, int factor, double reducedRate)
{
    const double w = twoPi * std::min (0.45 * reducedRate, 5000.0) / rate;
    const double cw = std::cos (w), sw = std::sin (w);
    struct Section
    {
        double b0, b1, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double process (double in) noexcept
        {
            const double out = b0 * (in + x2) + b1 * x1 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = in; y2 = y1; y1 = out;
            return out;
        }
    };
    auto design = [&] (double q)
    {
        const double alpha = sw / (2.0 * q), norm = 1.0 + alpha;
        return Section { (1.0 - cw) / 2.0 / norm, (1.0 - cw) / norm, -2.0 * cw / norm, (1.0 - alpha) / norm };
    };
    auto first = design (0.5412), second = design (1.3066);
    std::vector<float> out;
    out.reserve (n / (std::size_t) factor + 1);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double y = second.process (first.process (x[i]));
        if (i % (std::size_t) factor == 0)
            out.push_back ((float) y);
    }
    return out;
}

// One pass over the reduced take with windows of about `windowSeconds`: long windows part the
// bass notes for the chroma, short ones follow the voices from note to note without taking a
// note and the next for two voices. The short pass uses the tuning the long one measured.
void searchSeries (const std::vector<float>& x, double rate, double windowSeconds, bool countVoices, HarmonicNotes& result)
{
    int order = 1;
    while ((1 << order) < (int) (windowSeconds * rate))
        ++order;
    const int size = 1 << order, hop = size / 2;
    if ((int) x.size() < size)
        return;

    std::vector<float> window ((std::size_t) size);
    fillHannWindow (window.data(), size);
    juce::dsp::FFT fft (order);
    std::vector<float> buffer ((std::size_t) (2 * size));
    std::vector<double> prefix ((std::size_t) size / 2 + 2);

    const int frames = 1 + ((int) x.size() - size) / hop;
    std::vector<double> energy ((std::size_t) frames);
    double loudest = 0.0;
    for (int f = 0; f < frames; ++f)
    {
        double e = 0.0;
        for (int i = 0; i < size; ++i)
            e += (double) x[(std::size_t) (f * hop + i)] * x[(std::size_t) (f * hop + i)];
        energy[(std::size_t) f] = e;
        loudest = std::max (loudest, e);
    }
    if (! (loudest > 0.0))
        return;

    // Spectral peaks of every playing frame, as fractional MIDI numbers with a compressed weight.
    const double binHz = rate / size;
    const int lowBin = std::max (2, (int) (38.0 / binHz));
    const int highBin = std::min (size / 2 - 2, (int) (4500.0 / binHz));
    std::vector<std::vector<Peak>> peaks ((std::size_t) frames);
    double sinSum = 0.0, cosSum = 0.0;
    for (int f = 0; f < frames; ++f)
    {
        if (energy[(std::size_t) f] < 1.0e-3 * loudest)
            continue;
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            buffer[(size_t) i] = x[(std::size_t) (f * hop + i)] * window[(std::size_t) i];
        fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

        float top = 0.0f;
        prefix[0] = 0.0;
        for (int k = 0; k <= size / 2; ++k)
        {
            top = std::max (top, buffer[(std::size_t) k]);
            prefix[(std::size_t) k + 1] = prefix[(std::size_t) k] + buffer[(std::size_t) k];
        }
        if (! (top > 0.0f))
            continue;

        for (int k = lowBin; k <= highBin; ++k)
        {
            const float m = buffer[(std::size_t) k];
            if (! (m > buffer[(std::size_t) k - 1] && m >= buffer[(std::size_t) k + 1]
                   && m > buffer[(std::size_t) k - 2] && m >= buffer[(std::size_t) k + 2]))
                continue;
            // A peak stands out of its neighbourhood of about a semitone either side.
            const int reach = std::max (4, (int) (k * 0.06));
            const int a = std::max (0, k - reach), b = std::min (size / 2, k + reach);
            const double localMean = (prefix[(std::size_t) b + 1] - prefix[(std::size_t) a]) / (b - a + 1);
            if (m < 0.003f * top || m < 2.0 * localMean)
                continue;
            const double l = std::log (buffer[(std::size_t) k - 1] + 1e-20), c = std::log (m + 1e-20),
                         r = std::log (buffer[(std::size_t) k + 1] + 1e-20);
            const double den = l - 2.0 * c + r;
            const double shift = std::abs (den) > 1e-12 ? juce::jlimit (-0.5, 0.5, 0.5 * (l - r) / den) : 0.0;
            const double hz = (k + shift) * binHz;
            const auto midi = (float) (12.0 * std::log2 (hz / 440.0) + 69.0);
            const auto weight = (float) std::log1p (300.0 * m / top);
            peaks[(std::size_t) f].push_back ({ midi, weight });
            const double phi = twoPi * (midi - std::round (midi));
            sinSum += weight * std::sin (phi);
            cosSum += weight * std::cos (phi);
        }
    }
    if (! countVoices)
        result.tuning = std::atan2 (sinSum, cosSum) / twoPi;

    // Per frame: the strongest series, taken out, then the next, while they stay strong enough.
    std::array<double, 128> bins {};
    int voiced = 0, second = 0;
    for (const auto& framePeaks : peaks)
    {
        if (framePeaks.size() < 2)
            continue;
        bins.fill (0.0);
        for (const auto& p : framePeaks)
        {
            const long note = std::lround (p.midi - result.tuning);
            if (note >= 0 && note < 128)
                bins[(std::size_t) note] = std::max (bins[(std::size_t) note], (double) p.weight);
        }

        double first = 0.0;
        int firstNote = -1;
        for (int found = 0; found < maxNotesPerFrame; ++found)
        {
            int best = -1;
            double bestSalience = 0.0;
            for (int p = lowestNote; p <= highestNote; ++p)
            {
                if (! (bins[(std::size_t) p] > 0.0))
                    continue;   // no fundamental, no note: keeps subharmonics out
                double s = 0.0;
                int present = 0;
                for (int h = 0; h < 8 && p + harmonicSteps[h] < 128; ++h)
                {
                    const double v = bins[(std::size_t) (p + harmonicSteps[h])];
                    s += harmonicWeights[h] * v;
                    present += v > 0.0 ? 1 : 0;
                }
                if (present >= 2 && s > bestSalience)
                {
                    bestSalience = s;
                    best = p;
                }
            }
            if (best < 0 || bestSalience < keepRatio * first)
                break;
            if (found == 0)
            {
                first = bestSalience;
                voiced += countVoices ? 1 : 0;
            }
            else if (found == 1 && bestSalience >= secondVoiceRatio * first && independentOf (firstNote, best))
            {
                second += countVoices ? 1 : 0;
            }
            if (found == 0)
                firstNote = best;
            if (! countVoices)
                result.chroma[pitchClassOf (best)] += bestSalience;
            for (int h = 0; h < 8 && best + harmonicSteps[h] < 128; ++h)
                bins[(std::size_t) (best + harmonicSteps[h])] = 0.0;
        }
    }

    if (countVoices)
    {
        result.voicedFrames = voiced;
        result.secondVoiceFrames = second;
    }
}

} // namespace

HarmonicNotes findHarmonicNotes (const float* capture, std::size_t numSamples, double sampleRate)
{
    HarmonicNotes result;
    if (capture == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || (double) numSamples < sampleRate)
        return result;

    const int factor = std::max (1, (int) std::floor (sampleRate / 11000.0 + 1e-6));
    const double rate = sampleRate / factor;
    const auto x = reduce (capture, numSamples, sampleRate, factor, rate);

    // 0.37 s: bins of 2.7 Hz still part two bass notes a semitone apart. 0.09 s: shorter than
    // the notes of a sung line.
    searchSeries (x, rate, 0.37, false, result);
    searchSeries (x, rate, 0.09, true, result);

    if (result.voicedFrames > 0)
    {
        result.valid = true;
        result.polyphony = (float) result.secondVoiceFrames / (float) result.voicedFrames;
    }
    return result;
}

} // namespace vh
