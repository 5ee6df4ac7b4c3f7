#pragma once

#include "core/VHProcessor.h"
#include "tests/product/TestModules.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <memory>

// JUCE's own system-queue step (Linux and Windows), the one its dispatch loops run on. The
// plug-ins are built without modal loops, so MessageManager::runDispatchLoopUntil does not exist.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace vh::test
{

// Delivers queued messages (asynchronous updates, timers) on this, the message thread, for a while.
inline void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Sets a normalised-free parameter by its raw value, as a host would.
inline void setParam (VHProcessor& p, const juce::String& id, float raw)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (raw));
}

// A parameter's raw value (NaN for an id the processor lacks, so that the check fails, not the program).
inline float getParam (VHProcessor& p, const juce::String& id)
{
    auto* value = p.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : std::nanf ("");
}

// A parameter's declared default, in its raw units.
inline float defaultOf (VHProcessor& p, const juce::String& id)
{
    auto* param = p.parameters.getParameter (id);
    return param != nullptr ? param->convertFrom0to1 (param->getDefaultValue()) : std::nanf ("");
}

template <typename T>
T* findModule (VHProcessor& p, const juce::String& id)
{
    for (auto& slot : p.chain)
        if (slot.module->id == id)
            return dynamic_cast<T*> (slot.module.get());
    return nullptr;
}

// A new instance's buses as a host first sees them: stereo "Input" and "Output", and a stereo
// "Sidechain" input that starts off when the product has one; no MIDI input.
inline void expectBuses (VHProcessor& p, bool sidechain)
{
    ASSERT_EQ (p.getBusCount (true), sidechain ? 2 : 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    if (sidechain)
    {
        EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
        EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_FALSE (p.getBus (true, 1)->isEnabledByDefault());
        EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    }
    EXPECT_FALSE (p.acceptsMidi());
}

// A processor laid out as a host would: main in/out of the given width, the sidechain on or off.
inline std::unique_ptr<VHProcessor> makePrepared (double sr = 48000.0, int block = 512, int channels = 2, int sidechainChannels = 0)
{
    auto p = std::make_unique<VHProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    layout.inputBuses.add (sidechainChannels == 0 ? juce::AudioChannelSet::disabled()
                           : sidechainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (sr, block);
    return p;
}

// Runs a whole signal through in blocks of the given size; buffer channels = the processor's total inputs.
inline juce::AudioBuffer<float> run (VHProcessor& p, const juce::AudioBuffer<float>& input, int block)
{
    const int total = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (total, input.getNumSamples());
    out.clear();
    for (int c = 0; c < juce::jmin (total, input.getNumChannels()); ++c)
        out.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, input.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), total, start, n);
        p.processBlock (view, midi);
    }
    return out;
}

// A deterministic non-repeating test signal.
inline juce::AudioBuffer<float> ramp (int channels, int n, float scale = 1.0e-4f)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (float) ((i + 1) * (c + 1)) * scale);
    return b;
}

// Adds a module the product does not have at the end of the chain, its switch bound to a value the
// test owns (above 0.5 = on); prepares again with the given rate and block size.
inline void appendModule (VHProcessor& p, std::unique_ptr<Module> m, std::atomic<float>& switchValue,
                          double sr = 48000.0, int block = 512)
{
    appendChainSlot (p.chain, std::move (m));
    p.chain.back().module->onParam.value = &switchValue;
    p.prepareToPlay (sr, block);
}

// Uniform noise in ±amplitude, the same for a given seed.
inline juce::AudioBuffer<float> noise (int channels, int n, float amplitude = 0.25f, int seed = 1)
{
    juce::AudioBuffer<float> b (channels, n);
    juce::Random rng (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amplitude * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}

// RMS of one channel over [start, start + length), summed in double.
inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / juce::jmax (1, length));
}

// RMS in dB of one channel over [from, from + n); -inf for silence.
inline double rmsDb (const juce::AudioBuffer<float>& b, int channel, int from, int n)
{
    return 20.0 * std::log10 ((double) b.getRMSLevel (channel, from, n));
}

// The largest change from one sample to the next over [from, to) of one channel.
inline float largestStep (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float largest = 0.0f;
    for (int i = juce::jmax (1, from); i < to; ++i)
        largest = juce::jmax (largest, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));
    return largest;
}

} // namespace vh::test
