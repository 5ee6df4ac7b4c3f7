#pragma once

#include "core/Module.h"
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

// Small modules that exercise the core's chain rules.
namespace vh::test
{

// Gain in dB.
class GainModule : public Module
{
public:
    GainModule() : Module ("gain", "Gain") {}
    void addParameters (ParamDeclarer& d) override { d.flt (gain, "gain", "Gain", -24.0f, 24.0f, 0.0f, "dB", vh::noSkew, 1); }
    void prepare (double, int, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override
    {
        block.applyGain (juce::Decibels::decibelsToGain (gain.get()));
        sawSidechain = context.sidechain != nullptr;
        if (context.sidechain != nullptr)
            lastSidechainSample = context.sidechain->getSample (1, 0);
        if (numSeen < (int) seenBlockSizes.size())
            seenBlockSizes[(size_t) numSeen++] = block.getNumSamples();
        lastBpm = context.bpm;
    }
    FloatParam gain;
    // What the last blocks looked like, for tests (fixed storage: no allocation while processing).
    bool sawSidechain = false;
    float lastSidechainSample = 0.0f;
    double lastBpm = 0.0;
    std::array<int, 64> seenBlockSizes {};
    int numSeen = 0;
};

// A delay of a fixed number of samples times a fixed gain, reported as latency. With the gain at
// 1 it is a pure delay; with another gain it both delays and changes the signal, so a test can tell
// its output from its aligned input. Told not to report its delay, it is an echo: state without
// latency. Works in block copies, so a benchmark of it measures the core, not the module.
class DelayModule : public Module
{
public:
    DelayModule (juce::String moduleId, juce::String name, int delaySamples, float outputGain = 1.0f, bool reportsLatency = true)
        : Module (std::move (moduleId), std::move (name)), delay (delaySamples), gain (outputGain), reportsDelay (reportsLatency) {}
    void addParameters (ParamDeclarer&) override {}
    void prepare (double, int maxBlockSize, int) override
    {
        size = 1;
        while (size <= delay + maxBlockSize)
            size <<= 1;
        for (auto& line : lines)
            line.assign ((size_t) size, 0.0f);
        pos = 0;
    }
    void reset() override
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
        pos = 0;
    }
    void process (juce::AudioBuffer<float>& block, const ProcessContext&) override
    {
        const int n = block.getNumSamples();
        if (lines[0].empty() || n > size - delay)
            return;
        const int mask = size - 1;
        const int w = pos & mask, r = (pos - delay) & mask;
        const int firstW = juce::jmin (n, size - w), firstR = juce::jmin (n, size - r);
        for (int c = 0; c < juce::jmin (2, block.getNumChannels()); ++c)
        {
            float* x = block.getWritePointer (c);
            float* line = lines[(size_t) c].data();
            // The ring is longer than a block plus the delay: writing first overwrites nothing still to be read.
            std::copy (x, x + firstW, line + w);
            std::copy (x + firstW, x + n, line);
            std::copy (line + r, line + r + firstR, x);
            std::copy (line, line + (n - firstR), x + firstR);
            if (gain != 1.0f)
                juce::FloatVectorOperations::multiply (x, gain, n);
        }
        pos = (pos + n) & mask;
    }
    int getLatencySamples() const override { return reportsDelay ? delay : 0; }
    // Tests may change the delay before the processor is prepared.
    void setDelay (int samples) { delay = juce::jmax (0, samples); }

private:
    int delay;
    float gain;
    bool reportsDelay;
    std::vector<float> lines[2];
    int size = 1;
    int pos = 0;
};

// Emits NaN and infinity: the core must keep the host safe from it.
class NanModule : public Module
{
public:
    NanModule() : Module ("nan", "Broken") {}
    void addParameters (ParamDeclarer&) override {}
    void prepare (double, int, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>& block, const ProcessContext&) override
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, (i & 1) ? std::numeric_limits<float>::quiet_NaN()
                                               : std::numeric_limits<float>::infinity());
    }
};

// Allocates on the heap in every block it processes, which no real module may do: switched on,
// it proves that the allocation checks of the conformance suite count what a plug-in allocates
// while it processes. The test product holds it switched off and skipped while off, so hosts
// see nothing of it but its switch "alloc_on"; the checks leave that switch alone.
class AllocatingModule : public Module
{
public:
    AllocatingModule() : Module ("alloc", "Allocating") {}
    void addParameters (ParamDeclarer&) override {}
    void prepare (double, int, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>& block, const ProcessContext&) override
    {
        // Kept in a member, so that the allocation cannot be left out.
        held.reset (new float[(size_t) juce::jmax (1, block.getNumSamples())]);
        held[0] = block.getNumSamples() > 0 && block.getNumChannels() > 0 ? block.getSample (0, 0) : 0.0f;
    }

private:
    std::unique_ptr<float[]> held;
};

// Declares the band parameters SCAN rules address; passes audio through.
class EqStandIn : public Module
{
public:
    EqStandIn() : Module ("eq", "EQ") {}
    void addParameters (ParamDeclarer& d) override
    {
        d.boolean (b4Use, "b4_use", "Band 4 On", false);
        d.choice (b4Type, "b4_type", "Band 4 Type",
                  { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Band Pass", "Tilt", "Air" }, 0);
        d.flt (b4Freq, "b4_freq", "Band 4 Freq", 10.0f, 30000.0f, 1000.0f, "Hz", 1000.0f, 0);
        d.flt (b4Q, "b4_q", "Band 4 Q", 0.025f, 40.0f, 0.7f, "", 1.0f, 2);
        d.boolean (linear, "linear", "Linear Phase", false);
    }
    void prepare (double, int, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, const ProcessContext&) override {}
    FloatParam b4Use, b4Type, b4Freq, b4Q, linear;
};

} // namespace vh::test
