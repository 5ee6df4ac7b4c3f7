#pragma once

#include "core/SourceClass.h"
#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

namespace vh
{

// One resonant peak of the long-term spectrum.
struct Resonance
{
    float freqHz = 0.0f;   // refined peak frequency
    float gainDb = 0.0f;   // height above the local spectral baseline (more than 3 dB)
    float q = 1.0f;        // from the half-height width, 1 .. 18
};

// The result of one SCAN: everything the rest of the plug-in learns about the audio SCAN heard.
// Every module rule reads it through a const reference and checks `valid` first.
// Stages that lack data leave their fields at these defaults.
struct ScanAnalysis
{
    bool valid = false;                 // enough playing audio was heard
    double sampleRate = 0.0;            // Hz of the captures (seeded by the analysis)
    float secondsAnalysed = 0.0f;       // seconds of playing audio counted

    // Levels
    float integratedLufs = -70.0f;      // two-stage gated integrated loudness
    float maxLoudnessLufs = -70.0f;     // highest short-term loudness above -70
    float loudnessRange = 0.0f;         // LU, P95 - P10 of short-term loudness above -70
    float peakDb = -120.0f;             // dBFS sample peak
    float truePeakDb = -120.0f;         // dBFS, max of sample and inter-sample peak
    float rmsDb = -120.0f;              // dBFS mean power of the playing samples
    float crestDb = 0.0f;               // peakDb - rmsDb
    float levelRangeDb = 0.0f;          // P95 - P10 of the 50 ms level track
    float noiseFloorDb = -120.0f;       // P5 of the 50 ms level track

    // Spectrum
    float bandLevelsDb[10] = {};        // octave bands 31.5 Hz .. 16 kHz, relative to the 63 Hz .. 8 kHz mean
    float spectrumDb[64] = {};          // third-octave-wide levels at spectrumHz, relative to their 60 Hz .. 12 kHz mean
    float spectrumHz[64] = {};          // 20 * 1000^(j/63)
    float tiltDb = 0.0f;                // dB per octave over 100 Hz .. 10 kHz
    float centroidHz = 1000.0f;
    float lowRatio = 0.0f;              // dB, share of power below 120 Hz
    float subRatio = 0.0f;              // dB, share below 60 Hz
    float airRatio = 0.0f;              // dB, share above 10 kHz
    float lowMidRatio = 0.0f;           // dB, 200-500 Hz against 1-4 kHz
    float harshRatio = 0.0f;            // dB, 2.5-5 kHz against 0.5-2.5 kHz
    float sibilanceHz = 6500.0f;
    float sibilanceDb = 0.0f;
    float brightnessDb = -60.0f;        // P95 of the per-frame brightness ratio

    std::vector<Resonance> resonances;  // at most 6, strongest first

    // Onsets, stereo, pitch
    float onsetRate = 0.0f;             // onsets per second of playing audio
    float onsetStrength = 0.0f;         // 0 .. 1
    float stereoWidth = 0.0f;           // side energy / mid energy
    float stereoCorrelation = 1.0f;     // -1 .. 1
    bool isStereo = false;
    float pitchHz = 0.0f;               // median detected pitch
    float pitchLowHz = 0.0f;            // P5
    float pitchHighHz = 0.0f;           // P95
    float voicedRatio = 0.0f;           // share of pitch frames with a pitch
    float pitchDeviation = 0.0f;        // cents from the nearest semitone (A = 440 Hz)
    float aperiodicity = -1.0f;         // P75 of the periodicity measure, -1 with fewer than 20 frames

    // Key
    std::int32_t key = -1;              // 0 .. 11 (0 = C), -1 none
    bool keyMinor = false;
    float keyConfidence = 0.0f;
    juce::String modeName;              // "", "Dorian", "Phrygian", "Harmonic Minor", "Mixolydian"
    std::int32_t keyAlternative = -1;   // tonic of the melody key's runner-up
    bool keyAlternativeMinor = false;
    bool keyFromMelody = false;

    // Source
    SourceClass::Value sourceClass = SourceClass::audio;
    float sourceConfidence = 0.0f;

    // Tempo
    double tempo = 0.0;                 // BPM the module rules use; 0 none
    double hostTempo = 0.0;             // BPM the host reported while listening; 0 none
    std::int32_t tempoKind = 0;         // 0 none, 1 host tempo confirmed, 2 detected
    float detectedBpm = 0.0f;
    bool tempoDiffers = false;
    bool tempoFromBeat = false;
    float tempoConfidence = 0.0f;

    // Sidechain beat
    bool hasBeat = false;
    float beatLufs = -70.0f;
    float beatBandLevelsDb[10] = {};
    float beatSpectrumDb[64] = {};
    float beatTiltDb = 0.0f;
    float beatWidth = 0.0f;
    std::int32_t beatKey = -1;
    bool beatKeyMinor = false;
    float beatKeyConfidence = 0.0f;
    float beatOnsetRate = 0.0f;         // hits per second
    float beatSteadiness = 0.0f;        // 1 steady level, 0 = 24 dB or more of spread

    bool keyAmbiguous = false;          // the melody key has a runner-up worth naming
    float polyphony = 0.0f;             // not measured; stays 0
};

// Display name of a source class: 1 "Vocal" ... 7 "Full mix", anything else "Audio".
juce::String sourceClassName (int sourceClass);

} // namespace vh
