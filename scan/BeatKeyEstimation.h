#pragma once

#include "scan/BeatHarmonicEvidence.h"
#include "scan/BeatRhythm.h"
#include "scan/ScaleMode.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The beat key estimator: follows the beat (BeatRhythm.h), gathers its harmonic evidence
// (BeatHarmonicEvidence.h) and scores candidate tonics and modes with a fixed linear model.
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

// Degrees of each mode above its tonic.
const std::array<int, 7>& scaleDegrees (ScaleMode mode);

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
