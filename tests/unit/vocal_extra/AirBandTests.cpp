/*
 * Drives the AirBand module through ToneRig and checks its parameters, its frequency glide, its
 * filter coefficients and its audio. The expected values come from outside the module: loaded
 * builds a reference cascade straight from the designer, and expectSameCoefficients or a
 * sample-by-sample comparison sets it against the module's own. The order of set and prepare
 * matters throughout. Settings stored before prepare are in force from the first sample, while
 * settings stored after it are glided to, unless reset is called.
 */
#include "modules/vocal_extra/AirBand.h"
#include "tests/unit/vocal_extra/AirExciterRig.h"

#include <gtest/gtest.h>

using vh::test::ToneRig;

namespace
{
using AirRig = ToneRig<vh::AirBand>;

// A cascade loaded with a design at once, as reset loads it.
vh::FilterCascade loaded (double freqHz, double gainDb, double rate)
{
    vh::BandDesign d;
    vh::designBandFilter (d, vh::BandType::air, 0, freqHz, gainDb, 1.0, rate);
    vh::FilterCascade c;
    c.setDesign (d, 1);
    return c;
}

void expectSameCoefficients (const vh::FilterCascade& a, const vh::FilterCascade& b, const char* what)
{
    // The counts must match before the loop, because it indexes b's sections by a's count. A
    // failed ASSERT returns from this helper only, so the calling test carries on.
    ASSERT_EQ (a.count, b.count) << what;
    for (int i = 0; i < a.count; ++i)
    {
        const auto &x = a.sections[i].current, &y = b.sections[i].current;
        EXPECT_DOUBLE_EQ (x.g, y.g) << what;
        EXPECT_DOUBLE_EQ (x.k, y.k) << what;
        EXPECT_DOUBLE_EQ (x.m0, y.m0) << what;
        EXPECT_DOUBLE_EQ (x.m1, y.m1) << what;
        EXPECT_DOUBLE_EQ (x.m2, y.m2) << what;
    }
    EXPECT_DOUBLE_EQ (a.gain, b.gain) << what;
}
} // namespace

TEST (AirBandParameters, ChoicesAndGain)
{
    AirRig rig ("air", "Air");
    auto* freq = dynamic_cast<juce::AudioParameterChoice*> (rig.param ("freq"));
    ASSERT_NE (freq, nullptr);
    EXPECT_EQ (freq->getName (64), "Air Freq");
    EXPECT_EQ (freq->choices, juce::StringArray ({ "2.5 kHz", "5 kHz", "10 kHz", "20 kHz", "40 kHz" }));
    EXPECT_EQ (freq->getIndex(), 2);

    auto* gain = rig.param ("gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getName (64), "Air Gain");
    EXPECT_FLOAT_EQ (gain->getNormalisableRange().start, 0.0f);
    EXPECT_FLOAT_EQ (gain->getNormalisableRange().end, 15.0f);
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getDefaultValue()), 0.0f);
    // The middle of the 0 to 15 dB range must be 7.5 dB, so the range is linear, without a skew.
    EXPECT_NEAR (gain->convertFrom0to1 (0.5f), 7.5f, 1e-4f);

    EXPECT_EQ (rig.module->getLatencySamples(), 0);
    EXPECT_EQ (rig.module->getTailLengthSeconds(), 0.0);
    // Raw values are rounded and then limited to the five choices: -3 gives index 0, 0.4 gives 0,
    // 1.6 gives 2, 3.49 gives 3 and 9 gives 4.
    for (float raw : { -3.0f, 0.4f, 1.6f, 2.0f, 3.49f, 9.0f })
        EXPECT_EQ (vh::AirBand::frequencyForChoice (raw),
                   vh::AirBand::choiceHz[std::clamp ((int) std::lround (raw), 0, 4)]) << raw;
}

