#pragma once

#include "modules/vocal_extra/Riser.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

// The riser with its parameters in a tree of their own, a host context the test steers, and the
// measurements its tests share.
namespace vh::test
{

struct RiserRig
{
    RiserRig() : hosted (std::make_unique<Riser>()) {}

    Riser& riser() { return *hosted.module; }
    void set (const juce::String& key, float raw) { hosted.set (key, raw); }

    // Every amount at a value (Curve and Filter included), Sync "Manual".
    void setAmounts (float value)
    {
        for (const char* key : { "curve", "filter", "space", "echo", "phaser", "drive", "width", "noise" })
            set (key, value);
    }

    void prepare (double rate = 48000.0, int block = 512, int channels = 2)
    {
        riser().prepare (rate, block, channels);
    }

    // Runs a buffer in blocks, advancing the host position by each block when the transport plays.
    void run (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            riser().process (view, context);
            if (context.isPlaying)
                context.ppqPosition += n * context.bpm / (60.0 * context.sampleRate);
        }
    }

    HostedModule<Riser> hosted;
    ProcessContext context;
};

// Level of a sine through a linear system: the RMS of the last `length` samples over the input's.
inline double gainDb (const juce::AudioBuffer<float>& out, int channel, double amplitude, int length)
{
    const double r = rms (out, channel, out.getNumSamples() - length, length);
    return 20.0 * std::log10 (r / (amplitude / std::sqrt (2.0)));
}

} // namespace vh::test
