#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The rhythm half of the beat key estimator: onset envelopes of the rate-reduced beat, a beat
// grid for a tempo, how well that grid reads as a known groove, and the grid the estimator
// follows. Everything here runs on the SCAN thread and allocates per call.
namespace vh
{

// Samples of the rate-reduced beat per onset-envelope value.
constexpr int beatOnsetHop = 128;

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

BeatOnsets computeBeatOnsets (const std::vector<float>& reduced, double rate);

// Beat phase (from the low band), downbeat, step patterns, push and density for one tempo.
BeatGrid analyseGrid (const BeatOnsets& onsets, double tempo);

// How well the grid reads as each of seven groove families (half-time, swung breakbeat,
// laid-back backbeat, three-three-two, straight backbeat, fast half-time, four to the floor),
// each weighted by the family's usual tempo. `highShare` (0..1) says how much the hats count;
// `patternFloor` is the share of a score that does not depend on the rhythm. Only the largest
// score is used, to choose between a tempo and its double or half.
std::array<double, 7> scoreGroove (const BeatGrid& grid, double tempo, double highShare, double patternFloor);

// The grid the key estimator follows: a tempo of the beat's own (a host tempo above 30 BPM
// replaces it), then the octave whose groove reads most like a real style, and beat 0 at the
// first strong onset, in envelope frames.
struct BeatFollow
{
    BeatGrid grid;
    double origin = 0.0;
};

BeatFollow followBeat (const BeatOnsets& onsets, double hostTempo);

} // namespace vh
