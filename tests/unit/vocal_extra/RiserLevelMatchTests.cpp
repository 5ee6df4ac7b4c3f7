#include "tests/unit/vocal_extra/RiserRig.h"

namespace vh::test
{
namespace
{

// Stages each input block into a loudness curve and measures it, as the modules ahead of the
// riser in a chain with a level match do.
struct ReferenceStager
{
    explicit ReferenceStager (int capacity)
    {
        curve.meter.prepare (48000.0);
        curve.audio.setSize (2, capacity);
        curve.loudness1s.assign ((size_t) (capacity / LoudnessCurve::frameSize + 1), LoudnessMeter::floorLufs);
        curve.loudness3s = curve.loudness1s;
    }

    void stage (const juce::AudioBuffer<float>& block, float gainDb)
    {
        measureLoudnessCurve (curve, curve.totalSamples);   // what is left of the last block
        const int n = block.getNumSamples();
        const float gain = juce::Decibels::decibelsToGain (gainDb, -200.0f);
        for (int c = 0; c < 2; ++c)
        {
            curve.audio.copyFrom (c, 0, block, c, 0, n);
            curve.audio.applyGain (c, 0, n, gain);
        }
        curve.totalSamples = n;
        curve.position = 0;
        curve.numChannels = 2;
        ++curve.generation;
        measureLoudnessCurve (curve, n);
    }

    LoudnessCurve curve;
};

struct MatchCase
{
    const char* label;
    float referenceDb;   // the reference's level against the riser's input
    float targetDb;      // where the level match heads
};

class RiserLevelMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P (RiserLevelMatch, HeadsForTheReferenceWithinSixDecibels)
{
    const auto& c = GetParam();
    RiserRig rig;
    ReferenceStager reference (480);
    rig.riser().loudnessReference = &reference.curve;
    rig.prepare (48000.0, 480);

    const auto input = sine (2, 480 * 400, 1000.0, 48000.0, 0.1f);   // inside the pass's flat band
    juce::AudioBuffer<float> block (2, 480);
    int targetSetAt = -1;
    for (int b = 0; b < 400; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, b * 480, 480);
        reference.stage (block, c.referenceDb);
        rig.run (block, 480);
        if (targetSetAt < 0 && rig.riser().levelTargetDb != 0.0f)
            targetSetAt = b;
        // A target at the limit holds from the first moment: 1.5 s later the gain is 1 - 1/e of the way.
        if (targetSetAt >= 0 && b == targetSetAt + 150 && std::abs (c.targetDb) == 6.0f)
        {
            EXPECT_NEAR (rig.riser().levelGainDb, c.targetDb * (1.0f - std::exp (-1.0f)), 0.08f) << c.label;
        }
    }
    if (c.targetDb == 0.0f)
    {
        EXPECT_EQ (targetSetAt, -1) << c.label;
        EXPECT_EQ (rig.riser().levelGainDb, 0.0f) << c.label;
        return;
    }
    ASSERT_GE (targetSetAt, 0) << c.label;
    EXPECT_LE (targetSetAt, 9) << c.label << ": the riser's meter needs one 100 ms block";
    EXPECT_NEAR (rig.riser().levelTargetDb, c.targetDb, 0.15f) << c.label;

    // The output carries the gain: against the input 67 samples earlier.
    const double outDb = 20.0 * std::log10 (rms (block, 0, 0, 480));
    double inSum = 0.0;
    for (int i = 0; i < 480; ++i)
        inSum += std::pow ((double) input.getSample (0, 399 * 480 + i - 67), 2.0);
    const double inDb = 10.0 * std::log10 (inSum / 480.0);
    EXPECT_NEAR (outDb - inDb, rig.riser().levelGainDb, 0.05) << c.label;
}

INSTANTIATE_TEST_SUITE_P (References, RiserLevelMatch,
                          ::testing::Values (MatchCase { "10 dB louder: held at +6", 10.0f, 6.0f },
                                             MatchCase { "3 dB quieter", -3.0f, -3.0f },
                                             MatchCase { "12 dB quieter: held at -6", -12.0f, -6.0f },
                                             MatchCase { "below -50 LUFS: ignored", -80.0f, 0.0f }));

// A reference that stops staging goes stale after 8192 samples, and the target returns to 0.
TEST (RiserLevelMatchStale, TargetReturnsToZero)
{
    RiserRig rig;
    ReferenceStager reference (256);
    rig.riser().loudnessReference = &reference.curve;
    rig.prepare (48000.0, 256);
    auto source = noise (2, 256 * 100, 0.1f, 4);
    juce::AudioBuffer<float> block (2, 256);
    for (int b = 0; b < 100; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, b * 256, 256);
        reference.stage (block, 10.0f);
        rig.run (block, 256);
    }
    ASSERT_EQ (rig.riser().levelTargetDb, 6.0f);

    // The age counts from the start of the last staged block: 256 + 31 * 256 = 8192 samples later
    // it is still fresh; the next sub-block of 32 makes it stale.
    for (int b = 0; b < 31; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, b * 256, 256);
        rig.run (block, 256);
    }
    EXPECT_EQ (rig.riser().levelTargetDb, 6.0f);
    rig.run (block, 256);
    EXPECT_EQ (rig.riser().levelTargetDb, 0.0f);
    EXPECT_GT (rig.riser().levelGainDb, 0.0f) << "the gain glides back";
}

} // namespace
} // namespace vh::test
