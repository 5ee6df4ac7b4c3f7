#pragma once

#include "dsp/SvfSection.h"
#include <cstdint>
#include <vector>

namespace vh
{

// Every size the pitch corrector derives from the sample rate, its mode (0 Studio, 1 Live) and its
// input type (0 Soprano, 1 Alto / Tenor, 2 Low Male). Pure.
struct PitchSizes
{
    int decim = 1;
    double ds = 12000.0;        // detector rate, sr / decim
    int frameStep = 16;         // samples between detection frames
    int maxLagD = 0;            // longest lag any input type may need, decimated samples
    int maxPeriod = 0;          // longest period any input type may need, samples
    int hop = 16;
    int latencySamples = 0;
    float fmin = 80.0f, fmax = 1000.0f;
    int maxLag = 0, minLag = 2, maxPeriodT = 0;
    int grainDelay = 0;         // G

    static PitchSizes compute (double sampleRate, int mode, int inputType) noexcept;
    // Recomputes what depends on the input type (ranges, lags, maxPeriodT, G).
    void setInputType (double sampleRate, int inputType) noexcept;
};

// The period and voicing of one detection frame, after the five-frame majority.
struct PitchFrame
{
    float period = 0.0f;        // samples
    bool voiced = false;        // voiced majority (3 of the last 5)
    float aperiodicity = 1.0f;  // median of the voiced entries (meaningful only when voiced)
    float delay = 0.0f;         // analysis delay: the frame describes sample time n - trunc(delay)
    // Of this frame alone, before the majority (for tests and the bench):
    float level = -200.0f;      // dB of the newest window
    int lag = 0;                // candidate lag, decimated samples
    bool rawVoiced = false;
};

// Band-limits the mono input, decimates it to about 12 kHz, finds the period with a cumulative-mean
// normalised difference, guards against octave jumps, refines the period at the full rate and votes
// over five frames. prepare allocates; everything else is real-time safe. Reads only what it wrote
// since the last reset, so reset need not clear its rings.
class PitchDetector
{
public:
    void prepare (double sampleRate, const PitchSizes& sizes);
    void reset() noexcept;
    // Takes the hop and the input type's lags and band (a block start or a change of mode).
    void setRange (const PitchSizes& sizes) noexcept;

    // One mono sample at the module's sample counter n (non-finite counts as 0). Returns true when
    // a detection frame is due after it.
    bool pushSample (float x, int64_t n) noexcept;
    PitchFrame runFrame (int64_t n) noexcept;

    // The band-limited full-rate signal at sample time t (t within the last ring's length).
    float detectorSample (int64_t t) const noexcept { return detectorRing[(size_t) (t & detectorMask)]; }

private:
    double sr = 48000.0;
    PitchSizes sz;
    StateVariableFilter preFilter, decimFilter;
    std::vector<float> detectorRing, decimRing, cmnd;
    std::vector<double> work, lagSums, fine;   // frame scratch: decimated window, d(tau), full-rate window
    int64_t detectorMask = 0, decimMask = 0;
    int64_t decimCount = 0;   // m
    int64_t phaseTime = -2;   // the n of the last sample, with n mod decim and (n + 1) mod frameStep
    int decimPhase = 0, framePhase = 0;

    struct Entry { float period = 0.0f, aperiodicity = 1.0f; bool voiced = false; };
    Entry history[5];
    int historyIndex = 0;
    float lastPeriod = 0.0f;  // P_last
    bool previousVoiced = false;
};

} // namespace vh
