#pragma once

#include "dsp/LinearRamp.h"
#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>

namespace vh
{

// One trapezoidal (topology-preserving) state-variable filter section with a mixed output and
// integrator states for two channels, and the Linkwitz-Riley crossover built from it. (The linear
// ramp lives in dsp/LinearRamp.h; this header includes it for the modules that use both.)
// Plain records: no allocation, no locks, no virtual calls. A section is designed and run by one
// owner on one thread (normally the audio thread); the design functions may run between samples.

// Kinds of section (the `type` tag); the sample step reads only the coefficients.
struct SvfType
{
    enum : int
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        bell = 4,   // also the pass-through state of a constructed section
        highShelf = 6,
        allPass = 7,
        tilt = 8
    };
};

// One step of the trapezoidal integrator pair every section here runs: from the input x, the
// gains a1 = 1 / (g (g + k) + 1), a2 = a1 g, a3 = a2 g and the two integrator states, the band-pass
// and low-pass values of this sample; the states advance. The high-pass value is x - k band - low.
// Sections of any precision and any layout of state (one or two channels, registers in a loop) run
// this step, so there is one arithmetic for all of them.
template <typename Sample>
struct SvfOutputs
{
    Sample band, low;
};

template <typename Sample>
inline SvfOutputs<Sample> svfStep (Sample x, Sample a1, Sample a2, Sample a3, Sample& s1, Sample& s2) noexcept
{
    const Sample e = x - s2;
    const Sample band = a1 * s1 + a2 * e;
    const Sample low = s2 + a2 * s1 + a3 * e;
    s1 = Sample (2) * band - s1;
    s2 = Sample (2) * low - s2;
    return { band, low };
}

// The step's gains a1, a2, a3 from the frequency coefficient g and the damping k.
template <typename Sample>
struct SvfGains
{
    Sample a1, a2, a3;

    static SvfGains of (Sample g, Sample k) noexcept
    {
        const Sample a1 = Sample (1) / (g * (g + k) + Sample (1));
        const Sample a2 = a1 * g;
        return { a1, a2, a2 * g };
    }
};

// The section in float (the audio paths) or double (analysis); `SvfSection` is the float one.
template <typename Sample>
struct SvfSectionOf
{
    int type = SvfType::bell;
    double sampleRate = 48000.0;   // written by the owner's prepare
    Sample a1 = 0, a2 = 0, a3 = 0;
    Sample m0 = 1, m1 = 0, m2 = 0;   // weights of the input, band-pass and low-pass values
    Sample k = 1;                    // damping (1/Q; 1/(Q A) for bells)
    Sample g = Sample (0.1f);        // tan (pi cutoff / sampleRate)
    Sample ic1eq[2] = { 0, 0 };      // integrator states, channel 0 (left or mono) and 1
    Sample ic2eq[2] = { 0, 0 };

    // Stores a design from its frequency coefficient g, damping k and output mix; a1..a3 follow.
    void setCoefficients (int newType, Sample newG, Sample newK, Sample newM0, Sample newM1, Sample newM2) noexcept
    {
        type = newType;
        g = newG;
        k = newK;
        m0 = newM0;
        m1 = newM1;
        m2 = newM2;
        const auto gains = SvfGains<Sample>::of (g, k);
        a1 = gains.a1;
        a2 = gains.a2;
        a3 = gains.a3;
    }

    // The designs. The corner frequency comes already limited by the owner (normally to
    // [5 Hz, 0.49 sampleRate]).
    void designLowPass (double cutoffHz, double q) noexcept
    {
        designLowPassDamped (cutoffHz, (Sample) (1.0 / q));
    }

    // The low-pass from its damping k = 1/Q as the owner holds it.
    void designLowPassDamped (double cutoffHz, Sample damping) noexcept
    {
        setCoefficients (SvfType::lowPass, prewarp (cutoffHz), damping, 0, 0, 1);
    }

    void designHighPass (double cutoffHz, double q) noexcept
    {
        const Sample kk = (Sample) (1.0 / q);
        setCoefficients (SvfType::highPass, prewarp (cutoffHz), kk, 1, -kk, -1);
    }

    // Unity gain at the corner.
    void designBandPass (double centreHz, double q) noexcept
    {
        const Sample kk = (Sample) (1.0 / q);
        setCoefficients (SvfType::bandPass, prewarp (centreHz), kk, 0, kk, 0);
    }

    void designBell (double centreHz, double q, double gainDb) noexcept
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double kk = 1.0 / (q * A);
        setCoefficients (SvfType::bell, prewarp (centreHz), (Sample) kk, 1, (Sample) (kk * (A * A - 1.0)), 0);
    }

    void designHighShelf (double cornerHz, double q, double gainDb) noexcept
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double kk = 1.0 / q;
        setCoefficients (SvfType::highShelf, (Sample) (std::tan (pi * cornerHz / sampleRate) * std::sqrt (A)),
                         (Sample) kk, (Sample) (A * A), (Sample) (kk * (1.0 - A) * A), (Sample) (1.0 - A * A));
    }

    // One sample of channel 0 or 1.
    Sample processSample (int channel, Sample x) noexcept
    {
        const auto v = svfStep (x, a1, a2, a3, ic1eq[channel], ic2eq[channel]);
        return m0 * x + m1 * v.band + m2 * v.low;
    }

    // Zeroes both channels' states.
    void clear() noexcept
    {
        ic1eq[0] = ic1eq[1] = ic2eq[0] = ic2eq[1] = 0;
    }

    // The frequency coefficient g of a corner: tan (pi hz / sampleRate), computed in double.
    Sample prewarp (double hz) const noexcept { return (Sample) std::tan (pi * hz / sampleRate); }

