/*
 * Works out the musical key of a take and of its sidechain from pitch-class profiles and captured
 * audio. On the main path a tracker profile is correlated with rotated key profiles; a
 * sufficiently voiced capture is then low-passed, pitch-tracked and cut into notes, and the note
 * histogram is scored to replace that first answer. The sidechain path starts with the same
 * correlation and lets the beat key estimator override it. rankKeys picks winner and runner-up for
 * both scorings. Results meet in one ScanAnalysis, where the beat step weighs itself against the
 * main key already stored, so analyseKey has to come before analyseBeatKey.
 */
#include "scan/KeyEstimation.h"
#include "scan/BeatKeyEstimation.h"
#include "scan/ScanEngine.h"
#include "dsp/SmallMath.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

const char* const noteNames[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

constexpr double kkMajor[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr double kkMinor[12] = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };
constexpr double asMajor[12] = { 0.238, 0.006, 0.111, 0.006, 0.137, 0.094, 0.016, 0.214, 0.009, 0.080, 0.008, 0.081 };
constexpr double asMinor[12] = { 0.220, 0.006, 0.104, 0.123, 0.019, 0.103, 0.012, 0.214, 0.062, 0.022, 0.061, 0.052 };

constexpr int majorScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int minorScale[7] = { 0, 2, 3, 5, 7, 8, 10 };

// Brings the candidate tonic to index 0, so one profile serves all twelve keys: with tonic 9,
// out[0] is the weight of A and out[3] that of C. out must not alias profile, because entries are
// still read after others have been written.
void rotate (const double* profile, int tonic, double* out) noexcept
{
    for (int k = 0; k < 12; ++k)
        out[k] = profile[(tonic + k) % 12];
}

// Best key and runner-up over the 24 scores, in the order 0 major, 0 minor, 1 major, ...
// Ties go to the earlier entry. The runner-up skips the best key and its relative.
struct KeyRanking
{
    int key = 0;
    bool minor = false;
    double best = 0.0;
    int runnerKey = -1;
    bool runnerMinor = false;
    double runnerUp = 0.0;
};

// runnerStart has to lie below any score the caller can produce; when nothing beats it, runnerKey
// stays -1.
KeyRanking rankKeys (const double (&major)[12], const double (&minor)[12], double runnerStart)
{
    KeyRanking r;
    r.best = major[0];
    for (int i = 0; i < 12; ++i)
        for (int m = 0; m < 2; ++m)
        {
            const double s = m == 0 ? major[i] : minor[i];
            if (s > r.best)
            {
                r.best = s;
                r.key = i;
                r.minor = m == 1;
            }
        }

    // The relative minor lies 9 semitones above a major tonic and the relative major 3 above a
    // minor one: C major (0) gives A minor (9), and A minor gives (9 + 3) % 12 = 0.
    const int relative = r.minor ? (r.key + 3) % 12 : (r.key + 9) % 12;
    r.runnerUp = runnerStart;
    for (int i = 0; i < 12; ++i)
        for (int m = 0; m < 2; ++m)
        {
            const bool isMinor = m == 1;
            if ((i == r.key && isMinor == r.minor) || (i == relative && isMinor != r.minor))
                continue;
            const double s = isMinor ? minor[i] : major[i];
            if (s > r.runnerUp)
            {
                r.runnerUp = s;
                r.runnerKey = i;
                r.runnerMinor = isMinor;
            }
        }
    return r;
}

//==============================================================================
// Melody pitch track: fractional MIDI numbers per 10 ms frame, 0 where unvoiced.
struct PitchTrack
{
    std::vector<float> midi;
    std::vector<char> voiced;
    double fps = 0.0;
};

// Filters before dropping samples, since content above half the reduced rate would otherwise fold
// back into the pitch range. Returns every factor-th filtered sample, starting with the first.
std::vector<float> lowPassAndReduce (const float* x, std::size_t n, double sampleRate, int factor, double reducedRate)
{
    // The cutoff is 4 kHz unless the reduced rate is too low for it: at 16 kHz, 0.45 * 16000 =
    // 7200, so 4000 wins.
    const double w = twoPi * std::min (0.45 * reducedRate, 4000.0) / sampleRate;
    const double cw = std::cos (w), sw = std::sin (w);

    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double process (double in) noexcept
        {
            const double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = in; y2 = y1; y1 = out;
            return out;
        }
    };
    auto design = [&] (double q)
    {
        const double alpha = sw / (2.0 * q);
        const double norm = 1.0 + alpha;
        Biquad b;
        b.b0 = (1.0 - cw) / 2.0 / norm;
        b.b1 = (1.0 - cw) / norm;
        b.b2 = b.b0;
        b.a1 = -2.0 * cw / norm;
        b.a2 = (1.0 - alpha) / norm;
        return b;
    };
    // Two sections form a fourth-order Butterworth low-pass.
    auto first = design (0.5412);
    auto second = design (1.3066);

    std::vector<float> out;
    out.reserve (n / (std::size_t) factor + 1);
    // Both sections run on every input sample because their state depends on the full-rate
    // history; only the output is thinned.
    for (std::size_t i = 0; i < n; ++i)
    {
        const float a = (float) first.process (x[i]);
        const double b = second.process (a);
        if (i % (std::size_t) factor == 0)
            out.push_back ((float) b);
    }
    return out;
}

