#pragma once

#include <cstddef>

namespace vh
{

// What the whole take holds as notes rather than as spectrum. In windows of a third of a second
// (90 ms for the voices) the spectral peaks of the capture are gathered into harmonic series, the
// strongest series first, each taken out of the frame before the next is looked for. A note's
// partials then count once, for its own pitch class, instead of lending their third and fifth
// harmonics to the classes a fifth and a third above it, which is what pulls a key read from the
// plain spectrum to its dominant.
struct HarmonicNotes
{
    bool valid = false;
    double chroma[12] {};       // salience of the series found, per pitch class (0 = C)
    double tuning = 0.0;        // semitones the take sits above A = 440 Hz, -0.5 .. 0.5
    int voicedFrames = 0;       // frames holding a clear harmonic series
    int secondVoiceFrames = 0;  // of those, frames with a second, independent series
    float polyphony = 0.0f;     // secondVoiceFrames / voicedFrames, 0 .. 1
};

// Analyses a mono capture; a capture under one second, or without a series, gives an invalid
// result with everything at zero.
HarmonicNotes findHarmonicNotes (const float* capture, std::size_t numSamples, double sampleRate);

} // namespace vh
