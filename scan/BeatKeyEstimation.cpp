#include "scan/BeatKeyEstimation.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanEngine.h"
#include "scan/TempoEstimation.h"

#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double pi = twoPi / 2.0;

constexpr int onsetFrame = 512;
constexpr int onsetHop = 128;
constexpr int pitchFrame = 8192;
constexpr int pitchHop = 1024;
constexpr int maxBars = 256;

const std::array<int, 7> modeDegrees[6] = {
    { 0, 2, 3, 5, 7, 8, 10 },   // minor
    { 0, 2, 4, 5, 7, 9, 11 },   // major
    { 0, 2, 3, 5, 7, 8, 11 },   // harmonic minor
    { 0, 2, 3, 5, 7, 9, 10 },   // dorian
    { 0, 1, 3, 5, 7, 8, 10 },   // phrygian
    { 0, 2, 4, 5, 7, 9, 10 },   // mixolydian
};

constexpr double referenceMajor[12] = { 0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400 };
constexpr double referenceMinor[12] = { 0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330 };

// How likely a bar's chord root sits on each degree above the tonic.
constexpr double chordRootMinor[12] = { 0.3, 0.01, 0.04, 0.1, 0.01, 0.13, 0.01, 0.1, 0.18, 0.01, 0.15, 0.01 };
constexpr double chordRootMajor[12] = { 0.3, 0.01, 0.07, 0.01, 0.05, 0.2, 0.01, 0.2, 0.01, 0.18, 0.02, 0.01 };

// Strength of a move between diatonic chord roots [from][to], by degree index.
constexpr double rootMotion[7][7] = {
    { 0.0, 0.3, 0.2, 0.5, 0.4, 0.5, 0.3 },
    { 0.3, 0.0, 0.0, 0.2, 1.2, 0.2, 0.2 },
    { 0.2, 0.0, 0.0, 0.4, 0.0, 0.5, 0.0 },
    { 1.0, 0.1, 0.1, 0.0, 0.8, 0.2, 0.4 },
    { 1.5, 0.1, 0.1, 0.2, 0.0, 0.5, 0.1 },
    { 0.3, 0.3, 0.1, 0.5, 0.4, 0.0, 0.8 },
    { 1.0, 0.0, 0.3, 0.1, 0.1, 0.4, 0.0 },
};

constexpr double modelWeights[30] = {
    3.051, 0.935, 0.097, 1.621, 0.965, 1.267, -0.139, 0.109, -0.191, 0.593,
    0.158, -0.417, 0.667, 1.18, -0.124, -1.212, -0.318, 0.087, 2.064, -0.077,
    0.642, -0.478, 1.558, -0.207, 0.477, -0.126, 0.522, -0.336, -1.467, -1.156
};

inline int pc12 (long v) noexcept
{
    const auto m = (int) (v % 12);
    return m < 0 ? m + 12 : m;
}

// |X_k| of a real-only forward transform (interleaved re, im). Computed in double, so the
// plain square root is as safe as hypot here and much cheaper.
inline double binMagnitude (const std::vector<float>& spectrum, int k) noexcept
{
    const double re = spectrum[(std::size_t) (2 * k)];
    const double im = spectrum[(std::size_t) (2 * k + 1)];
    return std::sqrt (re * re + im * im);
}

std::vector<float> periodicHann (int size)
{
    std::vector<float> w ((std::size_t) size);
    for (int n = 0; n < size; ++n)
        w[(std::size_t) n] = (float) (0.5 - 0.5 * std::cos (twoPi * n / size));
    return w;
}

// Topology-preserving state-variable low-pass section.
struct LowPass
{
    double a1 = 0, a2 = 0, a3 = 0, s1 = 0, s2 = 0;

