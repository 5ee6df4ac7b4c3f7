#include "core/VHProcessor.h"
#include "tests/products/SuiteAudio.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/PitchCorrect.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

// The live chain under a hostile host: every rate from 8 to 384 kHz, odd blocks, bad samples.
// Its latency is the FET's alone while Tune is off (the de-esser has no look-ahead and the pitch
// module is skipped), and the FET's plus the pitch module's while Tune is on. A singer switching
// Tune on and off, or going from "Stage - Hard Tune" back to "Default", keeps hearing the voice.
namespace
{
using namespace vh::producttest;



// A sung vowel, as the pitch module hears one: a 220 Hz voice with six harmonics and a slow
// vibrato, a little off pitch so that correction has work to do.
juce::AudioBuffer<float> voice (int n, double sr)
{
    juce::AudioBuffer<float> b (2, n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sr;
        const double f0 = 226.0 * (1.0 + 0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.0 * t));
        phase += 2.0 * juce::MathConstants<double>::pi * f0 / sr;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (h * phase) / h;
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) (0.15 * v));
    }
    return b;
}



TEST (QuillanAudio, LatencyIsTheFetsAloneUntilTuneGoesOn)
{
    for (double rate : hostileRates)
    {
        vh::VHProcessor p;
        p.prepareToPlay (rate, 256);
        auto* fet = findModule<vh::FetComp> (p, "fet");
        auto* ds = findModule<vh::DeEsser> (p, "ds");
        auto* tune = findModule<vh::PitchCorrect> (p, "tune");
        ASSERT_NE (fet, nullptr);
        ASSERT_NE (ds, nullptr);
        ASSERT_NE (tune, nullptr);
        EXPECT_EQ (fet->getLatencySamples(), 32) << rate;
        EXPECT_EQ (ds->getLatencySamples(), 0) << rate;
        EXPECT_EQ (p.getLatencySamples(), 32) << rate;
        EXPECT_GT (tune->getLatencySamples(), 0) << rate;

        // Tune on while playing: the pitch module joins the latency at the next block, and the
        // host hears of it from the message thread.
        setParam (p, "tune_on", 1.0f);
        runOdd (p, noise (2, 4096, 0.1f, 3));
        EXPECT_EQ (p.getActiveLatency(), 32 + tune->getLatencySamples()) << rate;
        p.dispatchPendingUpdates();
        EXPECT_EQ (p.getLatencySamples(), 32 + tune->getLatencySamples()) << rate;

        setParam (p, "tune_on", 0.0f);
        runOdd (p, noise (2, 4096, 0.1f, 4));
        p.dispatchPendingUpdates();
        EXPECT_EQ (p.getLatencySamples(), 32) << rate;

        // Prepared with Tune on, the latency includes it from the start.
        setParam (p, "tune_on", 1.0f);
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.getLatencySamples(), 32 + tune->getLatencySamples()) << rate;
        EXPECT_EQ (tune->preparedMode.load(), 1) << rate << ": Live";
    }
}

TEST (QuillanAudio, TuneOnInLiveAddsItsLatencyAt48And441)
{
    for (const auto& [rate, expected] : { std::pair { 48000.0, 546 }, std::pair { 44100.0, 504 } })
    {
        vh::VHProcessor p;
        setParam (p, "tune_on", 1.0f);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), expected) << rate;
    }
}

// Bypassed, with Tune off and on: the input, delayed by exactly the latency the host was told.
TEST (QuillanAudio, BypassStaysAlignedWithTheReportedLatency)
{
    for (double rate : { 8000.0, 44100.0, 96000.0, 384000.0 })
        for (bool tuneOn : { false, true })
        {
            vh::VHProcessor p;
            setParam (p, "tune_on", tuneOn ? 1.0f : 0.0f);
            setParam (p, "bypass", 1.0f);
            p.prepareToPlay (rate, 256);
            const int latency = p.getLatencySamples();
            const auto in = noise (2, 8192 + latency, 0.3f, 5);
            const auto out = runOdd (p, in);
            const int settled = latency + (int) (0.03 * rate);
            for (int c = 0; c < 2; ++c)
                for (int i = settled; i < in.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - latency), 1.0e-6f)
                        << rate << (tuneOn ? " tune on" : " tune off") << " ch " << c << " i " << i;
        }
}

