#pragma once

#include "tests/unit/synth/SaturatorRig.h"

#include <cmath>
#include <functional>
#include <vector>

// Signals, renders and measurements for the saturator's audio tests.
namespace vh::test
{

struct Stereo
{
    std::vector<float> l, r;
    int size() const { return (int) l.size(); }
};

inline std::vector<float> sineWave (double hz, double rate, int n, float amplitude, double phase = 0.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (6.283185307179586 * hz * i / rate + phase);
    return v;
}

// Runs the whole input through process() in host blocks; `beforeBlock` (start sample) runs before
// each block, for parameter moves or reference staging.
inline Stereo renderSat (SaturatorRig& rig, const Stereo& in, int block = 512,
                         const std::function<void (int)>& beforeBlock = {})
{
    Stereo out = in;
    const int channels = rig.channels;
    for (int start = 0; start < in.size(); start += block)
    {
        if (beforeBlock)
            beforeBlock (start);
        const int len = std::min (block, in.size() - start);
        float* ptrs[2] = { out.l.data() + start, out.r.data() + start };
        juce::AudioBuffer<float> view (ptrs, channels, len);
        rig.sat->process (view, ProcessContext {});
    }
    return out;
}

inline double rmsOf (const std::vector<float>& v, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) v[(size_t) i] * v[(size_t) i];
    return std::sqrt (sum / std::max (1, to - from));
}

inline double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1e-12)); }

// Level in dB of out[i] - in[i - delay] relative to the input over [from, to).
inline double errorDb (const std::vector<float>& out, const std::vector<float>& in, int delay, int from, int to)
{
    double err = 0.0, ref = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double d = (double) out[(size_t) i] - in[(size_t) (i - delay)];
        err += d * d;
        ref += (double) in[(size_t) (i - delay)] * in[(size_t) (i - delay)];
    }
    return 10.0 * std::log10 ((err + 1e-30) / (ref + 1e-30));
}

// Amplitude of the component at hz over [from, to) (a whole number of periods is best).
inline double toneAmplitude (const std::vector<float>& v, double hz, double rate, int from, int to)
{
    double s = 0.0, c = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double w = 6.283185307179586 * hz * i / rate;
        s += v[(size_t) i] * std::sin (w);
        c += v[(size_t) i] * std::cos (w);
    }
    return 2.0 * std::sqrt (s * s + c * c) / (to - from);
}

} // namespace vh::test
