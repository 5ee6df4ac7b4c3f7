/*
 * Runs the riser through a rig and checks its parameters, latency, filter, rise curve, tempo sync,
 * echo and hall settings, ring-out, repeatability and allocations. A typical test sets parameters,
 * calls prepare, runs a buffer in blocks, then measures the output or reads the module's own
 * state. Setting before prepare matters where a test runs less audio than the 1200-sample rise
 * ramp, since the riser then starts at its target. The last test puts the riser in a processor and
 * checks that the dry path is delayed to match.
 */
#include "tests/unit/vocal_extra/RiserRig.h"
#include "tests/common/AllocationCounter.h"

#include <limits>

namespace vh::test
{
namespace
{

TEST (Riser, DeclaresItsParametersInOrder)
{
    RiserRig rig;
    const juce::StringArray expected { "rise_on", "rise_rise", "rise_sync", "rise_curve", "rise_filter", "rise_space",
                                       "rise_echo", "rise_phaser", "rise_drive", "rise_width", "rise_noise" };
    EXPECT_EQ (rig.riser().paramIds, expected);
    EXPECT_EQ (rig.riser().displayName, "Riser");
    EXPECT_TRUE (rig.riser().colourTemperature.isEmpty()) << "the chain builders set it";

    auto& state = rig.hosted.tree->state;
    const float defaults[] = { 0, 50, 100, 70, 50, 40, 30, 60, 35 };
    const char* floats[] = { "rise", "curve", "filter", "space", "echo", "phaser", "drive", "width", "noise" };
    for (int k = 0; k < 9; ++k)
    {
        auto* p = state.getParameter (paramId ("rise", floats[k]));
        ASSERT_NE (p, nullptr) << floats[k];
        EXPECT_FLOAT_EQ (state.getRawParameterValue (paramId ("rise", floats[k]))->load(), defaults[k]) << floats[k];
        // The text drops the fraction: 37.25 reads "37 %".
        EXPECT_EQ (p->getText (p->convertTo0to1 (37.25f), 64), "37 %") << floats[k];
        // 50 landing on 0.5 pins both the 0 to 100 range and the absence of skew.
        EXPECT_NEAR (p->convertTo0to1 (50.0f), 0.5f, 1e-6f) << floats[k] << " is linear";
    }
    auto* sync = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("rise_sync"));
    ASSERT_NE (sync, nullptr);
    EXPECT_EQ (sync->choices, juce::StringArray ({ "Manual", "1 bar", "2 bars", "4 bars", "8 bars", "16 bars" }));
    EXPECT_EQ (sync->getIndex(), 0);
}

TEST (Riser, ReportsOneLatencyAtEveryRateAndSetting)
{
    RiserRig rig;
    EXPECT_EQ (rig.riser().getTailLengthSeconds(), 8.0);
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 1, 64, 512 })
        {
            // The latency is fixed in samples, not in time: 67 samples last about 1.5 ms at 44.1
            // kHz and 0.35 ms at 192 kHz.
            rig.prepare (rate, block);
            EXPECT_EQ (rig.riser().alignDelay, 14) << rate;
            EXPECT_EQ (rig.riser().getLatencySamples(), 67) << rate << " / " << block;
            EXPECT_EQ (rig.riser().getMaxLatencySamples(), 67);
            EXPECT_NEAR (rig.riser().dcGain, 1.0048f, 0.0005f) << rate << " / " << block;
        }
    rig.set ("rise", 100);
    EXPECT_EQ (rig.riser().getLatencySamples(), 67) << "whatever the macro does";
}

// At rest only the oversampler's pass remains: the input, 67 samples late.
TEST (Riser, AtRestPassesTheInputLate)
{
    for (int channels : { 2, 1 })
    {
        // The amounts keep their defaults, such as Space 70 and Noise 35, so Rise at 0 has to
        // silence them by itself.
        RiserRig rig;
        rig.prepare (48000.0, 512, channels);
        rig.riser().reset();
        const int total = 48000;
        auto in = sine (channels, total, 1000.0, 48000.0, 0.5f);
        auto out = in;
        rig.run (out, 512);

        // The first 4000 samples are skipped so that the start of the sine does not count. Error
        // energy is then compared with signal energy: -70 dB means less than one ten-millionth of
        // it.
        double error = 0.0, signal = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int i = 4000; i < total; ++i)
            {
                const double d = (double) out.getSample (c, i) - in.getSample (c, i - 67);
                error += d * d;
                signal += (double) in.getSample (c, i - 67) * in.getSample (c, i - 67);
            }
        EXPECT_LT (10.0 * std::log10 (error / signal), -70.0) << channels << " channels";
        EXPECT_EQ (rig.riser().shownRise.load(), 0.0f);
        EXPECT_EQ (rig.riser().shownCutoffHz.load(), 10.0f);
        EXPECT_EQ (rig.riser().shownDecaySeconds.load(), 0.0f);
        EXPECT_EQ (rig.riser().tailLevel, 0.0f) << "no echo or hall work";
    }
}

