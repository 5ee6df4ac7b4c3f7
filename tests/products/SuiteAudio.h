#pragma once

#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include <algorithm>
#include <cmath>

// What the suites' tests share: the rates and block sizes a hostile host uses, a run in those
// blocks and a level in decibels, and the processor helpers they call unqualified (a module of the
// chain by id, a parameter's raw value and default, a raw value set as a host sets it).
namespace vh::producttest
{
inline const double hostileRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
inline const int oddBlocks[] = { 1, 33, 256, 0, 700, 2, 511, 97 };

using vh::test::defaultOf;
using vh::test::findModule;
using vh::test::getParam;
using vh::test::setParam;

// The signal in the host's odd blocks (a block of 0 included); returns what came out.
inline juce::AudioBuffer<float> runOdd (vh::VHProcessor& p, const juce::AudioBuffer<float>& in)
{
    juce::AudioBuffer<float> out (2, in.getNumSamples());
    juce::AudioBuffer<float> block (2, 700);
    juce::MidiBuffer midi;
    int start = 0;
    for (int b = 0; start < in.getNumSamples(); ++b)
    {
        const int n = juce::jmin (oddBlocks[b % 8], in.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, in, c, start, n);
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
        start += n;
    }
    return out;
}

inline double rmsDb (const juce::AudioBuffer<float>& b, int from, int to)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return 10.0 * std::log10 (std::max (1.0e-20, sum / (2.0 * (to - from))));
}
} // namespace vh::producttest