// Finds the period of each 10 ms frame as the first clear dip of the normalised difference. An
// unusable rate or too short an input returns an empty track with fps 0, which the caller tests
// for.
PitchTrack trackMelodyPitch (const std::vector<float>& x, double rate)
{
    PitchTrack track;
    const int hop = (int) std::lround (0.01 * rate);
    const int win = (int) std::lround (0.025 * rate);
    // The lag limits bound the search to roughly 70 to 1000 Hz. At 16 kHz the hop is 160 samples,
    // the window 400 and the lags run from 16 to 228.
    const int maxLag = (int) (rate / 70.0);
    int minLag = (int) (rate / 1000.0);
    if (minLag < 3)
        minLag = 2;
    if (hop < 1 || win < 1 || maxLag <= minLag + 1)
        return track;
    if (x.size() < (std::size_t) (win + maxLag + 2))
        return track;

    track.fps = rate / hop;
    std::vector<std::size_t> starts;
    // A frame starts only where the window plus the longest lag still fits, because compute reads
    // that whole span.
    for (std::size_t s = 0; s + (std::size_t) maxLag + (std::size_t) win + 1 < x.size(); s += (std::size_t) hop)
        starts.push_back (s);

    std::vector<double> energy (starts.size());
    double maxEnergy = 0.0;
    for (std::size_t f = 0; f < starts.size(); ++f)
    {
        double e = 0.0;
        for (int m = 0; m < win; ++m)
        {
            const double v = x[starts[f] + (std::size_t) m];
            e += v * v;
        }
        energy[f] = e / win;
        maxEnergy = std::max (maxEnergy, energy[f]);
    }
    // Frames more than 40 dB below the loudest one stay unvoiced. The second test below also keeps
    // out zero energy, which an entirely silent take would let past the floor of 0.
    const double floorEnergy = 1e-4 * maxEnergy;

    NormalisedDifference difference (win, maxLag);
    std::vector<float> c;
    track.midi.assign (starts.size(), 0.0f);
    track.voiced.assign (starts.size(), 0);

    for (std::size_t f = 0; f < starts.size(); ++f)
    {
        if (energy[f] < floorEnergy || ! (energy[f] > 0.0))
            continue;

        difference.compute (x.data() + starts[f], c);

        // Taking the first lag under 0.15, not the lowest value overall, favours the true period
        // over its multiples, which dip as well and would read an octave or more too low.
        int l = -1;
        for (int lag = minLag; lag < maxLag; ++lag)
            if (c[(std::size_t) lag] < 0.15f)
            {
                l = lag;
                break;
            }
        if (l < 0)
            continue;
        // The threshold is crossed on the way down, so walk on to the bottom of the dip. Stopping
        // below maxLag keeps the l + 1 read in range; minLag of at least 2 does so for l - 1.
        while (l + 1 < maxLag && c[(std::size_t) l] > c[(std::size_t) l + 1])
            ++l;

        // A parabola through the dip and its neighbours gives a fractional lag. With 0.20, 0.10
        // and 0.14, den is 0.14 and the shift 0.03 / 0.14 = 0.21, so lag 100 becomes 100.21.
        const double a = c[(std::size_t) l - 1], b = c[(std::size_t) l], cc = c[(std::size_t) l + 1];
        const double den = a - 2.0 * b + cc;
        const double shift = std::abs (den) > 1e-9 ? (a - cc) * 0.5 / den : 0.0;
        const double f0 = rate / (l + shift);
        if (! (f0 > 0.0) || ! std::isfinite (f0))
            continue;

        // 440 Hz maps to 69 and each octave to 12, with the fraction kept for the tuning step.
        track.midi[f] = (float) (12.0 * std::log2 (f0 / 440.0) + 69.0);
        track.voiced[f] = 1;
    }
    return track;
}
} // namespace

