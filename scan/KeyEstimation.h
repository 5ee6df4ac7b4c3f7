#pragma once

#include "scan/ScaleMode.h"
#include "scan/ScanAnalysis.h"
#include <juce_dsp/juce_dsp.h>
#include <cstddef>
#include <memory>
#include <vector>

namespace vh
{

// "C", "C#", "D", "Eb", ... "B" for pitch classes 0..11.
juce::String noteName (int pitchClass);

// "C# minor", "Eb major"; "Unknown key" for any pitch class outside 0..11.
juce::String keyName (int pitchClass, bool minor);

// The key of a SCAN result as shown to the user: the key name, or the note name and the mode
// in lower case ("A dorian", "E harmonic minor"); "Unknown key" when there is no key.
juce::String keyText (const ScanAnalysis& analysis);

// "Harmonic Minor", "Dorian", "Phrygian", "Mixolydian"; empty for plain minor and major.
juce::String modeNameOf (ScaleMode mode);

// Pearson correlation of two 12-value profiles; 0 when either has no variance.
double profileCorrelation (const double* a, const double* b);

// Key of a 12-bin pitch-class profile (0 = C) by correlation with key profiles: the
// Albrecht-Shanahan profiles for melodic material, else Krumhansl-Kessler. A profile without
// energy gives key -1 and confidence 0 and leaves `minor` untouched.
void detectKey (const double* profile, int& key, bool& minor, float& confidence, bool melodic);

// Cumulative-mean-normalised difference of one analysis window, used by the pitch trackers.
// The lag products go through an FFT so that long takes stay cheap.
class NormalisedDifference
{
public:
    NormalisedDifference (int windowSize, int maxLag);

    // x must hold windowSize + maxLag samples. out[0] = 1, out[l] for l = 1 .. maxLag.
    void compute (const float* x, std::vector<float>& out);

    int getWindowSize() const noexcept { return windowSize; }
    int getMaxLag() const noexcept { return maxLag; }

private:
    int windowSize, maxLag, fftSize;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> a, b;
    std::vector<double> prefix;
};

// Key of a sung or played line, from notes cut out of a whole-take pitch track.
struct MelodyKey
{
    bool found = false;
    int key = -1;
    bool minor = false;
    float confidence = 0.0f;
    juce::String modeName;              // "", "Dorian", "Phrygian", "Harmonic Minor", "Mixolydian"
    int alternative = -1;               // runner-up tonic
    bool alternativeMinor = false;
};

MelodyKey detectMelodyKey (const float* capture, std::size_t numSamples, double sampleRate);

// The key step of the analysis: the tracker key from the main tracker's chroma, replaced by the
// melody key when the take is clearly pitched and long enough.
void analyseKey (ScanAnalysis& r, const double* spectralChroma, const double* pitchChroma,
                 const float* capture, std::size_t numSamples, double sampleRate);

// Key of the sidechain: from its tracker's chroma, replaced by the beat key estimator's result
// when at least 4 s of sidechain were captured and the estimator finds a key.
struct BeatKeyChoice
{
    int key = -1;
    bool minor = false;
    float confidence = 0.0f;
    juce::String modeName;
    bool fromEstimator = false;
};

BeatKeyChoice estimateSidechainKey (const double* sideSpectralChroma, const float* sideCapture, std::size_t sideCount,
                                   double sampleRate, double hostTempo);

// Stores the sidechain key as the beat key and lets it replace the main key when it came from
// the estimator or is more confident than 0.8 times the main key.
void applyBeatKey (ScanAnalysis& r, const BeatKeyChoice& choice);

// The beat key and its merge into the main key, when the sidechain was active and its tracker
// made at least 4 spectrum frames.
void analyseBeatKey (ScanAnalysis& r, const double* sideSpectralChroma, double sideSpectrumFrames,
                     bool sidechainActive, const float* sideCapture, std::size_t sideCount,
                     double sampleRate, double hostTempo);

} // namespace vh