    LowPass (double rate, double cutoff, double k)
    {
        const double g = std::tan (pi * cutoff / rate);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    double process (double x) noexcept
    {
        const double v3 = x - s2;
        const double bp = a1 * s1 + a2 * v3;
        const double lp = s2 + a2 * s1 + a3 * v3;
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        return lp;
    }
};

// Fourth-order low-pass, then every factor-th sample (the first included).
std::vector<float> lowPassDecimate (const float* x, std::size_t n, double rate, double cutoff, int factor)
{
    LowPass first (rate, cutoff, 1.8518518);
    LowPass second (rate, cutoff, 0.76335883);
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

double normaliseByMax (double* values, int count, double floorValue)
{
    double m = 0.0;
    for (int i = 0; i < count; ++i)
        m = std::max (m, values[i]);
    const double d = std::max (m, floorValue);
    for (int i = 0; i < count; ++i)
        values[i] /= d;
    return m;
}

double tempoPreference (double tempo, double centre, double width)
{
    if (! (tempo > 0.0))
        return 0.0;
    const double z = std::log2 (tempo / centre) / width;
    return std::exp (-z * z / 2.0);
}

// How clearly a 16-step pattern accents the expected steps over the others, measured from its
// lower quartile (the fifth smallest step) so that a steady floor of hits does not count.
double patternFit (const std::array<float, 16>& pattern, std::uint16_t expected)
{
    auto sorted = pattern;
    std::sort (sorted.begin(), sorted.end());
    const double floorValue = sorted[4];
    const double range = (double) sorted[15] - floorValue;
    if (range <= 1e-12)
        return 0.0;

    double inSum = 0.0, outSum = 0.0;
    int inCount = 0, outCount = 0;
    for (int u = 0; u < 16; ++u)
    {
        const double s = std::max (0.0, pattern[(std::size_t) u] - floorValue) / range;
        if ((expected >> u) & 1)
        {
            inSum += s;
            ++inCount;
        }
        else
        {
            outSum += s;
            ++outCount;
        }
    }
    const double inMean = inCount > 0 ? inSum / inCount : 0.0;
    const double outMean = outCount > 0 ? outSum / outCount : 0.0;
    return juce::jlimit (0.0, 1.0, inMean - 0.5 * outMean);
}

constexpr std::uint16_t steps (std::initializer_list<int> list)
{
    std::uint16_t mask = 0;
    for (int s : list)
        mask = (std::uint16_t) (mask | (1u << s));
    return mask;
}

// A family of grooves with its usual tempo and the rhythm that marks it.
struct GrooveClass
{
    double centre, width;            // tempo preference: log-normal, width in octaves
    std::uint16_t low, mid, high;    // sixteenths where kick, snare and hats are expected
    double hatsPerBeat;              // typical high-band hits per beat
    bool swung;                      // late off-sixteenths belong to the style
    bool triplets;                   // triplet rolls belong to the style
};

const GrooveClass grooveClasses[7] = {
    { 70.0,  0.12, steps ({ 0 }),            steps ({ 8 }),             0xffff,                               4.0, false, true  },  // half-time
    { 82.0,  0.09, steps ({ 0, 7, 10 }),     steps ({ 4, 12 }),         steps ({ 0, 2, 4, 6, 8, 10, 12, 14 }), 2.0, true,  false },  // swung breakbeat
    { 93.0,  0.08, steps ({ 0, 10 }),        steps ({ 4, 12 }),         steps ({ 0, 2, 4, 6, 8, 10, 12, 14 }), 2.0, true,  false },  // laid-back backbeat
    { 107.0, 0.09, steps ({ 0, 4, 8, 12 }),  steps ({ 3, 6, 11, 14 }),  steps ({ 0, 2, 4, 6, 8, 10, 12, 14 }), 2.0, false, false },  // three-three-two
    { 115.0, 0.09, steps ({ 0, 8 }),         steps ({ 4, 12 }),         0xffff,                               4.0, false, false },  // straight backbeat
    { 142.0, 0.05, steps ({ 0, 6, 10 }),     steps ({ 8 }),             0xffff,                               3.0, false, true  },  // fast half-time
    { 145.0, 0.13, steps ({ 0, 4, 8, 12 }),  steps ({ 4, 12 }),         steps ({ 2, 6, 10, 14 }),             2.0, false, false },  // four to the floor
};

double densityPreference (double density, double target)
{
    const double z = std::log2 (std::max (density, 0.25) / target) / 0.6;
    return std::exp (-0.5 * z * z);
}

// Harmonic and tempo evidence of the take on the beat grid.
struct FrameRecord
{
    double position = -1.0;          // in beats from the origin, -1 without a grid
    double time = 0.0;               // seconds, frame centre
    std::array<double, 12> bass {}, treble {};
};

struct SpectralPeak
{
    double freq, weight, originalWeight, magnitude;
};

// Evidence per 8192-point frame of the reduced signal; returns the frames that held sound.
std::vector<FrameRecord> gatherPitchEvidence (const std::vector<float>& x, double rate,
                                              double origin, double period, bool hasGrid)
{
    std::vector<FrameRecord> frames;
    if (x.size() < (std::size_t) pitchFrame)
        return frames;

    constexpr int half = pitchFrame / 2;
    juce::dsp::FFT fft (13);
    const auto window = periodicHann (pitchFrame);
    std::vector<float> buffer ((std::size_t) pitchFrame * 2);
    std::vector<double> magnitude ((std::size_t) half + 1), level ((std::size_t) half + 1), average ((std::size_t) half + 1);
    std::vector<SpectralPeak> peaks;
    const int peakTop = std::min (half - 2, (int) std::floor (2100.0 * pitchFrame / rate + 0.5) + 1);
    const int levelTop = peakTop + 16 >= half ? half : peakTop + 16;

    for (std::size_t start = 0; start + (std::size_t) pitchFrame <= x.size(); start += pitchHop)
    {
        const float* frame = x.data() + start;
        double meanSquare = 0.0;
        for (int i = 0; i < pitchFrame; ++i)
            meanSquare += (double) frame[i] * frame[i];
        meanSquare /= pitchFrame;
        if (! (meanSquare >= 1e-7))
            continue;

        for (int i = 0; i < pitchFrame; ++i)
            buffer[(std::size_t) i] = frame[i] * window[(std::size_t) i];
        std::fill (buffer.begin() + pitchFrame, buffer.end(), 0.0f);
        fft.performRealOnlyForwardTransform (buffer.data(), true);

        // Peaks above 2100 Hz are never used, so levels are only needed up to the last bin a
        // used peak can sit on, plus the reach of the moving average.
        for (int k = 0; k <= levelTop; ++k)
        {
            magnitude[(std::size_t) k] = binMagnitude (buffer, k);
            level[(std::size_t) k] = 20.0 * std::log10 ((float) magnitude[(std::size_t) k] + 1e-9f);
        }

        // 31-bin moving average of the level, indices clamped at the ends.
        auto clamped = [&] (int k) { return level[(std::size_t) juce::jlimit (0, half, k)]; };
        double sum = 0.0;
        for (int j = -15; j <= 15; ++j)
            sum += clamped (j);
        for (int k = 0; k <= peakTop; ++k)
        {
            average[(std::size_t) k] = sum / 31.0;
            sum += clamped (k + 16) - clamped (k - 15);
        }

        peaks.clear();
        for (int k = 2; k <= peakTop; ++k)
        {
            const double b = level[(std::size_t) k];
            const double a = level[(std::size_t) k - 1];
            const double c = level[(std::size_t) k + 1];
            if (! (b > a && b >= c))
                continue;
            const double prominence = b - average[(std::size_t) k];
            if (prominence < 6.0)
                continue;
            const double den = a - 2.0 * b + c;
            const double delta = std::abs (den) < 1e-6 ? 0.0 : juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / den);
            const double f = (k + delta) * rate / pitchFrame;
            if (f < 27.0 || f > 2100.0)
                continue;
            const double w = (prominence - 4.0) * magnitude[(std::size_t) k];
            peaks.push_back ({ f, w, w, magnitude[(std::size_t) k] });
        }

        // Overtones at 3, 5 and 6 times a stronger lower peak add wrong pitch classes: damp them.
        // Peaks are in rising frequency, so only those between f/6.15 and f/2.925 can match.
        std::size_t lowest = 0;
        for (std::size_t p = 0; p < peaks.size(); ++p)
        {
            const double f = peaks[p].freq;
            while (lowest < p && peaks[lowest].freq * 6.15 <= f)
                ++lowest;
            for (std::size_t q = lowest; q < p && peaks[q].freq * 2.925 < f; ++q)
            {
                if (! (peaks[q].originalWeight > 0.4 * peaks[p].originalWeight))
                    continue;
                const double ratio = peaks[p].freq / peaks[q].freq;
                if (std::abs (ratio - 3.0) < 0.075 || std::abs (ratio - 5.0) < 0.125 || std::abs (ratio - 6.0) < 0.15)
                    peaks[p].weight *= 0.25;
            }
        }

        FrameRecord record;
        record.time = ((double) start + pitchFrame / 2) / rate;
        record.position = hasGrid ? (((double) start + pitchFrame / 2) / onsetHop - origin) / period : -1.0;
        for (const auto& peak : peaks)
        {
            const double m = 12.0 * std::log2 (peak.freq / 440.0) + 69.0;
            const double nearest = std::round (m);
            const double evidence = std::max (0.0, 1.0 - 2.2 * std::abs (m - nearest)) * peak.weight;
            const int pc = pc12 ((long) nearest);
            if (peak.freq < 160.0)
                record.bass[(std::size_t) pc] += 1.5 * evidence;
            else
                record.treble[(std::size_t) pc] += evidence;
        }
        frames.push_back (record);
    }
    return frames;
}

// A bass line tracked by the normalised difference at about 2.7 kHz.
struct BassFrame
{
    double time, midi, salience;
};

std::vector<BassFrame> trackBass (const std::vector<float>& reduced, double rate)
{
    std::vector<BassFrame> track;
    const int factor = std::max (1, (int) std::lround (rate / 2756.25));
    const double rate3 = rate / factor;
    const auto x = lowPassDecimate (reduced.data(), reduced.size(), rate, std::min (200.0, 0.45 * rate), factor);

    const int win = (int) std::lround (0.093 * rate3);
    const int hop = std::max (1, win / 4);
    const int minLag = std::max (2, (int) std::floor (rate3 / 205.0));
    const int maxLag = std::min (win - 2, (int) std::ceil (rate3 / 27.0));
    if (win < 4 || maxLag <= minLag || x.size() < (std::size_t) (win + maxLag))
        return track;

    NormalisedDifference difference (win, maxLag);
    std::vector<float> c;
    for (std::size_t start = 0; start + (std::size_t) (win + maxLag) <= x.size(); start += (std::size_t) hop)
    {
        const float* frame = x.data() + start;
        difference.compute (frame, c);

        int lag = -1;
        for (int l = minLag; l < maxLag; ++l)
            if (c[(std::size_t) l] < 0.2f && c[(std::size_t) l] <= c[(std::size_t) l + 1])
            {
                lag = l;
                break;
            }
        if (lag < 0)
        {
            lag = minLag;
            for (int l = minLag + 1; l <= maxLag; ++l)
                if (c[(std::size_t) l] < c[(std::size_t) lag])
                    lag = l;
        }
        const double value = c[(std::size_t) lag];

        double shift = 0.0;
        if (lag > 1 && lag < maxLag)
        {
            const double a = c[(std::size_t) lag - 1], b = value, cc = c[(std::size_t) lag + 1];
            const double den = a - 2.0 * b + cc;
            if (std::abs (den) > 1e-12)
                shift = juce::jlimit (-0.5, 0.5, 0.5 * (a - cc) / den);
        }
        const double f0 = rate3 / (lag + shift);

        double energy = 0.0;
        for (int i = 0; i < win; ++i)
            energy += (double) frame[i] * frame[i];

        double salience = 0.0;
        if (lag > minLag && lag < maxLag)
            salience = std::sqrt (energy / win) * std::max (0.0, 1.0 - value / 0.35);

        track.push_back ({ ((double) start + win / 2) / rate3, 12.0 * std::log2 (f0 / 440.0) + 69.0, salience });
    }

    double largest = 0.0;
    for (const auto& b : track)
        largest = std::max (largest, b.salience);
    for (auto& b : track)
        if (b.salience < 0.05 * largest)
            b.salience = 0.0;
    return track;
}

// Replaces the spectral bass evidence by the tracked bass line, scaled to the same total.
void replaceBassEvidence (std::vector<FrameRecord>& frames, std::array<double, 12>& globalBass,
                          const std::vector<BassFrame>& track, double rate)
{
    auto tuning = [] (double m) { return std::max (0.0, 1.0 - 2.0 * std::abs (m - std::round (m))); };

    double trackTotal = 0.0;
    std::array<double, 12> trackClasses {};
    for (const auto& b : track)
    {
        const double e = b.salience * tuning (b.midi);
        trackTotal += e;
        if (e > 0.0)
            trackClasses[(std::size_t) pc12 (std::lround (b.midi))] += e;
    }
    const double spectralTotal = std::accumulate (globalBass.begin(), globalBass.end(), 0.0);
    if (! (trackTotal > 0.0) || ! (spectralTotal > 0.0) || frames.empty())
        return;

    const double scale = spectralTotal / trackTotal;
    for (auto& f : frames)
        f.bass.fill (0.0);

    const double reach = (double) pitchHop / rate;
    for (const auto& b : track)
    {
        if (! (b.salience > 0.0))
            continue;
        auto it = std::lower_bound (frames.begin(), frames.end(), b.time,
                                    [] (const FrameRecord& f, double t) { return f.time < t; });
        auto nearest = frames.end();
        double distance = 1e30;
        for (auto candidate : { it, it == frames.begin() ? frames.end() : it - 1 })
            if (candidate != frames.end() && std::abs (candidate->time - b.time) < distance)
            {
                distance = std::abs (candidate->time - b.time);
                nearest = candidate;
            }
        if (nearest != frames.end() && distance <= reach)
            nearest->bass[(std::size_t) pc12 (std::lround (b.midi))] += b.salience * tuning (b.midi) * scale * 1.5;
    }

    for (int i = 0; i < 12; ++i)
        globalBass[(std::size_t) i] = trackClasses[(std::size_t) i] * scale * 1.5;
}

inline double positiveMod (double x, double m)
{
    const double r = std::fmod (x, m);
    return r < 0.0 ? r + m : r;
}

void gatherBars (TonalEvidence& ev, const std::vector<FrameRecord>& frames)
{
    std::vector<std::array<double, 12>> barProfile (maxBars), barBass (maxBars), barTreble (maxBars);
    int numBars = 0;

    for (const auto& f : frames)
    {
        if (! (f.position >= 0.0))
            continue;
        const double pos = f.position;
        const auto bar = (long) std::floor (pos / 4.0);
        if (bar < maxBars)
        {
            numBars = std::max (numBars, (int) bar + 1);
            for (int i = 0; i < 12; ++i)
            {
                barProfile[(std::size_t) bar][(std::size_t) i] += f.bass[(std::size_t) i] + 0.25 * f.treble[(std::size_t) i];
                barBass[(std::size_t) bar][(std::size_t) i] += f.bass[(std::size_t) i];
                barTreble[(std::size_t) bar][(std::size_t) i] += f.treble[(std::size_t) i];
            }
        }

        const double inBar = positiveMod (pos, 4.0);
        const double inPhrase = positiveMod (pos, 16.0);
        for (int i = 0; i < 12; ++i)
        {
            const double b = f.bass[(std::size_t) i], t = f.treble[(std::size_t) i];
            if (inBar < 1.0)
                ev.downbeatBass[(std::size_t) i] += b;
            if (inPhrase >= 0.5 && inPhrase < 3.6)
                ev.phrase[(std::size_t) i] += 0.5 * t + b;
            if (pos < 3.6)
                ev.opening[(std::size_t) i] += 0.5 * t + b;
        }
    }

    double largestTotal = 0.0;
    std::vector<double> totals ((std::size_t) numBars, 0.0);
    for (int b = 0; b < numBars; ++b)
    {
        totals[(std::size_t) b] = std::accumulate (barProfile[(std::size_t) b].begin(), barProfile[(std::size_t) b].end(), 0.0);
        largestTotal = std::max (largestTotal, totals[(std::size_t) b]);
    }

    std::vector<int> roots ((std::size_t) numBars, -1);
    for (int b = 0; b < numBars; ++b)
    {
        const auto ub = (std::size_t) b;
        if (! (totals[ub] > 0.0) || totals[ub] < 0.08 * largestTotal)
            continue;
        TonalEvidence::Bar bar;
        bar.index = b;
        bar.bass = barBass[ub];
        bar.treble = barTreble[ub];
        normaliseByMax (bar.bass.data(), 12, 1e-9);
        normaliseByMax (bar.treble.data(), 12, 1e-9);
        int root = 0;
        for (int i = 1; i < 12; ++i)
            if (barProfile[ub][(std::size_t) i] > barProfile[ub][(std::size_t) root])
                root = i;
        roots[ub] = root;
        ev.bars.push_back (bar);
    }

    int previousRoot = -1;
    int run = 0;
    for (int b = 0; b < numBars; ++b)
    {
        const int root = roots[(std::size_t) b];
        if (root < 0)
        {
            run = 0;
            continue;
        }
        ev.rootCounts[(std::size_t) root] += 1.0;
        ++ev.rootedBars;
        run = (b > 0 && roots[(std::size_t) b - 1] == root) ? run + 1 : 1;
        ev.longestRun[(std::size_t) root] = std::max (ev.longestRun[(std::size_t) root], (double) run);

        if (previousRoot >= 0 && previousRoot != root)
        {
            ev.rootChanges[(std::size_t) previousRoot][(std::size_t) root] += 1.0;
            ev.rootChangeTotal += 1.0;
        }
        previousRoot = root;
    }

    for (auto* profile : { &ev.downbeatBass, &ev.phrase, &ev.opening, &ev.longestRun })
    {
        const double m = *std::max_element (profile->begin(), profile->end());
        if (m > 0.0)
            for (auto& v : *profile)
                v /= m;
    }
    for (auto& v : ev.rootCounts)
        v /= std::max (ev.rootedBars, 1);
}

// The degree index (0..6) of the triad that best explains a bar, in the given mode.
int diatonicRoot (const TonalEvidence::Bar& bar, int tonic, const std::array<int, 7>& degrees)
{
    int bestIndex = 0;
    double best = -1e300;
    for (int i = 0; i < 7; ++i)
    {
        const auto root = (std::size_t) ((tonic + degrees[(std::size_t) i]) % 12);
        const auto third = (std::size_t) ((tonic + degrees[(std::size_t) ((i + 2) % 7)]) % 12);
        const auto fifth = (std::size_t) ((tonic + degrees[(std::size_t) ((i + 4) % 7)]) % 12);
        const double s = 0.6 * (bar.treble[root] + bar.treble[third] + 0.8 * bar.treble[fifth]) + bar.bass[root];
        if (s > best)
        {
            best = s;
            bestIndex = i;
        }
    }
    return bestIndex;
}
} // namespace