//==============================================================================
juce::String noteName (int pitchClass)
{
    // The cast turns a negative class into a huge value, so one comparison rejects both ends of
    // the range.
    if ((unsigned) pitchClass > 11u)
        return {};
    return noteNames[pitchClass];
}

juce::String keyName (int pitchClass, bool minor)
{
    if ((unsigned) pitchClass > 11u)
        return "Unknown key";
    return noteName (pitchClass) + (minor ? " minor" : " major");
}

juce::String keyText (const ScanAnalysis& analysis)
{
    if ((unsigned) analysis.key > 11u)
        return "Unknown key";
    if (analysis.modeName.isEmpty())
        return keyName (analysis.key, analysis.keyMinor);
    return noteName (analysis.key) + " " + analysis.modeName.toLowerCase();
}

// Plain major and minor return an empty name, which keyText takes as the sign to print the
// ordinary key name.
juce::String modeNameOf (ScaleMode mode)
{
    switch (mode)
    {
        case ScaleMode::harmonicMinor: return "Harmonic Minor";
        case ScaleMode::dorian:        return "Dorian";
        case ScaleMode::phrygian:      return "Phrygian";
        case ScaleMode::mixolydian:    return "Mixolydian";
        case ScaleMode::minor:
        case ScaleMode::major:
        default:                       return {};
    }
}

