#pragma once

#include "scan/ScaleMode.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vh
{

// Key of a beat routed to the sidechain: tonic, scale mode and how clearly that tonic wins.
struct BeatKeyEstimate
{
    bool valid = false;               // the estimate ran to its end
    std::int32_t key = -1;            // tonic pitch class (0 = C), -1 none
    ScaleMode mode = ScaleMode::minor;
    float confidence = 0.0f;          // 0..1
};

// Onset envelopes of the rate-reduced beat, one value per 128-sample hop.
struct BeatOnsets
{
    std::vector<float> low, mid, high, total;
    double fps = 0.0;
};

// A beat grid for one tempo and the rhythm it reveals.
struct BeatGrid
{
    bool valid = false;
    double phase = 0.0;               // envelope frame of the first beat
    double period = 0.0;              // envelope frames per beat
    int downbeat = 0;                 // which of four beats starts the bar
    std::array<float, 16> low {}, mid {}, high {};   // per sixteenth of the bar, peak 1
    std::array<float, 48> high48 {};                  // high band per 48th of the bar, peak 1
    double push = 0.0;                // 0..1, how late the off-sixteenths of the hats fall
    double density = 0.0;             // high-band peaks per beat
};

// Everything the tonal model reads about one beat, gathered from its frames and bars.
struct TonalEvidence
{
    std::array<double, 12> treble {}, bass {}, phraseDownbeat {};
    bool hasPhraseDownbeat = false;
    std::array<double, 12> combined {};          // 0.65 treble + 0.35 bass
    std::array<double, 12> downbeatBass {}, phrase {}, opening {}, longestRun {};
    std::array<double, 12> rootCounts {};        // share of rooted bars per root
    std::array<std::array<double, 12>, 12> rootChanges {};   // [from][to]
    double rootChangeTotal = 0.0;
    int rootedBars = 0;

    // Bars that have a root, in bar order, with their bass and treble scaled to peak 1.
    struct Bar
    {
        int index = 0;
        std::array<double, 12> bass {}, treble {};
    };
    std::vector<Bar> bars;
};

// Degrees of each mode above its tonic.
const std::array<int, 7>& scaleDegrees (ScaleMode mode);

BeatOnsets computeBeatOnsets (const std::vector<float>& reduced, double rate);

// Beat phase (from the low band), downbeat, step patterns, push and density for one tempo.
BeatGrid analyseGrid (const BeatOnsets& onsets, double tempo);

// How well the grid reads as each of seven groove families (half-time, swung breakbeat,
// laid-back backbeat, three-three-two, straight backbeat, fast half-time, four to the floor),
// each weighted by the family's usual tempo. `highShare` (0..1) says how much the hats count;
// `patternFloor` is the share of a score that does not depend on the rhythm. Only the largest
// score is used, to choose between a tempo and its double or half.
std::array<double, 7> scoreGroove (const BeatGrid& grid, double tempo, double highShare, double patternFloor);

// Score of a tonic and mode; `relativeScore` is the candidate collection's score relative to the
// best collection. Writes the 30 model features when `features` is not null.
double scoreTonalCentre (const TonalEvidence& evidence, int tonic, ScaleMode mode, double relativeScore,
                         std::array<double, 30>* features = nullptr);

// Candidate keys for the evidence, scored and sorted best first; confidence from how clearly the
// best tonic wins.
BeatKeyEstimate chooseBeatKey (const TonalEvidence& evidence);

// The whole estimator on a mono beat. `hostBeatGrid` holds beat times the host reported; no host
// reports them today, so the estimator always finds its own grid. A host tempo above 30 BPM
// replaces the detected starting tempo.
void detectBeatKey (BeatKeyEstimate& result, const float* samples, std::size_t numSamples,
                    const std::vector<double>& hostBeatGrid, double sampleRate, double hostTempo);

} // namespace vh
