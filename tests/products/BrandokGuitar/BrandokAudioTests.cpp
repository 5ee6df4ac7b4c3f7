#include "core/VHProcessor.h"
#include "tests/products/SuiteAudio.h"
#include "modules/amp_space/Amp.h"
#include "modules/dynamics_eq/FetComp.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

// The whole guitar chain under a hostile host: every rate from 8 to 384 kHz, odd blocks, bad
// samples. Its latency is the FET's plus the amp's; bypass stays aligned with it; after bad input
// every module sounds again (the core zeroes non-finite output, so a module stuck on NaN would
// otherwise only show as silence).
namespace
{
using namespace vh::producttest;





TEST (BrandokAudio, LatencyIsTheFetsPlusTheAmpsAtEveryRate)
{
    for (double rate : hostileRates)
    {
        vh::VHProcessor p;
        p.prepareToPlay (rate, 256);
        auto* amp = findModule<vh::AmpCab> (p, "amp");
        auto* fet = findModule<vh::FetComp> (p, "fet");
        ASSERT_NE (amp, nullptr);
        ASSERT_NE (fet, nullptr);
        EXPECT_EQ (fet->getLatencySamples(), 32) << rate;
        EXPECT_GT (amp->getLatencySamples(), 0) << rate;
        EXPECT_EQ (p.getLatencySamples(), 32 + amp->getLatencySamples()) << rate;
        // Switching modules on and off leaves it: none of them drops out while off.
        setParam (p, "amp_on", 0.0f);
        setParam (p, "dbl_on", 1.0f);
        runOdd (p, noise (2, 4096, 0.1f, 3));
        EXPECT_EQ (p.getLatencySamples(), 32 + amp->getLatencySamples()) << rate;
    }
}

// Bypassed, through the parameter or by a host that calls processBlockBypassed: the input,
// delayed by exactly the latency the host was told.
TEST (BrandokAudio, BypassStaysAlignedWithTheReportedLatency)
{
    for (double rate : { 8000.0, 44100.0, 96000.0, 384000.0 })
        for (bool byParameter : { true, false })
        {
            vh::VHProcessor p;
            p.prepareToPlay (rate, 256);
            const int latency = p.getLatencySamples();
            const auto in = noise (2, 8192, 0.3f, 5);
            juce::AudioBuffer<float> out;
            if (byParameter)
            {
                setParam (p, "bypass", 1.0f);
                out = runOdd (p, in);
            }
            else
            {
                out.makeCopyOf (in);
                juce::MidiBuffer midi;
                for (int start = 0, b = 0; start < in.getNumSamples(); ++b)
                {
                    const int n = juce::jmin (oddBlocks[b % 8], in.getNumSamples() - start);
                    juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
                    p.processBlockBypassed (view, midi);
                    start += n;
                }
            }
            const int settled = latency + (int) (0.03 * rate);
            for (int c = 0; c < 2; ++c)
                for (int i = settled; i < in.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - latency), 1.0e-6f)
                        << rate << (byParameter ? " bypass parameter" : " processBlockBypassed") << " ch " << c << " i " << i;
        }
}

// Noise, a stretch of bad samples, noise again: the output stays finite throughout and comes back
// to its level. Every module is switched on (the doubler too); in the wet rows the doubler, delay
// and room play only their wet signal, so a wet path left silent by the bad input shows.
TEST (BrandokAudio, EveryModuleSoundsAgainAfterBadInput)
{
    struct Row { double rate; int kind; bool wetOnly; };
    const Row rows[] = {
        { 8000.0, 0, false }, { 22050.0, 1, false }, { 44100.0, 2, false }, { 48000.0, 0, true },
        { 88200.0, 3, false }, { 96000.0, 1, true }, { 192000.0, 0, false }, { 384000.0, 0, true },
    };
    for (const auto& row : rows)
    {
        vh::VHProcessor p;
        setParam (p, "dbl_on", 1.0f);
        if (row.wetOnly)
            for (const char* id : { "dbl_mix", "dly_mix", "verb_mix" })
                setParam (p, id, 100.0f);
        p.prepareToPlay (row.rate, 256);
        const int second = (int) row.rate;
        auto in = noise (2, 4 * second, 0.2f, 7);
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
        EXPECT_NEAR (after, before, 3.0) << row.rate << " kind " << row.kind << (row.wetOnly ? " wet only" : "");
    }
}

} // namespace
