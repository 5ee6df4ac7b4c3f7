#pragma once

#include "dsp/SvfSection.h"

#include <algorithm>
#include <cmath>

namespace vh
{

// The vocal glue's measuring blocks, fed one mono sample at a time: the octave analyser, the
// presence analyser and the envelope pair. Plain records for the owner's audio thread; prepare()
// designs (no allocation), clear() forgets the signal.

inline float glueLevelDb (float power) noexcept
{
    return (float) (10.0 * std::log10 ((double) power + 1e-12));
}

inline float glueSmoothingCoef (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

// Ten octave bands (band-pass, Q 1.4) at 31.5 Hz ... 16 kHz, each power smoothed over 400 ms.
struct GlueOctaveAnalyser
{
    static constexpr int numBands = 10;
    static constexpr float centresHz[numBands] = { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f,
                                                   1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };

    SvfSection bands[numBands];
    float power[numBands] {};
    float coef = 0.0f;

    void prepare (double sampleRate) noexcept
    {
        for (int b = 0; b < numBands; ++b)
        {
            bands[b].sampleRate = sampleRate;
            bands[b].designBandPass (std::min (std::max ((double) centresHz[b], 5.0), 0.42 * sampleRate), 1.4);
        }
        coef = glueSmoothingCoef (0.4, sampleRate);
        clear();
    }

    void clear() noexcept
    {
        for (int b = 0; b < numBands; ++b)
        {
            bands[b].clear();
            power[b] = 0.0f;
        }
    }

    void push (float x) noexcept
    {
        for (int b = 0; b < numBands; ++b)
        {
            const float y = bands[b].processSample (0, x);
            const float y2 = y * y;
            power[b] = y2 + (power[b] - y2) * coef;
        }
    }

    float levelDb (int band) const noexcept { return glueLevelDb (power[band]); }
};

// Five presence bands (band-pass, Q 1) at 700, 1300, 2500, 4500 and 8000 Hz, each power following
// the squared band output with its own rise and fall times.
struct GluePresenceAnalyser
{
    static constexpr int numBands = 5;
    static constexpr float centresHz[numBands] = { 700.0f, 1300.0f, 2500.0f, 4500.0f, 8000.0f };

    // A presence centre as every presence section of the module places it at this rate.
    static double placedHz (float centreHz, double sampleRate) noexcept
    {
        return std::min (std::max (std::min (0.4 * sampleRate, (double) centreHz), 5.0), 0.49 * sampleRate);
    }

    SvfSection bands[numBands];
    float power[numBands] {};
    float riseCoef = 0.0f, fallCoef = 0.0f;

    void prepare (double sampleRate, double riseSeconds, double fallSeconds) noexcept
    {
        for (int b = 0; b < numBands; ++b)
        {
            bands[b].sampleRate = sampleRate;
            bands[b].designBandPass (placedHz (centresHz[b], sampleRate), 1.0);
        }
        riseCoef = glueSmoothingCoef (riseSeconds, sampleRate);
        fallCoef = glueSmoothingCoef (fallSeconds, sampleRate);
        clear();
    }

    void clear() noexcept
    {
        for (int b = 0; b < numBands; ++b)
        {
            bands[b].clear();
            power[b] = 0.0f;
        }
    }

    void push (float x) noexcept
    {
        for (int b = 0; b < numBands; ++b)
        {
            const float y = bands[b].processSample (0, x);
            const float y2 = y * y;
            const float c = y2 > power[b] ? riseCoef : fallCoef;
            power[b] = y2 + (power[b] - y2) * c;
        }
    }

    float levelDb (int band) const noexcept { return glueLevelDb (power[band]); }
};

// Peak envelope (instant attack, 300 ms release) and mean square (300 ms) of a beat; their
// difference in dB is the crest factor, from which the density follows.
struct GlueEnvelopePair
{
    float peakEnvelope = 0.0f;
    float meanSquare = 0.0f;
    float coef = 0.0f;

    void prepare (double sampleRate) noexcept
    {
        coef = glueSmoothingCoef (0.3, sampleRate);
        clear();
    }

    void clear() noexcept { peakEnvelope = meanSquare = 0.0f; }

    void push (float x) noexcept
    {
        const float a = std::abs (x);
        peakEnvelope = a > peakEnvelope ? a : a + (peakEnvelope - a) * coef;
        const float x2 = x * x;
        meanSquare = x2 + (meanSquare - x2) * coef;
    }

    float crestDb() const noexcept
    {
        const double peakDb = peakEnvelope > 1e-6f ? 20.0 * std::log10 ((double) peakEnvelope) : -120.0;
        return (float) (peakDb - 10.0 * std::log10 ((double) meanSquare + 1e-12));
    }

    static float densityOf (float crestDb) noexcept
    {
        return std::min (1.0f, std::max (0.0f, (16.0f - crestDb) / 12.0f));
    }
};

// An analysis sample: non-finite input counts as silence and the magnitude is bounded, so that one
// bad sample never poisons the smoothed states.
inline float glueAnalysisSample (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return std::min (1.0e6f, std::max (-1.0e6f, x));
}

} // namespace vh
