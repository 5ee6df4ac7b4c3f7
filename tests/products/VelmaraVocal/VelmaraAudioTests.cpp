#include "core/VHProcessor.h"
#include "tests/products/SuiteAudio.h"
#include "tests/unit/ProcessorTestUtil.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

// The whole vocal chain under a hostile host: rates from 8 to 384 kHz, odd blocks, a sidechain
// that is on but silent or carries bad samples, bad input. The latency stays the sum of the modules
// the core runs, and after bad input every module sounds again (the core zeroes non-finite output,
// so a module stuck on NaN would otherwise only show as silence).
namespace
{
using namespace vh::producttest;


int sumOfModules (vh::VHProcessor& p)
{
    int sum = 0;
    for (auto& slot : p.chain)
        if (slot.module->isOn() || ! slot.module->skipWhenOff)
            sum += slot.module->getLatencySamples();
    return sum;
}

// The sidechain on but silent (a host that routes nothing to it), every switch flipped while
// playing: the latency reported is the modules' sum, tuning included only while it is on.
TEST (VelmaraAudio, LatencyIsTheModulesSumAtEveryRate)
{
    for (double rate : hostileRates)
    {
        auto p = vh::test::makePrepared (rate, 256, 2, 2);
        EXPECT_EQ (p->getLatencySamples(), sumOfModules (*p)) << rate;
        juce::AudioBuffer<float> silentSidechain (2, 4096);
        silentSidechain.clear();
        for (const char* id : { "gate_on", "dbl_on", "rise_on", "exc_on", "dly_on" })
            setParam (*p, id, 1.0f - vh::test::getParam (*p, id));
        runOdd (*p, noise (2, 4096, 0.1f, 3), &silentSidechain);
        p->dispatchPendingUpdates();   // the latency the audio thread handed over, reported now
        EXPECT_EQ (p->getLatencySamples(), sumOfModules (*p)) << rate;
        setParam (*p, "tune_on", 1.0f);
        runOdd (*p, noise (2, 4096, 0.1f, 4), &silentSidechain);
        p->dispatchPendingUpdates();   // the latency the audio thread handed over, reported now
        EXPECT_GT (sumOfModules (*p), 0);
        EXPECT_EQ (p->getLatencySamples(), sumOfModules (*p)) << rate << " with tuning";
    }
}

// Noise, a stretch of bad samples on the input and the sidechain, noise again: the output stays
// finite and comes back to its level. Every one of the thirteen modules is on; in the wet rows
// the doubler, delay and reverb play only their wet signal (the delay unducked), so a wet path
// the bad input left silent shows.
TEST (VelmaraAudio, EveryModuleSoundsAgainAfterBadInput)
{
    struct Row { double rate; int kind; bool wetOnly; };
    const Row rows[] = {
        { 8000.0, 0, false }, { 22050.0, 1, true }, { 44100.0, 2, false }, { 48000.0, 0, true },
        { 88200.0, 3, false }, { 96000.0, 1, true }, { 192000.0, 0, false }, { 384000.0, 0, true },
    };
    for (const auto& row : rows)
    {
        auto p = vh::test::makePrepared (row.rate, 256, 2, 2);
        for (const char* id : { "gate_on", "tune_on", "dbl_on", "rise_on" })
            setParam (*p, id, 1.0f);
        setParam (*p, "rise_rise", 40.0f);
        if (row.wetOnly)
        {
            for (const char* id : { "dbl_mix", "dly_mix", "verb_mix" })
                setParam (*p, id, 100.0f);
            setParam (*p, "dly_duck", 0.0f);   // "Default" ducks the echoes under the (steady) input
        }
        const int second = (int) row.rate;
        auto in = noise (2, 4 * second, 0.2f, 7);
        auto sidechain = noise (2, 4 * second, 0.2f, 8);
        const int badFrom = 3 * second / 2;
        for (int c = 0; c < 2; ++c)
            for (int i = badFrom; i < badFrom + 700; ++i)
            {
                in.setSample (c, i, badSample (row.kind, i));
                sidechain.setSample (c, i, badSample (row.kind, i + 1));
            }
        const auto out = runOdd (*p, in, &sidechain);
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