// Filter alone at full rise: a 3 kHz high-pass with Q 2.3, times the 0.8 of the output gain.
TEST (Riser, FullRiseFilterIsAResonantHighPass)
{
    // At the 3 kHz corner the gain is Q times output gain: 20 log10 (2.3) is 7.2 dB, and 0.8 takes
    // off 1.9 dB, which leaves 5.3 dB. At 300 Hz, a decade lower, the second-order slope takes
    // about 40 dB, and the output gain brings that to about -42 dB.
    struct Case { double hz, expectedDb; };
    for (const auto& c : { Case { 300.0, -42.1 }, Case { 3000.0, 5.3 }, Case { 12000.0, -1.6 } })
    {
        RiserRig rig;
        // setAmounts writes Filter and Curve as well, so it has to come before the line that sets
        // Filter to 100.
        rig.setAmounts (0);
        rig.set ("filter", 100);
        rig.set ("rise", 100);
        rig.prepare();
        auto buffer = sine (2, 48000, c.hz, 48000.0, 0.25f);
        rig.run (buffer, 512);
        EXPECT_NEAR (rig.riser().cutoffHz, 3000.0f, 0.5f);
        EXPECT_NEAR (rig.riser().resonanceQ, 2.3f, 1e-5f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (gainDb (buffer, ch, 0.25, 24000), c.expectedDb, 0.2) << c.hz << " Hz, channel " << ch;
    }

    // Filter 0: the corner stays at 10 Hz whatever the rise.
    RiserRig rig;
    rig.set ("filter", 0);
    rig.set ("rise", 100);
    rig.prepare();
    auto buffer = sine (2, 2048, 300.0, 48000.0, 0.25f);
    rig.run (buffer, 512);
    EXPECT_EQ (rig.riser().shownCutoffHz.load(), 10.0f);
}

// Curve 0 gives the ramp itself, Curve 100 its cube.
TEST (Riser, CurveShapesTheRise)
{
    struct Case { float curve, expected; };
    // The expected values match an exponent that goes from 1 through 2 to 3: 0.5 stays 0.5, its
    // square is 0.25 and its cube 0.125.
    for (const auto& c : { Case { 0.0f, 0.5f }, Case { 50.0f, 0.25f }, Case { 100.0f, 0.125f } })
    {
        RiserRig rig;
        rig.set ("rise", 50);
        rig.set ("curve", c.curve);
        rig.prepare();
        juce::AudioBuffer<float> silence (2, 1024);
        silence.clear();
        rig.run (silence, 512);
        EXPECT_NEAR (rig.riser().shownRise.load(), c.expected, 1e-6f) << c.curve;
        // The corner moves by ratio, from 10 Hz at a shaped rise of 0 to 3000 Hz at 1. A shaped
        // rise of 0.25 gives 10 * 300^0.25, about 41.6 Hz.
        EXPECT_NEAR (rig.riser().cutoffHz, 10.0f * std::pow (300.0f, c.expected), 1e-2f) << c.curve;
    }
}

TEST (Riser, SyncRampsOverTheBarsWhilePlaying)
{
    RiserRig rig;
    rig.set ("rise", 80);
    rig.set ("sync", 3);   // "4 bars": 16 quarter notes
    rig.prepare();
    rig.context.isPlaying = true;

    struct Case { double ppq; float target; };
    // The target is the position within the 16 quarter notes, scaled by Rise. At 36 the position
    // is 4 into the third ramp, a quarter of the way, so 0.25 * 0.8 = 0.2. A position before the
    // start gives 0 and does not wrap: -3 taken as 13 would give 0.65.
    for (const auto& c : { Case { 0.0, 0.0f }, Case { 8.0, 0.4f }, Case { 15.99, 0.8f * 15.99f / 16.0f },
                           Case { 16.0, 0.0f }, Case { 36.0, 0.2f }, Case { -3.0, 0.0f } })
    {
        rig.context.ppqPosition = c.ppq;
        EXPECT_NEAR (rig.riser().riseTarget (rig.context), c.target, 1e-6f) << c.ppq;
    }

    // From the top of the ramp back to 0 at the bar line, within 25 ms (1200 samples).
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    rig.context.ppqPosition = 15.9;
    rig.run (block, 64);
    EXPECT_GT (rig.riser().riseRamp.current, 0.7f);
    rig.context.ppqPosition = 16.0;
    // Nineteen blocks of 64 make 1216 samples, the first multiple of 64 past the 1200 of the ramp.
    // After eighteen blocks, 1152 samples, the ramp must still be above 0, so a sudden jump fails
    // too.
    for (int done = 0; done < 1216; done += 64)
    {
        block.clear();
        // run moves the position on after each block. Left alone, it would lift the target off 0
        // and the ramp would not land there exactly.
        const double at = rig.context.ppqPosition;
        rig.run (block, 64);
        rig.context.ppqPosition = at;   // hold the position at the bar line
        if (done < 1152)
        {
            EXPECT_GT (rig.riser().riseRamp.current, 0.0f) << done;
        }
    }
    EXPECT_EQ (rig.riser().riseRamp.current, 0.0f);

    // Stopped: Rise acts directly.
    rig.context.isPlaying = false;
    EXPECT_NEAR (rig.riser().riseTarget (rig.context), 0.8f, 1e-6f);
    rig.set ("sync", 0);
    rig.context.isPlaying = true;
    EXPECT_NEAR (rig.riser().riseTarget (rig.context), 0.8f, 1e-6f) << "Manual";
}

TEST (Riser, EchoAndHallSettings)
{
    struct Case { double bpm; float leftMs, rightMs; };
    // The left time is three quarters of a beat and the right time a whole beat: at 120 BPM a beat
    // is 500 ms, so 375 and 500. A tempo of 0 counts as 120. The extremes are held at 20 and 400
    // BPM, whose beats last 3000 and 150 ms.
    for (const auto& c : { Case { 120.0, 375.0f, 500.0f }, Case { 0.0, 375.0f, 500.0f }, Case { 90.0, 500.0f, 666.6667f },
                           Case { 10.0, 2250.0f, 3000.0f }, Case { 1000.0, 112.5f, 150.0f } })
    {
        const auto p = Riser::echoParams (c.bpm, 1.0f, 0.5f);
        EXPECT_NEAR (p.timeLMs, c.leftMs, 1e-3f) << c.bpm;
        EXPECT_NEAR (p.timeRMs, c.rightMs, 1e-3f) << c.bpm;
        EXPECT_EQ (p.mode, 0);
        EXPECT_TRUE (p.pingPong);
    }
    EXPECT_NEAR (Riser::echoParams (120.0, 1.0f, 0.5f).feedback, 0.55f, 1e-6f);
    EXPECT_NEAR (Riser::echoParams (120.0, 0.0f, 0.5f).feedback, 0.25f, 1e-6f);
    EXPECT_NEAR (Riser::spaceParams (1.0f, 0.7f).decaySeconds, 6.1f, 1e-6f);
    EXPECT_NEAR (Riser::spaceParams (0.0f, 0.7f).decaySeconds, 1.2f, 1e-6f);

    // What the panel reads at full rise with the defaults, and with the sends at 0.
    RiserRig rig;
    rig.set ("rise", 100);
    rig.prepare();
    auto buffer = noise (2, 2048, 0.1f);
    rig.run (buffer, 512);
    EXPECT_NEAR (rig.riser().shownFeedback.load(), 0.55f, 1e-6f);
    EXPECT_NEAR (rig.riser().shownDecaySeconds.load(), 6.1f, 1e-5f);
    EXPECT_EQ (rig.riser().shownRise.load(), 1.0f);
    // With Rise still at 100, a send at 0 has to read 0 on the panel, not the 0.55 or 6.1 s that
    // the rise alone would give.
    rig.set ("echo", 0);
    rig.set ("space", 0);
    rig.run (buffer, 512);
    EXPECT_EQ (rig.riser().shownFeedback.load(), 0.0f);
    EXPECT_EQ (rig.riser().shownDecaySeconds.load(), 0.0f);
}

// Back at Rise 0 the returns ring out, and only then does the module go idle.
TEST (Riser, RingsOutThenIdles)
{
    RiserRig rig;
    rig.set ("rise", 100);
    rig.prepare();
    auto loud = noise (2, 24000, 0.3f);
    rig.run (loud, 512);

    rig.set ("rise", 0);
    const int block = 512;
    juce::AudioBuffer<float> silence (2, block);
    int blocks = 0;
    bool ringing = false;
    // The loop ends when the tail falls below 1e-6, which is -120 dB. The cap of 3750 blocks, 40
    // s, keeps a tail that never decays from hanging the test.
    for (; blocks < 48000 * 40 / block && rig.riser().tailLevel >= 1.0e-6f; ++blocks)
    {
        silence.clear();
        rig.run (silence, block);
        if (blocks == 48000 / block)   // one second later the tail still sounds
            ringing = silence.getMagnitude (0, block) > 1.0e-4f;
    }
    EXPECT_TRUE (ringing);
    EXPECT_LT (rig.riser().tailLevel, 1.0e-6f) << "still ringing after 40 s";
    // The ringing check runs at block 93, so the loop has to get past it for that result to mean
    // anything.
    EXPECT_GT (blocks, 48000 / block);

    // Idle: a few more blocks flush the oversampler, then the output is exact silence.
    for (int k = 0; k < 4; ++k)
    {
        silence.clear();
        rig.run (silence, block);
    }
    EXPECT_EQ (silence.getMagnitude (0, block), 0.0f);
    EXPECT_EQ (rig.riser().shownCutoffHz.load(), 10.0f);
    EXPECT_EQ (rig.riser().shownDecaySeconds.load(), 0.0f);
}

TEST (Riser, RendersAfterPrepareAreBitIdentical)
{
    RiserRig rig;
    rig.set ("rise", 70);
    rig.set ("noise", 100);
    rig.set ("drive", 80);
    rig.context.isPlaying = true;
    rig.set ("sync", 1);
    const auto input = noise (2, 30000, 0.2f, 5);

    // Each render starts from a fresh copy of the input and the same host position, so both passes
    // see the same sync ramp. What remains is the riser's own state, which prepare must put back
    // completely, its noise included, for the samples to match exactly.
    auto render = [&]
    {
        auto b = input;
        rig.context.ppqPosition = 1.5;
        rig.run (b, 480);
        return b;
    };
    rig.prepare (48000.0, 480);
    const auto first = render();
    rig.prepare (48000.0, 480);
    const auto second = render();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (c, i), second.getSample (c, i)) << c << ", " << i;
    // Two silent renders would also be identical, so the output must carry some level.
    EXPECT_GT (rms (first, 0, 0, input.getNumSamples()), 0.01);
}

