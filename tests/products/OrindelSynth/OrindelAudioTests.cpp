#include "core/LoudnessMeter.h"
#include "core/VHProcessor.h"
#include "modules/synth/Saturator.h"
#include "modules/vocal_extra/Riser.h"
#include "tests/products/SuiteAudio.h"
#include "tests/unit/ProcessorTestUtil.h"

#include <gtest/gtest.h>
#include <cmath>

// The synth chain as it sounds: the loudness link from the EQ to the saturator and the riser,
// bypass aligned with the latency at the hostile host's rates, and every module back after bad input.
namespace
{
using namespace vh::producttest;

// Stereo pink noise (two independent generators, Kellet's filter) scaled to `lufs` as the core's
// own K-weighted meter reads it over the whole signal.
juce::AudioBuffer<float> pinkNoise (int n, double lufs, int seed)
{
    juce::AudioBuffer<float> out (2, n);
    juce::Random rng (seed);
    for (int c = 0; c < 2; ++c)
    {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (int i = 0; i < n; ++i)
        {
            const double w = rng.nextDouble() * 2.0 - 1.0;
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            out.setSample (c, i, (float) (0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362)));
            b6 = w * 0.115926;
        }
    }
    vh::LoudnessMeter meter;
    meter.prepare (48000.0);
    double sum = 0.0;
    int blocks = 0;
    for (int start = 0; start + meter.blockSize <= n; start += meter.blockSize)
    {
        meter.process (out.getReadPointer (0, start), out.getReadPointer (1, start), 2, meter.blockSize);
        sum += meter.history[(meter.historyWrite + vh::LoudnessMeter::historySize - 1) % vh::LoudnessMeter::historySize];
        ++blocks;
    }
    const double measured = vh::LoudnessMeter::toLufs (sum / blocks);
    out.applyGain ((float) std::pow (10.0, (lufs - measured) / 20.0));
    return out;
}

// Pink noise at -20 LUFS through a 100 Hz 24 dB low-pass in front of the saturator. With the EQ on,
// the saturator's reference is the strip's input: its match climbs to the +8 dB limit. With the EQ
// off nothing stages a block any more: after 8192 samples the reference is stale, the saturator
// matches against its own input (near 0 dB) and the riser's level target returns to 0.
TEST (OrindelAudio, TheEqFeedsTheSaturatorsAndTheRisersLoudnessReference)
{
    auto p = std::make_unique<vh::VHProcessor>();
    p->prepareToPlay (48000.0, 512);
    setParam (*p, "flt_on", 1.0f);
    setParam (*p, "flt_type", 1.0f);   // "Low Pass 24"
    setParam (*p, "flt_cutoff", 100.0f);
    auto* sat = findModule<vh::Saturator> (*p, "sat");
    auto* rise = findModule<vh::Riser> (*p, "rise");
    const auto in = pinkNoise (512 * 562, -20.0, 3);   // whole blocks: every copy stays inside it
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int at = 0;
    auto play = [&] (int samples)
    {
        for (int end = at + samples; at < end; at += 512)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, in, c, at % in.getNumSamples(), 512);
            p->processBlock (block, midi);
        }
    };
    play (48000 * 7);
    EXPECT_EQ (sat->loudnessMatchTargetDb, 8.0f);
    EXPECT_NEAR (sat->loudnessMatchDb, 8.0f, 0.05f);
    EXPECT_GT (std::abs (rise->levelTargetDb), 0.5f) << "the riser matches against the strip's input";
    const auto generation = sat->autoGainMeter.generation;

    setParam (*p, "eq_on", 0.0f);
    play (8192);
    const auto stopped = sat->autoGainMeter.generation;
    EXPECT_LE (stopped - generation, 2u) << "only the blocks that faded the EQ out staged";
    play (4096);
    EXPECT_EQ (sat->autoGainMeter.generation, stopped);
    EXPECT_EQ (rise->levelTargetDb, 0.0f);
    play (48000 * 5);
    EXPECT_LT (std::abs (sat->loudnessMatchTargetDb), 1.5f);
    EXPECT_LT (std::abs (sat->loudnessMatchDb), 1.5f);
    EXPECT_EQ (rise->levelTargetDb, 0.0f);
}

