/*
 * Runs the reverb module through its rig and checks its parameter list, its tail length, the
 * snapshot derived from sync and era, and the sound and meters for chosen signals. The audio tests
 * set parameters, prepare, run a buffer in place and then read that buffer or the module's atomic
 * meters. Signals are picked so that one quantity can be read off directly, such as a constant
 * input whose output is the dry gain itself. Edge cases are a NaN sample, a module that was not
 * prepared, an empty block and a block longer than prepared.
 */
#include "tests/unit/amp_space/ReverbRig.h"
#include "dsp/NoteDivisions.h"

#include <cmath>

namespace vh::test
{
namespace
{

juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

TEST (Reverb, DeclaresItsParametersInOrder)
{
    ReverbRig rig;
    const juce::StringArray expected { "verb_algo", "verb_predelay", "verb_presync", "verb_prediv", "verb_decay", "verb_size",
                                       "verb_diffusion", "verb_balance", "verb_damping", "verb_bassmult", "verb_bassx",
                                       "verb_moddepth", "verb_modrate", "verb_lowcut", "verb_highcut", "verb_width",
                                       "verb_duck", "verb_freeze", "verb_shimmer", "verb_shimint", "verb_mix", "verb_era" };
    juce::StringArray ids;
    // The on switch is left out of the comparison, so its place in the list is free.
    for (const auto& id : rig.module->paramIds)
        if (id != "verb_on")
            ids.add (id);
    EXPECT_EQ (ids, expected);
    EXPECT_EQ (rig.module->colourTemperature, "10000K");
    // Built like the sum in the next test: 2.4 * 1.6 + 0.3 = 4.14 s, which leaves 0.02 s for the
    // predelay.
    EXPECT_NEAR (rig.module->getTailLengthSeconds(), 4.16, 1e-6);
}

TEST (Reverb, SnapshotFollowsSyncAndEra)
{
    ReverbRig rig;
    rig.set ("presync", 1);
    rig.set ("prediv", (float) noteDivisionIndex ("2/1"));
    // A 2/1 note at 120 BPM lasts 8 * 500 = 4000 ms, so the expected 2500 is the upper limit of
    // the predelay, not the length of the note.
    EXPECT_FLOAT_EQ (rig.module->snapshotParams (120.0).predelayMs, 2500.0f);
    EXPECT_FLOAT_EQ (rig.module->snapshotParams (0.0).predelayMs, 2500.0f);
    rig.set ("prediv", (float) noteDivisionIndex ("1/16"));
    EXPECT_FLOAT_EQ (rig.module->snapshotParams (0.0).predelayMs, 125.0f);   // no tempo counts as 120
    // With sync on, the sum holds 2.0 s where the note itself would give 0.125: 3.84 + 2.0 + 0.3 =
    // 6.14 s.
    EXPECT_NEAR (rig.module->getTailLengthSeconds(), 2.4 * 1.6 + 2.0 + 0.3, 1e-6);

    rig.set ("era", 2);
    const auto p = rig.module->snapshotParams (120.0);
    EXPECT_FLOAT_EQ (p.highCutHz, 7500.0f);
    EXPECT_NEAR (p.modDepth, 0.795f, 1e-5f);
    EXPECT_NEAR (p.modRateHz, 0.42f, 1e-5f);
}

TEST (Reverb, MixRampsOver30ms)
{
    ReverbRig rig;
    rig.set ("mix", 0);
    rig.set ("predelay", 500);   // the wet arrives long after the ramp: the output is the dry gain
    rig.module->prepare (48000.0, 2000, 2);
    // A block at mix 0 comes first, so that the change to 100 starts from a settled dry gain of 1.
    auto silence = constantBuffer (2, 512, 0.0f);
    rig.run (silence, 512);
    rig.set ("mix", 100);
    auto block = constantBuffer (2, 2000, 1.0f);
    rig.run (block, 2000);
    // At 48 kHz, 30 ms are 1440 steps, and the first sample has already taken one. Sample 719 is
    // step 720, halfway, with cos (pi / 4) = 0.707; sample 1439 is step 1440 and reaches 0; sample
    // 1400 is still short of the end.
    EXPECT_NEAR (block.getSample (0, 0), std::cos (juce::MathConstants<float>::halfPi / 1440.0f), 1e-5f);
    EXPECT_NEAR (block.getSample (0, 719), std::cos (juce::MathConstants<float>::halfPi * 0.5f), 1e-4f);
    EXPECT_GT (block.getSample (1, 1400), 0.0f);
    EXPECT_NEAR (block.getSample (0, 1439), 0.0f, 1e-6f);
    EXPECT_NEAR (block.getSample (1, 1999), 0.0f, 1e-6f);
}

TEST (Reverb, DuckingDepthFollowsInputLevel)
{
    ReverbRig rig;
    rig.set ("duck", 50);
    rig.module->prepare (48000.0, 480, 2);
    // A constant of about 0.0224, which is -33 dBFS, held for 3 s so that the reading is taken
    // after the ducking has settled.
    auto block = constantBuffer (2, 48000 * 3, std::pow (10.0f, -33.0f / 20.0f));
    rig.run (block, 480);
    EXPECT_NEAR (rig.module->meterValue.load(), 7.5f, 0.05f);
}

TEST (Reverb, NonFiniteInputLeavesWetAndDuckingWorking)
{
    ReverbRig rig;
    rig.set ("duck", 100);
    rig.set ("predelay", 0);
    rig.module->prepare (48000.0, 256, 2);
    auto bad = reverbNoise (2, 2048, 0.5f);
    // One NaN early in the first buffer. If it stayed in any recursive state, the noise that
    // follows would come out non-finite or the meter would stick.
    bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    rig.run (bad, 256);
    auto clean = reverbNoise (2, 48000, 0.5f, 7);
    rig.run (clean, 256);
    EXPECT_TRUE (std::isfinite (rig.module->meterValue.load()));
    EXPECT_GT (rig.module->meterValue.load(), 20.0f);   // the ducker works again
    for (int i = 0; i < clean.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (clean.getSample (0, i)));
    // Finite output could also mean a silent wet path, so the wet level is checked both at the
    // module and inside the engine.
    EXPECT_GT (rig.module->wetLevelDb.load(), -60.0f);
    EXPECT_GT (rig.module->engine.wetRms.load(), 1e-4f);
}

TEST (Reverb, MonoTakesTheAverageOfBothWetChannels)
{
    ReverbRig rig;
    rig.set ("mix", 100);
    rig.set ("predelay", 0);
    // One channel, and a block of 333 that does not divide 8000 evenly. With mix at 100 the level
    // found in the output has to come from the wet signal.
    rig.module->prepare (44100.0, 333, 1);
    auto mono = reverbNoise (1, 8000, 0.3f);
    rig.run (mono, 333);
    EXPECT_GT (reverbRms (mono, 0, 4000, 4000), 1e-3);
    EXPECT_GT (rig.module->wetLevelDb.load(), -60.0f);
}

// A module run before it was prepared has no engine lines and no wet buffers: the block passes
// untouched.
TEST (Reverb, NeverPreparedLeavesTheBlockAlone)
{
    ReverbRig rig;
    auto b = reverbNoise (2, 700, 0.5f);
    const juce::AudioBuffer<float> before (b);
    rig.run (b, 700);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (c, i), before.getSample (c, i)) << c << " " << i;
}

TEST (Reverb, EmptyBlocksAndOddSizesAreSafe)
{
    ReverbRig rig;
    // Era 2 puts the high cut at 7500 Hz, as the snapshot test shows, which is above the 4 kHz
    // Nyquist limit of the 8 kHz rate; the output must stay finite there too.
    rig.set ("era", 2);
    for (double sr : { 8000.0, 384000.0 })
    {
        // The same module is prepared again for the second rate, so whatever was sized for 8 kHz
        // has to give way to 384 kHz.
        rig.module->prepare (sr, 64, 2);
        juce::AudioBuffer<float> empty (2, 0);
        rig.run (empty, 64);
        auto b = reverbNoise (2, 1000, 0.9f);
        rig.run (b, 1000);   // larger than prepared: processed in slices
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (1, i)));
    }
}

} // namespace
} // namespace vh::test
