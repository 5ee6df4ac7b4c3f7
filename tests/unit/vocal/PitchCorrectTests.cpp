/*
 * Runs the pitch corrector through a test rig and checks its parameter list, derived sizes,
 * latency, published pitches and behaviour in the audio call. Settings are mostly made before
 * prepare, which fixes the sizes and the latency; one test changes the mode during processing and
 * follows the fade out, the switch and the fade in. Audio is processed in place, so a test that
 * compares output with input keeps a copy. Pitches are semitone numbers in which 220 Hz is 57, and
 * -1 means that no pitch is present.
 */
#include "tests/unit/vocal/PitchTestRig.h"
#include "tests/common/AllocationCounter.h"
#include <gtest/gtest.h>
#include <atomic>
#include <limits>
#include <cstdlib>
#include <new>

using namespace vh;


TEST (PitchCorrect, DeclaresItsParametersInOrder)
{
    // The comparison is sensitive to order, so inserting or moving a parameter fails here even if
    // the set of names is right.
    const juce::StringArray expected { "tune_key", "tune_scale", "tune_note0", "tune_note1", "tune_note2", "tune_note3",
                                       "tune_note4", "tune_note5", "tune_note6", "tune_note7", "tune_note8", "tune_note9",
                                       "tune_note10", "tune_note11", "tune_retune", "tune_humanize", "tune_flex",
                                       "tune_vibrato", "tune_transpose", "tune_input", "tune_mode", "tune_mix", "tune_formant" };
    for (bool midi : { false, true })
    {
        test::PitchRig rig (midi, 35.0f);
        auto ids = rig.tune->paramIds;
        // "tune_on" is taken out wherever it stands, so its position is not checked.
        ids.removeString ("tune_on");
        auto want = expected;
        // The MIDI variant only appends its extra parameter at the end; the other positions stay
        // the same.
        if (midi)
            want.add ("tune_midi");
        EXPECT_EQ (ids, want);
        EXPECT_EQ (rig.tune->colourTemperature, "7000K");

        auto& state = rig.tree->state;
        auto* retune = state.getParameter ("tune_retune");
        // The retune range is skewed: the middle of the control gives 60. The ranges in the loop
        // below are linear, so their middle is the mean of start and end.
        EXPECT_NEAR (retune->getNormalisableRange().convertFrom0to1 (0.5f), 60.0f, 0.01f);
        EXPECT_FLOAT_EQ (retune->convertFrom0to1 (retune->getDefaultValue()), 35.0f);
        EXPECT_EQ (state.getParameter ("tune_transpose")->getNormalisableRange().interval, 1.0f);
        for (auto key : { "tune_humanize", "tune_flex", "tune_vibrato", "tune_mix", "tune_formant" })
        {
            const auto range = state.getParameter (key)->getNormalisableRange();
            EXPECT_EQ (range.interval, 0.0f) << key;
            EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.5f), 0.5f * (range.start + range.end)) << key;
        }
        EXPECT_EQ (state.getParameter ("tune_note1")->getName (64), "Note C#");
        EXPECT_EQ (state.getParameter ("tune_scale")->getCurrentValueAsText(), "Major");
        EXPECT_EQ (state.getParameter ("tune_input")->getCurrentValueAsText(), "Alto / Tenor");
        if (midi)
        {
            EXPECT_EQ (state.getParameter ("tune_midi")->getCurrentValueAsText(), "Any Octave");
        }
    }
}

TEST (PitchCorrect, SizesFollowRateModeAndInputType)
{
    // The mode 0 latencies all equal 19.5 ms, rounded: 0.0195 x 48000 = 936 and 0.0195 x 44100 =
    // 859.95, so 860. Decimation brings the higher rates near 12 kHz (48000 / 4 = 12000, 88200 / 7
    // = 12600), while 16 and 8 kHz stay as they are.
    struct Case { double rate; int mode; int latency; int decim; };
    for (auto c : { Case { 48000.0, 0, 936, 4 }, Case { 48000.0, 1, 514, 4 }, Case { 44100.0, 0, 860, 4 },
                    Case { 44100.0, 1, 472, 4 }, Case { 96000.0, 0, 1872, 8 }, Case { 88200.0, 0, 1720, 7 },
                    Case { 16000.0, 0, 312, 1 }, Case { 8000.0, 0, 156, 1 } })
    {
        const auto s = PitchSizes::compute (c.rate, c.mode, 1);
        EXPECT_EQ (s.latencySamples, c.latency) << c.rate << " " << c.mode;
        EXPECT_EQ (s.decim, c.decim) << c.rate;
        // A frame is 16 decimated samples, so at 48 kHz it lasts 16 x 4 = 64 input samples.
        EXPECT_EQ (s.frameStep, 16 * c.decim);
    }
    const auto studio = PitchSizes::compute (48000.0, 0, 1);
    const auto live = PitchSizes::compute (48000.0, 1, 1);
    EXPECT_EQ (studio.maxLagD, 233);
    EXPECT_EQ (studio.maxPeriod, 924);
    EXPECT_EQ (studio.maxLag, 152);
    EXPECT_EQ (studio.minLag, 12);
    EXPECT_EQ (studio.maxPeriodT, 600);
    // At 48 kHz a hop of 192 samples is 4 ms; mode 1 shortens it to 120 samples, or 2.5 ms.
    EXPECT_EQ (studio.hop, 192);
    EXPECT_EQ (live.hop, 120);
    EXPECT_EQ (studio.grainDelay, 514);
    EXPECT_EQ (live.grainDelay, 384);
}

