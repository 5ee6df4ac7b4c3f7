#pragma once

#include "scan/FeatureTracker.h"
#include "scan/ScanAnalysis.h"
#include <vector>

// The steps of the whole-take analysis that work from the feature trackers alone. Each fills its
// own fields of a record that starts at its defaults, and leaves them there when it lacks data.
namespace vh
{

// Sample peak, true peak, RMS, crest, gated loudness, loudness range, level range, noise floor.
void measureLevels (const FeatureTracker& tracker, ScanAnalysis& r);

// Centroid and band-power shares from the per-bin power sums.
void measureSpectralShares (const FeatureTracker& tracker, double sampleRate, ScanAnalysis& r);

// Sibilance strength and frequency, brightness.
void measureSibilance (const FeatureTracker& tracker, double sampleRate, ScanAnalysis& r);

// Up to six narrow peaks of the long-term spectrum, strongest first, 1/3 octave apart at least.
std::vector<Resonance> findResonances (const std::vector<double>& powerSums, double sampleRate);

// Drops resonances that sit on equal-tempered notes or on harmonics of the detected pitch.
void filterResonances (ScanAnalysis& r);

// Onset rate and strength from the flux track.
void summariseOnsets (const FeatureTracker& tracker, double sampleRate, ScanAnalysis& r);

// Width, correlation and whether there is real side content.
void summariseStereo (const FeatureTracker& tracker, int numChannels, ScanAnalysis& r);

// Aperiodicity, voicing, pitch median and range, deviation from the semitone grid.
void summarisePitch (const FeatureTracker& tracker, ScanAnalysis& r);

// Names the source (vocal, drums, bass, guitar, synth, full mix) from earlier measures.
void classifySource (ScanAnalysis& r);

// Loudness, spectrum, width, hit rate and steadiness of a beat on the sidechain (not its key).
void measureBeatFeatures (const FeatureTracker& sidechain, double sampleRate, ScanAnalysis& r);

} // namespace vh
