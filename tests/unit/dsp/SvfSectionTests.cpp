#include "dsp/SvfSection.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
// Steady-state gain of a section at a frequency, measured by running a sine through it.
double measuredDb (vh::SvfSection s, double hz, int channel = 0)
{
    const double w = 2.0 * 3.141592653589793 * hz / s.sampleRate;
    const int settle = 20000, n = 40000;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < settle + n; ++i)
    {
        const float x = (float) std::sin (w * i);
        const float y = s.processSample (channel, x);
        if (i >= settle)
        {
            in += (double) x * x;
            out += (double) y * y;
        }
    }
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (SvfSection, ConstructedPassesItsInput)
{
    vh::SvfSection s;
    EXPECT_EQ (s.type, 4);
    EXPECT_EQ (s.sampleRate, 48000.0);
    for (float x : { 0.5f, -1.0f, 0.125f, 3.0f })
        EXPECT_EQ (s.processSample (0, x), x);
    for (float hz : { 5.0f, 100.0f, 1000.0f, 20000.0f, 30000.0f })
        EXPECT_EQ (vh::svfMagnitudeDb (s, hz), 0.0f) << hz;
    vh::StateVariableFilter alias;   // the same type
    EXPECT_EQ (alias.g, 0.1f);
}

TEST (SvfSection, DesignsMatchTheirResponse)
{
    struct Case { const char* name; int type; double fc, q, gainDb; double atHz; double wantDb; double tolerance; };
    const Case cases[] = {
        { "low-pass at corner", 0, 1000, 0.70710678, 0, 1000, -3.0103, 0.01 },
        { "low-pass far above", 0, 100, 0.70710678, 0, 20000, -200, 0.0 },   // checked as "below -90"
        { "high-pass at corner", 1, 1000, 0.70710678, 0, 1000, -3.0103, 0.01 },
        { "band-pass unity at corner", 2, 2000, 3.0, 0, 2000, 0.0, 0.01 },
        { "bell peak", 4, 1500, 1.0, 9.0, 1500, 9.0, 0.01 },
        { "bell cut", 4, 1500, 2.0, -12.0, 1500, -12.0, 0.01 },
        { "flat bell", 4, 1500, 2.0, 0.0, 700, 0.0, 1e-6 },
        { "high shelf top", 6, 2000, 0.70710678, 6.0, 20000, 6.0, 0.1 },
        { "high shelf bottom", 6, 2000, 0.70710678, 6.0, 30, 0.0, 0.01 },
        { "high shelf midpoint", 6, 2000, 0.70710678, 6.0, 2000, 3.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vh::SvfSection s;
        switch (c.type)
        {
            case 0: s.designLowPass (c.fc, c.q); break;
            case 1: s.designHighPass (c.fc, c.q); break;
            case 2: s.designBandPass (c.fc, c.q); break;
            case 4: s.designBell (c.fc, c.q, c.gainDb); break;
            default: s.designHighShelf (c.fc, c.q, c.gainDb); break;
        }
        EXPECT_EQ (s.type, c.type);
        EXPECT_FLOAT_EQ (s.a1, 1.0f / (1.0f + s.g * (s.g + s.k)));
        const float analysed = vh::svfMagnitudeDb (s, (float) c.atHz);
        if (c.wantDb <= -200)
            EXPECT_LT (analysed, -90.0f);
        else
        {
            EXPECT_NEAR (analysed, c.wantDb, c.tolerance);
            // The running section agrees with the evaluator.
            EXPECT_NEAR (measuredDb (s, c.atHz), analysed, 0.02);
        }
    }
    vh::SvfSection flat;
    flat.designBell (800, 3.0, 0.0);
    EXPECT_EQ (flat.m1, 0.0f);
}

TEST (SvfSection, ChannelsKeepSeparateStatesAndClearZeroesBoth)
{
    vh::SvfSection s;
    s.designLowPass (500, 0.7);
    for (int i = 0; i < 50; ++i)
        s.processSample (1, 1.0f);
    EXPECT_EQ (s.ic1eq[0], 0.0f);
    EXPECT_EQ (s.ic2eq[0], 0.0f);
    EXPECT_NE (s.ic2eq[1], 0.0f);
    s.clear();
    EXPECT_EQ (s.ic1eq[1], 0.0f);
    EXPECT_EQ (s.ic2eq[1], 0.0f);
    // Frequencies above 0.499 fs read as 0.499 fs; a zero corner reads as the input weight.
    EXPECT_EQ (vh::svfMagnitudeDb (s, 30000.0f), vh::svfMagnitudeDb (s, 0.499f * 48000.0f));
    vh::SvfSection zero;
    zero.setCoefficients (vh::SvfType::tilt, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f);
    EXPECT_NEAR (vh::svfMagnitudeDb (zero, 1000.0f), -6.0206f, 1e-3f);
}

TEST (LinearRamp, JumpsFirstThenRampsAndLandsExactly)
{
    vh::LinearRamp r;
    r.length = 3;
    r.setTarget (1.0f);
    EXPECT_TRUE (r.initialised);
    EXPECT_EQ (r.current, 1.0f);
    EXPECT_EQ (r.remaining, 0);
    EXPECT_EQ (r.advance(), 1.0f);

    r.setTarget (0.1f);   // 0.1 is not reached exactly by adding thirds
    EXPECT_EQ (r.remaining, 3);
    EXPECT_NEAR (r.advance(), 0.7f, 1e-6f);
    EXPECT_NEAR (r.advance(), 0.4f, 1e-6f);
    EXPECT_EQ (r.advance(), 0.1f);
    EXPECT_EQ (r.remaining, 0);
    EXPECT_EQ (r.advance(), 0.1f);

    r.setTarget (0.1f);   // the same target does not restart
    EXPECT_EQ (r.remaining, 0);

    // A NaN restarts the ramp, and so does every value after it; the next real target lands exactly.
    r.setTarget (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (r.remaining, 3);
    r.setTarget (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (r.remaining, 3);
    r.setTarget (0.5f);
    for (int i = 0; i < 3; ++i)
        r.advance();
    EXPECT_EQ (r.current, 0.5f);

    // A length left at 0 or below ramps over one sample rather than dividing by zero.
    vh::LinearRamp z;
    z.length = 0;
    z.setTarget (0.0f);
    z.setTarget (2.0f);
    EXPECT_EQ (z.advance(), 2.0f);
}

// The raw step is the section's arithmetic: a high-pass taken from it as x - k band - low (the
// form the detectors use) matches a high-pass section bit for bit, on each channel's own state.
TEST (SvfSection, RawStepIsTheSectionsArithmetic)
{
    vh::SvfSection s;
    s.sampleRate = 44100.0;
    s.designHighPass (150.0, 0.707);
    float ic1[2] = { 0.0f, 0.0f }, ic2[2] = { 0.0f, 0.0f };
    for (int i = 0; i < 2000; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float x = c == 0 ? (float) std::sin (0.01 * i) : ((i / 37) % 2 == 0 ? 0.5f : -0.25f);
            const auto v = vh::svfStep (x, s.a1, s.a2, s.a3, ic1[c], ic2[c]);
            ASSERT_EQ (s.processSample (c, x), x - s.k * v.band - v.low) << i << " " << c;
        }
}

// The double-precision section has the float one's response: a fourth-order low-pass of the
// analysis decimator (a Butterworth pair, Q 0.54 and 1.31) sits 3 dB down at its corner and
// passes 100 Hz.
TEST (SvfSection, DoublePrecisionSectionHasTheSameResponse)
{
    for (double hz : { 100.0, 7200.0 })
    {
        vh::SvfSectionOf<double> a, b;
        a.sampleRate = b.sampleRate = 48000.0;
        a.designLowPassDamped (7200.0, 1.8518518);
        b.designLowPassDamped (7200.0, 0.76335883);
        const double w = 2.0 * 3.141592653589793 * hz / 48000.0;
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const double x = std::sin (w * i);
            const double y = b.processSample (1, a.processSample (1, x));
            if (i >= 24000)
            {
                in += x * x;
                out += y * y;
            }
        }
        const double db = 10.0 * std::log10 (out / in);
        EXPECT_NEAR (db, hz < 1000.0 ? 0.0 : -3.01, hz < 1000.0 ? 0.01 : 0.1) << hz;
        EXPECT_EQ (a.ic1eq[0], 0.0);   // channel 0 untouched
    }
}