//==============================================================================
const std::array<int, 7>& scaleDegrees (ScaleMode mode)
{
    const auto index = juce::jlimit (0, 5, (int) mode);
    return modeDegrees[index];
}

BeatOnsets computeBeatOnsets (const std::vector<float>& reduced, double rate)
{
    BeatOnsets onsets;
    onsets.fps = rate / onsetHop;
    if (reduced.size() < (std::size_t) onsetFrame || ! (rate > 0.0))
        return onsets;

    constexpr int half = onsetFrame / 2;
    const std::size_t numFrames = (reduced.size() - onsetFrame) / onsetHop + 1;
    juce::dsp::FFT fft (9);
    const auto window = periodicHann (onsetFrame);
    std::vector<float> buffer ((std::size_t) onsetFrame * 2);
    std::vector<float> previous ((std::size_t) half + 1, 0.0f);

    onsets.low.resize (numFrames);
    onsets.mid.resize (numFrames);
    onsets.high.resize (numFrames);
    onsets.total.resize (numFrames);

    for (std::size_t m = 0; m < numFrames; ++m)
    {
        const float* frame = reduced.data() + m * onsetHop;
        for (int i = 0; i < onsetFrame; ++i)
            buffer[(std::size_t) i] = frame[i] * window[(std::size_t) i];
        std::fill (buffer.begin() + onsetFrame, buffer.end(), 0.0f);
        fft.performRealOnlyForwardTransform (buffer.data(), true);

        double sums[3] = {};
        for (int k = 1; k <= half; ++k)
        {
            const float mag = std::log (1.0f + 100.0f * (float) binMagnitude (buffer, k));
            const float rise = mag - previous[(std::size_t) k];
            previous[(std::size_t) k] = mag;
            if (rise > 0.0f)
            {
                const double f = k * rate / onsetFrame;
                sums[f < 150.0 ? 0 : (f < 2500.0 ? 1 : 2)] += rise;
            }
        }
        onsets.low[m] = (float) sums[0];
        onsets.mid[m] = (float) sums[1];
        onsets.high[m] = (float) sums[2];
        onsets.total[m] = (float) (sums[0] + sums[1] + sums[2]);
    }
    return onsets;
}