TEST (PitchCorrect, SnapshotRoundsTransposeAndIgnoresTinyFormant)
{
    // Halves round away from zero, so 2.5 and -2.5 give shifts of equal size.
    EXPECT_EQ (PitchSnapshot::fromValues (40, 30, 0, 100, 2.5f, 0, 100).transpose, 3);
    EXPECT_EQ (PitchSnapshot::fromValues (40, 30, 0, 100, -2.5f, 0, 100).transpose, -3);
    const auto tiny = PitchSnapshot::fromValues (40, 30, 0, 100, 0, 0.04f, 100);
    // The comparison is exact: 0.04 semitones would otherwise give a ratio of about 1.002, and the
    // formant would never be quite neutral.
    EXPECT_EQ (tiny.formantRatio, 1.0f);
    EXPECT_EQ (tiny.formantGain, 1.0f);
    const auto five = PitchSnapshot::fromValues (40, 30, 0, 100, 0, 5.0f, 100);
    EXPECT_NEAR (five.formantRatio, std::pow (2.0f, 5.0f / 12.0f), 1e-6f);
    // Five semitones up add 20 x 0.07 = 1.4 dB.
    EXPECT_NEAR (five.formantGain, std::pow (10.0f, 0.07f), 1e-6f);
}

TEST (PitchCorrect, UnvoicedSoundIsTheInputDelayedByTheLatency)
{
    // Noise passes through plain grains that add up to the input again, up to the rounding of the
    // window normalisation; nothing of it comes out before the latency. Silence stays exact zeros.
    struct Case { int channels; int mode; int latency; bool silence; };
    for (auto c : { Case { 1, 0, 936, false }, Case { 2, 0, 936, false }, Case { 2, 1, 514, false },
                    Case { 1, 1, 514, false }, Case { 2, 0, 936, true } })
    {
        test::PitchRig rig;
        // The mode has to be set before prepare, because the latency is read straight after it.
        rig.set ("mode", (float) c.mode);
        rig.tune->prepare (48000.0, 512, c.channels);
        ASSERT_EQ (rig.tune->getLatencySamples(), c.latency);
        juce::AudioBuffer<float> audio (c.channels, 9000), original;
        juce::Random rng (7);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, c.silence ? 0.0f : rng.nextFloat() - 0.5f);
        original.makeCopyOf (audio);
        // 97 shares no factor with the hop sizes 192 and 120 or the frame step 64, so block
        // borders fall at changing places within hops and frames.
        rig.run (audio, 97);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const float y = audio.getSample (ch, i);
                // With a latency of 936, sample 935 must still be exactly zero and sample 936 is
                // compared with input sample 0.
                if (i < c.latency || c.silence)
                    ASSERT_EQ (y, 0.0f) << c.mode << " " << ch << " " << i;
                else
                    ASSERT_NEAR (y, original.getSample (ch, i - c.latency), 1e-5f) << c.mode << " " << ch << " " << i;
            }
    }
}

