/*
 * Estimates the key of a beat from its mono samples. The signal is reduced to about 11 kHz, its
 * beat is followed, and the harmonic evidence gathered on that grid goes to chooseBeatKey. There
 * the 24 major and harmonic minor scales are ranked by how well they hold the sounding pitch
 * classes, the best few are expanded into tonic and mode pairs, and scoreTonalCentre rates each
 * pair as a weighted sum of 30 features. A softmax over those scores gives the confidence. The
 * result stays invalid when a step has too little to work with.
 */
#include "scan/BeatKeyEstimation.h"
#include "scan/BeatSignal.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanEngine.h"

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace vh
{

namespace
{
using beatsignal::lowPassDecimate;

// The integer value of ScaleMode picks the row here and one of features 24 to 29 in
// scoreTonalCentre, so reordering the modes means moving the last six model weights as well.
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
// Entries in both root tables must stay above zero, because scoreTonalCentre takes their
// logarithm.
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

// Weights pair with the features by position: 0 to 23 are evidence, 24 to 29 a constant offset per
// mode. A feature that changes its slot or scale needs its weight changed with it.
constexpr double modelWeights[30] = {
    3.051, 0.935, 0.097, 1.621, 0.965, 1.267, -0.139, 0.109, -0.191, 0.593,
    0.158, -0.417, 0.667, 1.18, -0.124, -1.212, -0.318, 0.087, 2.064, -0.077,
    0.642, -0.478, 1.558, -0.207, 0.477, -0.126, 0.522, -0.336, -1.467, -1.156
};

// The degree index (0..6) of the triad that best explains a bar, in the given mode.
int diatonicRoot (const TonalEvidence::Bar& bar, int tonic, const std::array<int, 7>& degrees)
{
    int bestIndex = 0;
    double best = -1e300;
    for (int i = 0; i < 7; ++i)
    {
        // Stacking every other scale degree gives the triad: in minor, index 4 takes degrees 7, 10
        // and, wrapping round, 2, so on tonic 9 it reads pitch classes 4, 7 and 11.
        const auto root = (std::size_t) ((tonic + degrees[(std::size_t) i]) % 12);
        const auto third = (std::size_t) ((tonic + degrees[(std::size_t) ((i + 2) % 7)]) % 12);
        const auto fifth = (std::size_t) ((tonic + degrees[(std::size_t) ((i + 4) % 7)]) % 12);
        // The bass counts on the root alone, which helps to separate triads that share treble
        // notes. With both profiles peaking at 1 the sum reaches 2.68 at most.
        const double s = 0.6 * (bar.treble[root] + bar.treble[third] + 0.8 * bar.treble[fifth]) + bar.bass[root];
        // The strict comparison keeps the lower degree on a tie.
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

double scoreTonalCentre (const TonalEvidence& ev, int tonic, ScaleMode mode, double relativeScore,
                         std::array<double, 30>* featuresOut)
{
    const int t = pitchClassOf (tonic);
    const auto& degrees = scaleDegrees (mode);
    const bool majorType = isMajorType (mode);
    const int third = majorType ? 4 : 3;
    const int otherThird = majorType ? 3 : 4;
    // Reads a profile by degree above the tonic. The plain modulo needs t in 0..11 and a degree
    // that is not negative.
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
    // Rotates the reference so that its tonic entry falls on t: with t = 9, pitch class 9 reads
    // entry 0 and pitch class 0 reads entry 3. The difference can be negative, hence pitchClassOf.
    for (int pc = 0; pc < 12; ++pc)
        reference[pc] = profile[pitchClassOf (pc - t)];
    f[4] = profileCorrelation (ev.treble.data(), reference);

    f[5] = ev.hasPhraseDownbeat ? at (ev.phraseDownbeat, 0) : 0.0;
    f[6] = at (ev.downbeatBass, 0);
    f[7] = at (ev.rootCounts, 0);
    // Shares of all root moves that reach the tonic from 7, 5 and 10 semitones above it. Without
    // moves they stay 0 and nothing is divided by zero.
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

    // Four modes are judged on the degree that sets them apart from plain major or minor against
    // the one it replaces, such as dorian's 9 against 8. Minor and major leave both features at 0.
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
        // Average log likelihood of the bar roots: all bars on the tonic give log 0.3, about -1.2,
        // while all on a degree rated 0.01 give about -4.6.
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
        // Roots here are degree indexes, so 0 is the tonic. Bars without a root are absent from
        // the list, so the previous root may come from a bar further back.
        for (const auto& bar : ev.bars)
        {
            const int root = diatonicRoot (bar, t, degrees);
            onTonic += root == 0 ? 1 : 0;
            // Tests the bar's own index and not its place in the list, so missing bars do not
            // shift the groups of four.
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
    // Written as a negation so that a NaN total also returns the invalid default.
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
            // Energy outside the scale costs 1.6 times what energy inside earns. With a total of
            // 2.0 and 0.2 of it outside, major scores 1.8 - 0.32 = 1.48, harmonic minor 1.33.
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
        // The list is sorted, so the first collection that trails by more than 5% of the total
        // ends the search. The best one passes its own cutoff, which guarantees a candidate for
        // front() below.
        if (c.score < best - 0.05 * totalP)
            break;
        // Never positive: 0 for the best collection, down to -0.05 at the cutoff.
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
            // These five share the same seven notes, so the choice between them rests on
            // scoreTonalCentre. Root 0 yields tonics 0, 2, 4, 7 and 9.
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
        // Subtracting the top score keeps the exponents at or below zero, so nothing overflows and
        // the sum is at least 1. Modes on the winning tonic are pooled, so doubt between minor and
        // dorian on one root does not lower the confidence.
        const double e = std::exp (c.score - top.score);
        all += e;
        if (c.tonic == top.tonic)
            sameTonic += e;
    }
    const double x = sameTonic / all;

    result.key = top.tonic;
    result.mode = top.mode;
    // Three straight pieces that meet at 0.25 and 0.55: a share of 0.4 gives 0.2, 0.7 about 0.42
    // and 1.0 gives 1.0.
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
    // Cleared first, so an early return leaves an invalid estimate and not the caller's old one.
    result = BeatKeyEstimate();
    if (samples == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || (double) numSamples < 2.0 * sampleRate)
        return;

    // Rate reduction to about 11 kHz.
    const int factor = std::max (1, (int) std::lround (sampleRate / 11025.0));
    // The whole-number factor sets the real rate: 44100 Hz gives 11025, 48000 Hz gives 12000. The
    // steps below must use this value.
    const double rate = sampleRate / factor;
    // 0.42 of the new rate stays under its Nyquist limit of 0.5, which leaves the filter room to
    // fall off: 4630.5 Hz for 44100 Hz input.
    const double cutoff = std::min (std::max (0.42 * sampleRate / factor, 20.0), 0.45 * sampleRate);
    const auto reduced = lowPassDecimate (samples, numSamples, sampleRate, cutoff, factor);

    // Follow the beat, then gather its harmonic evidence on the grid.
    const auto beat = followBeat (computeBeatOnsets (reduced, rate), hostTempo);
    TonalEvidence ev;
    if (! gatherTonalEvidence (ev, reduced, rate, beat))
        return;

    result = chooseBeatKey (ev);
}

// Passes its arguments on unchanged, so the limits of detectBeatKey on null or short input hold
// here too.
void ScanEngine::estimateBeatKey (BeatKeyEstimate& result, const float* samples, std::size_t numSamples,
                                  const std::vector<double>& hostBeatGrid, double sampleRate, double hostTempo)
{
    detectBeatKey (result, samples, numSamples, hostBeatGrid, sampleRate, hostTempo);
}

} // namespace vh