// A voice, a stretch of bad samples, the voice again: the output stays finite and comes back to
// its level, with Tune off and on. In the wet rows the delay and reverb play only their wet
// signal, so a wet path left silent by the bad input shows.
TEST (QuillanAudio, TheChainSoundsAgainAfterBadInput)
{
    struct Row { double rate; int kind; bool tuneOn; bool wetOnly; };
    const Row rows[] = {
        { 8000.0, 0, true, false }, { 22050.0, 1, false, false }, { 44100.0, 2, true, false }, { 48000.0, 0, true, true },
        { 88200.0, 3, false, false }, { 96000.0, 1, true, true }, { 192000.0, 0, true, false }, { 384000.0, 0, false, true },
    };
    for (const auto& row : rows)
    {
        vh::VHProcessor p;
        setParam (p, "tune_on", row.tuneOn ? 1.0f : 0.0f);
        if (row.wetOnly)
            for (const char* id : { "dly_mix", "verb_mix" })
                setParam (p, id, 100.0f);
        p.prepareToPlay (row.rate, 256);
        const int second = (int) row.rate;
        auto in = voice (4 * second, row.rate);
        const int badFrom = 3 * second / 2;
        for (int c = 0; c < 2; ++c)
            for (int i = badFrom; i < badFrom + 700; ++i)
                in.setSample (c, i, badSample (row.kind, i));
        const auto out = runOdd (p, in);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << row.rate << " kind " << row.kind << " i " << i;
        const double before = rmsDb (out, second, badFrom);
        const double after = rmsDb (out, 3 * second, 3 * second + second / 2);
        EXPECT_GT (before, -40.0) << row.rate << " kind " << row.kind;
        EXPECT_NEAR (after, before, 3.0) << row.rate << " kind " << row.kind << (row.tuneOn ? " tune on" : "")
                                         << (row.wetOnly ? " wet only" : "");
        EXPECT_EQ (p.getActiveLatency(), 32 + (row.tuneOn ? findModule<vh::PitchCorrect> (p, "tune")->getLatencySamples() : 0));
    }
}

// What a singer does on stage: Tune on, off, on again, then "Stage - Hard Tune" and "Default",
// all while singing. After each change the voice is back at its level within half a second.
TEST (QuillanAudio, TheVoiceComesBackAfterEachTuneSwitchAndProgram)
{
    constexpr double sr = 48000.0;
    constexpr int block = 256;
    vh::VHProcessor p;
    p.prepareToPlay (sr, block);
    const auto sung = voice ((int) sr * 2, sr);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int at = 0;
    // One second of singing; returns the level of its second half.
    auto sing = [&]
    {
        juce::AudioBuffer<float> out (2, (int) sr);
        for (int start = 0; start + block <= out.getNumSamples(); start += block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, sung.getSample (c, (at + i) % sung.getNumSamples()));
            at += block;
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, buffer, c, 0, block);
            p.dispatchPendingUpdates();
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                EXPECT_TRUE (std::isfinite (out.getSample (c, i)));
        return rmsDb (out, (int) sr / 2, (int) sr - block);
    };

    sing();
    const double reference = sing();
    ASSERT_GT (reference, -30.0);
    struct Step { const char* what; int program; float tuneOn; };
    const Step steps[] = {
        { "Tune on", -1, 1.0f }, { "Tune off", -1, 0.0f }, { "Tune on again", -1, 1.0f }, { "Tune off again", -1, 0.0f },
        { "Stage - Hard Tune", 3, -1.0f }, { "Default", 0, -1.0f },
    };
    for (const auto& step : steps)
    {
        if (step.program >= 0)
            p.loadFactoryPreset (step.program);
        else
            setParam (p, "tune_on", step.tuneOn);
        const double level = sing();
        EXPECT_NEAR (level, reference, 4.0) << step.what;
    }
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
    EXPECT_EQ (p.getLatencySamples(), 32);
}

} // namespace
