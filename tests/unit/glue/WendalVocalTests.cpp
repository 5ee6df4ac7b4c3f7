#include "tests/unit/glue/GlueRig.h"

#include <functional>

// The Vocal role at 48 kHz: what it learns of the vocal, how it rides, matches, carves, glues,
// reverberates and protects it, against a beat published in its link channel or none.
namespace vh::test
{
namespace
{

constexpr int linkD = 3;
constexpr double fs = 48000.0;

int samplesOf (double seconds) { return (int) std::lround (seconds * fs); }

using WendalVocal = GlueTest;

// The vocal's reference learnt over 8 s at -20 LUFS, a pause of 1 s (the open gate's threshold lies
// 28 dB down, which the fast loudness passes after 322 ms; 0.3 s later a new phrase may start),
// then a phrase `offset` dB away.
juce::AudioBuffer<float> learnPausePhrase (int channels, float offsetDb, double phraseSeconds)
{
    return join ({ vocalTone (channels, samplesOf (8.0), -20.0f), silence (channels, samplesOf (1.0)),
                   vocalTone (channels, samplesOf (phraseSeconds), -20.0f + offsetDb) });
}

struct NoBeatCase
{
    float offsetDb;
    float expectedRideDb;   // towards the reference, within +-wend_range (9 dB)
};

class WendalVocalNoBeat : public GlueTestWithParam<NoBeatCase> {};

TEST_P (WendalVocalNoBeat, LevelsAPhraseTowardsItsOwnReferenceWithinTheRange)
{
    const auto c = GetParam();
    GlueRig rig ("Vocal", linkD);
    rig.set ("wend", 100.0f);
    auto audio = learnPausePhrase (2, c.offsetDb, 0.3);
    const int phraseStart = samplesOf (9.0);
    float largest = 0.0f;
    runBlocks (rig, audio, 480, nullptr, linkD, [&] (int end) {
        if (end > phraseStart)
            largest = std::max (largest, std::abs (rig.glue().rideDb.load()));
    });

    auto& g = rig.glue();
    // The reference drifts towards the new phrase by 0.3 s / 8 s of the gap meanwhile.
    EXPECT_NEAR (g.rideDb.load(), c.expectedRideDb, 0.3f) << c.offsetDb;
    EXPECT_LE (largest, 9.0f + 1e-4f);
    EXPECT_EQ (g.linkState.load(), 0);
    EXPECT_FALSE (g.linked.load());
    EXPECT_EQ (g.beatLufs.load(), -70.0f);
    EXPECT_EQ (g.airDb.load(), 0.0f);
    EXPECT_EQ (g.airRamp.current, 0.0f);
    EXPECT_EQ (g.presenceRamp.current, 0.0f);
    EXPECT_EQ (g.roomRamp.current, 0.0f);
    EXPECT_NEAR (g.spaceAmount.load(), 0.35f, 1e-6f) << "no beat: no Auto Space scaling";
}

INSTANTIATE_TEST_SUITE_P (Offsets, WendalVocalNoBeat,
                          ::testing::Values (NoBeatCase { -4.0f, 3.85f }, NoBeatCase { -15.0f, 9.0f },
                                             NoBeatCase { 15.0f, -9.0f }, NoBeatCase { 3.0f, -2.9f }));

// A vocal at -20 LUFS against a beat linked at a steady loudness, Sit 1.5 dB, Wend 100 %; Glue,
// Space and Tone Match at 0 and a beat duller than the vocal (no presence lift), so that the level
// change is the ride's alone.
struct SitCase
{
    float beatLufs;
    float rideDb;      // the target
    float appliedDb;   // what the vocal gets
};

class WendalVocalSit : public GlueTestWithParam<SitCase> {};

TEST_P (WendalVocalSit, RidesTheVocalToSitAboveTheBeat)
{
    const auto c = GetParam();
    GlueRig rig ("Vocal", linkD);
    rig.set ("wend", 100.0f);
    rig.set ("sit", 1.5f);
    rig.set ("glue", 0.0f);
    rig.set ("space", 0.0f);
    rig.set ("tone", 0.0f);
    TestBeat beat;
    beat.lufs = c.beatLufs;
    for (int b = 6; b < 10; ++b)
        beat.bandDb[b] = -100.0f;
    const auto in = vocalTone (2, samplesOf (4.0), -20.0f);
    auto audio = in;
    runBlocks (rig, audio, 480, &beat, linkD);

    auto& g = rig.glue();
    EXPECT_EQ (g.linkState.load(), 1);
    EXPECT_TRUE (g.linked.load());
    EXPECT_EQ (g.beatLufs.load(), c.beatLufs);
    EXPECT_NEAR (g.vocalLufs.load(), -20.0f, 0.1f);
    EXPECT_NEAR (g.rideDb.load(), c.rideDb, 0.1f);
    const int last = samplesOf (3.5);
    EXPECT_NEAR (dbOf (rms (audio, 1, last, samplesOf (0.5)) / rms (in, 1, last, samplesOf (0.5))), c.appliedDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Beats, WendalVocalSit,
                          ::testing::Values (
                              // min(-14 + 1.5 + 20 + 3, 0 + clamp(-14 + 1.5 + 20, -18, 18)) = 7.5 under a
                              // ceiling of 16.5; a steady vocal's peak may rise 1 dB over its loudest.
                              SitCase { -14.0f, 7.5f, 1.0f },
                              // -30 + 1.5 + 20 = -8.5 under a ceiling of 0.5: cut in full.
                              SitCase { -30.0f, -8.5f, -8.5f }));

TEST_F (WendalVocal, ASidechainBeatWinsOverTheLinkChannel)
{
    GlueRig rig ("Vocal", linkD);
    TestBeat beat;
    beat.lufs = -14.0f;
    beat.bpm = 240.0f;
    rig.context.bpm = 50.0;
    const auto side = vocalTone (2, samplesOf (1.0), -30.0f, 1000.0);
    auto audio = vocalTone (2, samplesOf (1.0), -20.0f);
    for (int start = 0; start < audio.getNumSamples(); start += 480)
    {
        publishTestBeat (linkD, beat);
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2, start, 480);
        juce::AudioBuffer<float> sidePart (const_cast<float* const*> (side.getArrayOfReadPointers()), 2, start, 480);
        rig.run (part, 480, &sidePart);
    }
    auto& g = rig.glue();
    EXPECT_EQ (g.linkState.load(), 2);
    EXPECT_NEAR (g.beatLufs.load(), -30.0f, 0.2f) << "the sidechain's short-term loudness";
    EXPECT_NEAR (g.reverbParams.predelayMs, 125.0f, 1e-4f) << "the host's tempo, not the link's";
}

TEST_F (WendalVocal, WendZeroLeavesRideToneAndRoomAloneAndSpaceAtFortyPercent)
{
    GlueRig rig ("Vocal", linkD);
    rig.set ("wend", 0.0f);
    rig.set ("autospace", 0.0f);
    rig.set ("room", 100.0f);
    rig.set ("tone", 100.0f);
    TestBeat beat;   // loud, boomy and bright: every tone target would move at Wend 100 %
    beat.lufs = -10.0f;
    const float bands[10] = { 0, 5, 5, -5, -8, -10, 0, 0, 5, 5 };
    std::copy (std::begin (bands), std::end (bands), beat.bandDb);

    // A steady vocal, then a phrase 8 dB louder: the glue compresses it.
    auto audio = join ({ vocalTone (2, samplesOf (3.0), -26.0f), vocalTone (2, samplesOf (0.5), -18.0f) });
    float largestGr = 0.0f;
    runBlocks (rig, audio, 480, &beat, linkD, [&] (int) { largestGr = std::max (largestGr, rig.glue().meterValue.load()); });

    auto& g = rig.glue();
    EXPECT_EQ (g.linkState.load(), 1);
    EXPECT_EQ (g.rideDb.load(), 0.0f);
    EXPECT_EQ (g.rideGainDb, 0.0);
    EXPECT_EQ (g.airDb.load(), 0.0f);
    EXPECT_EQ (g.airRamp.current, 0.0f);
    EXPECT_EQ (g.presenceRamp.current, 0.0f);
    EXPECT_EQ (g.roomRamp.current, 0.0f);
    EXPECT_NEAR (g.spaceAmount.load(), 0.4f * 0.35f, 1e-6f);
    EXPECT_GT (largestGr, 1.0f) << "the glue still compresses";

    // The limiter and the look-ahead still work.
    rig.set ("look", 1.0f);
    auto loud = vocalTone (2, samplesOf (0.5), 0.0f);
    runBlocks (rig, loud, 480, &beat, linkD);
    EXPECT_EQ (rig.glue().getLatencySamples(), 12000);
    EXPECT_LE (loud.getMagnitude (0, loud.getNumSamples()), 0.841f + 1e-6f);
}

// Tone targets against a linked beat, Wend 100 %: the room bell from the beat's 63/125 Hz excess
// over its 1 kHz band; air and presence from the beat's and the vocal's own tilt.
TEST_F (WendalVocal, AnEightOhEightHeavyBeatCarvesTheRoomBellToMinusThreeAndAHalf)
{
    auto render = [] (float room, float& roomDb) {
        GlueRig rig ("Vocal", linkD);
        rig.set ("wend", 100.0f);
        rig.set ("glue", 0.0f);
        rig.set ("space", 0.0f);
        rig.set ("room", room);
        TestBeat beat;
        beat.lufs = -12.0f;
        const float bands[10] = { 0, -10, -10, -15, -20, -25, -30, -30, -30, -30 };   // 63/125 Hz 15 dB over 1 kHz
        std::copy (std::begin (bands), std::end (bands), beat.bandDb);
        auto audio = vocalTone (2, samplesOf (2.0), -20.0f, 260.0);
        runBlocks (rig, audio, 480, &beat, linkD);
        roomDb = rig.glue().roomRamp.current;
        return rms (audio, 0, samplesOf (1.5), samplesOf (0.5));
    };
    float carved = 0.0f, flat = 0.0f;
    const double withRoom = render (100.0f, carved);
    const double without = render (0.0f, flat);
    EXPECT_NEAR (carved, -3.5f, 1e-5f) << "clamp of 0.4 * 9 = 3.6";
    EXPECT_EQ (flat, 0.0f);
    EXPECT_NEAR (dbOf (withRoom / without), -3.5, 0.1) << "the bell's full cut at 260 Hz";
}

TEST_F (WendalVocal, GlueZeroNeitherCompressesNorSaturates)
{
    // Wend 0 and no space: what is left of the chain is the 70 Hz low cut.
    auto render = [] (float glue, juce::AudioBuffer<float>& audio, float& largestGr) {
        GlueRig rig ("Vocal", linkD);
        rig.set ("wend", 0.0f);
        rig.set ("space", 0.0f);
        rig.set ("glue", glue);
        largestGr = 0.0f;
        runBlocks (rig, audio, 480, nullptr, linkD, [&] (int) { largestGr = std::max (largestGr, rig.glue().meterValue.load()); });
    };
    // Steady, then 8 dB louder (under the ride's ceiling of 9 dB), with a second tone.
    auto in = join ({ vocalTone (2, samplesOf (2.0), -24.0f), vocalTone (2, samplesOf (0.5), -16.0f, 330.0) });
    auto plain = in, glued = in;
    float plainGr = 0.0f, gluedGr = 0.0f;
    render (0.0f, plain, plainGr);
    render (100.0f, glued, gluedGr);

    SvfSection lowCut;
    lowCut.sampleRate = fs;
    lowCut.designHighPass (70.0, 1.0 / 1.4144272);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (plain.getSample (c, i) - lowCut.processSample (c, in.getSample (c, i))));
    EXPECT_LT (worst, 2e-6f) << "ratio 1, no saturation, compressor gain 0 dB";
    EXPECT_EQ (plainGr, 0.0f);
    EXPECT_GT (gluedGr, 1.0f);
}

TEST_F (WendalVocal, AtGlueZeroTheCompressorGainIsTheMakeUp)
{
    GlueRig rig ("Vocal", linkD);
    rig.set ("wend", 0.0f);
    rig.set ("space", 0.0f);
    rig.set ("glue", 100.0f);
    // A quiet phrase with a loud 50 ms syllable every half second teaches the make-up some decibels.
    juce::AudioBuffer<float> learn (2, samplesOf (4.0));
    for (int i = 0; i < learn.getNumSamples(); ++i)
    {
        const float a = (i % samplesOf (0.5)) < samplesOf (0.05) ? 0.3f : 0.03f;
        const float v = a * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / fs);
        learn.setSample (0, i, v);
        learn.setSample (1, i, v);
    }
    runBlocks (rig, learn, 480);
    ASSERT_GT (rig.glue().makeupDb, 0.5f);

