/*
 * Checks the delay module through its parameters, its rendered audio and the state it keeps, such
 * as the detector envelope, the mix ramp and the tail length. A test builds a fresh rig, sets
 * parameters by short id, prepares the module where audio is needed and has the rig process a
 * buffer in place. The samples are then compared with a value worked out by hand or with a second
 * render. No rig is shared, so no echo or envelope carries over from one test to the next.
 */
#include "tests/unit/amp_space/DelayRig.h"
#include "dsp/NoteDivisions.h"

namespace vh::test
{
namespace
{

TEST (Delay, DeclaresItsFiftyTwoParametersInOrder)
{
    DelayRig rig (25.0f, 1);
    const auto& ids = rig.module->paramIds;
    ASSERT_EQ (ids.size(), 53);   // the enable switch, then the module's own
    EXPECT_EQ (ids[0], "dly_on");
    EXPECT_EQ (ids[1], "dly_mode");
    EXPECT_EQ (ids[24], "dly_lofi");
    EXPECT_EQ (ids[28], "dly_tapmain");
    // Each tap takes three ids, so tap n starts at 29 + 3 * (n - 1): tap 8 starts at 50 and its
    // pan is 52, the last id. A parameter inserted earlier in the list shifts all the ids after it
    // and fails here.
    EXPECT_EQ (ids[29], "dly_tap1pos");
    EXPECT_EQ (ids[31], "dly_tap1pan");
    EXPECT_EQ (ids[52], "dly_tap8pan");

    auto* st = &rig.tree->state;
    EXPECT_EQ (rig.get ("mix"), 25.0f);
    EXPECT_EQ (rig.get ("mode"), 1.0f);
    EXPECT_EQ (rig.get ("divl"), 10.0f);
    EXPECT_EQ (rig.get ("divr"), 9.0f);
    EXPECT_FLOAT_EQ (rig.get ("tap8pos"), 66.67f);
    EXPECT_EQ (rig.get ("tap3pan"), -30.0f);
    EXPECT_EQ (st->getParameter ("dly_tap3pan")->getName (64), "Tap 3 Pan");
    EXPECT_EQ (st->getParameter ("dly_style")->getNumSteps(), 17);
    EXPECT_EQ (st->getParameter ("dly_pattern")->getNumSteps(), 8);

    // Ranges that contain -1 stay linear: the midpoint of the range is half-way.
    for (const char* id : { "dly_feel", "dly_tap1pan", "dly_tap8pan", "dly_feedback", "dly_width" })
    {
        auto* p = st->getParameter (id);
        const auto& r = p->getNormalisableRange();
        // The midpoint comes from the range itself, so the check survives a change of limits. A
        // skewed range would map it away from 0.5.
        EXPECT_NEAR (p->convertTo0to1 (0.5f * (r.start + r.end)), 0.5f, 1e-6f) << id;
    }
    // Skewed ones centre where the table says.
    EXPECT_NEAR (st->getParameter ("dly_timel")->convertTo0to1 (350.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (st->getParameter ("dly_modrate")->convertTo0to1 (1.0f), 0.5f, 1e-5f);
    EXPECT_EQ (st->getParameter ("dly_tap2pan")->getText (st->getParameter ("dly_tap2pan")->getValue(), 64), "60");
}

TEST (Delay, SnapshotFollowsSyncAndLink)
{
    DelayRig rig;
    rig.set ("divl", (float) noteDivisionIndex ("1/4"));
    rig.set ("divr", (float) noteDivisionIndex ("1/8"));
    // Link is still on, so the right side ignores its own 1/8 and takes the left's 1/4: 60000 /
    // 120 = 500 ms. With link off it reads 1/8 and gives 250 ms.
    EXPECT_FLOAT_EQ (rig.module->snapshotParams (120.0).timeRMs, 500.0f);
    rig.set ("link", 0);
    EXPECT_FLOAT_EQ (rig.module->snapshotParams (120.0).timeRMs, 250.0f);
    rig.set ("divl", 18);
    // At 90 BPM a quarter lasts 666.67 ms, so 4000 ms is six quarters, a dotted whole note.
    EXPECT_FLOAT_EQ (rig.module->snapshotParams (90.0).timeLMs, 4000.0f);
    EXPECT_FLOAT_EQ (rig.module->snapshotParams (0.0).timeRMs, 250.0f);   // no tempo: 120 BPM
    rig.set ("sync", 0);
    rig.set ("link", 1);
    rig.set ("timel", 123);
    rig.set ("timer", 999);
    // With sync off the millisecond values count and the tempo does not. Link applies here too:
    // the right side reports the left's 123 and its own 999 goes unused.
    const auto p = rig.module->snapshotParams (120.0);
    EXPECT_NEAR (p.timeLMs, 123.0f, 1e-3f);
    EXPECT_NEAR (p.timeRMs, 123.0f, 1e-3f);
}

TEST (Delay, AQuarterNoteAt120BpmEchoes24000SamplesLater)
{
    DelayRig rig;
    rig.plainEcho();
    rig.set ("mix", 100);
    rig.module->prepare (48000.0, 512, 2);
    // A quarter at 120 BPM is 0.5 s, or 24000 samples at 48 kHz. The 200 samples beyond that
    // capture the echo and the start of the filters' decay.
    juce::AudioBuffer<float> b (2, 24200);
    b.clear();
    b.setSample (0, 0, 0.1f);
    b.setSample (1, 0, 0.1f);
    rig.run (b, 512, 120.0);
    // The echo is the impulse through the feedback filters, half a sample later (the saturator
    // averages neighbours) at unity gain.
    SvfSection hp, lp;
    hp.designHighPass (20.0, 0.6);
    lp.designLowPass (20000.0, 0.6);
    float previous = 0.0f;
    // The reference filters run on ten zeros first, which leaves their state at zero, then get the
    // impulse at 24000. The value expected there is half the first filtered sample, because
    // previous is still 0; the next one averages the first two.
    for (int i = 23990; i < b.getNumSamples(); ++i)
    {
        const float z = lp.processSample (0, hp.processSample (0, i == 24000 ? 0.1f : 0.0f));
        ASSERT_NEAR (b.getSample (0, i), 0.5f * (z + previous), 2e-5f) << i;
        ASSERT_EQ (b.getSample (1, i), b.getSample (0, i)) << i;
        previous = z;
    }
    // Mix is at 100, so the dry impulse at sample 0 must be gone as well.
    for (int i = 0; i < 23990; ++i)
        ASSERT_LT (std::abs (b.getSample (0, i)), 1e-6f) << i;
}

TEST (Delay, MixZeroIsBitIdentical)
{
    DelayRig rig;
    rig.set ("mix", 0);
    rig.set ("feedback", 90);
    rig.set ("style", 4);
    rig.module->prepare (44100.0, 256, 2);
    auto b = noiseBuffer (2, 30000, 0.7f);
    // The rig overwrites b, so the input has to be copied before the run. The comparison is exact:
    // a dry path that only comes close to unity gain fails.
    const auto in = b;
    rig.run (b, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (c, i), in.getSample (c, i)) << c << " " << i;
}

// The wet signal alone (mix 100) with and without ducking, against a steady -18 dBFS input.
double duckedWetDb (float duckPercent, bool fromSidechain)
{
    DelayRig rig;
    rig.set ("mix", 100);
    rig.set ("feedback", 60);
    rig.set ("duck", duckPercent);
    rig.set ("ducksrc", fromSidechain ? 1.0f : 0.0f);
    rig.module->prepare (48000.0, 512, 2);
    // Three seconds give the echoes and the ducking time to settle; only the last second is
    // measured.
    const int n = 48000 * 3;
    const float amplitude = std::pow (10.0f, -18.0f / 20.0f);
    juce::AudioBuffer<float> b (2, n), key (2, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // A square wave: its peak level is steady sample by sample.
            const float v = amplitude * ((i / 50) % 2 == 0 ? 1.0f : -1.0f);
            // With a sidechain the input is 6 dB below the key. A detector that listened to the
            // input by mistake would see -24 dBFS instead of -18.
            b.setSample (c, i, fromSidechain ? 0.5f * v : v);
            key.setSample (c, i, v);
        }
    rig.run (b, 512, 120.0, fromSidechain ? &key : nullptr);
    return 20.0 * std::log10 (rmsOf (b, 0, 2 * 48000, 48000));
}

TEST (Delay, FullDuckingAtMinus18DbfsPutsTheWet30DbDown)
{
    const double open = duckedWetDb (0.0f, false);
    const double ducked = duckedWetDb (100.0f, false);
    EXPECT_NEAR (open - ducked, 30.0, 0.5);
    // Each ducked run is measured against an open run with the same source, so the halved input
    // level cancels out. The subtraction is the other way round from the one above, hence -30.
    const double keyed = duckedWetDb (100.0f, true) - duckedWetDb (0.0f, true);
    EXPECT_NEAR (keyed, -30.0, 0.5);
}

TEST (Delay, ANonFiniteInputSilencesThenResumesWithDucking)
{
    DelayRig rig;
    rig.set ("mix", 100);
    rig.set ("duck", 100);
    rig.module->prepare (48000.0, 512, 2);
    auto b = noiseBuffer (2, 48000 * 2, 0.3f);
    // The bad samples sit in different channels and one sample apart, so each channel has to be
    // checked for itself.
    b.setSample (0, 10000, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 10001, std::numeric_limits<float>::infinity());
    rig.run (b, 512);
    EXPECT_EQ (b.getSample (0, 10000), 0.0f);
    EXPECT_EQ (b.getSample (1, 10001), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << c << " " << i;
    // The envelope is carried from sample to sample, so a NaN that got into it could stay and
    // spoil the gain of everything after it.
    EXPECT_TRUE (std::isfinite (rig.module->envelope));
    // Echoes come back, ducked by the input's level as before.
    EXPECT_GT (rmsOf (b, 0, 48000 + 24000, 20000), 1e-3);
    // Noise has no steady peak level, so the reduction is only held between 3 and 40 dB instead of
    // to an exact figure.
    EXPECT_GT (rig.module->duckReductionDb.load(), 3.0f);
    EXPECT_LT (rig.module->duckReductionDb.load(), 40.0f);
}

TEST (Delay, RendersAreBitIdenticalInEveryModeAndStyle)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int s = 0; s < numDelayStyles; s += 4)
        {
            juce::AudioBuffer<float> out[2];
            // Both renders use a new rig and the same noise arguments, so any difference comes
            // from state that was not initialised or from randomness that is not repeatable.
            for (auto& o : out)
            {
                DelayRig rig;
                rig.set ("mode", (float) mode);
                rig.set ("style", (float) s);
                rig.set ("mix", 100);
                // The style index climbs in fours, so s % 8 is only ever 0 or 4.
                rig.set ("pattern", (float) (s % 8));
                rig.module->prepare (48000.0, 300, 2);
                o = noiseBuffer (2, 12000, 0.4f, 3);
                rig.run (o, 300);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out[0].getNumSamples(); ++i)
                    ASSERT_EQ (out[0].getSample (c, i), out[1].getSample (c, i)) << mode << " " << s;
        }
}

TEST (Delay, OddRatesAndBlocksGiveFiniteOutput)
{
    // The module is prepared for 512 samples, so 513 and 2049 go past the announced block size on
    // purpose.
    const int blocks[] = { 1, 7, 300, 513, 64, 2049 };
    for (double rate : { 8000.0, 11025.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        DelayRig rig;
        rig.set ("feedback", 110);
        rig.set ("mode", 2);
        rig.set ("pingpong", 1);
        rig.set ("pattern", 7);
        rig.set ("lofi", 50);
        rig.set ("style", 6);
        rig.module->prepare (rate, 512, 2);
        auto b = noiseBuffer (2, 6000, 0.9f);
        int start = 0;
        for (int k = 0; start < b.getNumSamples(); ++k)
        {
            // One round of sizes adds up to 2934 samples. After two rounds, 1 and 7, only 124 of
            // the 6000 are left, so the 300 is cut to 124.
            const int n = std::min (blocks[k % 6], b.getNumSamples() - start);
            // The view points into b's own memory, so the processed samples land in b without a
            // copy.
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, n);
            rig.run (view, n);
            start += n;
        }
        // The same rig, prepared for two channels and still holding echoes, now gets a single
        // channel.
        juce::AudioBuffer<float> mono (1, 777);
        mono.clear();
        mono.setSample (0, 3, 1.0f);
        rig.run (mono, 777);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (c, i)) && std::abs (b.getSample (c, i)) < 10.0f) << rate;
        for (int i = 0; i < mono.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (mono.getSample (0, i))) << rate;
    }
}

TEST (Delay, MixMovesAlongAThirtyMillisecondRamp)
{
    DelayRig rig;
    rig.set ("mix", 20);
    rig.module->prepare (48000.0, 512, 2);
    auto b = noiseBuffer (2, 512, 0.1f);
    rig.run (b, 512);
    // The first run happens at 20 %, so this is a change during playback and has to ramp.
    rig.set ("mix", 60);
    auto c = noiseBuffer (2, 2048, 0.1f);
    rig.run (c, 2048);
    // 30 ms at 48 kHz is 1440 samples, which fits in the 2048 just run. The ramp must end on
    // exactly 0.6f, with no rounding left over from its steps.
    EXPECT_EQ (rig.module->mixRampLength, 1440);
    EXPECT_EQ (rig.module->mixCurrent, 0.6f);
    EXPECT_EQ (rig.module->mixRampRemaining, 0);
}

TEST (Delay, TailFollowsFeedbackAndTheSyncedTimeAtTheLastTempo)
{
    DelayRig rig;
    rig.set ("sync", 0);
    rig.set ("feedback", 0);
    rig.set ("timel", 375);
    rig.set ("timer", 375);
    // With no feedback there is one echo: 0.375 s plus a fixed 0.5 s.
    EXPECT_NEAR (rig.module->getTailLengthSeconds(), 0.875, 1e-3);
    rig.set ("feedback", 110);
    rig.set ("timel", 4000);
    // At 110 % the echoes never die away, so the length is capped at 60 s.
    EXPECT_NEAR (rig.module->getTailLengthSeconds(), 60.0, 1e-9);

    // Synced: the whole note at 60 BPM lasts 4 s, and every repeat is that long.
    rig.set ("sync", 1);
    rig.set ("feedback", 35);
    rig.set ("divl", (float) noteDivisionIndex ("1/1"));
    rig.module->prepare (48000.0, 64, 2);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    // The tail query takes no tempo, so a silent block is run just to let the module see one.
    rig.run (b, 64, 60.0);
    // The constant is ln (0.001), so this counts the repeats until the echo is 60 dB down: about
    // 6.58 at 35 % feedback. That makes 26.82 s at 60 BPM and 7.08 s at 240 BPM, where the whole
    // note lasts 1 s.
    const double repeats = -6.9077554 / std::log (0.35);
    EXPECT_NEAR (rig.module->getTailLengthSeconds(), repeats * 4.0 + 0.5, 1e-3);
    rig.run (b, 64, 240.0);
    EXPECT_NEAR (rig.module->getTailLengthSeconds(), repeats * 1.0 + 0.5, 1e-3);
}

} // namespace
} // namespace vh::test
