#pragma once

#include "modules/bass/TruePeakTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vh
{

// The maximizer's two true-peak estimators, for two channels.
//
// Detector (before the gain computer): each sample's value goes into a ring kept twice over, so
// every filter reads one contiguous window. It estimates the signal 64 samples back and at the seven
// eighths after it with the 1025-tap prototype's eight phases, and around the same moment with the
// four BS.1770-4 phases; its magnitude is the largest of the twelve (or, with True Peak off, the
// plain sample 64 back).
//
// Output meter (after the limiter): the 257-tap prototype's eight phases over the newest 33
// samples, the sample 16 back and the eighths after it.
//
// Audio thread only; no allocation. reset clears the rings.
struct TruePeakDetector
{
    static constexpr int delaySamples = 64;
    static constexpr int ringSize = 256;     // the 129-sample window and the BS.1770 window fit
    static constexpr int meterRingSize = 64;

    TruePeakDetector() noexcept : detector (&truePeakLayout1025()), meter (&truePeakLayout257()) {}

    void reset() noexcept
    {
        for (auto& r : ring)
            for (auto& v : r)
                v = 0.0f;
        for (auto& r : meterRing)
            for (auto& v : r)
                v = 0.0f;
        pos = meterPos = 0;
    }

    // Writes the newest samples of both channels (mono: pass the one channel twice) and returns each
    // channel's detector magnitude.
    void detect (float left, float right, bool truePeak, float& peakLeft, float& peakRight) noexcept
    {
        pos = (pos + 1) & (ringSize - 1);
        ring[0][pos] = ring[0][pos + ringSize] = left;
        ring[1][pos] = ring[1][pos + ringSize] = right;
        const float* newestL = ring[0] + pos + ringSize;   // element -k is the sample k back
        const float* newestR = ring[1] + pos + ringSize;

        if (! truePeak)
        {
            peakLeft = std::abs (newestL[-delaySamples]);
            peakRight = std::abs (newestR[-delaySamples]);
            return;
        }

        float phasesL[8], phasesR[8];
        polyphase8 (*detector, newestL - 128, newestR - 128, phasesL, phasesR);
        peakLeft = std::max (peakOf8 (phasesL), bs1770Peak (newestL - 69));
        peakRight = std::max (peakOf8 (phasesR), bs1770Peak (newestR - 69));
    }

    // Writes the newest limited samples and returns the larger true peak of the two channels.
    float meterPeak (float left, float right) noexcept
    {
        meterPos = (meterPos + 1) & (meterRingSize - 1);
        meterRing[0][meterPos] = meterRing[0][meterPos + meterRingSize] = left;
        meterRing[1][meterPos] = meterRing[1][meterPos + meterRingSize] = right;
        float phasesL[8], phasesR[8];
        polyphase8 (*meter, meterRing[0] + meterPos + meterRingSize - 32, meterRing[1] + meterPos + meterRingSize - 32,
                    phasesL, phasesR);
        return std::max (peakOf8 (phasesL), peakOf8 (phasesR));
    }

    const TruePeakLayout1025* detector;
    const TruePeakLayout257* meter;
    alignas (16) float ring[2][2 * ringSize] {};
    alignas (16) float meterRing[2][2 * meterRingSize] {};
    int pos = 0;
    int meterPos = 0;
};

} // namespace vh