BeatGrid analyseGrid (const BeatOnsets& onsets, double tempo)
{
    BeatGrid grid;
    const auto n = onsets.low.size();
    if (n < 2 || ! (tempo > 0.0) || ! (onsets.fps > 0.0))
        return grid;

    const double p = 60.0 * onsets.fps / tempo;
    if (! std::isfinite (p) || ! (p > 0.0))
        return grid;
    const auto last = (long) n - 1;

    // Phase: where the low band (kicks, bass) lands most on a comb of the beat period.
    int bestPhase = 0;
    double bestSum = -1.0;
    for (int phase = 0; phase < std::max (1, (int) p); ++phase)
    {
        double sum = 0.0;
        for (int k = 0; phase + k * p < (double) n; ++k)
            sum += onsets.low[(std::size_t) std::min (std::lround (phase + k * p), last)];
        if (sum > bestSum)
        {
            bestSum = sum;
            bestPhase = phase;
        }
    }
    grid.valid = true;
    grid.phase = bestPhase;
    grid.period = p;

    // Downbeat: the beat of four with the most low-band energy near it.
    double beatSums[4] = {};
    for (std::size_t i = 0; i < n; ++i)
    {
        const double m = ((double) i - grid.phase) / p;
        if (m < 0.0)
            continue;
        const double frac = m - std::floor (m);
        if (frac < 0.12 || frac > 0.88)
            beatSums[std::lround (m) % 4] += onsets.low[i];
    }
    for (int b = 1; b < 4; ++b)
        if (beatSums[b] > beatSums[grid.downbeat])
            grid.downbeat = b;

    // Step patterns over the bar.
    double lowSum[16] = {}, midSum[16] = {}, highSum[16] = {}, offset[16] = {}, count[16] = {};
    double high48Sum[48] = {}, count48[48] = {};
    for (std::size_t i = 0; i < n; ++i)
    {
        const double m = ((double) i - grid.phase) / p - grid.downbeat;
        if (m < 0.0)
            continue;
        const double pos = std::fmod (m, 4.0) * 4.0;
        const auto u = (std::size_t) (std::lround (pos) % 16);
        lowSum[u] += onsets.low[i];
        midSum[u] += onsets.mid[i];
        highSum[u] += onsets.high[i];
        count[u] += 1.0;
        const auto j = (std::size_t) (std::lround (3.0 * pos) % 48);
        high48Sum[j] += onsets.high[i];
        count48[j] += 1.0;
        offset[u] += (pos - std::round (pos)) * onsets.high[i];
    }

    auto toPattern = [] (const double* sums, const double* counts, float* out, int size)
    {
        double largest = 0.0;
        std::vector<double> means ((std::size_t) size);
        for (int s = 0; s < size; ++s)
        {
            means[(std::size_t) s] = sums[s] / std::max (counts[s], 1.0);
            largest = std::max (largest, means[(std::size_t) s]);
        }
        largest = std::max (largest, 1e-12);
        for (int s = 0; s < size; ++s)
            out[s] = (float) (means[(std::size_t) s] / largest);
    };
    toPattern (lowSum, count, grid.low.data(), 16);
    toPattern (midSum, count, grid.mid.data(), 16);
    toPattern (highSum, count, grid.high.data(), 16);
    toPattern (high48Sum, count48, grid.high48.data(), 48);

    double pushNum = 0.0, pushDen = 0.0;
    for (int u = 1; u < 16; u += 2)
    {
        pushNum += offset[u];
        pushDen += highSum[u];
    }
    grid.push = pushDen != 0.0 ? juce::jlimit (0.0, 1.0, pushNum / pushDen / 0.33) : 0.0;

    // Density: high-band peaks per beat.
    double highMean = 0.0;
    for (float v : onsets.high)
        highMean += v;
    highMean /= (double) n;
    int peaks = 0;
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (onsets.high[i] > onsets.high[i - 1] && onsets.high[i] >= onsets.high[i + 1] && onsets.high[i] > 1.6 * highMean)
            ++peaks;
    const double beats = tempo * ((double) n / onsets.fps) / 60.0;
    grid.density = beats != 0.0 ? peaks / beats : 0.0;
    return grid;
}

