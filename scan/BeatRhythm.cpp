/*
 * Finds the tempo, beat grid and starting beat of a signal from its onsets. computeBeatOnsets
 * turns the rate-reduced samples into spectral rises per frame in three bands. followBeat takes a
 * starting tempo from the autocorrelation of their sum, or from the host, has analyseGrid lay
 * grids at that tempo and at its double and half, and lets scoreGroove judge which reads most like
 * a known groove. Phase, period and origin are counted in onset frames, so the frame rate in the
 * onsets is needed to turn them into seconds. Input too short for two frames yields a grid marked
 * invalid.
 */
#include "scan/BeatRhythm.h"
#include "dsp/Window.h"
#include "scan/BeatSignal.h"
#include "scan/TempoEstimation.h"

#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
using beatsignal::binMagnitude;

constexpr int onsetFrame = 512;
constexpr int onsetHop = beatOnsetHop;

// A bell curve over the distance in octaves, 1 at the centre: with centre 70 and width 0.12, a
// tempo of 76.1 lies one width above and scores 0.61.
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
    // A mask that expects all 16 steps leaves outCount at 0, hence the guards.
    const double inMean = inCount > 0 ? inSum / inCount : 0.0;
    const double outMean = outCount > 0 ? outSum / outCount : 0.0;
    // Stray accents cost half: equal hits on 0, 4, 8 and 12 with only 0 and 8 expected give 1 -
    // 0.5 * 2/14, about 0.93.
    return juce::jlimit (0.0, 1.0, inMean - 0.5 * outMean);
}

// Bit u stands for sixteenth u of the bar, so steps ({ 0, 8 }) is 0x0101. Entries must lie in
// 0..15 to fit the mask.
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

// The row number is the index of the class in the array scoreGroove returns; its loop and that
// array are fixed at seven too.
const GrooveClass grooveClasses[7] = {
    { 70.0,  0.12, steps ({ 0 }),            steps ({ 8 }),             0xffff,                               4.0, false, true  },  // half-time
    { 82.0,  0.09, steps ({ 0, 7, 10 }),     steps ({ 4, 12 }),         steps ({ 0, 2, 4, 6, 8, 10, 12, 14 }), 2.0, true,  false },  // swung breakbeat
    { 93.0,  0.08, steps ({ 0, 10 }),        steps ({ 4, 12 }),         steps ({ 0, 2, 4, 6, 8, 10, 12, 14 }), 2.0, true,  false },  // laid-back backbeat
    { 107.0, 0.09, steps ({ 0, 4, 8, 12 }),  steps ({ 3, 6, 11, 14 }),  steps ({ 0, 2, 4, 6, 8, 10, 12, 14 }), 2.0, false, false },  // three-three-two
    { 115.0, 0.09, steps ({ 0, 8 }),         steps ({ 4, 12 }),         0xffff,                               4.0, false, false },  // straight backbeat
    { 142.0, 0.05, steps ({ 0, 6, 10 }),     steps ({ 8 }),             0xffff,                               3.0, false, true  },  // fast half-time
    { 145.0, 0.13, steps ({ 0, 4, 8, 12 }),  steps ({ 4, 12 }),         steps ({ 2, 6, 10, 14 }),             2.0, false, false },  // four to the floor
};

// The floor of 0.25 keeps the logarithm finite when no hits were counted. Half the target density,
// 2 against 4, scores about 0.25.
double densityPreference (double density, double target)
{
    const double z = std::log2 (std::max (density, 0.25) / target) / 0.6;
    return std::exp (-0.5 * z * z);
}
} // namespace

