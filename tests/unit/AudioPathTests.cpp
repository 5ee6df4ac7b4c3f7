/*
 * Drives a whole processor, built afresh by makePrepared, with known signals and compares the
 * output with the input moved by the chain's latency, 64 samples unless a test changes it. Most
 * tests set parameters by name, push a buffer through run in host-sized blocks, then read samples
 * or the processor's own counters, meters and FIFOs. State carries over between runs on one
 * processor, so a test that needs a settled start either runs a first buffer or calls
 * prepareToPlay again after setting its parameters. Latency reaches the host only when pending
 * updates are dispatched, which is why some tests dispatch before they read it.
 */
#include "tests/unit/ProcessorTestUtil.h"
#include "scan/ScanSession.h"
#include <cmath>

using namespace vh;
using namespace vh::test;

namespace
{
// Output sample i equals input sample i - delay (zero before), on every main channel.
void expectDelayed (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int from, int channels, float tol = 1.0e-6f)
{
    for (int c = 0; c < channels; ++c)
        for (int i = from; i < in.getNumSamples(); ++i)
        {
            // With a delay of 64, output sample 63 must be zero and sample 64 must equal input
            // sample 0. Callers raise from to skip a fade or a settling stretch.
            const float expected = i >= delay ? in.getSample (c, i - delay) : 0.0f;
            // A failed ASSERT leaves only this helper, at the first bad sample; the calling test
            // carries on with its next statement.
            ASSERT_NEAR (out.getSample (c, i), expected, tol) << "channel " << c << " sample " << i;
        }
}
}

TEST (AudioPath, PrepareSizesEverythingAndReportsLatency)
{
    // A host block of 8 is raised to 16 here. At 48 kHz the fade of 576 samples is 12 ms and the
    // gain ramp of 960 is 20 ms.
    auto p = makePrepared (48000.0, 8);
    EXPECT_EQ (p->maxBlockSize, 16);
    EXPECT_EQ (p->enableFadeSamples, 576);
    EXPECT_EQ (p->inputGainRamp.length, 960);
    EXPECT_EQ (p->getLatencySamples(), 64);
    EXPECT_EQ (p->latencySamples.load(), 64);
    EXPECT_EQ (p->inputFifo.getCapacity(), 32768);
    EXPECT_EQ (scanSessionOf (*p).engine.ringSize, 48000 * 12);

    // The scan ring does not simply grow with the host rate: at 192 kHz it is sized for 96000
    // samples a second, 1152000 in all, where 48 kHz gave 576000.
    auto hi = makePrepared (192000.0, 512);
    EXPECT_EQ (scanSessionOf (*hi).engine.ringSize, 96000 * 12);
}

TEST (AudioPath, ChainDelaysBothChannelsByItsLatency)
{
    auto p = makePrepared();
    const auto in = ramp (2, 4000);
    const auto out = run (*p, in, 512);
    expectDelayed (in, out, 64, 0, 2);
}

TEST (AudioPath, LongHostBlocksAreSplitInOrder)
{
    auto p = makePrepared (48000.0, 256);
    auto* gain = findModule<GainModule> (*p, "gain");
    // Cleared so that only the blocks of the coming run are counted. 1000 samples against a limit
    // of 256 must arrive as 256 + 256 + 256 + 232.
    gain->numSeen = 0;
    const auto in = ramp (2, 1000);
    const auto out = run (*p, in, 1000);
    ASSERT_EQ (gain->numSeen, 4);
    EXPECT_EQ (gain->seenBlockSizes[0], 256);
    EXPECT_EQ (gain->seenBlockSizes[1], 256);
    EXPECT_EQ (gain->seenBlockSizes[2], 256);
    EXPECT_EQ (gain->seenBlockSizes[3], 232);
    expectDelayed (in, out, 64, 0, 2);
}