std::array<double, 7> scoreGroove (const BeatGrid& grid, double tempo, double highShare, double patternFloor)
{
    std::array<double, 7> scores {};
    if (! grid.valid)
        return scores;

    // Triplet feel: the high band on eighth-note triplets that miss the sixteenth grid.
    double onTriplets = 0.0, onSixteenths = 0.0;
    for (int j = 0; j < 48; ++j)
    {
        if (j % 12 == 4 || j % 12 == 8)
            onTriplets += grid.high48[(std::size_t) j];
        else if (j % 3 == 0)
            onSixteenths += grid.high48[(std::size_t) j];
    }
    onTriplets /= 8.0;
    onSixteenths /= 16.0;
    const double tripletShare = onTriplets / (onTriplets + onSixteenths + 1e-12);

    // Hats only count as far as the beat has a high band at all.
    const double hatWeight = juce::jlimit (0.0, 1.0, highShare);

    for (std::size_t c = 0; c < 7; ++c)
    {
        const auto& g = grooveClasses[c];
        double match = patternFit (grid.low, g.low) + patternFit (grid.mid, g.mid)
                     + hatWeight * patternFit (grid.high, g.high)
                     + 0.5 * densityPreference (grid.density, g.hatsPerBeat);
        double weight = 2.0 + hatWeight + 0.5;
        if (g.swung)
        {
            match += 0.5 * grid.push;
            weight += 0.5;
        }
        if (g.triplets)
        {
            match += 0.5 * tripletShare;
            weight += 0.5;
        }
        match /= weight;

        // A groove also reads well counted at half or double speed, but less so.
        const double preference = std::max ({ tempoPreference (tempo, g.centre, g.width),
                                              0.5 * tempoPreference (2.0 * tempo, g.centre, g.width),
                                              0.5 * tempoPreference (0.5 * tempo, g.centre, g.width) });
        scores[c] = preference * (patternFloor + (1.0 - patternFloor) * match);
    }
    return scores;
}