    // Glue 0 on a steady tone: after 1 s the ride has let go of what the syllables' ceiling took.
    rig.set ("glue", 0.0f);
    auto settle = vocalTone (2, samplesOf (1.0), -26.0f);
    runBlocks (rig, settle, 480);
    ASSERT_GT (rig.glue().makeupDb, 0.3f);

    auto tone = vocalTone (2, 20 * 960, -26.0f);
    auto out = tone;
    for (int k = 0; k < 20; ++k)
    {
        const float makeup = rig.glue().makeupDb;
        juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), 2, k * 960, 960);
        rig.run (part, 960);
        // The make-up drifts by under 0.04 dB over the block; the low cut passes 1 kHz at 0 dB.
        const double gainDb = dbOf (rms (out, 0, k * 960 + 480, 480) / rms (tone, 0, k * 960 + 480, 480));
        EXPECT_NEAR (gainDb, std::min (makeup, 6.0f), 0.05) << k;
        EXPECT_EQ (rig.glue().meterValue.load(), 0.0f);
    }
}

// A new phrase 6 dB under the learnt reference: the ride starts 40 ms into it and is full after
// 240 ms; with the look-ahead on, 30 ms and 110 ms.
struct RampCase
{
    bool look;
    double startsAfter, fullAfter;
};