// 10 -> 20 kHz glides on a log scale with a 25 ms time constant in 32-sample steps and lands
// exactly on 20000 Hz once within 1 Hz: after 358 steps, about 0.24 s at 48 kHz.
TEST (AirBandGlide, LogScaleAndExactLanding)
{
    AirRig rig ("air", "Air");
    // Stored before prepare, so the gain already stands at 6 dB and only the frequency moves in
    // this test.
    rig.set ("gain", 6.0f);
    rig.module->prepare (48000.0, 512, 2);
    // Stored after prepare, so the module has to glide from the default 10 kHz instead of starting
    // at 20 kHz.
    rig.set ("freq", 3.0f);

    // The share of the remaining log distance covered by one 32-sample step: 1 - exp (-32 / 1200),
    // about 0.0263.
    const double alpha = 1.0 - std::exp (-32.0 / (0.025 * 48000.0));
    juce::AudioBuffer<float> block (2, 32);
    int landedAt = -1;
    for (int step = 1; step <= 500 && landedAt < 0; ++step)
    {
        block.clear();
        rig.run (block, 32);
        const float f = rig.module->currentFreq;
        if (f == 20000.0f)
            landedAt = step;
        else
        {
            // After n steps the log distance ln 2 has shrunk by (1 - alpha)^n. Step 1 gives about
            // 10184 Hz.
            const double expected = 20000.0 * std::exp (-std::log (2.0) * std::pow (1.0 - alpha, step));
            // The tolerance narrows with the distance left: about 196 Hz at step 1, but only about
            // 0.07 Hz when the glide is 1 Hz from its target.
            ASSERT_NEAR (f, expected, 0.02 * (20000.0 - expected) + 0.05) << "step " << step;
        }
    }
    // Still -1 if 500 steps pass without an exact 20000, so a glide that only creeps closer fails
    // here.
    ASSERT_GT (landedAt, 0);
    const double seconds = landedAt * 32 / 48000.0;
    EXPECT_NEAR (seconds, 0.24, 0.01);

    // Landed is landed: nothing moves, and nothing is redesigned, from then on.
    rig.run (block, 32);
    EXPECT_EQ (rig.module->currentFreq, 20000.0f);
    expectSameCoefficients (rig.module->cascade, loaded (20000.0, 6.0, 48000.0), "after landing");
}

// The designer, not the module, limits the Air band (at 48 kHz, not at half the rate).
TEST (AirBandDesign, FortyKilohertzReachesTheDesignerUnchanged)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        AirRig rig ("air", "Air");
        rig.set ("freq", 4.0f);
        rig.set ("gain", 9.0f);
        // With both settings stored first, prepare loads the final design at once, and the
        // coefficients can be compared without running any audio.
        rig.module->prepare (rate, 512, 2);
        const auto what = juce::String (rate).toStdString();
        expectSameCoefficients (rig.module->cascade, loaded (40000.0, 9.0, rate), what.c_str());
    }
    // (At 44.1 kHz a band limited to 0.49 of the rate would be a different filter.)
    EXPECT_NE (loaded (40000.0, 9.0, 44100.0).sections[0].current.g, loaded (21609.0, 9.0, 44100.0).sections[0].current.g);
}

TEST (AirBandAudio, OneChannelAndChannelsBeyondTheSecond)
{
    AirRig rig ("air", "Air");
    rig.set ("gain", 12.0f);
    rig.module->prepare (48000.0, 512, 2);

    auto mono = vh::test::toneSignal (48000.0, 1024, 1, 0.3f, 12000.0, 0.2f);
    // Kept because run overwrites its buffer; the reference filter and the third channel below
    // both need the untouched signal.
    const auto input = mono;
    rig.run (mono, 256);
    auto reference = loaded (10000.0, 12.0, 48000.0);
    for (int i = 0; i < mono.getNumSamples(); ++i)
    {
        // One advance for each sample, ahead of the filtering. The comparison is exact, so the
        // reference has to take the same steps in the same order as the module.
        reference.advance();
        ASSERT_EQ (mono.getSample (0, i), (float) reference.processSample (0, input.getSample (0, i))) << i;
    }

    AirRig wide ("air", "Air");
    wide.set ("gain", 12.0f);
    wide.module->prepare (48000.0, 512, 2);
    auto three = vh::test::toneSignal (48000.0, 1024, 3, 0.3f, 12000.0);
    // toneSignal shifts the phase by 0.3 radians per channel, so its output serves only as a
    // buffer of the right size and is overwritten here.
    for (int c = 0; c < 3; ++c)   // the same signal on every channel
        three.copyFrom (c, 0, input, 0, 0, 1024);
    wide.run (three, 512);
    for (int i = 0; i < 1024; ++i)
    {
        // Channels 0 and 1 must match the mono run bit for bit, although that one used blocks of
        // 256 and this one 512. Channel 2 must leave with its input unchanged.
        ASSERT_EQ (three.getSample (1, i), mono.getSample (0, i)) << i;
        ASSERT_EQ (three.getSample (0, i), mono.getSample (0, i)) << i;
        ASSERT_EQ (three.getSample (2, i), input.getSample (0, i)) << i;
    }
}