double scoreTonalCentre (const TonalEvidence& ev, int tonic, ScaleMode mode, double relativeScore,
                         std::array<double, 30>* featuresOut)
{
    const int t = pc12 (tonic);
    const auto& degrees = scaleDegrees (mode);
    const bool majorType = isMajorType (mode);
    const int third = majorType ? 4 : 3;
    const int otherThird = majorType ? 3 : 4;
    auto at = [t] (const std::array<double, 12>& profile, int degree) { return profile[(std::size_t) ((t + degree) % 12)]; };
    auto change = [&] (int fromDegree, int toDegree)
    {
        return ev.rootChanges[(std::size_t) ((t + fromDegree) % 12)][(std::size_t) ((t + toDegree) % 12)];
    };

    std::array<double, 30> f {};
    f[0] = relativeScore;
    f[1] = at (ev.bass, 0);
    f[2] = at (ev.bass, 7);
    f[3] = at (ev.treble, 0);

    double reference[12];
    const double* profile = majorType ? referenceMajor : referenceMinor;
    for (int pc = 0; pc < 12; ++pc)
        reference[pc] = profile[pc12 (pc - t)];
    f[4] = profileCorrelation (ev.treble.data(), reference);

    f[5] = ev.hasPhraseDownbeat ? at (ev.phraseDownbeat, 0) : 0.0;
    f[6] = at (ev.downbeatBass, 0);
    f[7] = at (ev.rootCounts, 0);
    if (ev.rootChangeTotal > 0.0)
    {
        f[8] = change (7, 0) / ev.rootChangeTotal;
        f[9] = change (5, 0) / ev.rootChangeTotal;
        f[10] = change (10, 0) / ev.rootChangeTotal;
    }
    f[11] = (at (ev.combined, 0) + at (ev.combined, third) + at (ev.combined, 7)) / 3.0;
    f[12] = at (ev.phrase, 0) + 0.5 * at (ev.phrase, third);
    f[13] = at (ev.opening, 0) + 0.5 * at (ev.opening, third);
    f[14] = at (ev.longestRun, 0);
    f[15] = at (ev.combined, third) - 0.5 * at (ev.combined, otherThird);

    int characteristic = -1, avoided = -1;
    switch (mode)
    {
        case ScaleMode::harmonicMinor: characteristic = 11; avoided = 10; break;
        case ScaleMode::dorian:        characteristic = 9;  avoided = 8;  break;
        case ScaleMode::phrygian:      characteristic = 1;  avoided = 2;  break;
        case ScaleMode::mixolydian:    characteristic = 10; avoided = 11; break;
        case ScaleMode::minor:
        case ScaleMode::major:
        default: break;
    }
    if (characteristic >= 0)
    {
        f[16] = at (ev.combined, characteristic) - at (ev.combined, avoided);
        f[17] = at (ev.combined, characteristic) + at (ev.combined, avoided);
    }

    if (ev.rootedBars > 0)
    {
        const double* chordRoots = majorType ? chordRootMajor : chordRootMinor;
        for (int d = 0; d < 12; ++d)
            f[18] += at (ev.rootCounts, d) * std::log (chordRoots[d]);
    }

    if (ev.rootChangeTotal > 0.0)
    {
        double leaving = 0.0;
        for (int k = 0; k < 12; ++k)
            leaving += ev.rootChanges[(std::size_t) t][(std::size_t) k];
        f[19] = (change (2, 0) + change (5, 0) + change (7, 0) + change (8, 0) + change (10, 0) + 0.5 * leaving)
              / ev.rootChangeTotal;
    }

    // Bar chords read as degrees of this mode.
    if (! ev.bars.empty())
    {
        int onTonic = 0, strong = 0, strongOnTonic = 0, changes = 0, changesToTonic = 0;
        double motion = 0.0;
        int previous = -1;
        for (const auto& bar : ev.bars)
        {
            const int root = diatonicRoot (bar, t, degrees);
            onTonic += root == 0 ? 1 : 0;
            if (bar.index % 4 == 0)
            {
                ++strong;
                strongOnTonic += root == 0 ? 1 : 0;
            }
            if (previous >= 0 && previous != root)
            {
                motion += rootMotion[previous][root];
                ++changes;
                changesToTonic += root == 0 ? 1 : 0;
            }
            previous = root;
        }
        f[20] = (double) onTonic / (double) ev.bars.size();
        f[21] = strong > 0 ? (double) strongOnTonic / strong : 0.0;
        f[22] = changes > 0 ? motion / changes : 0.0;
        f[23] = changes > 0 ? (double) changesToTonic / changes : 0.0;
    }

    f[24 + juce::jlimit (0, 5, (int) mode)] = 1.0;

    double score = 0.0;
    for (int k = 0; k < 30; ++k)
        score += modelWeights[k] * f[(std::size_t) k];
    if (featuresOut != nullptr)
        *featuresOut = f;
    return score;
}

