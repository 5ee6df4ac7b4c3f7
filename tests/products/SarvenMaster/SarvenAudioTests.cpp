#include "core/VHProcessor.h"
#include "tests/products/SuiteAudio.h"

#include <gtest/gtest.h>
#include <cmath>

// The mastering chain under a hostile host: odd blocks, rates from 8 to 384 kHz, bad samples, and
// the resonance and tape stages switched while the mix plays.
namespace
{
using namespace vh::producttest;

// A mix-like signal: a steady low tone and a mid tone over noise, different on the two channels.
juce::AudioBuffer<float> mixLike (int n, double sr)
{
    auto b = noise (2, n, 0.05f, 11);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sr;
        b.addSample (0, i, (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)));
        b.addSample (1, i, (float) (0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
    }
    return b;
}

// A stretch of bad samples in the middle: the output stays finite and comes back to its level, with
// the resonance and tape stages off (the defaults) and on.
TEST (SarvenAudio, TheChainSoundsAgainAfterBadInput)
{
    struct Row { double rate; int kind; bool allOn; };
    const Row rows[] = { { 8000.0, 0, true }, { 44100.0, 1, false }, { 48000.0, 2, true }, { 96000.0, 3, false }, { 384000.0, 0, true } };
    for (const auto& row : rows)
    {
        vh::VHProcessor p;
        if (row.allOn)
            for (const char* id : { "res_on", "tape_on" })
                setParam (p, id, 1.0f);
        p.prepareToPlay (row.rate, 256);
        const int second = (int) row.rate;
        auto in = mixLike (3 * second, row.rate);
        const int badFrom = 3 * second / 2;
        for (int c = 0; c < 2; ++c)
            for (int i = badFrom; i < badFrom + 700; ++i)
                in.setSample (c, i, badSample (row.kind, i));
        const auto out = runOdd (p, in);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << row.rate << " kind " << row.kind << " ch " << c << " i " << i;
        const double before = rmsDb (out, second / 2, badFrom);
        const double after = rmsDb (out, 2 * second, 3 * second);
        EXPECT_GT (before, -40.0) << row.rate;
        EXPECT_NEAR (after, before, 3.0) << row.rate << " kind " << row.kind << (row.allOn ? " all on" : "");
    }
}

// While the mix plays: the resonance stage on and off, tape on and off, then "Clean & Open" and
// "Default". After each change the level is back within half a second and the latency unchanged.
TEST (SarvenAudio, SwitchingStagesAndProgramsKeepsTheMixAndTheLatency)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    vh::VHProcessor p;
    p.prepareToPlay (sr, block);
    const int latency = p.getLatencySamples();
    const auto source = mixLike ((int) sr * 2, sr);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int at = 0;
    auto play = [&]
    {
        juce::AudioBuffer<float> out (2, (int) sr);
        for (int start = 0; start + block <= out.getNumSamples(); start += block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, source.getSample (c, (at + i) % source.getNumSamples()));
            at += block;
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, buffer, c, 0, block);
            p.dispatchPendingUpdates();
        }
        return rmsDb (out, (int) sr / 2, (int) sr - block);
    };

    play();
    const double reference = play();
    ASSERT_GT (reference, -30.0);
    struct Step { const char* what; int program; const char* id; float value; };
    const Step steps[] = {
        { "Resonance on", -1, "res_on", 1 }, { "Resonance off", -1, "res_on", 0 }, { "Color on", -1, "tape_on", 1 },
        { "Color off", -1, "tape_on", 0 }, { "Clean & Open", 5, nullptr, 0 }, { "Default", 0, nullptr, 0 },
    };
    for (const auto& step : steps)
    {
        if (step.program >= 0)
            p.loadFactoryPreset (step.program);
        else
            setParam (p, step.id, step.value);
        EXPECT_NEAR (play(), reference, 3.0) << step.what;
        EXPECT_EQ (p.getLatencySamples(), latency) << step.what;
    }
}

} // namespace