class WendalVocalRamp : public GlueTestWithParam<RampCase> {};

TEST_P (WendalVocalRamp, ThePhraseRideRampsInAfterItsOnset)
{
    const auto c = GetParam();
    GlueRig rig ("Vocal", linkD);
    rig.set ("wend", 100.0f);
    rig.set ("look", c.look ? 1.0f : 0.0f);
    rig.glue().reset();
    auto audio = learnPausePhrase (2, -6.0f, 0.3);
    const int onset = samplesOf (9.0);
    std::vector<std::pair<double, float>> ride;   // seconds after the onset, rideDb
    runBlocks (rig, audio, 32, nullptr, linkD, [&] (int end) {
        if (end > onset)
            ride.emplace_back ((end - onset) / fs, rig.glue().rideDb.load());
    });

    // The gate opens within two sub-blocks of the onset (1.3 ms); the reference drifts by at
    // most 0.2 dB meanwhile.
    const double mid = 0.5 * (c.startsAfter + c.fullAfter);
    // Before the gate opens the target of the pause still holds.
    for (const auto& [t, db] : ride)
    {
        if (t < 0.0014)
            continue;
        if (t < c.startsAfter)
        {
            EXPECT_NEAR (db, 0.0f, 1e-6f) << t;
        }
        else if (t > c.startsAfter + 0.002 && t < c.fullAfter - 0.002)
        {
            EXPECT_GT (db, 0.0f) << t;
        }
        if (std::abs (t - mid) < 0.0005)
        {
            EXPECT_NEAR (db, 3.0f, 0.3f) << t;
        }
        if (t > c.fullAfter + 0.002)
        {
            EXPECT_NEAR (db, 6.0f, 0.35f) << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (LookAhead, WendalVocalRamp,
                          ::testing::Values (RampCase { false, 0.040, 0.240 }, RampCase { true, 0.030, 0.110 }));

struct TempoCase
{
    double hostBpm;
    float linkBpm;   // 0: no beat linked
    float predelayMs, decaySeconds;
};

class WendalVocalTempo : public GlueTestWithParam<TempoCase> {};

TEST_P (WendalVocalTempo, ThePlateTakesItsPreDelayAndDecayFromTheTempo)
{
    const auto c = GetParam();
    GlueRig rig ("Vocal", linkD);
    rig.context.bpm = c.hostBpm;
    TestBeat beat;
    beat.bpm = c.linkBpm;
    auto audio = vocalTone (2, 960, -20.0f);
    runBlocks (rig, audio, 480, c.linkBpm > 0.0f ? &beat : nullptr, linkD);
    const auto& p = rig.glue().reverbParams;
    EXPECT_NEAR (p.predelayMs, c.predelayMs, 1e-4f) << c.hostBpm << " / " << c.linkBpm;
    EXPECT_NEAR (p.decaySeconds, c.decaySeconds, 1e-5f) << c.hostBpm << " / " << c.linkBpm;
    EXPECT_EQ (p.algorithm, 1) << "Plate";
    EXPECT_EQ (p.size, 0.4f);
}

INSTANTIATE_TEST_SUITE_P (Tempi, WendalVocalTempo,
                          ::testing::Values (TempoCase { 240.0, 0.0f, 37.5f, 0.6f }, TempoCase { 50.0, 0.0f, 125.0f, 1.6f },
                                             TempoCase { 0.0, 0.0f, 75.0f, 0.96f }, TempoCase { 120.0, 0.0f, 62.5f, 0.8f },
                                             TempoCase { 500.0, 0.0f, 37.5f, 0.6f },
                                             TempoCase { 50.0, 240.0f, 37.5f, 0.6f }));

TEST_F (WendalVocal, AMonoVocalIsTheSameVocalOnBothSidesWithTheWetAveraged)
{
    // Steady, then louder, then a pause for the plate's tail; Space 100 % so the wet is plain.
    auto mono = join ({ vocalTone (1, samplesOf (1.0), -24.0f), vocalTone (1, samplesOf (0.5), -16.0f, 440.0),
                        silence (1, samplesOf (0.5)) });
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    stereo.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());

    GlueRig one ("Vocal", linkD), two ("Vocal", 2);
    for (auto* rig : { &one, &two })
        rig->set ("space", 100.0f);
    runBlocks (one, mono, 480, nullptr, linkD);
    runBlocks (two, stereo, 480, nullptr, 2);

    EXPECT_NEAR (one.glue().fastPower / two.glue().fastPower, 1.0, 1e-12) << "the mono mean square is doubled";
    EXPECT_EQ (one.glue().vocalLufs.load(), two.glue().vocalLufs.load());
    float worst = 0.0f, wet = 0.0f;
    for (int i = 0; i < mono.getNumSamples(); ++i)
    {
        const float average = 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i));
        worst = std::max (worst, std::abs (mono.getSample (0, i) - average));
        wet = std::max (wet, std::abs (stereo.getSample (0, i) - stereo.getSample (1, i)));
    }
    EXPECT_LT (worst, 1e-6f);
    EXPECT_GT (wet, 1e-3f) << "the plate's channels differ, so the average is a real test";
}