double profileCorrelation (const double* a, const double* b)
{
    double ma = 0.0, mb = 0.0;
    for (int i = 0; i < 12; ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= 12.0;
    mb /= 12.0;

    double cov = 0.0, va = 0.0, vb = 0.0;
    for (int i = 0; i < 12; ++i)
    {
        const double da = a[i] - ma, db = b[i] - mb;
        cov += da * db;
        va += da * da;
        vb += db * db;
    }
    // A flat profile has no direction to compare, and dividing by its zero variance would give NaN
    // scores that upset the ranking.
    if (! (va > 0.0) || ! (vb > 0.0))
        return 0.0;
    return cov / std::sqrt (va * vb);
}

void detectKey (const double* profile, int& key, bool& minor, float& confidence, bool melodic)
{
    double sum = 0.0;
    if (profile != nullptr)
        for (int i = 0; i < 12; ++i)
            sum += profile[i];

    // No energy, or damaged input: no key rather than a made-up one.
    if (profile == nullptr || ! (sum > 0.0) || ! std::isfinite (sum))
    {
        key = -1;
        confidence = 0.0f;
        return;
    }

    // The profile set must suit the input, as sung lines and full spectra spread their weight
    // differently over the classes. Correlation ignores scale, so the two sets need no common
    // normalisation.
    const double* majorProfile = melodic ? asMajor : kkMajor;
    const double* minorProfile = melodic ? asMinor : kkMinor;
    double majorScores[12], minorScores[12], rotated[12];
    for (int i = 0; i < 12; ++i)
    {
        rotate (profile, i, rotated);
        majorScores[i] = profileCorrelation (rotated, majorProfile);
        minorScores[i] = profileCorrelation (rotated, minorProfile);
    }

    // Correlations do not go below -1, so -2 always leaves room for a runner-up.
    const auto ranking = rankKeys (majorScores, minorScores, -2.0);
    key = ranking.key;
    minor = ranking.minor;
    // Confidence joins the lead over the runner-up with the absolute fit: best 0.8 against 0.7
    // gives 4 * 0.1 + 0.3 = 0.7. A profile of equal values scores 0 everywhere, which clamps to 0.
    confidence = (float) juce::jlimit (0.0, 1.0, 4.0 * (ranking.best - ranking.runnerUp) + (ranking.best - 0.5));
}

//==============================================================================
NormalisedDifference::NormalisedDifference (int windowSizeToUse, int maxLagToUse)
    : windowSize (std::max (1, windowSizeToUse)), maxLag (std::max (1, maxLagToUse))
{
    int order = 1;
    // The transform must be longer than window plus lags, or the circular correlation would wrap
    // and mix the ends of the span into the wanted lags. A window of 400 with 228 lags needs 629,
    // hence 1024.
    while ((1 << order) < windowSize + maxLag + 1)
        ++order;
    fftSize = 1 << order;
    fft = std::make_unique<juce::dsp::FFT> (order);
    // JUCE's real-only transforms work in place and need room for twice the transform size.
    a.resize ((std::size_t) fftSize * 2);
    b.resize ((std::size_t) fftSize * 2);
    prefix.resize ((std::size_t) (windowSize + maxLag) + 1);
}

// Uses d(l) = e0 + el - 2 * correlation(l), where e0 is the energy of the fixed window and el that
// of the window shifted by l. The work buffers are members, so one object must not be used by two
// threads at once.
void NormalisedDifference::compute (const float* x, std::vector<float>& out)
{
    const int span = windowSize + maxLag;
    out.assign ((std::size_t) maxLag + 1, 1.0f);

    // Sliding energies of the shifted window.
    prefix[0] = 0.0;
    for (int i = 0; i < span; ++i)
        prefix[(std::size_t) i + 1] = prefix[(std::size_t) i] + (double) x[i] * (double) x[i];

    // Cross-correlation of the window with the span: conj(A) * B, back to lags.
    std::fill (a.begin(), a.end(), 0.0f);
    std::fill (b.begin(), b.end(), 0.0f);
    std::copy (x, x + windowSize, a.begin());
    std::copy (x, x + span, b.begin());
    fft->performRealOnlyForwardTransform (a.data(), true);
    fft->performRealOnlyForwardTransform (b.data(), true);
    // Only bins 0 to fftSize / 2 are combined; the spectrum of a real signal is symmetric, so they
    // determine the rest.
    for (int k = 0; k <= fftSize / 2; ++k)
    {
        const float ar = a[(std::size_t) (2 * k)], ai = a[(std::size_t) (2 * k + 1)];
        const float br = b[(std::size_t) (2 * k)], bi = b[(std::size_t) (2 * k + 1)];
        b[(std::size_t) (2 * k)] = ar * br + ai * bi;
        b[(std::size_t) (2 * k + 1)] = ar * bi - ai * br;
    }
    fft->performRealOnlyInverseTransform (b.data());

    const double e0 = prefix[(std::size_t) windowSize];
    double running = 0.0;
    for (int l = 1; l <= maxLag; ++l)
    {
        const double el = prefix[(std::size_t) (l + windowSize)] - prefix[(std::size_t) l];
        // Float rounding in the FFT can push a near-perfect match slightly below zero, hence the
        // clamp.
        const double d = std::max (0.0, e0 + el - 2.0 * (double) b[(std::size_t) l]);
        running += d;
        // Divides d by its mean over lags 1 to l, so the threshold does not depend on level. Lag 1
        // always gives 1, and silence gives 1 rather than 0 / 0, so neither passes for a period.
        out[(std::size_t) l] = running > 0.0 ? (float) (d * l / running) : 1.0f;
    }
}

//==============================================================================
MelodyKey detectMelodyKey (const float* capture, std::size_t numSamples, double sampleRate)
{
    MelodyKey result;
    if (capture == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || (double) numSamples < sampleRate)
        return result;

    // Reduces by a whole factor to 16 kHz or a little more: 48000 gives 3 and 16000 Hz, 44100
    // gives 2 and 22050 Hz. The small addend guards exact multiples against rounding down.
    const int factor = std::max (1, (int) std::floor (sampleRate / 16000.0 + 1e-6));
    const double rate = sampleRate / factor;
    const auto reduced = lowPassAndReduce (capture, numSamples, sampleRate, factor, rate);
    auto track = trackMelodyPitch (reduced, rate);
    const auto n = track.midi.size();
    const double fps = track.fps;
    if (n == 0 || fps <= 0.0)
        return result;

    // Median of three smooths single-frame octave slips.
    if (n >= 3)
    {
        // The median reads from a copy so that corrected frames do not feed the next ones. 60, 72,
        // 60 becomes 60, while frames beside an unvoiced one keep their value.
        const auto raw = track.midi;
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (track.voiced[i - 1] && track.voiced[i] && track.voiced[i + 1])
            {
                float a = raw[i - 1], b = raw[i], c = raw[i + 1];
                track.midi[i] = std::max (std::min (a, b), std::min (std::max (a, b), c));
            }
    }

    // Tuning: circular mean of the distance to the semitone grid, removed from every frame.
    double sinSum = 0.0, cosSum = 0.0;
    std::size_t voicedCount = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (track.voiced[i])
        {
            const double m = track.midi[i];
            // Averaging as angles handles the wrap: deviations of +0.45 and -0.45 are only 0.1
            // apart on the circle and average to half a semitone, where a plain mean would say 0.
            const double phi = twoPi * (m - std::round (m));
            sinSum += std::sin (phi);
            cosSum += std::cos (phi);
            ++voicedCount;
        }
    // Less than one second of voiced frames is too little for a key, and found stays false.
    if ((double) voicedCount < fps)
        return result;

    const auto offset = (float) (std::atan2 (sinSum, cosSum) / twoPi);
    for (std::size_t i = 0; i < n; ++i)
        if (track.voiced[i])
            track.midi[i] -= offset;

    // Notes: runs of voiced frames within half a semitone of the note's running median.
    int minFrames = (int) std::lround (0.1 * fps);
    if (minFrames < 3)
        minFrames = 2;
    // A note counts for at most half a second, so one long held tone cannot outweigh the rest of
    // the line. At 100 frames per second, notes under 10 frames are dropped and longer ones weigh
    // 10 to 50.
    const auto maxWeight = (double) std::lround (0.5 * fps);

    double histogram[12] = {};
    double total = 0.0;
    std::vector<float> sorted;
    std::size_t i = 0;
    while (i < n)
    {
        if (! track.voiced[i])
        {
            ++i;
            continue;
        }
        sorted.assign (1, track.midi[i]);
        std::size_t j = i + 1;
        // Comparing with the running median tolerates vibrato and slow drift, while a step of a
        // semitone starts a new note. The sorted insert keeps the median at the middle index.
        while (j < n && track.voiced[j] && std::abs (track.midi[j] - sorted[sorted.size() / 2]) < 0.5f)
        {
            sorted.insert (std::upper_bound (sorted.begin(), sorted.end(), track.midi[j]), track.midi[j]);
            ++j;
        }
        const auto length = j - i;
        if (length >= (std::size_t) minFrames)
        {
            const int pc = pitchClassOf (std::lround (sorted[sorted.size() / 2]));
            const double weight = std::min ((double) length, maxWeight);
            histogram[pc] += weight;
            total += weight;
        }
        // j is at least i + 1, so the loop moves on even when the run was too short to count.
        i = j;
    }

    if (total < 1.5 * fps)
        return result;
    for (auto& h : histogram)
        h /= total;

    double majorScores[12], minorScores[12], rotated[12];
    for (int tonic = 0; tonic < 12; ++tonic)
    {
        rotate (histogram, tonic, rotated);
        double inMajor = 0.0, inMinor = 0.0;
        for (int d = 0; d < 7; ++d)
        {
            inMajor += rotated[majorScale[d]];
            inMinor += rotated[minorScale[d]];
        }
        // Each score adds half the profile correlation to the share of note weight inside the
        // scale. Relative keys contain the same seven notes and so get equal shares; only the
        // correlation and the 0.05 bonus for minor separate them.
        majorScores[tonic] = 0.5 * profileCorrelation (rotated, asMajor) + inMajor;
        minorScores[tonic] = 0.5 * profileCorrelation (rotated, asMinor) + inMinor + 0.05;
    }

    const auto ranking = rankKeys (majorScores, minorScores, -1e9);
    const int t = ranking.key;
    auto h = [&] (int degree) { return histogram[(t + degree) % 12]; };

    result.found = true;
    result.key = t;
    result.minor = ranking.minor;
    // A lead of 0.1 and four seconds of counted notes give full confidence; a lead of 0.05 with
    // two seconds gives 0.5 * 0.5 = 0.25.
    result.confidence = (float) (juce::jlimit (0.0, 1.0, (ranking.best - ranking.runnerUp) / 0.1)
                                 * std::min (total / (4.0 * fps), 1.0));
    result.alternative = ranking.runnerKey;
    result.alternativeMinor = ranking.runnerMinor;

    if (ranking.minor)
    {
        // A mode is named when its characteristic degree holds at least 6 % of the weight and
        // beats the neighbour it replaces, such as the major sixth over the minor sixth for
        // Dorian. The first match wins, so the order matters.
        if (h (9) >= 0.06 && h (9) > h (8))
            result.modeName = "Dorian";
        else if (h (1) >= 0.06 && h (1) > h (2))
            result.modeName = "Phrygian";
        else if (h (11) >= 0.06 && h (11) > h (10))
            result.modeName = "Harmonic Minor";
    }
    else if (h (10) >= 0.06 && h (10) > h (11))
    {
        result.modeName = "Mixolydian";
    }
    return result;
}

//==============================================================================
void analyseKey (ScanAnalysis& r, const double* spectralChroma, const double* pitchChroma,
                 const float* capture, std::size_t numSamples, double sampleRate)
{
    // More than 35 % voiced frames selects the pitch-tracked chroma together with the melodic
    // profiles; the two choices must stay paired.
    const bool melodic = r.voicedRatio > 0.35f;
    int key = r.key;
    bool minor = r.keyMinor;
    float confidence = r.keyConfidence;
    detectKey (melodic ? pitchChroma : spectralChroma, key, minor, confidence, melodic);
    r.key = key;
    r.keyMinor = minor;
    r.keyConfidence = confidence;

    if (r.voicedRatio > 0.2f && capture != nullptr && sampleRate > 0.0 && (double) numSamples > 3.0 * sampleRate)
    {
        const auto melody = detectMelodyKey (capture, numSamples, sampleRate);
        if (melody.found)
        {
            // The melody result replaces the tracker key without comparing confidences, and its
            // mode and runner-up must be copied along so the record describes one key.
            r.key = melody.key;
            r.keyMinor = melody.minor;
            r.keyConfidence = melody.confidence;
            r.modeName = melody.modeName;
            r.keyAlternative = melody.alternative;
            r.keyAlternativeMinor = melody.alternativeMinor;
            r.keyFromMelody = true;
        }
    }

    r.keyAmbiguous = r.keyFromMelody && r.keyAlternative >= 0;
}

BeatKeyChoice estimateSidechainKey (const double* sideSpectralChroma, const float* sideCapture, std::size_t sideCount,
                                   double sampleRate, double hostTempo)
{
    BeatKeyChoice choice;
    detectKey (sideSpectralChroma, choice.key, choice.minor, choice.confidence, false);

    if (sideCapture != nullptr && sampleRate > 0.0 && (double) sideCount >= 4.0 * sampleRate)
    {
        BeatKeyEstimate estimate;
        detectBeatKey (estimate, sideCapture, sideCount, {}, sampleRate, hostTempo);
        // Without a usable estimate the choice keeps the chroma key from above, with an empty mode
        // name and fromEstimator false.
        if (estimate.valid && estimate.key >= 0)
        {
            choice.key = estimate.key;
            choice.minor = ! isMajorType (estimate.mode);
            choice.modeName = modeNameOf (estimate.mode);
            // The estimator follows the beat's own bass and chords: even a narrow win is kept.
            choice.confidence = juce::jlimit (0.35f, 1.0f, estimate.confidence);
            choice.fromEstimator = true;
        }
    }
    return choice;
}

void applyBeatKey (ScanAnalysis& r, const BeatKeyChoice& choice)
{
    r.beatKey = choice.key;
    r.beatKeyMinor = choice.minor;
    r.beatKeyConfidence = choice.confidence;

    // With a main confidence of 0.5, a chroma-based beat key needs more than 0.4. A choice without
    // a key has confidence 0 and so leaves the main key alone.
    if (choice.fromEstimator || choice.confidence > 0.8f * r.keyConfidence)
    {
        r.key = choice.key;
        r.keyMinor = choice.minor;
        r.keyConfidence = choice.confidence;
        r.modeName = choice.modeName;
        // The runner-up belonged to the melody key just replaced; clearing it and the flag makes
        // the ambiguity below come out false.
        r.keyAlternative = -1;
        r.keyFromMelody = false;
    }

    r.keyAmbiguous = r.keyFromMelody && r.keyAlternative >= 0;
}

void analyseBeatKey (ScanAnalysis& r, const double* sideSpectralChroma, double sideSpectrumFrames,
                     bool sidechainActive, const float* sideCapture, std::size_t sideCount,
                     double sampleRate, double hostTempo)
{
    // Written as a negated comparison so that a NaN frame count also returns early, leaving the
    // record untouched.
    if (! sidechainActive || ! (sideSpectrumFrames >= 4.0))
        return;
    auto choice = estimateSidechainKey (sideSpectralChroma, sideCapture, sideCount, sampleRate, hostTempo);
    if (choice.key < 0)
        choice.minor = r.beatKeyMinor;   // no key: the minor flag stays as it was
    applyBeatKey (r, choice);
}

//==============================================================================
void ScanEngine::estimateKey (const double* profile, int& key, bool& minor, float& confidence, bool melodic)
{
    detectKey (profile, key, minor, confidence, melodic);
}

// Without a tracker the record keeps the key it came with. The sample count is capped at the
// buffer size, so analysis cannot read past the capture.
void ScanEngine::keyStage (ScanAnalysis& r)
{
    if (mainTracker == nullptr)
        return;
    analyseKey (r, mainTracker->chromaForKey(), mainTracker->pitchChroma,
                captureMain.data(), std::min (mainCount, captureMain.size()), sampleRate);
}

// Belongs after keyStage: run earlier, its merged key would be overwritten by the main analysis.
void ScanEngine::beatKeyStage (ScanAnalysis& r)
{
    if (sidechainTracker == nullptr)
        return;
    analyseBeatKey (r, sidechainTracker->chromaForKey(), sidechainTracker->spectrumFrames,
                    sidechainActive.load(), captureSide.data(), std::min (sideCount, captureSide.size()),
                    sampleRate, r.hostTempo);
}

} // namespace vh