// Host blocks of one sample still design at most once per 32 samples, and sound exactly like
// 512-sample blocks.
TEST (AirBandGlide, DesignsAtMostOncePer32SamplesWhateverTheBlock)
{
    AirRig tiny ("air", "Air"), large ("air", "Air");
    for (auto* r : { &tiny, &large })
    {
        // Prepared at the defaults first, so both modules then glide from 10 to 2.5 kHz and from 0
        // to 15 dB while the audio runs.
        r->module->prepare (48000.0, 512, 2);
        r->set ("freq", 0.0f);
        r->set ("gain", 15.0f);
    }
    auto a = vh::test::toneSignal (48000.0, 4096, 2, 0.3f, 3000.0, 0.2f);
    auto b = a;

    int designs = 0, previousRamp = 0;
    for (int i = 0; i < a.getNumSamples(); ++i)
    {
        // A view of sample i inside a, not a copy, so the output collects in a for the comparison
        // at the end.
        juce::AudioBuffer<float> one (a.getArrayOfWritePointers(), 2, i, 1);
        tiny.module->process (one, {});
        // Between designs the ramp only runs down, so a value above the previous one marks a new
        // design. Starting previousRamp at 0 lets the first design count too.
        const int ramp = tiny.module->cascade.sections[0].ramp;
        designs += ramp > previousRamp;   // a new design restarts the coefficient ramp at 32
        previousRamp = ramp;
    }
    // The lower bound keeps the test from passing when no design is seen at all. With a 25 ms time
    // constant the frequency is still over 100 Hz from 2.5 kHz after 4096 samples, so new designs
    // are due to the end.
    EXPECT_GE (designs, 100);   // still gliding over these 128 steps
    EXPECT_LE (designs, 4096 / 32);

    large.run (b, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}

TEST (AirBandAudio, ResetJumpsToTheSettings)
{
    AirRig rig ("air", "Air");
    rig.module->prepare (48000.0, 512, 2);
    rig.set ("freq", 1.0f);
    rig.set ("gain", 4.5f);
    // Without this call the new settings would be approached by a glide; after it, frequency, gain
    // and coefficients must be at their targets before any audio has run.
    rig.module->reset();
    EXPECT_EQ (rig.module->currentFreq, 5000.0f);
    EXPECT_EQ (rig.module->currentGain, 4.5f);
    expectSameCoefficients (rig.module->cascade, loaded (5000.0, 4.5, 48000.0), "after reset");
    // No ramp may be left over, or the coefficients would still be on the move in the first
    // samples after a reset.
    for (int i = 0; i < rig.module->cascade.count; ++i)
        EXPECT_EQ (rig.module->cascade.sections[i].ramp, 0);
}

TEST (AirBandAudio, RecoversFromNonFiniteInput)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        AirRig rig ("air", "Air"), fresh ("air", "Air");
        for (auto* r : { &rig, &fresh })
        {
            r->set ("gain", 10.0f);
            r->module->prepare (48000.0, 512, 2);
        }
        auto audio = vh::test::toneSignal (48000.0, 24000, 2, 0.3f, 9000.0, 0.1f);
        // Copied before the bad samples go in, so the second module hears the same signal without
        // them.
        auto reference = audio;
        // One bad sample per channel, at different positions but both inside the first 512-sample
        // block.
        audio.setSample (0, 300, bad);
        audio.setSample (1, 301, bad);
        rig.run (audio, 512);
        fresh.run (reference, 512);
        // The whole output must be finite, including the block that held the bad samples. The
        // levels are then compared only over the second half, from sample 12000 on, which leaves
        // the filter about a quarter of a second to settle.
        EXPECT_TRUE (vh::test::allFinite (audio));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (vh::test::rmsOf (audio, ch, 12000, 12000), vh::test::rmsOf (reference, ch, 12000, 12000), 1e-4);
    }
}