// A mono block keeps the middle of what a stereo block with the same signal on both sides gives.
TEST (Riser, MonoIsTheMiddleOfStereo)
{
    RiserRig mono, stereo;
    for (auto* rig : { &mono, &stereo })
    {
        // With Rise at 100 and the amounts at 80 the whole effect is active, so its stages have to
        // agree in the middle, generated noise included.
        rig->set ("rise", 100);
        rig->setAmounts (80);
    }
    mono.prepare (48000.0, 256, 1);
    stereo.prepare (48000.0, 256, 2);
    const auto source = noise (1, 12000, 0.2f, 3);
    auto m = source;
    juce::AudioBuffer<float> s (2, source.getNumSamples());
    s.copyFrom (0, 0, source, 0, 0, source.getNumSamples());
    s.copyFrom (1, 0, source, 0, 0, source.getNumSamples());
    mono.run (m, 256);
    stereo.run (s, 256);
    // The middle is half the sum of left and right, in which anything added to one side and taken
    // from the other cancels.
    for (int i = 0; i < source.getNumSamples(); ++i)
        ASSERT_NEAR (m.getSample (0, i), 0.5f * (s.getSample (0, i) + s.getSample (1, i)), 1e-5f) << i;
    EXPECT_GT (std::abs (rms (s, 0, 6000, 6000) - rms (m, 0, 6000, 6000)), 1e-4) << "the width differs";
}