BeatKeyEstimate chooseBeatKey (const TonalEvidence& ev)
{
    BeatKeyEstimate result;
    const auto& P = ev.combined;
    const double totalP = std::accumulate (P.begin(), P.end(), 0.0);
    if (! (totalP > 0.0))
        return result;

    // Candidate collections: the major scale and the harmonic minor scale on every root.
    struct Collection
    {
        int root;
        bool harmonic;
        double score;
    };
    std::vector<Collection> collections;
    for (int j = 0; j < 12; ++j)
        for (bool harmonic : { false, true })
        {
            const auto& degrees = scaleDegrees (harmonic ? ScaleMode::harmonicMinor : ScaleMode::major);
            bool inside[12] = {};
            for (int d : degrees)
                inside[(j + d) % 12] = true;
            double in = 0.0, out = 0.0;
            for (int pc = 0; pc < 12; ++pc)
                (inside[pc] ? in : out) += P[(std::size_t) pc];
            collections.push_back ({ j, harmonic, in - 1.6 * out - (harmonic ? 0.15 : 0.0) });
        }
    std::stable_sort (collections.begin(), collections.end(),
                      [] (const Collection& a, const Collection& b) { return a.score > b.score; });

    struct Candidate
    {
        int tonic;
        ScaleMode mode;
        double score;
    };
    std::vector<Candidate> candidates;
    const double best = collections.front().score;
    for (std::size_t i = 0; i < collections.size() && i < 4; ++i)
    {
        const auto& c = collections[i];
        if (c.score < best - 0.05 * totalP)
            break;
        const double v = (c.score - best) / std::max (totalP, 0.05);
        auto add = [&] (int tonic, ScaleMode mode)
        {
            candidates.push_back ({ tonic % 12, mode, scoreTonalCentre (ev, tonic % 12, mode, v) });
        };
        if (c.harmonic)
        {
            add (c.root, ScaleMode::harmonicMinor);
        }
        else
        {
            add (c.root, ScaleMode::major);
            add (c.root + 2, ScaleMode::dorian);
            add (c.root + 4, ScaleMode::phrygian);
            add (c.root + 7, ScaleMode::mixolydian);
            add (c.root + 9, ScaleMode::minor);
        }
    }

    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Candidate& a, const Candidate& b) { return a.score > b.score; });
    const auto& top = candidates.front();

    double sameTonic = 0.0, all = 0.0;
    for (const auto& c : candidates)
    {
        const double e = std::exp (c.score - top.score);
        all += e;
        if (c.tonic == top.tonic)
            sameTonic += e;
    }
    const double x = sameTonic / all;

    result.key = top.tonic;
    result.mode = top.mode;
    if (x < 0.5)
        result.confidence = (float) (x * 0.5);
    else if (x < 0.85)
        result.confidence = (float) ((x - 0.5) / 0.35 * 0.3 + 0.25);
    else
        result.confidence = (float) juce::jlimit (0.0, 1.0, (x - 0.85) / 0.15 * 0.45 + 0.55);
    result.valid = true;
    return result;
}