TEST (PitchCorrect, NonFiniteInputLeavesNoTrace)
{
    test::PitchRig rig;
    rig.tune->prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> audio (2, 24000);
    test::fillSine (audio, 48000.0, 220.0);
    // Even samples spoil the left channel and odd ones the right, and both get both kinds: 4000 is
    // infinity and 4002 NaN on the left, 4001 is infinity and 4005 NaN on the right.
    for (int i = 4000; i < 4100; ++i)
        audio.setSample (i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                              : std::numeric_limits<float>::infinity());
    rig.run (audio, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << c << " " << i;
    // The 19900 good samples after the burst, about 0.4 s, must be enough to find the tone again.
    EXPECT_NEAR (rig.tune->detectedPitch.load(), 57.0f, 0.02f);
    // The correction feeds the pitch ratio of later frames, so a NaN held there would outlast the
    // burst.
    EXPECT_TRUE (std::isfinite (rig.tune->tracker.correction));
}

TEST (PitchCorrect, SteadyToneIsDetectedAndPublished)
{
    test::PitchRig rig;
    rig.tune->prepare (48000.0, 512, 2);
    EXPECT_EQ (rig.tune->detectedPitch.load(), -1.0f);
    juce::AudioBuffer<float> audio (2, 24000);
    test::fillSine (audio, 48000.0, 220.0);
    rig.run (audio, 480);
    EXPECT_NEAR (rig.tune->detectedPitch.load(), 57.0f, 0.02f);
    EXPECT_EQ (rig.tune->targetPitch.load(), 57.0f);   // A is in C major
    EXPECT_GT (rig.tune->detectedHistory.getNumReady(), 0);

    // Silence ends the phrase: detected and output pitch -1, the target stays.
    audio.clear();
    rig.run (audio, 480);
    EXPECT_EQ (rig.tune->detectedPitch.load(), -1.0f);
    EXPECT_EQ (rig.tune->outputPitch.load(), -1.0f);
    EXPECT_EQ (rig.tune->targetPitch.load(), 57.0f);

    // A prepare keeps what the panel has not yet read from the history.
    const int ready = rig.tune->detectedHistory.getNumReady();
    rig.tune->prepare (44100.0, 512, 2);
    EXPECT_EQ (rig.tune->detectedHistory.getNumReady(), ready);
}

TEST (PitchCorrect, TakesANewModeWhileProcessingWithoutAllocating)
{
    test::PitchRig rig;
    rig.tune->prepare (48000.0, 256, 2);
    EXPECT_EQ (rig.tune->getLatencySamples(), 936);
    EXPECT_EQ (rig.tune->getMaxLatencySamples(), 936);
    juce::AudioBuffer<float> audio (2, 256);
    double phase = 0.0;
    // The phase is carried from block to block, so the tone has no jumps that could disturb the
    // detector or the peak readings.
    test::fillSine (audio, 48000.0, 220.0, 0.5f, &phase);
    rig.run (audio, 256);

    rig.set ("mode", 1.0f);
    int processed = 0;
    float lastPeak = 1.0f;
    {
        test::CountAllocations allocations;
        // The switch happens inside the audio call, without a prepare. The loop gives up after
        // 48000 samples, one second, so the latency is checked again below.
        while (rig.tune->getLatencySamples() != 514 && processed < 48000)
        {
            test::fillSine (audio, 48000.0, 220.0, 0.5f, &phase);
            rig.run (audio, 256);
            processed += 256;
            // After the loop this holds the peak of the block in which the new latency first
            // appeared.
            lastPeak = audio.getMagnitude (0, 0, 256);
        }
        EXPECT_EQ (allocations.count(), 0);
    }
    EXPECT_EQ (rig.tune->getLatencySamples(), 514);
    EXPECT_EQ (rig.tune->preparedMode.load(), 1);
    // The maximum covers both modes and does not shrink with the current one.
    EXPECT_EQ (rig.tune->getMaxLatencySamples(), 936);
    // 12 ms are 576 samples, and processed - 256 is the start of the switching block. If the fade
    // begins with the first block, it ends inside the third, and the switch comes at sample 768,
    // within the limit of 832.
    EXPECT_LE (processed - 256, 576 + 256);   // taken at the block start after the 12 ms fade
    EXPECT_EQ (lastPeak, 0.0f);   // faded out before the switch

    // It fades back in and then passes the input delayed by the new latency.
    for (int b = 0; b < 20; ++b)
    {
        test::fillSine (audio, 48000.0, 220.0, 0.5f, &phase);
        rig.run (audio, 256);
    }
    // One period of 220 Hz is 218 samples, so a 256-sample block holds a full cycle and its peak
    // is the tone's amplitude.
    EXPECT_NEAR (audio.getMagnitude (0, 0, 256), 0.5f, 0.01f);
}

TEST (PitchCorrect, ProcessingAllocatesNothing)
{
    // Marks, mark and plain grains, the formant rate, the shelf and a mix ramp all run here.
    test::PitchRig rig;
    rig.hardTune();
    rig.set ("transpose", 2.0f);
    rig.set ("formant", 3.0f);
    rig.tune->prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> audio (2, 48000);
    juce::Random rng (5);
    double phase = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // The first 36000 samples sweep from 150 to 294 Hz to run the voiced path; the noise after
        // them runs the unvoiced one.
        const float v = i < 36000 ? 0.4f * (float) std::sin (phase) : 0.2f * (rng.nextFloat() - 0.5f);
        phase += 2.0 * 3.141592653589793 * (150.0 + 0.004 * i) / 48000.0;
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    // The pointer is fetched before counting starts, so the lookup stays out of the count. Storing
    // through it changes the value without calling listeners.
    auto* mix = rig.tree->state.getRawParameterValue ("tune_mix");
    {
        test::CountAllocations allocations;
        rig.run (audio, 480);
        mix->store (40.0f);
        rig.run (audio, 480);
        EXPECT_EQ (allocations.count(), 0);
    }
    // Zero allocations would prove little if no marks had been placed. One pass of the sweep holds
    // about 166 cycles, so more than 100 marks shows that the voiced path ran.
    EXPECT_GT (rig.tune->resynth.markCount(), 100);
}