// Nothing the input does may leave a state non-finite: the next clean block plays again.
TEST (Riser, RecoversFromNonFiniteAndHugeInput)
{
    // 3e38 is finite but close to the float maximum of about 3.4e38, so squaring it or adding two
    // such samples overflows inside the module.
    struct Case { const char* label; float bad; float rise; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& c : { Case { "NaN at rest", nan, 0.0f }, Case { "NaN at full rise", nan, 100.0f },
                           Case { "infinity at full rise", -inf, 100.0f }, Case { "3e38 at full rise", 3.0e38f, 100.0f } })
    {
        RiserRig rig;
        rig.set ("rise", c.rise);
        rig.setAmounts (100);
        rig.prepare();
        auto before = sine (2, 4096, 440.0, 48000.0, 0.25f);
        rig.run (before, 512);
        const double level = rms (before, 0, 2048, 2048);

        auto bad = sine (2, 512, 440.0, 48000.0, 0.25f);
        // The step of 7 is odd, so the index alternates between even and odd and the 43 bad
        // samples fall on both channels in turn.
        for (int i = 100; i < 400; i += 7)
            bad.setSample (i % 2, i, c.bad);
        rig.run (bad, 512);

        auto after = sine (2, 48000, 440.0, 48000.0, 0.25f);
        rig.run (after, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < after.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (after.getSample (ch, i))) << c.label << " at " << i;
        // Finite output could still be silence. The level near the end has to come back to at
        // least 0.3 of what it was before the bad block.
        EXPECT_GT (rms (after, 0, 40000, 8000), 0.3 * level) << c.label;
        EXPECT_TRUE (std::isfinite (rig.riser().tailLevel)) << c.label;
    }
}