private:
    static constexpr double pi = 3.141592653589793238462643383279502884;
};

using SvfSection = SvfSectionOf<float>;

// The same record under the name the delay, reverb and vocal modules use.
using StateVariableFilter = SvfSection;

// Magnitude of a section's design in dB at a frequency (limited to 0.499 sampleRate), from its
// analogue form on the prewarped axis; floored at -180 dB. Pure; any thread.
inline float svfMagnitudeDb (const SvfSection& f, float hz) noexcept
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    const double g = f.g;
    double magnitude;
    if (! (g > 0.0))   // a zero corner: every frequency lies far above it
        magnitude = std::abs ((double) f.m0);
    else
    {
        const double omega = std::tan (pi * std::min ((double) hz, 0.499 * f.sampleRate) / f.sampleRate) / g;
        const std::complex<double> s (0.0, omega);
        const std::complex<double> d = s * s + (double) f.k * s + 1.0;
        magnitude = std::abs ((double) f.m0 + (double) f.m1 * s / d + (double) f.m2 / d);
    }
    return (float) (20.0 * std::log10 (std::max (magnitude, 1e-9)));
}

// The crossover's tuning of one section: single precision throughout, the corner limited to at
// least 5 Hz and then to at most 0.49 of the section's rate (where the two limits cross, the upper
// one wins; a NaN corner counts as below 5 Hz), Butterworth damping k = sqrt 2, and the output mix
// of the kind: low-pass, high-pass or all-pass. The integrator states are left as they are, so a
// retune between samples neither clicks nor resets.
inline void tuneButterworthSection (SvfSection& s, int kind, float cutoffHz) noexcept
{
    constexpr float k = 1.4142135f;
    float f = cutoffHz > 5.0f ? cutoffHz : 5.0f;
    f = std::min (f, (float) (0.49 * s.sampleRate));
    const float g = std::tan (f * 3.1415927f / (float) s.sampleRate);
    if (kind == SvfType::lowPass)
        s.setCoefficients (SvfType::lowPass, g, k, 0.0f, 0.0f, 1.0f);
    else if (kind == SvfType::highPass)
        s.setCoefficients (SvfType::highPass, g, k, 1.0f, -k, -1.0f);
    else
        s.setCoefficients (SvfType::allPass, g, k, 1.0f, -2.0f * k, 0.0f);
}

// A loose all-pass section tuned as the crossover tunes its sections: at one cutoff it has the
// phase of a crossover's summed outputs, so a band that skips a crossover stays in phase with the
// bands that pass through it.
inline void tuneAllPass (SvfSection& s, float cutoffHz) noexcept
{
    tuneButterworthSection (s, SvfType::allPass, cutoffHz);
}

// A fourth-order Linkwitz-Riley split: two cascaded Butterworth low-passes give the low band, two
// high-passes the high band, both fed the same input. Both outputs sit 6 dB down and in phase at
// the cutoff and their sum is flat in magnitude (an all-pass). Four sections, states for two
// channels, no buffers. Until the first setCutoff it passes its input to both outputs unchanged.
// Audio thread: the owner sets the rate (prepare), retunes between samples and feeds samples.
struct Lr4Crossover
{
    SvfSection lowPass1, lowPass2, highPass1, highPass2;

    // Writes the rate into all four sections and zeroes their states (the owner's prepare).
    void setSampleRate (double rate) noexcept
    {
        for (auto* s : { &lowPass1, &lowPass2, &highPass1, &highPass2 })
        {
            s->sampleRate = rate;
            s->clear();
        }
    }

    // Zeroes the states of both channels (the owner's reset); the tuning stays.
    void clear() noexcept
    {
        for (auto* s : { &lowPass1, &lowPass2, &highPass1, &highPass2 })
            s->clear();
    }

    // Retunes all four sections to one cutoff; the states are kept.
    void setCutoff (float cutoffHz) noexcept
    {
        tuneButterworthSection (lowPass1, SvfType::lowPass, cutoffHz);
        tuneButterworthSection (lowPass2, SvfType::lowPass, cutoffHz);
        tuneButterworthSection (highPass1, SvfType::highPass, cutoffHz);
        tuneButterworthSection (highPass2, SvfType::highPass, cutoffHz);
    }

    // One sample through both chains on channel 0's state.
    void processSample (float x, float& low, float& high) noexcept { processChannelSample (0, x, low, high); }

    // The same on the state of channel 0 or 1, for a stereo pair run through one crossover.
    void processChannelSample (int channel, float x, float& low, float& high) noexcept
    {
        low = lowPass2.processSample (channel, lowPass1.processSample (channel, x));
        high = highPass2.processSample (channel, highPass1.processSample (channel, x));
    }
};

} // namespace vh
