#pragma once

#include "core/LoudnessMeter.h"
#include "dsp/SvfSection.h"
#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace vh
{

// Turns a stream of stereo 2048-sample chunks into running statistics while SCAN listens, so
// that the whole-take analysis works from compact accumulators instead of re-reading the take.
// Only chunks loud enough to count as playing are measured. Every sum covers the whole SCAN.
//
// Only the SCAN thread calls process(); prepare() and reset() run while that thread is stopped.
// The analysis reads the fields directly once listening has ended.
class FeatureTracker
{
public:
    static constexpr int chunkSize = 2048;
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;   // 4096
    static constexpr int numBins = fftSize / 2 + 1; // 2049
    static constexpr int pitchFrameSize = 2048;
    static constexpr int pitchHop = 256;
    static constexpr int pitchWindow = 1024;
    static constexpr float silentChunkDb = -58.0f;

    // Holds the values for 48 kHz until the first prepare().
    FeatureTracker();

    // Sizes the buffers for the rate, designs the pitch path, prepares the meter, then resets.
    void prepare (double newSampleRate);

    // Clears every count, sum, track and filter state for a new SCAN; sizes stay.
    void reset();

    // One chunk of exactly 2048 samples per channel.
    void process (const float* left, const float* right);

    // The spectral chroma as the key estimate reads it: `spectralChroma`, or twelve zeros (no
    // key) when the bins that resolve a semitone held less than `minResolvedChromaShare` of the
    // power between 80 Hz and 5 kHz. Then the take's pitched power lies below what the bins
    // resolve (a bass alone), and the little that reached the chroma is window leakage and note
    // edges, which would name a key at random.
    const double* chromaForKey() const noexcept;
    static constexpr double minResolvedChromaShare = 0.01;

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window;                // periodic Hann, 4096
    std::vector<float> fftBuffer;             // 8192; bins 0..2048 hold magnitudes after a frame
    std::vector<float> historyLeft, historyRight;
    int historyFill = 0;                      // 0, 2048 or 4096
    std::vector<double> powerSum;             // per bin, sum of magnitude squared (bin 0 unused)
    double spectrumFrames = 0.0;
    std::vector<float> previousMagnitude;
    std::vector<float> fluxTrack;             // positive spectral flux per spectrum frame
    std::vector<float> levelTrack;            // dB per 50 ms block of playing samples
    double levelBlockEnergy = 0.0;
    int levelBlockCount = 0;
    int levelBlockSize = 2400;
    double energySum = 0.0;                   // sum of (L^2 + R^2) / 2 over playing samples
    double sampleCount = 0.0;                 // playing samples
    double samplePeak = 0.0;
    double interSamplePeak = 0.0;
    double midEnergy = 0.0;
    double sideEnergy = 0.0;
    double crossEnergy = 0.0;
    double leftEnergy = 0.0;
    double rightEnergy = 0.0;
    std::vector<float> brightnessTrack;       // dB, 4-11 kHz against 300 Hz - 3 kHz, per frame
    std::vector<double> brightPowerSum;       // per bin, over frames brighter than -6 dB
    double spectralChroma[12] {};             // C = 0 .. B = 11, from bins that resolve a semitone
    double pitchChroma[12] {};
    double chromaBandPower = 0.0;             // power of every bin from 80 Hz to 5 kHz, resolved or not
    int decimation = 3;
    double decimatedRate = 16000.0;
    SvfSection lowPass1, lowPass2;            // the decimator's anti-alias low-pass, channel 0
    int decimationCounter = 0;
    std::vector<float> pitchBuffer;           // 2048 decimated mid samples
    int pitchBufferFill = 0;
    std::vector<float> cmndf;                 // 1024, cumulative mean normalised difference
    std::vector<float> pitchTrack;            // Hz per voiced frame
    std::vector<float> periodicityTrack;      // lowest cmndf per energetic frame, when below 0.5
    double centsDeviationSum = 0.0;
    double centsDeviationCount = 0.0;
    int voicedFrames = 0;
    int pitchFrames = 0;
    LoudnessMeter meter;
    std::vector<float> loudnessTrack;         // short-term LUFS after each spectrum frame's chunk
    double playingSamples = 0.0;              // 2048 per playing chunk

    // The capture's rate (bin frequencies) and channel count (meter), set by the SCAN engine's
    // prepare; they equal the engine's own values.
    double sampleRate = 48000.0;
    int numChannels = 2;

private:
    void configure (double newSampleRate);
    void spectrumFrame();
    void pitchFrame();

    JUCE_DECLARE_NON_COPYABLE (FeatureTracker)
};

} // namespace vh