//==============================================================================
BeatOnsets computeBeatOnsets (const std::vector<float>& reduced, double rate)
{
    BeatOnsets onsets;
    onsets.fps = rate / onsetHop;
    // The frame rate is already set, so an empty result still carries it. The size test also keeps
    // the unsigned subtraction below from wrapping.
    if (reduced.size() < (std::size_t) onsetFrame || ! (rate > 0.0))
        return onsets;

    constexpr int half = onsetFrame / 2;
    const std::size_t numFrames = (reduced.size() - onsetFrame) / onsetHop + 1;
    // Order 9 means 512 points and must change with onsetFrame. The buffer holds twice that
    // because JUCE's real-only transform writes complex pairs in place.
    juce::dsp::FFT fft (9);
    const auto window = periodicHann (onsetFrame);
    std::vector<float> buffer ((std::size_t) onsetFrame * 2);
    // Starting from zero makes the whole first frame a rise, so sound at the very start registers
    // as an onset.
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
            // The logarithm compresses level, so quiet hits still show beside loud ones.
            const float mag = std::log (1.0f + 100.0f * (float) binMagnitude (buffer, k));
            const float rise = mag - previous[(std::size_t) k];
            previous[(std::size_t) k] = mag;
            if (rise > 0.0f)
            {
                // At a rate of 11025 a bin is about 21.5 Hz wide: bins 1 to 6 count as low, 7 to
                // 116 as mid and the rest as high.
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

    // Beat length in onset frames, kept fractional so that rounding does not add up over many
    // beats. 100 frames per second at 120 BPM give 50.
    const double p = 60.0 * onsets.fps / tempo;
    if (! std::isfinite (p) || ! (p > 0.0))
        return grid;
    const auto last = (long) n - 1;

    // Phase: where the low band (kicks, bass) lands most on a comb of the beat period.
    int bestPhase = 0;
    // Starting below zero lets phase 0 win when the low band is silent; ties keep the earliest
    // phase.
    double bestSum = -1.0;
    for (int phase = 0; phase < std::max (1, (int) p); ++phase)
    {
        double sum = 0.0;
        // A position just under n can round up to n, hence the clamp to the last frame.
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
        // Only frames within 0.12 of a beat count. Rounding puts m = 3.95 on beat 4, which is beat
        // 0 of the next bar.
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
        // Position in the bar in sixteenths, with each step centred on its time: m = 1.3 gives
        // 5.2, so step 5, slot 16 of 48 and a lateness of 0.2. From 15.5 on, rounding wraps to
        // step 0.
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

    // Averages each step over the frames that fell on it, since steps can receive different
    // numbers of frames, then scales the largest to 1. The two floors leave empty steps and silent
    // bands at 0.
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
    // Mean lateness of the odd sixteenths, weighted by high-band strength. 0.33 of a step late
    // counts as full push, 0.165 as 0.5, and a lead clamps to 0.
    grid.push = pushDen != 0.0 ? juce::jlimit (0.0, 1.0, pushNum / pushDen / 0.33) : 0.0;

    // Density: high-band peaks per beat.
    double highMean = 0.0;
    for (float v : onsets.high)
        highMean += v;
    highMean /= (double) n;
    int peaks = 0;
    // A peak must rise on its left but may be level on its right, so a two-frame flat top counts
    // once.
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (onsets.high[i] > onsets.high[i - 1] && onsets.high[i] >= onsets.high[i + 1] && onsets.high[i] > 1.6 * highMean)
            ++peaks;
    // Length in beats at this tempo, so density depends on the grid: 64 peaks over 16 beats make
    // 4, but 2 when the tempo is doubled to 32 beats.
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
        // A beat spans 12 slots. Its slots 4 and 8 are triplet positions, 8 per bar, and every
        // third slot is one of the 16 sixteenths. Dividing by those counts makes the sums
        // comparable. Slot 0 of a beat fits both rhythms and counts as a sixteenth.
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
        // Adds up the largest value each term can reach, so the division brings classes with and
        // without the swing or triplet term to the same 0..1 scale.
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
        // With a patternFloor of 0.5, a class whose rhythm does not match at all keeps half its
        // tempo preference. Tempo 70 doubled is 140, close to the class at 142, and has a
        // preference of about 0.46 there.
        scores[c] = preference * (patternFloor + (1.0 - patternFloor) * match);
    }
    return scores;
}

BeatFollow followBeat (const BeatOnsets& onsets, double hostTempo)
{
    // A tempo of the beat's own.
    const auto n = onsets.total.size();
    std::vector<float> residual (n);
    {
        double mean = 0.0;
        for (float v : onsets.total)
            mean += v;
        mean = n > 0 ? mean / (double) n : 0.0;
        // Only what exceeds the mean is kept, so a constant level of activity does not correlate
        // with itself at every lag.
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
        // Repeats at two and four beats and at half a beat support the tempo too. The pull towards
        // 105 BPM only scales the sum between 0.6 and 1, so a clear pulse elsewhere can still win.
        const double score = (0.6 + 0.4 * std::exp (-z * z / 2.0))
                           * (ac.at (lag) + 0.5 * ac.at (2.0 * lag) + 0.35 * ac.at (0.5 * lag) + 0.25 * ac.at (4.0 * lag));
        if (c == 0 || score > bestScore)
        {
            bestScore = score;
            tempo = bpm;
        }
    }
    // NaN fails the comparison and isfinite stops infinity, so the detected tempo stays in both
    // cases.
    if (hostTempo > 30.0 && std::isfinite (hostTempo))
        tempo = hostTempo;

    // Octave: the grid whose groove reads most like a real style wins.
    double highSum = 0.0, totalSum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        highSum += onsets.high[i];
        totalSum += onsets.total[i];
    }
    // A high-band share of 0.2 or less maps to 0 and 0.7 or more to 1; silence gets 0.5.
    const double highShare = totalSum > 0.0 ? juce::jlimit (0.0, 1.0, 2.0 * (highSum / totalSum - 0.2)) : 0.5;
    auto grooveValue = [&] (const BeatGrid& g, double t)
    {
        const auto classes = scoreGroove (g, t, highShare, 0.5);
        // Favours about three high-band hits per beat, which counts against a grid that is too
        // slow or too fast, but takes away half the groove score at most.
        const double gd = std::exp (-0.5 * std::pow (std::log2 (std::max (g.density, 0.25) / 3.0) / 0.6, 2.0));
        return (0.5 + 0.5 * gd) * *std::max_element (classes.begin(), classes.end());
    };

    auto grid = analyseGrid (onsets, tempo);
    double value = grooveValue (grid, tempo);
    const double start = tempo;
    // Both alternatives come from the starting tempo and must lie in 55..185, so 90 tries 180 but
    // not 45. The factor 0.92 means a change has to win by about 9%.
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
        // On silence the peak is 0 and no frame lies below it, so the search stops at frame 0.
        while (first < n && onsets.total[first] < 0.3f * peak)
            ++first;
        origin = (double) std::min (first, n - 1);
        const double nearestBeat = grid.phase + std::round ((origin - grid.phase) / grid.period) * grid.period;
        // An onset more than a quarter beat off the grid stays where it is. A snapped origin can
        // be negative: phase 40, period 50 and an onset at frame 2 give -10.
        if (std::abs (origin - nearestBeat) <= 0.25 * grid.period)
            origin = nearestBeat;
    }

    return { grid, origin };
}

} // namespace vh