TEST (AudioPath, HostileBlockSizesKeepTheSignalIntact)
{
    // Sizes 1 and 7 are far shorter than the 64-sample delay, so the delay has to carry over many
    // calls; 513 and 2048 exceed the prepared 128 and must be split.
    for (int block : { 1, 7, 100, 513, 2048 })
    {
        auto p = makePrepared (48000.0, 128);
        const auto in = ramp (2, 3000);
        juce::AudioBuffer<float> empty (3, 0);
        juce::MidiBuffer midi;
        p->processBlock (empty, midi);   // a zero-length block is a no-op
        const auto out = run (*p, in, block);
        expectDelayed (in, out, 64, 0, 2);
    }
}

TEST (AudioPath, ExtremeSampleRatesRun)
{
    for (double sr : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        auto p = makePrepared (sr, 512);
        // The fade length is rounded down: 22050 Hz gives 264.6, so 264, and 44100 Hz gives 529.2,
        // so 529. The chain latency stays at 64 samples whatever the rate.
        EXPECT_EQ (p->enableFadeSamples, (int) std::floor (0.012 * sr));
        const auto in = ramp (2, 2000);
        const auto out = run (*p, in, 512);
        expectDelayed (in, out, 64, 0, 2);
    }
}

TEST (AudioPath, MonoLayoutRunsOneChannelAndMetersIt)
{
    auto p = makePrepared (48000.0, 512, 1);
    const auto in = ramp (1, 2000);
    const auto out = run (*p, in, 512);
    expectDelayed (in, out, 64, 0, 1);
    // The single channel has to show on both meters. Equality alone would also hold with both
    // resting at the same floor, so the next check asks for a level above -120 dB.
    EXPECT_FLOAT_EQ (p->levelsDb[0].load(), p->levelsDb[1].load());
    EXPECT_GT (p->levelsDb[0].load(), -120.0f);
}

TEST (AudioPath, NonFiniteAndDenormalInputNeverReachesTheHost)
{
    auto p = makePrepared();
    // The first 2048 samples cycle through NaN, infinity and a denormal, so filters and delays
    // meet all three in the same block. The level check starts at 2048 + 64 + 2400 = 4512, which
    // leaves the chain 2400 samples after the last bad one to recover.
    const int bad = 2048;
    auto in = ramp (2, 8192);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < bad; ++i)
            in.setSample (c, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                              : i % 3 == 1 ? std::numeric_limits<float>::infinity() : 1.0e-41f);
    const auto out = run (*p, in, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    // And the signal after the bad stretch comes through at its level, not silenced.
    expectDelayed (in, out, 64, bad + 64 + 2400, 2);
}

TEST (AudioPath, ModuleThatEmitsNanIsSilenced)
{
    auto p = makePrepared();
    setParam (*p, "nan_on", 1.0f);
    const auto out = run (*p, ramp (2, 4096), 512);
    // The first four blocks are left unchecked; after them the output must be exactly zero, not
    // merely small.
    for (int i = 2048; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);
}

TEST (AudioPath, SafetyClipper)
{
    struct Case { float in, out; };
    // Levels up to 8 pass unchanged and larger ones bend towards 16, with the sign kept. The value
    // for 20 equals 8 + 8 * tanh (1.5), where 1.5 is (20 - 8) / 8.
    const Case cases[] = { { 20.0f, 15.2412f }, { -20.0f, -15.2412f }, { 8.0f, 8.0f }, { 1.0e6f, 16.0f }, { 0.5f, 0.5f } };
    for (const auto& c : cases)
    {
        auto p = makePrepared();
        juce::AudioBuffer<float> in (2, 1024);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), c.in, 1024);
        const auto out = run (*p, in, 512);
        EXPECT_NEAR (out.getSample (0, 1000), c.out, 1.0e-3f) << c.in;
        // The tolerance above would let 16 itself through; this keeps the ceiling strict, even for
        // an input of a million.
        EXPECT_LT (std::abs (out.getSample (1, 1000)), 16.0f);
    }
}

