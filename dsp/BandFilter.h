#pragma once

#include "dsp/SvfSection.h"

namespace vh
{

// The EQ band-filter designer and the running filter of one band.
//
// designBandFilter turns one band's settings (type, slope, frequency, gain, Q, sample rate) into a
// cascade of at most eight first- or second-order digital sections plus an overall gain. Every
// section's poles come from impulse invariance of an analogue prototype and its zeros are matched
// to the prototype's magnitude at DC, Nyquist and one more frequency; bells, shelves, tilt and air
// at high frequencies may take a least-squares refit of the numerator instead. The dynamic EQ calls
// the designer on the audio thread, the graph and SCAN on theirs, so it is a pure function that
// works on the stack and allocates nothing; any thread may call it.
//
// FilterCascade runs a design on audio in a state-variable form and ramps a new design of the same
// structure linearly over the caller's next block. One owner thread (the audio thread); no
// allocation, no locks.

// Band types: the choice index of a band's type parameter. Values outside 0..8 design nothing.
struct BandType
{
    enum : int
    {
        bell = 0,
        lowShelf = 1,
        highShelf = 2,
        lowCut = 3,
        highCut = 4,
        notch = 5,
        bandPass = 6,
        tilt = 7,
        air = 8
    };
};

constexpr int numBandTypes = 9;
constexpr const char* bandTypeNames[numBandTypes] = { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut",
                                                      "Notch", "Band Pass", "Tilt", "Air" };

// The types whose response follows the gain (Bell, Low Shelf, High Shelf, Tilt, Air), as a bit mask.
constexpr int bandGainTypesMask = 0x187;

// Slope index 0..8 of the cut types (others ignore it); out-of-range indices are limited to 0..8.
constexpr int numBandSlopes = 9;
constexpr int bandSlopeDbPerOct[numBandSlopes] = { 6, 12, 18, 24, 30, 36, 48, 72, 96 };
constexpr const char* bandSlopeNames[numBandSlopes] = { "6 dB/oct",  "12 dB/oct", "18 dB/oct",
                                                        "24 dB/oct", "30 dB/oct", "36 dB/oct",
                                                        "48 dB/oct", "72 dB/oct", "96 dB/oct" };

// Fixed Q of the Air band.
constexpr double airBandQ = 0.42;

// One digital section: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). A first-order section has
// firstOrder set and b2 = a2 = 0. The default is the identity.
struct BandSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
    bool firstOrder = false;
};

// A band's filter: `count` sections in use, in order, then the linear factor `gain`. The default is
// the cleared design (unity response).
struct BandDesign
{
    static constexpr int maxSections = 8;
    BandSection sections[maxSections];
    int count = 0;
    double gain = 1.0;
};

// An analogue prototype section H(s) = (num0 + num1 s + num2 s^2) / (den0 + den1 s + den2 s^2),
// s = j Omega with Omega = 1 at the band frequency. den2 <= 0 makes it first-order.
struct AnalogSection
{
    double num0 = 1.0, num1 = 0.0, num2 = 0.0;
    double den0 = 1.0, den1 = 0.0, den2 = 0.0;
};

// Fills `out` for one band. type: BandType (0..8); slope: index into bandSlopeDbPerOct; freqHz, gainDb,
// q and sampleRate as named. Gain is ignored by the cuts, notch and band pass, the slope by all but
// the cuts, and q by the Air band and a 6 dB/oct cut.
void designBandFilter (BandDesign& out, int type, int slope, double freqHz, double gainDb, double q,
                       double sampleRate) noexcept;

// One matched section of `proto` at band angular frequency w0, matched in magnitude at DC, Nyquist
// and wm (both in radians per sample).
void designSection (BandSection& out, const AnalogSection& proto, double w0, double wm) noexcept;

// Power gain |H|^2 of a whole design at freqHz (limited to 0.4999 of the sample rate).
double designPowerAt (const BandDesign& design, double freqHz, double sampleRate) noexcept;

// One section of a FilterCascade: the linear trapezoidal state-variable form. For a second-order
// section g is the prewarped cutoff, k the damping, and the output mixes the input (m0), band-pass
// (m1) and low-pass (m2) outputs; for a first-order section k = m2 = 0 and the output is m0 times
// the low-pass plus m1 times the high-pass output.
struct CascadeSection
{
    struct Coefficients
    {
        double g = 0.1, k = 1.4, m0 = 1.0, m1 = 0.0, m2 = 0.0;
    };

    Coefficients current, target, step { 0.0, 0.0, 0.0, 0.0, 0.0 };
    double G1 = 0.0, G2 = 0.0, G3 = 0.0;   // derived from the current g and k
    int ramp = 0;                          // samples left in the coefficient ramp
    bool firstOrder = false;
    double ic1[2] = { 0.0, 0.0 };          // integrator states of channels 0 and 1
    double ic2[2] = { 0.0, 0.0 };

    void updateDerived() noexcept
    {
        const double g = current.g;
        if (firstOrder)
        {
            G1 = g / (1.0 + g);
            G2 = G3 = 0.0;
        }
        else
        {
            G1 = 1.0 / (1.0 + g * (g + current.k));
            G2 = g * G1;
            G3 = g * G2;
        }
    }
};

// The running filter of one band (two channels). New designs of the same structure ramp every
// coefficient and the gain linearly over rampSamples ticks of advance(); a different section count
// jumps and clears the states.
struct FilterCascade
{
    CascadeSection sections[BandDesign::maxSections];
    int count = 0;
    double gain = 1.0;
    double gainTarget = 1.0;
    double gainStep = 0.0;
    int gainRamp = 0;

    // rampSamples: samples until the caller's next setDesign (at least 1; 1 jumps the coefficients
    // and moves only the gain, which lands at the next tick).
    void setDesign (const BandDesign& design, int rampSamples) noexcept;

    // One ramp tick; call once per sample frame, before that frame's samples are filtered.
    void advance() noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            auto& s = sections[i];
            if (s.ramp <= 0)
                continue;
            if (s.ramp-- == 1)
                s.current = s.target;
            else
            {
                s.current.g += s.step.g;
                s.current.k += s.step.k;
                s.current.m0 += s.step.m0;
                s.current.m1 += s.step.m1;
                s.current.m2 += s.step.m2;
            }
            s.updateDerived();
        }
        if (gainRamp > 0)
        {
            if (gainRamp-- == 1)
                gain = gainTarget;
            else
                gain += gainStep;
        }
    }

    // One sample of channel 0 or 1 through the sections in use, times the current gain.
    double processSample (int channel, double x) noexcept
    {
        double u = x;
        for (int i = 0; i < count; ++i)
        {
            auto& s = sections[i];
            const auto& c = s.current;
            double& ic1 = s.ic1[channel];
            if (s.firstOrder)
            {
                const double v = (u - ic1) * s.G1;
                const double lp = ic1 + v;
                const double hp = u - lp;
                ic1 = lp + v;
                u = c.m0 * lp + c.m1 * hp;
            }
            else
            {
                const auto v = svfStep (u, s.G1, s.G2, s.G3, ic1, s.ic2[channel]);
                u = c.m0 * u + c.m1 * v.band + c.m2 * v.low;
            }
        }
        return u * gain;
    }

    // Zeroes every integrator state; coefficients, count and gain stay.
    void clear() noexcept
    {
        for (auto& s : sections)
            s.ic1[0] = s.ic1[1] = s.ic2[0] = s.ic2[1] = 0.0;
    }
};

} // namespace vh