struct LoudCase
{
    const char* name;
    std::function<juce::AudioBuffer<float>()> signal;
};

class WendalVocalSafety : public GlueTestWithParam<LoudCase> {};

TEST_P (WendalVocalSafety, NoOutputSampleExceedsTheCeiling)
{
    GlueRig rig ("Vocal", linkD);
    rig.set ("wend", 100.0f);
    rig.set ("glue", 100.0f);
    rig.set ("space", 100.0f);
    rig.set ("sit", 8.0f);
    TestBeat beat;
    beat.lufs = -4.0f;   // a ride up of up to 18 dB
    auto audio = join ({ vocalTone (2, samplesOf (2.0), -40.0f), GetParam().signal() });
    runBlocks (rig, audio, 480, &beat, linkD);
    EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 0.841f * (1.0f + 1e-6f)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (FullScale, WendalVocalSafety,
                          ::testing::Values (LoudCase { "sine", [] { return vocalTone (2, samplesOf (1.0), 0.0f, 150.0); } },
                                             LoudCase { "noise", [] { return noise (2, samplesOf (1.0), 1.0f, 3); } },
                                             LoudCase { "square", [] {
                                                 auto b = silence (2, samplesOf (1.0));
                                                 for (int i = 0; i < b.getNumSamples(); ++i)
                                                     b.setSample (0, i, (i / 96) % 2 ? 1.0f : -1.0f), b.setSample (1, i, -b.getSample (0, i));
                                                 return b;
                                             } }));

TEST_F (WendalVocal, PublishedActivityRisesInTwentyAndFallsInEightyMillisecondsAfterTheHold)
{
    GlueRig rig ("Vocal", linkD);
    auto& published = glueLinkTable().channels[linkD].vocalActivity;
    // From reset the gate opens in the first sub-block of a vocal above -60 LUFS.
    auto sing = vocalTone (2, samplesOf (1.0), -20.0f);
    std::vector<float> rising;
    runBlocks (rig, sing, 32, nullptr, linkD, [&] (int) { rising.push_back (published.load()); });
    EXPECT_NEAR (rising[29], 1.0f - std::exp (-1.0f), 0.005f) << "after 20 ms (30 sub-blocks)";
    EXPECT_NEAR (rising[89], 1.0f - std::exp (-3.0f), 0.005f) << "after 60 ms";

    // Silence: the fast loudness falls (50 ms) below the open gate's threshold, 28 dB under the
    // reference, after 0.05 ln(10^2.8) = 322 ms; the gate holds 150 ms more, then the activity
    // falls with 80 ms.
    auto quiet = silence (2, samplesOf (1.0));
    std::vector<float> falling;
    runBlocks (rig, quiet, 32, nullptr, linkD, [&] (int) { falling.push_back (published.load()); });
    auto at = [&] (double seconds) { return falling[(size_t) (seconds * fs / 32.0) - 1]; };
    EXPECT_GT (at (0.465), 0.99f) << "held";
    const double closes = 0.3224 + 0.15;
    EXPECT_NEAR (at (closes + 0.080 + 0.002), std::exp (-1.0f), 0.03f);
    EXPECT_NEAR (at (closes + 0.240 + 0.002), std::exp (-3.0f), 0.01f);
}

TEST_F (WendalVocal, AResetInstanceSoundsLikeAFreshOne)
{
    auto in = join ({ vocalTone (2, samplesOf (1.0), -22.0f), noise (2, samplesOf (0.5), 0.3f, 21) });
    in.applyGain (1, 0, in.getNumSamples(), 0.7f);   // the channels differ
    TestBeat beat;
    beat.lufs = -16.0f;
    beat.bandDb[1] = beat.bandDb[2] = 10.0f;

    // Space 0: the plate's own reset keeps its modulation running (its engine's rule), so only
    // the dry chain can equal a fresh one sample for sample.
    GlueRig used ("Vocal", linkD);
    used.set ("look", 1.0f);
    used.set ("space", 0.0f);
    auto before = noise (2, samplesOf (1.0), 0.5f, 22);
    runBlocks (used, before, 480, &beat, linkD);
    used.glue().reset();
    auto a = in;
    runBlocks (used, a, 480, &beat, linkD);

    GlueRig fresh ("Vocal", linkD);
    fresh.set ("look", 1.0f);
    fresh.set ("space", 0.0f);
    fresh.glue().reset();
    auto b = in;
    runBlocks (fresh, b, 480, &beat, linkD);
    EXPECT_TRUE (identical (a, b));
}

TEST_F (WendalVocal, AnExplodingPlateIsResetAndItsWetSilenced)
{
    GlueRig rig ("Vocal", linkD);
    rig.set ("space", 100.0f);
    auto audio = vocalTone (2, 4800, -20.0f);
    runBlocks (rig, audio, 480);
    // Poison the plate's network: its next output is not finite.
    auto& line = rig.glue().reverb.tankLine[0].line;
    std::fill (line.buffer.begin(), line.buffer.end(), std::numeric_limits<float>::infinity());
    auto more = vocalTone (2, 9600, -20.0f);
    runBlocks (rig, more, 480);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < more.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (more.getSample (c, i))) << c << " / " << i;
    EXPECT_GT (rms (more, 0, 4800, 4800), 0.05) << "the vocal goes on";
}

} // namespace
} // namespace vh::test