TEST (AudioPath, InputGainRampsOver20Milliseconds)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> ones (2, 4096);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 0.5f, 4096);
    run (*p, ones, 512);   // settle
    setParam (*p, "in_gain", -6.0f);
    const auto out = run (*p, ones, 512);
    // -6 dB is a factor of about 0.501, so the level moves from 0.5 to about 0.2506.
    const float target = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    // The ramp starts at the chain input; the chain delays it by 64 samples.
    EXPECT_NEAR (out.getSample (0, 64), 0.5f, 1.0e-3f);
    // Halfway through the 960-sample ramp the level must still be clearly above the target; a gain
    // that jumped would already have arrived.
    EXPECT_GT (out.getSample (0, 64 + 480), target + 0.01f);
    EXPECT_NEAR (out.getSample (0, 64 + 960), target, 1.0e-5f);
    EXPECT_NEAR (out.getSample (1, 3000), target, 1.0e-5f);
}

TEST (AudioPath, SwitchingALatentModuleOffKeepsTimingAndFades)
{
    auto p = makePrepared();
    const auto in = ramp (2, 8192);
    run (*p, ramp (2, 4096), 512);
    setParam (*p, "lat_on", 0.0f);
    const auto out = run (*p, in, 512);
    // Without this the reported latency could simply be stale, and the check below would pass even
    // if the switch had changed it.
    p->dispatchPendingUpdates();
    EXPECT_EQ (p->getLatencySamples(), 64);
    // After the 576-sample fade (and the dry path catching up), the output is the module's input delayed by 64.
    expectDelayed (in, out, 64, 2048, 2);
}

TEST (AudioPath, SkipWhenOffModuleChangesLatencyAtOnce)
{
    auto p = makePrepared();
    setParam (*p, "skip_on", 1.0f);
    const auto in = ramp (2, 4096);
    auto out = run (*p, in, 512);
    // The audio thread's value moves from 64 to 96 during the run, while the host's figure waits
    // for the dispatch.
    EXPECT_EQ (p->latencySamples.load(), 96);
    EXPECT_EQ (p->getLatencySamples(), 64);   // the host hears of it on the message thread
    p->dispatchPendingUpdates();
    EXPECT_EQ (p->getLatencySamples(), 96);
    // No crossfade: from the first processed sample the module is fully in.
    expectDelayed (in, out, 96, 600, 2, 1.0e-4f);
}

TEST (AudioPath, MixZeroGivesTheLatencyAlignedDryInput)
{
    auto p = makePrepared();
    // Adds 12 dB to the wet path only, so any wet signal leaking into a mix of 0 would show as a
    // level error.
    setParam (*p, "gain_gain", 12.0f);
    setParam (*p, "mix", 0.0f);
    p->prepareToPlay (48000.0, 512);   // start from the settled mix
    const auto in = ramp (2, 4096);
    const auto out = run (*p, in, 512);
    expectDelayed (in, out, 64, 0, 2, 1.0e-5f);
}

TEST (AudioPath, SuiteLayoutIgnoresMix)
{
    auto p = makePrepared();
    // Set before prepareToPlay, so the processor starts in this layout. The mix of 0 must then
    // have no effect: output sample 3000 is input sample 2936 times about 1.995, the full 6 dB.
    p->product.layout = vh::EditorLayout::suite;
    setParam (*p, "mix", 0.0f);
    setParam (*p, "gain_gain", 6.0f);
    p->prepareToPlay (48000.0, 512);
    const auto in = ramp (2, 4096);
    const auto out = run (*p, in, 512);
    const float g = juce::Decibels::decibelsToGain (6.0f);
    EXPECT_NEAR (out.getSample (0, 3000), in.getSample (0, 3000 - 64) * g, 1.0e-4f);
}

TEST (AudioPath, BypassFadesToTheDelayedInputIn10Milliseconds)
{
    auto p = makePrepared();
    setParam (*p, "gain_gain", 12.0f);
    run (*p, ramp (2, 2048), 512);
    setParam (*p, "bypass", 1.0f);
    const auto in = ramp (2, 4096);
    const auto out = run (*p, in, 512);
    // 480 samples are 10 ms at 48 kHz. From there the 12 dB of gain must be gone while the
    // 64-sample delay remains, so bypass does not shift the track in time.
    expectDelayed (in, out, 64, 480, 2, 1.0e-5f);
    EXPECT_FLOAT_EQ (p->bypassFade, 1.0f);
}

