#pragma once

#include "scan/ScanAnalysis.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vh
{

// Tuning of the tempo estimator. The analysis always uses these defaults.
struct TempoSettings
{
    double targetRate = 22050.0;      // rate the capture is block-averaged down to
    std::int32_t frameSize = 1024;    // FFT frame of the onset envelope (power of two)
    std::int32_t hop = 256;           // hop of the onset envelope
    bool smoothEnvelope = false;      // 0.25 / 0.5 / 0.25 smoothing of the residual envelope
    float weightDoubleLag = 0.5f;     // autocorrelation weight at twice the beat lag
    float weightHalfLag = 0.35f;      // at half the beat lag
    float weightQuadLag = 0.25f;      // at four times the beat lag
    float weightQuarterLag = 0.2f;    // at a quarter of the beat lag
    float weightOctLag = 0.0f;        // at eight times the beat lag (0 skips the term)
    bool checkPhase = true;           // phase-comb test of the 2/3 and 3/2 relatives
    float priorCentreBpm = 115.0f;    // centre of the log-tempo prior
    float hostSupportMin = 0.85f;     // least hostSupport for hostConfirmed
    float barWeight = 1.0f;           // weight of the bar-repetition support; <= 0 skips the chroma stage
    bool refineOnBars = true;         // final search on the bar-repetition curve
    float barReference = 0.1f;        // bar strength at which the bar support reaches full weight
};

// Result of one tempo estimate; all zero when no tempo was found.
struct TempoEstimate
{
    float bpm = 0.0f;                 // whole BPM, 0 = none
    float bpmExact = 0.0f;            // before rounding
    float confidence = 0.0f;          // 0..1, margin over the best unrelated candidate
    bool hostConfirmed = false;       // the host tempo (or its half or double) sits on a score peak
    float hostPeakRatio = 0.0f;       // peak at the host tempo / best score within +-6 % of it
    float hostSupport = 0.0f;         // peak at the host tempo / best candidate score, at most 1
    float barStrength = 0.0f;         // largest bar-repetition support over 55..200 BPM
};

// Autocorrelation of an envelope at fractional lags. The integer-lag sums are computed once,
// on first use, so that scoring hundreds of candidate tempi stays linear in the envelope length.
class EnvelopeAutocorrelation
{
public:
    void setEnvelope (const std::vector<float>& envelope);

    // Linear interpolation between lags floor(x) and floor(x) + 1, each summed over the pairs
    // both lags share and divided by (n - floor(x)); 0 when floor(x) + 1 >= n.
    double at (double lag) const;

private:
    double integerLag (std::size_t lag) const;

    std::vector<float> values;
    mutable std::vector<double> sums;
    mutable std::vector<char> known;
};

// Working data of one tempo estimate, shared by the three scoring functions.
struct TempoWork
{
    TempoSettings settings;
    double fps = 0.0;                 // envelope frames per second
    std::vector<float> residual;      // onset envelope minus its local mean, floored at 0
    double residualSum = 0.0;
    EnvelopeAutocorrelation autocorrelation;

    double chromaFps = 0.0;           // frames per second of the chroma stage
    int barLagStart = 0;              // lag (chroma frames) of barCurve[0]
    std::vector<float> barCurve;      // detrended chroma self-similarity per lag; empty when unusable
};

// Onset autocorrelation score of a tempo, with its harmonic lags.
double tempoScore (const TempoWork& work, double bpm);
// Best mean residual on a beat comb plus that on the half-beat comb, relative to the mean residual.
double phaseScore (const TempoWork& work, double bpm);
// How well a 4-, 8- or 16-beat period lines up with repeating harmony; 0 without a bar curve.
double barSupport (const TempoWork& work, double bpm);

// Means of consecutive complete blocks of `factor` samples (a trailing partial block is dropped).
std::vector<float> blockMeans (const float* samples, std::size_t numSamples, int factor);

// Fills work.fps and work.residual from the rate-reduced signal. False when the signal is too
// short or holds no onsets.
bool buildOnsetResidual (TempoWork& work, const std::vector<float>& reduced, double reducedRate);

// Fills work.chromaFps, work.barLagStart and work.barCurve from the full-rate capture.
void buildBarCurve (TempoWork& work, const float* samples, std::size_t numSamples, double sampleRate);

// The whole estimator. `hostTempo` of 30 or less means the host gives none.
void detectTempo (TempoEstimate& result, const float* samples, std::size_t numSamples,
                  double sampleRate, double hostTempo, TempoSettings settings);

// Turns an estimate into the tempo fields of the record, weighing it against r.hostTempo.
// The confidence gate is 0.35 for a tempo measured on the sidechain beat, else 0.5.
void decideTempo (ScanAnalysis& r, const TempoEstimate& estimate, bool fromBeat);

// The tempo step of the analysis: measures on the sidechain capture when at least 4 s of it
// were captured with the sidechain active, otherwise on the main capture, then decides.
void analyseTempo (ScanAnalysis& r, const float* mainCapture, std::size_t mainCount,
                   const float* sideCapture, std::size_t sideCount, bool sidechainActive, double sampleRate);

} // namespace vh
