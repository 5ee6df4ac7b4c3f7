/*
 * Collects evidence for the key of a beat as weights on the twelve pitch classes. Overlapping
 * spectral frames each yield a bass and a treble profile with a time and, given a grid, a place in
 * beats. Their sums form the take-wide profiles; then a bass line tracked in the time domain takes
 * over the bass part, both there and in the frames. Only after that are the frames folded into
 * bars of four beats, from which roots, runs and root changes follow. The order matters, because
 * the later steps read the frames as the earlier ones left them.
 */
#include "scan/BeatHarmonicEvidence.h"
#include "dsp/Window.h"
#include "scan/BeatSignal.h"
#include "scan/KeyEstimation.h"

#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace vh
{

namespace
{
using beatsignal::binMagnitude;
using beatsignal::lowPassDecimate;

constexpr int onsetHop = beatOnsetHop;
// Must stay 2 to the power of the FFT order given in gatherPitchEvidence: 13 gives 8192.
constexpr int pitchFrame = 8192;
constexpr int pitchHop = 1024;
constexpr int maxBars = 256;

// Returns the largest value as it was before the division, so a caller can tell an all-zero
// profile from a filled one. The floor keeps such a profile at zero instead of dividing by zero.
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

// Harmonic evidence of one analysis frame, placed on the beat grid.
struct FrameRecord
{
    double position = -1.0;          // in beats from the origin, -1 without a grid
    double time = 0.0;               // seconds, frame centre
    std::array<double, 12> bass {}, treble {};
};

struct SpectralPeak
{
    // originalWeight stays as first computed while weight is damped, so damping one peak doesn't
    // change how later peaks compare with it.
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
    // At a rate of 11025 this is bin 1561. The cap at half - 2 keeps the right-hand neighbour of
    // every tested bin inside the arrays.
    const int peakTop = std::min (half - 2, (int) std::floor (2100.0 * pitchFrame / rate + 0.5) + 1);
    const int levelTop = peakTop + 16 >= half ? half : peakTop + 16;

    for (std::size_t start = 0; start + (std::size_t) pitchFrame <= x.size(); start += pitchHop)
    {
        const float* frame = x.data() + start;
        double meanSquare = 0.0;
        for (int i = 0; i < pitchFrame; ++i)
            meanSquare += (double) frame[i] * frame[i];
        meanSquare /= pitchFrame;
        // Frames below about -70 dB mean square are left out, so the returned records can have
        // gaps in time. The negated test also drops a NaN.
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
            // The small offset keeps the logarithm finite: a zero bin reads -180 dB.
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
            // The window around k covers k - 15 to k + 15, so moving on by one adds k + 16 and
            // drops k - 15. At k = 0 the clamping counts level[0] sixteen times.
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
            // Vertex of the parabola through three levels, in bins from k. Levels of -20, -14 and
            // -16 dB give 0.5 * -4 / -8 = 0.25, a quarter bin towards the stronger neighbour. A
            // nearly flat top keeps the bin centre.
            const double delta = std::abs (den) < 1e-6 ? 0.0 : juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / den);
            const double f = (k + delta) * rate / pitchFrame;
            if (f < 27.0 || f > 2100.0)
                continue;
            // At the 6 dB minimum the factor is 2, at 14 dB it is 10, so a peak that stands out
            // clearly counts for more than a broad one of equal magnitude.
            const double w = (prominence - 4.0) * magnitude[(std::size_t) k];
            peaks.push_back ({ f, w, w, magnitude[(std::size_t) k] });
        }

        // Overtones at 3, 5 and 6 times a stronger lower peak add wrong pitch classes: damp them.
        // Peaks are in rising frequency, so only those between f/6.15 and f/2.925 can match.
        std::size_t lowest = 0;
        for (std::size_t p = 0; p < peaks.size(); ++p)
        {
            const double f = peaks[p].freq;
            // lowest never has to move back, because the frequencies rise with p.
            while (lowest < p && peaks[lowest].freq * 6.15 <= f)
                ++lowest;
            for (std::size_t q = lowest; q < p && peaks[q].freq * 2.925 < f; ++q)
            {
                // The lower peak needs more than 0.4 of the upper one's weight: 5 against 10
                // passes, 3 against 10 doesn't.
                if (! (peaks[q].originalWeight > 0.4 * peaks[p].originalWeight))
                    continue;
                const double ratio = peaks[p].freq / peaks[q].freq;
                // Peaks at 100 and 300 Hz match at ratio 3. Ratios 2 and 4 are octaves and keep
                // the pitch class, so they aren't damped. A peak that matches two lower ones is
                // damped twice, to a sixteenth.
                if (std::abs (ratio - 3.0) < 0.075 || std::abs (ratio - 5.0) < 0.125 || std::abs (ratio - 6.0) < 0.15)
                    peaks[p].weight *= 0.25;
            }
        }

        FrameRecord record;
        record.time = ((double) start + pitchFrame / 2) / rate;
        // origin and period are counted in onset hops. With origin 10 and period 40, a frame
        // centred on hop 90 lies at beat 2. A frame centred before the origin gets a negative
        // position, which later steps treat like having no grid.
        record.position = hasGrid ? (((double) start + pitchFrame / 2) / onsetHop - origin) / period : -1.0;
        for (const auto& peak : peaks)
        {
            const double m = 12.0 * std::log2 (peak.freq / 440.0) + 69.0;
            const double nearest = std::round (m);
            // Evidence fades with distance from the nearest semitone: 0.25 off keeps 0.45 of the
            // weight, and beyond about 0.45 off nothing is left.
            const double evidence = std::max (0.0, 1.0 - 2.2 * std::abs (m - nearest)) * peak.weight;
            const int pc = pitchClassOf ((long) nearest);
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

// Gives one entry per hop, unvoiced ones included with salience 0. Times are in seconds on the
// same axis as the spectral frames, which replaceBassEvidence relies on to pair them.
std::vector<BassFrame> trackBass (const std::vector<float>& reduced, double rate)
{
    std::vector<BassFrame> track;
    const int factor = std::max (1, (int) std::lround (rate / 2756.25));
    const double rate3 = rate / factor;
    const auto x = lowPassDecimate (reduced.data(), reduced.size(), rate, std::min (200.0, 0.45 * rate), factor);

    const int win = (int) std::lround (0.093 * rate3);
    const int hop = std::max (1, win / 4);
    // The lags span roughly 205 down to 27 Hz. At a rate of 11025 the factor is 4, rate3 2756.25,
    // win 256, and the lags run from 13 to 103.
    const int minLag = std::max (2, (int) std::floor (rate3 / 205.0));
    const int maxLag = std::min (win - 2, (int) std::ceil (rate3 / 27.0));
    // Input too short for one window plus the longest lag gives an empty track, and the spectral
    // bass evidence then stays in use.
    if (win < 4 || maxLag <= minLag || x.size() < (std::size_t) (win + maxLag))
        return track;

    NormalisedDifference difference (win, maxLag);
    std::vector<float> c;
    for (std::size_t start = 0; start + (std::size_t) (win + maxLag) <= x.size(); start += (std::size_t) hop)
    {
        const float* frame = x.data() + start;
        difference.compute (frame, c);

        int lag = -1;
        // Takes the first dip under 0.2 rather than the deepest, since a dip at twice the period
        // would read an octave low. Stopping below maxLag keeps l + 1 within the searched lags.
        for (int l = minLag; l < maxLag; ++l)
            if (c[(std::size_t) l] < 0.2f && c[(std::size_t) l] <= c[(std::size_t) l + 1])
            {
                lag = l;
                break;
            }
        if (lag < 0)
        {
            // Without a clear dip the smallest value stands in; the salience below decides whether
            // it counts.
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
        // A minimum on the edge of the lag range may belong to a dip outside it, so it keeps
        // salience 0. Otherwise an RMS of 0.2 with a difference of 0.07 gives 0.2 * 0.8 = 0.16,
        // and 0.35 or more gives 0.
        if (lag > minLag && lag < maxLag)
            salience = std::sqrt (energy / win) * std::max (0.0, 1.0 - value / 0.35);

        track.push_back ({ ((double) start + win / 2) / rate3, 12.0 * std::log2 (f0 / 440.0) + 69.0, salience });
    }

    double largest = 0.0;
    for (const auto& b : track)
        largest = std::max (largest, b.salience);
    // Entries under 5 % of the strongest are silenced but stay in the track.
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
            trackClasses[(std::size_t) pitchClassOf (std::lround (b.midi))] += e;
    }
    const double spectralTotal = std::accumulate (globalBass.begin(), globalBass.end(), 0.0);
    // Leaves the spectral bass untouched when either side has no evidence, which also keeps the
    // scale below from dividing by zero.
    if (! (trackTotal > 0.0) || ! (spectralTotal > 0.0) || frames.empty())
        return;

    const double scale = spectralTotal / trackTotal;
    for (auto& f : frames)
        f.bass.fill (0.0);

    // One frame hop in seconds. Tracked bass farther than this from any frame, as in a stretch
    // skipped for being quiet, is placed in no frame.
    const double reach = (double) pitchHop / rate;
    for (const auto& b : track)
    {
        if (! (b.salience > 0.0))
            continue;
        // The binary search needs the frames in rising time, the order in which they were
        // gathered. The nearest frame is either the one found or the one before it; on a tie the
        // later one wins.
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
            nearest->bass[(std::size_t) pitchClassOf (std::lround (b.midi))] += b.salience * tuning (b.midi) * scale * 1.5;
    }

    // The take-wide profile also includes entries that found no frame within reach, so it can hold
    // more than the frames add up to.
    for (int i = 0; i < 12; ++i)
        globalBass[(std::size_t) i] = trackClasses[(std::size_t) i] * scale * 1.5;
}

inline double positiveMod (double x, double m)
{
    // std::fmod keeps the sign of x, so -1 with m = 4 comes back as -1 and is lifted to 3.
    const double r = std::fmod (x, m);
    return r < 0.0 ? r + m : r;
}

// Needs the frames after the bass replacement. Without a grid every frame is skipped, and the
// bars, roots and profiles filled here stay empty.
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
        // Frames past the last bar slot are left out of the bar profiles but still feed the
        // downbeat and phrase sums below.
        if (bar < maxBars)
        {
            numBars = std::max (numBars, (int) bar + 1);
            for (int i = 0; i < 12; ++i)
            {
                // Treble counts a quarter here, so the bass leads the choice of root: bass 1 on
                // one class beats treble 3 on another, 1 to 0.75.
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
            // Covers the first bar of each 16 beats without its edges. Beat 17 counts here as 1,
            // but not in opening, which takes only the start of the take.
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
        // A bar with under 8 % of the strongest bar's evidence gets no root and no entry in
        // ev.bars. index keeps the real bar number, so such gaps remain visible.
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
    // A bar without a root ends a run but doesn't clear previousRoot, so a change across it still
    // counts. Roots 0, 0, none, 0, 7 give a longest run of 2 for class 0, one change from 0 to 7,
    // and four rooted bars.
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
    // Turns counts into shares of the rooted bars, 3 of 4 becoming 0.75. rootChanges stays a raw
    // count beside its total.
    for (auto& v : ev.rootCounts)
        v /= std::max (ev.rootedBars, 1);
}
} // namespace

//==============================================================================
bool gatherTonalEvidence (TonalEvidence& ev, const std::vector<float>& reduced, double rate, const BeatFollow& beat)
{
    // Clears results of an earlier call; when the function returns false, ev holds only defaults.
    ev = TonalEvidence();
    const auto& grid = beat.grid;
    auto frames = gatherPitchEvidence (reduced, rate, beat.origin, grid.period, grid.valid && grid.period > 0.0);
    if (frames.size() < 2)
        return false;

    for (const auto& f : frames)
        for (int i = 0; i < 12; ++i)
        {
            ev.treble[(std::size_t) i] += f.treble[(std::size_t) i];
            ev.bass[(std::size_t) i] += f.bass[(std::size_t) i];
            // Sums the first beat of every 16 and has to run before the replacement below, since
            // it uses the spectral bass.
            if (f.position >= 0.0 && positiveMod (f.position, 16.0) < 1.0)
                ev.phraseDownbeat[(std::size_t) i] += 0.5 * f.treble[(std::size_t) i] + 1.5 * f.bass[(std::size_t) i];
        }

    replaceBassEvidence (frames, ev.bass, trackBass (reduced, rate), rate);

    normaliseByMax (ev.treble.data(), 12, 1e-12);
    normaliseByMax (ev.bass.data(), 12, 1e-12);
    ev.hasPhraseDownbeat = normaliseByMax (ev.phraseDownbeat.data(), 12, 1e-12) > 0.0;
    // Both profiles peak at 1 or less by now, so the weights set their true balance and the result
    // never exceeds 1.
    for (int i = 0; i < 12; ++i)
        ev.combined[(std::size_t) i] = 0.65 * ev.treble[(std::size_t) i] + 0.35 * ev.bass[(std::size_t) i];

    gatherBars (ev, frames);
    return true;
}

} // namespace vh