TEST (AudioPath, ProcessBlockBypassedIsTimeAligned)
{
    auto p = makePrepared();
    const auto in = ramp (2, 3000);
    juce::AudioBuffer<float> buf (3, 3000);
    buf.clear();
    for (int c = 0; c < 2; ++c)
        buf.copyFrom (c, 0, in, c, 0, 3000);
    juce::MidiBuffer midi;
    for (int start = 0; start < 3000; start += 500)
    {
        // This buffer only refers to buf's memory, so each 500-sample call works in place and the
        // results collect in buf for the comparison at the end.
        juce::AudioBuffer<float> view (buf.getArrayOfWritePointers(), 3, start, 500);
        p->processBlockBypassed (view, midi);
    }
    expectDelayed (in, buf, 64, 0, 2);
}

TEST (AudioPath, SidechainReachesModulesOnlyOnceHeard)
{
    auto p = makePrepared (48000.0, 512, 2, 1);   // a mono sidechain is copied to both channels
    auto* gain = findModule<GainModule> (*p, "gain");
    juce::AudioBuffer<float> buf (3, 512);
    buf.clear();
    juce::MidiBuffer midi;
    p->processBlock (buf, midi);
    EXPECT_FALSE (gain->sawSidechain);
    EXPECT_FALSE (p->sidechainConnected.load());

    // Processing is in place, so buf holds the last block's output; clearing it leaves the
    // sidechain, channel 2, as the only signal.
    buf.clear();
    for (int i = 0; i < 512; ++i)
        buf.setSample (2, i, 0.25f);
    p->processBlock (buf, midi);
    EXPECT_TRUE (gain->sawSidechain);
    EXPECT_FLOAT_EQ (gain->lastSidechainSample, 0.25f);   // channel 1 of the copy = the mono channel
    EXPECT_TRUE (p->sidechainConnected.load());

    buf.clear();
    p->processBlock (buf, midi);
    EXPECT_TRUE (gain->sawSidechain);                     // the latch never clears
    EXPECT_TRUE (p->sidechainConnected.load());
}

TEST (AudioPath, StreamsAndMetersFollowTheSignal)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> in (2, 1024);
    for (int i = 0; i < 1024; ++i)
    {
        in.setSample (0, i, 0.5f);
        in.setSample (1, i, 0.25f);
    }
    run (*p, in, 512);
    EXPECT_NEAR (p->levelsDb[0].load(), 20.0f * std::log10 (0.5f), 1.0e-4f);
    EXPECT_NEAR (p->levelsDb[1].load(), 20.0f * std::log10 (0.25f), 1.0e-4f);
    std::vector<float> mono (2048);
    // Asks for 2048 but only the 1024 samples of this run are there, so nothing was queued
    // earlier. The mono stream is the mean of the channels: (0.5 + 0.25) / 2 = 0.375.
    ASSERT_EQ (p->inputFifo.read (mono.data(), 2048), 1024);
    EXPECT_FLOAT_EQ (mono[10], 0.375f);
    EXPECT_EQ (p->outputFifo.getNumReady(), 1024);
    EXPECT_EQ (p->sidechainFifo.getNumReady(), 0);
}

TEST (AudioPath, ModulesSeeHostTempoOr120)
{
    auto p = makePrepared();
    run (*p, ramp (2, 512), 512);
    EXPECT_DOUBLE_EQ (findModule<GainModule> (*p, "gain")->lastBpm, 120.0);
}

TEST (AudioPath, OutputLoudnessFollowsTheFinalOutput)
{
    auto p = makePrepared();
    setParam (*p, "out_gain", -6.0f);
    p->prepareToPlay (48000.0, 512);
    // Four seconds outlast the 3 s short-term window, so the reading covers the steady sine and
    // not the silence before it.
    juce::AudioBuffer<float> in (2, 48000 * 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            in.setSample (c, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / 48000.0));
    run (*p, in, 512);
    // A 997 Hz sine at -20 dBFS in both channels reads -20 LUFS; the output gain takes 6 dB off.
    EXPECT_NEAR (p->outputLoudness.shortTermLufs.load(), -26.0f, 0.2f);
    EXPECT_NEAR (p->outputLoudness.momentaryLufs.load(), -26.0f, 0.2f);
}
