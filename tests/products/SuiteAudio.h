#pragma once

#include "core/VHProcessor.h"
#include "tests/common/BadSamples.h"
#include "tests/unit/ProcessorTestUtil.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <typeinfo>
#include <utility>
#include <vector>

// What the suites' tests share: the chain check and the parameter blocks, the rates and block sizes
// a hostile host uses, a run in those blocks (a sidechain too), a level in decibels, and the helpers
// they call unqualified (a module of the chain by id, a parameter's raw value and default, a raw
// value set as a host sets it, noise, bad samples).
namespace vh::producttest
{
inline const double hostileRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
inline const int oddBlocks[] = { 1, 33, 256, 0, 700, 2, 511, 97 };

using vh::test::defaultOf;
using vh::test::findModule;
using vh::test::getParam;
using vh::test::setParam;
using vh::test::noise;
using vh::test::badSample;

// Every parameter (the host's bypass and the SCAN command aside) at its value in `want`, else at its
// declared default, to 1/1000 of the value: what loading a program leaves behind shows here.
inline void expectParametersAt (vh::VHProcessor& p, const std::map<juce::String, float>& want, const juce::String& what)
{
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        if (id == "bypass" || id == "scan_cmd")
            continue;
        const auto it = want.find (id);
        const float expected = it != want.end() ? it->second : defaultOf (p, id);
        EXPECT_NEAR (getParam (p, id), expected, 1.0e-3f * std::max (1.0f, std::abs (expected)))
            << what << ": " << id << " is " << getParam (p, id) << ", not " << expected;
    }
}

// The signal in the host's odd blocks (a block of 0 included) on the main channels, `sidechain`
// (or silence) on the channels after them; returns the main output.
inline juce::AudioBuffer<float> runOdd (vh::VHProcessor& p, const juce::AudioBuffer<float>& in,
                                        const juce::AudioBuffer<float>* sidechain = nullptr)
{
    const int channels = juce::jmax (2, p.getTotalNumInputChannels());
    juce::AudioBuffer<float> out (2, in.getNumSamples());
    juce::AudioBuffer<float> block (channels, 700);
    juce::MidiBuffer midi;
    int start = 0;
    for (int b = 0; start < in.getNumSamples(); ++b)
    {
        const int n = juce::jmin (oddBlocks[b % 8], in.getNumSamples() - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, in, c, start, n);
        for (int c = 2; c < channels && sidechain != nullptr; ++c)
            block.copyFrom (c, 0, *sidechain, c - 2, start, n);
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
        start += n;
    }
    return out;
}

// One module of a suite's chain as a new instance holds it.
struct ChainRow
{
    const char* id;
    const char* name;
    const char* colour;
    bool on;
    bool skipWhenOff;
    const std::type_info& type;
};

// The chain holds exactly these modules, in this order.
template <size_t N>
void expectChain (vh::VHProcessor& p, const ChainRow (&rows)[N])
{
    ASSERT_EQ (p.chain.size(), N);
    for (size_t i = 0; i < N; ++i)
    {
        const auto& m = *p.chain[i].module;
        EXPECT_EQ (m.id, rows[i].id) << i;
        EXPECT_EQ (m.displayName, rows[i].name) << i;
        EXPECT_EQ (m.colourTemperature, rows[i].colour) << i;
        EXPECT_EQ (m.defaultOn, rows[i].on) << i;
        EXPECT_EQ (m.skipWhenOff, rows[i].skipWhenOff) << i;
        EXPECT_TRUE (typeid (m) == rows[i].type) << i;
    }
}

// The declared parameters as blocks of one prefix each ("eq" for "eq_b1_freq"), with their sizes
// and first ids, after the five globals, which must come first.
struct ParameterBlocks
{
    int globals = 0;
    std::vector<std::pair<juce::String, int>> blocks;
    std::vector<juce::String> firstIds;
};

inline ParameterBlocks parameterBlocks (vh::VHProcessor& p)
{
    ParameterBlocks result;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        if (id == "in_gain" || id == "out_gain" || id == "mix" || id == "bypass" || id == "scan_cmd")
        {
            EXPECT_TRUE (result.blocks.empty()) << id << " comes after a module's parameters";
            ++result.globals;
            continue;
        }
        const auto prefix = id.upToFirstOccurrenceOf ("_", false, false);
        if (result.blocks.empty() || result.blocks.back().first != prefix)
        {
            result.blocks.emplace_back (prefix, 0);
            result.firstIds.push_back (id);
        }
        ++result.blocks.back().second;
    }
    return result;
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