TEST (Riser, UnpreparedEmptyAndLongBlocksAreSafe)
{
    RiserRig rig;
    rig.set ("rise", 100);
    auto untouched = noise (2, 300, 0.5f);
    auto copy = untouched;
    rig.run (copy, 300);   // before prepare: left alone
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (copy.getSample (0, i), untouched.getSample (0, i));

    // At 8 kHz the band ends at 4 kHz, not far above the 3 kHz corner that full rise asks for. 384
    // kHz tests the other extreme.
    for (double rate : { 8000.0, 384000.0 })
    {
        rig.prepare (rate, 64);
        juce::AudioBuffer<float> empty (2, 0);
        rig.run (empty, 64);
        auto longer = noise (2, 1000, 0.5f);
        rig.run (longer, 1000);   // more than prepared: split into runs
        for (int i = 0; i < longer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (longer.getSample (1, i))) << rate;
        EXPECT_GT (rms (longer, 1, 500, 500), 0.01) << rate;
    }
}

TEST (Riser, ProcessAndResetAllocateNothing)
{
    LoudnessCurve reference;
    reference.audio.setSize (2, 512);
    reference.audio.clear();
    reference.loudness1s.assign (16, -20.0f);
    reference.loudness3s.assign (16, -20.0f);

    // Rise 0 and 100 take the riser through its resting path and its active one.
    for (float rise : { 0.0f, 100.0f })
    {
        RiserRig rig;
        rig.set ("rise", rise);
        rig.setAmounts (100);
        rig.set ("sync", 2);
        rig.context.isPlaying = true;
        rig.riser().loudnessReference = &reference;
        rig.prepare (48000.0, 512);
        // The buffers are made before the counter starts, so their own storage is not counted.
        auto buffer = noise (2, 512 * 20, 0.3f);
        juce::AudioBuffer<float> mono (1, 333);
        mono.clear();
        std::int64_t allocations = 0;
        {
            CountAllocations counter;
            rig.run (buffer, 512);
            // The reference's generation changes between two runs, so an allocation made in
            // response to it would be counted.
            ++reference.generation;
            rig.run (mono, 333);
            rig.riser().reset();
            rig.run (buffer, 256);
            // The count is read before the assertion, so nothing the test framework allocates is
            // part of it.
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0) << "rise " << rise;
    }
}

} // namespace
} // namespace vh::test

namespace vh::test
{
namespace
{

// In a processor the dry path waits for the riser: at rest a half-wet mix is the input, late.
TEST (RiserInAChain, TheDryPathLinesUpWithIt)
{
    auto p = makePrepared (48000.0, 512);
    // The processor may have latency of its own, so the test checks the difference that the riser
    // makes.
    const int before = p->getActiveLatency();
    std::atomic<float> on { 1.0f };
    appendModule (*p, std::make_unique<Riser>(), on);
    const int latency = p->getActiveLatency();
    EXPECT_EQ (latency, before + 67);
    // At 1 kHz a period is 48 samples. A dry path 67 samples early would be about 0.4 of a period
    // out of step and would cancel much of the wet signal, which the error measure below would
    // show.
    setParam (*p, "mix", 50.0f);

    const auto in = sine (2, 48000, 1000.0, 48000.0, 0.25f);
    const auto out = run (*p, in, 512);
    for (int c = 0; c < 2; ++c)
    {
        double error = 0.0, signal = 0.0;
        for (int i = 24000; i < 48000; ++i)
        {
            const double d = (double) out.getSample (c, i) - in.getSample (c, i - latency);
            error += d * d;
            signal += (double) in.getSample (c, i - latency) * in.getSample (c, i - latency);
        }
        EXPECT_LT (10.0 * std::log10 (error / signal), -60.0) << "channel " << c;
    }

    on = 0.0f;   // switched off it still counts: the latency never moves
    run (*p, in, 512);
    EXPECT_EQ (p->getActiveLatency(), latency);
}

} // namespace
} // namespace vh::test