// HQ switched off and on again while a sine plays: the saturator fades to its dry path and back
// (10 ms each way), so no sample steps further than the driven sine itself does.
TEST (OrindelAudio, SwitchingHqWhilePlayingDoesNotClick)
{
    vh::VHProcessor p;
    for (const char* id : { "dbl_on", "dly_on", "verb_on" })
        setParam (p, id, 0.0f);
    setParam (p, "sat_b1_drive", 12.0f);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> out (2, 188 * 256), block (2, 256);   // whole blocks
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += 256)
    {
        if (start == 12288)
            setParam (p, "sat_hq", 0.0f);
        if (start == 30720)
            setParam (p, "sat_hq", 1.0f);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, 0.3f * (float) std::sin (6.283185307179586 * 220.0 * (start + i) / 48000.0));
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, 256);
    }
    EXPECT_EQ (getParam (p, "sat_hq"), 1.0f);
    for (int c = 0; c < 2; ++c)
    {
        const float steady = vh::test::largestStep (out, c, 4800, 12288);
        EXPECT_GT (steady, 0.01f);
        EXPECT_LT (vh::test::largestStep (out, c, 12288, 48000), 1.25f * steady) << c;
    }
}

int latencyAt (double rate)
{
    vh::VHProcessor p;
    p.prepareToPlay (rate, 256);
    return p.getLatencySamples();
}

// Bypassed: the input, delayed by exactly the latency the host was told.
TEST (OrindelAudio, BypassStaysAlignedWithTheReportedLatency)
{
    for (double rate : { 8000.0, 44100.0, 96000.0, 384000.0 })
    {
        vh::VHProcessor p;
        p.prepareToPlay (rate, 256);
        const int latency = p.getLatencySamples();
        EXPECT_EQ (latency, latencyAt (rate));
        EXPECT_GT (latency, 0) << rate;
        const auto in = noise (2, 8192, 0.3f, 5);
        setParam (p, "bypass", 1.0f);
        const auto out = runOdd (p, in);
        const int settled = latency + (int) (0.03 * rate);
        for (int c = 0; c < 2; ++c)
            for (int i = settled; i < in.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - latency), 1.0e-6f) << rate << " ch " << c << " i " << i;
    }
}

// Noise with a stretch of bad samples against the same noise played clean: the output stays finite
// and, a second after the stretch, plays at the clean run's level. Every module is on (the filter
// and a rising riser too); in the wet rows the ensemble, delay and space play only their wet
// signal, so a wet path the bad input left silent shows. (The level matches of the saturator and
// the riser still move a few seconds in, so the clean run is the measure, not the level before.)
TEST (OrindelAudio, EveryModuleSoundsAgainAfterBadInput)
{
    struct Row { double rate; int kind; bool wetOnly; };
    const Row rows[] = { { 8000.0, 0, false }, { 22050.0, 3, true }, { 44100.0, 2, true }, { 48000.0, 1, false } };
    for (const auto& row : rows)
    {
        const int second = (int) row.rate;
        const auto clean = noise (2, 2 * second, 0.2f, 7);
        auto in = clean;
        const int badFrom = second / 2;
        for (int c = 0; c < 2; ++c)
            for (int i = badFrom; i < badFrom + 700; ++i)
                in.setSample (c, i, badSample (row.kind, i));
        juce::AudioBuffer<float> out[2];
        for (int k = 0; k < 2; ++k)
        {
            vh::VHProcessor p;
            setParam (p, "flt_on", 1.0f);
            setParam (p, "rise_rise", 40.0f);
            setParam (p, "sat_bands", 1.0f);
            if (row.wetOnly)
                for (const char* id : { "dbl_mix", "dly_mix", "verb_mix" })
                    setParam (p, id, 100.0f);
            p.prepareToPlay (row.rate, 256);
            out[k] = runOdd (p, k == 0 ? clean : in);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out[1].getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out[1].getSample (c, i))) << row.rate << " kind " << row.kind << " i " << i;
        const double reference = rmsDb (out[0], 3 * second / 2, 2 * second);
        const double after = rmsDb (out[1], 3 * second / 2, 2 * second);
        EXPECT_GT (reference, -40.0) << row.rate << " kind " << row.kind;
        EXPECT_NEAR (after, reference, 3.0) << row.rate << " kind " << row.kind << (row.wetOnly ? " wet only" : "");
    }
}

} // namespace
