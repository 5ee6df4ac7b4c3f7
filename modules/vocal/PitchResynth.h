#pragma once

#include "modules/vocal/PitchDetector.h"
#include "modules/vocal/PitchFrames.h"
#include <cstdint>
#include <vector>

namespace vh
{

// A pitch mark: one point per period on the input, where a grain of the voice is cut.
struct PitchMark
{
    double position = 0.0;   // input sample time
    float period = 0.0f;     // analysis period there
};

// The grain last emitted (for tests and the bench).
struct PitchGrain
{
    double centre = 0.0;     // output sample time
    double source = 0.0;     // input sample time read at the centre
    double halfWidth = 0.0;
    double spacing = 0.0;    // distance to the next grain's centre
    double rate = 1.0;       // source samples read per output sample
    float gain = 1.0f;       // on top of the window
    bool fromMark = false;
    double inputEnd = 0.0;   // the newest input time a grain could read when it was cut
};

// A ring of samples (size mask + 1, indexed by time & mask) read at a fractional time: the sample
// itself when x is within 1e-6 above a whole time, else the 4-point cubic through its neighbours.
// Times before 0 read as silence.
float ringReadCubic (const float* ring, int64_t mask, double x) noexcept;

// Pitch-synchronous overlap-add. Marks are placed on the band-limited input one period apart
// (a peak to start, then normalised cross-correlation from mark to mark); at a synthesis clock
// that advances by the corrected period a Hann grain of the unprocessed input is cut around the
// nearest suitable mark and added into the output rings. Repeating or skipping grains moves the
// pitch while each grain keeps its waveform, so the formants stay; the formant control reads the
// grain at another speed. Unvoiced sound passes through plain overlapping grains. The output is
// normalised by the summed windows, lifted by a gentle high shelf while shifting, and mixed with
// the dry input delayed by the latency.
//
// Real time: prepare allocates everything for the largest sizes; the rest allocates nothing.
// Grains never read input beyond n - 3 nor write the output rings further ahead than G plus their
// half width, which the ring sizes hold.
class PitchResynth
{
public:
    // sizes: the module's sizes, read live (mode and input type change them); the rings are
    // sized from `largest`, the Studio sizes of this rate.
    void prepare (double sampleRate, const PitchSizes& largest, const PitchSizes& sizes,
                  const PitchFrameRing& frames, const PitchDetector& detector);
    // mix: 0..1, taken without a ramp.
    void reset (float mix) noexcept;

    // A new mix target (0..1) ramps linearly over 30 ms.
    void setMix (float mix) noexcept;

    void writeInput (int64_t n, float left, float right) noexcept
    {
        inputRing[0][(size_t) (n & inputMask)] = left;
        inputRing[1][(size_t) (n & inputMask)] = right;
    }

    // After the input sample at n and its detection frame: places marks, emits grains and writes
    // the output sample for n - latency into out0 (and out1 when not null).
    void processSample (int64_t n, float formantRatio, float formantGain, float* out0, float* out1) noexcept;

    PitchFrameValues frameAt (double t) const noexcept { return frames->at (t, sizes->hop, sizes->frameStep); }
    // Input sample of channel ch at time i; silence before the first sample.
    float inputAt (int ch, int64_t i) const noexcept { return i >= 0 ? inputRing[ch][(size_t) (i & inputMask)] : 0.0f; }

    int64_t markCount() const noexcept { return marksWritten; }
    const PitchMark& mark (int64_t i) const noexcept { return marks[(size_t) (i & (markSlots - 1))]; }

    static constexpr int markSlots = 4096;

    // Mark tracker.
    bool tracking = false;
    double searchPosition = 0.0;
    double lastMark = 0.0;

    // Synthesis.
    double synthesisTime = 0.0;     // T: centre of the next grain
    float lastGrainPeriod = 0.0f;   // Q of the last grain
    double grainOffset = 0.0;       // source position minus T
    double pendingMark = -1.0;      // a mark the next grain should land on, -1 none
    bool lastGrainFromMark = false;
    PitchGrain lastGrain;

    // Output shelf (gain and pole move toward their targets every sample) and mix ramp.
    float shelfGain = 1.0f, shelfGainTarget = 1.0f, shelfPole = 0.0f, shelfPoleTarget = 0.0f;
    float shelfCornerHz = 18000.0f;
    float shelfState[2] {};
    float mixCurrent = 1.0f, mixTarget = 1.0f, mixStep = 0.0f;
    int mixRemaining = 0;

private:
    void placeMarks (int64_t n) noexcept;
    bool trackStep (int64_t n) noexcept;
    bool searchStep (int64_t n) noexcept;
    void storeMark (double position, float period) noexcept;
    void emitGrains (int64_t n, float formantRatio, float formantGain) noexcept;
    bool chooseMarkGrain (int64_t n, const PitchFrameValues& f, double ae, double& Q, double& V, double& W,
                          double& rho, float formantRatio) noexcept;
    void addGrain (double T, double V, double W, double rho, float gain) noexcept;
    float detectorAt (int64_t i) const noexcept { return i >= 0 ? detector->detectorSample (i) : 0.0f; }
    void outputSample (int64_t n, float* out0, float* out1) noexcept;
    int64_t oldestMark() const noexcept { return marksWritten > markSlots ? marksWritten - markSlots : 0; }

    double sr = 48000.0;
    const PitchSizes* sizes = nullptr;
    const PitchFrameRing* frames = nullptr;
    const PitchDetector* detector = nullptr;

    std::vector<float> inputRing[2];
    int64_t inputMask = 0;
    std::vector<float> outputRing[2], windowSum;
    int64_t outputMask = 0;
    int64_t writtenUpTo = 0;    // highest output index a grain wrote
    int64_t consumedUpTo = 0;   // highest output index read out

    std::vector<PitchMark> marks;
    int64_t marksWritten = 0;
    int64_t cachedMark = 0;     // last mark at or before the previous synthesis time
    // The input the next tracking step waits for, while the last mark and the frames stay as they were.
    double waitingMark = 0.0, waitingInput = 0.0;
    int64_t waitingFrames = -1;
    std::vector<float> windowA, windowB;   // correlation scratch

    int mixRampLength = 1;
    float shelfCoefficient = 0.0f;
};

} // namespace vh