//==============================================================================
void detectBeatKey (BeatKeyEstimate& result, const float* samples, std::size_t numSamples,
                    const std::vector<double>& hostBeatGrid, double sampleRate, double hostTempo)
{
    juce::ignoreUnused (hostBeatGrid);
    result = BeatKeyEstimate();
    if (samples == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || (double) numSamples < 2.0 * sampleRate)
        return;

    // Rate reduction to about 11 kHz.
    const int factor = std::max (1, (int) std::lround (sampleRate / 11025.0));
    const double rate = sampleRate / factor;
    const double cutoff = std::min (std::max (0.42 * sampleRate / factor, 20.0), 0.45 * sampleRate);
    const auto reduced = lowPassDecimate (samples, numSamples, sampleRate, cutoff, factor);

    // Onsets and a tempo of the beat's own.
    const auto onsets = computeBeatOnsets (reduced, rate);
    const auto n = onsets.total.size();
    std::vector<float> residual (n);
    {
        double mean = 0.0;
        for (float v : onsets.total)
            mean += v;
        mean = n > 0 ? mean / (double) n : 0.0;
        for (std::size_t i = 0; i < n; ++i)
            residual[i] = (float) std::max (0.0, onsets.total[i] - mean);
    }
    EnvelopeAutocorrelation ac;
    ac.setEnvelope (residual);

    double tempo = 60.0, bestScore = 0.0;
    for (int c = 0; c <= 240; ++c)
    {
        const double bpm = 60.0 + 0.5 * c;
        const double lag = 60.0 * onsets.fps / bpm;
        const double z = std::log2 (std::max (bpm, 1.0) / 105.0) / 0.65;
        const double score = (0.6 + 0.4 * std::exp (-z * z / 2.0))
                           * (ac.at (lag) + 0.5 * ac.at (2.0 * lag) + 0.35 * ac.at (0.5 * lag) + 0.25 * ac.at (4.0 * lag));
        if (c == 0 || score > bestScore)
        {
            bestScore = score;
            tempo = bpm;
        }
    }
    if (hostTempo > 30.0 && std::isfinite (hostTempo))
        tempo = hostTempo;

    // Octave: the grid whose groove reads most like a real style wins.
    double highSum = 0.0, totalSum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        highSum += onsets.high[i];
        totalSum += onsets.total[i];
    }
    const double highShare = totalSum > 0.0 ? juce::jlimit (0.0, 1.0, 2.0 * (highSum / totalSum - 0.2)) : 0.5;
    auto grooveValue = [&] (const BeatGrid& g, double t)
    {
        const auto classes = scoreGroove (g, t, highShare, 0.5);
        const double gd = std::exp (-0.5 * std::pow (std::log2 (std::max (g.density, 0.25) / 3.0) / 0.6, 2.0));
        return (0.5 + 0.5 * gd) * *std::max_element (classes.begin(), classes.end());
    };

    auto grid = analyseGrid (onsets, tempo);
    double value = grooveValue (grid, tempo);
    const double start = tempo;
    for (double alt : { 2.0 * start, 0.5 * start })
    {
        if (alt < 55.0 || alt > 185.0)
            continue;
        auto altGrid = analyseGrid (onsets, alt);
        const double altValue = 0.92 * grooveValue (altGrid, alt);
        if (altValue > value)
        {
            value = altValue;
            grid = altGrid;
        }
    }

    // Beat 0: the first strong onset, snapped to the grid when it is close to a beat.
    double origin = 0.0;
    if (grid.valid && n > 0)
    {
        const float peak = *std::max_element (onsets.total.begin(), onsets.total.end());
        std::size_t first = 0;
        while (first < n && onsets.total[first] < 0.3f * peak)
            ++first;
        origin = (double) std::min (first, n - 1);
        const double nearestBeat = grid.phase + std::round ((origin - grid.phase) / grid.period) * grid.period;
        if (std::abs (origin - nearestBeat) <= 0.25 * grid.period)
            origin = nearestBeat;
    }

    auto frames = gatherPitchEvidence (reduced, rate, origin, grid.period, grid.valid && grid.period > 0.0);
    if (frames.size() < 2)
        return;

    TonalEvidence ev;
    for (const auto& f : frames)
        for (int i = 0; i < 12; ++i)
        {
            ev.treble[(std::size_t) i] += f.treble[(std::size_t) i];
            ev.bass[(std::size_t) i] += f.bass[(std::size_t) i];
            if (f.position >= 0.0 && positiveMod (f.position, 16.0) < 1.0)
                ev.phraseDownbeat[(std::size_t) i] += 0.5 * f.treble[(std::size_t) i] + 1.5 * f.bass[(std::size_t) i];
        }

    replaceBassEvidence (frames, ev.bass, trackBass (reduced, rate), rate);

    normaliseByMax (ev.treble.data(), 12, 1e-12);
    normaliseByMax (ev.bass.data(), 12, 1e-12);
    ev.hasPhraseDownbeat = normaliseByMax (ev.phraseDownbeat.data(), 12, 1e-12) > 0.0;
    for (int i = 0; i < 12; ++i)
        ev.combined[(std::size_t) i] = 0.65 * ev.treble[(std::size_t) i] + 0.35 * ev.bass[(std::size_t) i];

    gatherBars (ev, frames);
    result = chooseBeatKey (ev);
}

void ScanEngine::estimateBeatKey (BeatKeyEstimate& result, const float* samples, std::size_t numSamples,
                                  const std::vector<double>& hostBeatGrid, double sampleRate, double hostTempo)
{
    detectBeatKey (result, samples, numSamples, hostBeatGrid, sampleRate, hostTempo);
}

} // namespace vh
