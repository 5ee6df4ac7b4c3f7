#include "tests/unit/glue/GlueRig.h"

#include <vector>

// The Beat role at 48 kHz: what it publishes, what it hears and the pocket it carves.
namespace vh::test
{
namespace
{

constexpr int linkC = 2;

using WendalBeat = GlueTest;

TEST_F (WendalBeat, WithNoVocalAnywhereTheBeatPassesBitForBit)
{
    GlueRig rig ("Beat", linkC);
    rig.set ("pocket", 100.0f);
    auto in = noise (2, 48000, 0.2f, 21);
    in.setSample (1, 7, -0.7f);
    auto out = in;
    rig.run (out, 256);
    EXPECT_TRUE (identical (in, out));
    for (float target : rig.glue().pocketTargetsDb)
        EXPECT_EQ (target, 0.0f);
    EXPECT_EQ (rig.glue().pocketDb.load(), 0.0f);
    EXPECT_EQ (rig.glue().linkState.load(), 0);
    EXPECT_FALSE (rig.glue().linked.load());
}

// A silent beat measures exactly -120 dB in every presence band, so the vocal's levels set the
// overlap exactly: full depth 3 dB above the beat, half depth 3 dB below, none 9 dB below.
struct DepthCase
{
    float vocalAboveBeatDb;
    float activity;
    float share;   // of the band's full depth
};

class WendalBeatDepth : public GlueTestWithParam<DepthCase> {};

TEST_P (WendalBeatDepth, EachBandGetsItsShareOfItsDepth)
{
    const auto& c = GetParam();
    GlueRig rig ("Beat", linkC);
    rig.set ("pocket", 100.0f);
    float vocalDb[5];
    for (auto& v : vocalDb)
        v = -120.0f + c.vocalAboveBeatDb;
    publishTestVocal (linkC, c.activity, vocalDb);
    auto block = silence (2, 32);
    rig.run (block);

    const float depths[5] = { -2.5f, -4.0f, -5.5f, -4.5f, -3.0f };
    for (int b = 0; b < 5; ++b)
        EXPECT_NEAR (rig.glue().pocketTargetsDb[b], c.share * depths[b], 1e-4f) << "band " << b;
    EXPECT_NEAR (rig.glue().pocketDb.load(), c.share * -5.5f, 1e-4f);
    EXPECT_EQ (rig.glue().linkState.load(), 1);
}

INSTANTIATE_TEST_SUITE_P (Overlaps, WendalBeatDepth,
                          ::testing::Values (DepthCase { 3.0f, 1.0f, 1.0f }, DepthCase { 20.0f, 1.0f, 1.0f },
                                             DepthCase { -3.0f, 1.0f, 0.5f }, DepthCase { -9.0f, 1.0f, 0.0f },
                                             DepthCase { -30.0f, 1.0f, 0.0f }, DepthCase { 3.0f, 0.5f, 0.5f },
                                             DepthCase { 3.0f, 0.0f, 0.0f }));

TEST_F (WendalBeat, RunsAHundredSampleBlockAsThirtyTwoThirtyTwoThirtyTwoAndFour)
{
    // The clock is read once at the start of every sub-block; the meter's running block count
    // tells how far the sub-blocks before it went.
    static WendalGlue* observed = nullptr;
    static std::vector<int> counts;
    counts.clear();
    counts.reserve (16);
    setGlueClockSource ([]() noexcept {
        counts.push_back (observed->ownMeter.blockCount);
        return GlueClock::now();
    });

    GlueRig rig ("Beat", linkC);
    observed = &rig.glue();
    auto in = noise (2, 100, 0.1f, 3);
    rig.glue().process (in, rig.context);
    EXPECT_EQ (counts, (std::vector<int> { 0, 32, 64, 96 }));
    EXPECT_EQ (rig.glue().ownMeter.blockCount, 100);
}

// The core passes a sidechain once it has carried signal, and keeps passing it when it falls
// silent: the vocal stays linked, but a silent vocal is not active and nothing is carved.
TEST_F (WendalBeat, ASilentSidechainLinksAVocalThatIsNotActive)
{
    GlueRig rig ("Beat", linkC);
    rig.set ("pocket", 100.0f);
    auto in = noise (2, 48000, 0.1f, 31);
    auto out = in;
    const auto side = silence (2, 48000);
    rig.run (out, 512, &side);
    EXPECT_EQ (rig.glue().linkState.load(), 1);
    EXPECT_TRUE (rig.glue().linked.load());
    EXPECT_EQ (rig.glue().vocalActivity, 0.0f);
    EXPECT_EQ (rig.glue().pocketDb.load(), 0.0f);
    EXPECT_TRUE (identical (in, out));
}

TEST_F (WendalBeat, AVocalOnTheSidechainCarvesUntilItFallsSilent)
{
    GlueRig rig ("Beat", linkC);
    rig.set ("pocket", 100.0f);
    const int second = 48000;
    auto in = noise (2, 4 * second, 0.05f, 41);
    auto side = noise (2, 4 * second, 0.1f, 42);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (side.getWritePointer (c, second), 3 * second);

    auto out = in;
    juce::AudioBuffer<float> singing (out.getArrayOfWritePointers(), 2, 0, second);
    rig.run (singing, 512, &side);
    EXPECT_NEAR (rig.glue().vocalActivity, 1.0f, 1e-3f) << "the sidechain vocal is heard";
    EXPECT_LT (rig.glue().pocketDb.load(), -2.0f);
    EXPECT_LT (rms (out, 0, second / 2, second / 2), rms (in, 0, second / 2, second / 2)) << "carved";

    // The rig hands each block a view at its own offset of the sidechain buffer.
    juce::AudioBuffer<float> rest (out.getArrayOfWritePointers(), 2, second, 3 * second);
    juce::AudioBuffer<float> quiet (side.getArrayOfWritePointers(), 2, second, 3 * second);
    rig.run (rest, 512, &quiet);
    EXPECT_EQ (rig.glue().linkState.load(), 1);
    EXPECT_LT (rig.glue().vocalActivity, 1e-6f);
    EXPECT_GT (rig.glue().pocketDb.load(), -1e-4f);
    for (int c = 0; c < 2; ++c)
        for (int i = 4 * second - 4800; i < 4 * second; ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i)) << "released: " << c << " / " << i;
}

// A singing vocal published in the link channel with a strong 2.5 kHz band; the beat is a 2.5 kHz
// tone, cut at the bell's centre by exactly the bell's gain.
struct CutCase
{
    float pocketPercent;
    int channels;
    float cutDb;
};

class WendalBeatCut : public GlueTestWithParam<CutCase> {};

TEST_P (WendalBeatCut, TheVocalsBandCutsTheBeatByItsDepthTimesPocket)
{
    const auto& c = GetParam();
    GlueRig rig ("Beat", linkC);
    rig.set ("pocket", c.pocketPercent);
    const float vocalDb[5] = { -120.0f, -120.0f, 0.0f, -120.0f, -120.0f };

    const int total = 48000;
    auto in = sine (c.channels, total, 2500.0, 48000.0, 0.1f);
    auto out = in;
    for (int start = 0; start < total; start += 480)
    {
        publishTestVocal (linkC, 1.0f, vocalDb);
        juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), c.channels, start, 480);
        rig.run (part, 480);
    }

    EXPECT_NEAR (rig.glue().pocketDb.load(), c.cutDb, 1e-4f);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        const double gain = 20.0 * std::log10 (rms (out, ch, total / 2, total / 2) / rms (in, ch, total / 2, total / 2));
        EXPECT_NEAR (gain, c.cutDb, 0.02) << "channel " << ch;
    }
    if (c.cutDb == 0.0f)
    {
        EXPECT_TRUE (identical (in, out));
    }
}

INSTANTIATE_TEST_SUITE_P (Pockets, WendalBeatCut,
                          ::testing::Values (CutCase { 100.0f, 2, -5.5f }, CutCase { 50.0f, 2, -2.75f },
                                             CutCase { 0.0f, 2, 0.0f }, CutCase { 100.0f, 1, -5.5f }));

TEST_F (WendalBeat, AMonoBeatIsMeasuredAndCarvedLikeTheSameSignalOnBothChannels)
{
    const float vocalDb[5] = { -10.0f, -10.0f, -10.0f, -10.0f, -10.0f };
    const auto source = noise (1, 24000, 0.1f, 51);
    juce::AudioBuffer<float> outputs[2];
    float lufs[2] {};
    float crest[2] {};
    for (int channels : { 1, 2 })
    {
        GlueTest::SetUp();   // a fresh epoch for each run
        GlueRig rig ("Beat", linkC);
        rig.set ("pocket", 100.0f);
        juce::AudioBuffer<float> out (channels, 24000);
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, 0, source, 0, 0, 24000);
        for (int start = 0; start < 24000; start += 480)
        {
            publishTestVocal (linkC, 1.0f, vocalDb);
            juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), channels, start, 480);
            rig.run (part, 480);
        }
        EXPECT_LT (rig.glue().pocketDb.load(), -1.0f) << channels;
        outputs[channels - 1] = out;
        lufs[channels - 1] = glueLinkTable().channels[linkC].beatLufs.load();
        crest[channels - 1] = glueLinkTable().channels[linkC].beatCrestDb.load();
    }
    EXPECT_EQ (std::memcmp (outputs[0].getReadPointer (0), outputs[1].getReadPointer (0), sizeof (float) * 24000), 0);
    EXPECT_EQ (std::memcmp (outputs[1].getReadPointer (0), outputs[1].getReadPointer (1), sizeof (float) * 24000), 0);
    EXPECT_NEAR (lufs[0], lufs[1], 1e-3f);
    EXPECT_EQ (crest[0], crest[1]);
}

// What the Beat publishes: its meter's short-term loudness, its crest factor and the density that
// follows from it, its band levels and the host tempo.
struct PublishCase
{
    const char* name;
    double bpm;
    float crestDb, crestTolerance;
    float density, densityTolerance;
};

juce::AudioBuffer<float> publishSignal (const char* name, int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    b.clear();
    const double pi = juce::MathConstants<double>::pi;
    for (int i = 0; i < samples; ++i)
    {
        float x = 0.0f;
        if (std::strcmp (name, "sine") == 0)
            x = 0.25f * (float) std::sin (2.0 * pi * 1000.0 * i / 48000.0);
        else if (std::strcmp (name, "gated sine") == 0)   // 2 ms on in every 10 ms
            x = (i % 480) < 96 ? 0.25f * (float) std::sin (2.0 * pi * 5000.0 * i / 48000.0) : 0.0f;
        else if (i % 12000 == 0)   // clicks
            x = 0.5f;
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    return b;
}

void PrintTo (const PublishCase& c, std::ostream* os) { *os << c.name; }

class WendalBeatPublishes : public GlueTestWithParam<PublishCase> {};

TEST_P (WendalBeatPublishes, ItsLoudnessCrestDensityAndTempo)
{
    const auto& c = GetParam();
    GlueRig rig ("Beat", linkC);
    rig.context.bpm = c.bpm;
    auto b = publishSignal (c.name, 3 * 48000 + 4000);
    rig.run (b, 512);

    const auto& channel = glueLinkTable().channels[linkC];
    EXPECT_EQ (channel.beatLufs.load(), rig.glue().ownMeter.shortTermLufs.load()) << c.name;
    EXPECT_EQ (rig.glue().beatLufs.load(), channel.beatLufs.load()) << c.name;
    EXPECT_GT (channel.beatLufs.load(), -70.0f) << c.name;
    const float crest = channel.beatCrestDb.load();
    EXPECT_NEAR (crest, c.crestDb, c.crestTolerance) << c.name;
    EXPECT_NEAR (channel.beatDensity.load(), c.density, c.densityTolerance) << c.name;
    EXPECT_FLOAT_EQ (channel.beatDensity.load(), juce::jlimit (0.0f, 1.0f, (16.0f - crest) / 12.0f)) << c.name;
    EXPECT_EQ (channel.beatBpm.load(), (float) c.bpm) << c.name;
    EXPECT_EQ (channel.beatOwner.load(), &rig.glue());
}

INSTANTIATE_TEST_SUITE_P (Signals, WendalBeatPublishes,
                          ::testing::Values (PublishCase { "sine", 93.0, 3.01f, 0.1f, 1.0f, 0.0f },
                                             PublishCase { "gated sine", 120.0, 10.0f, 0.6f, 0.5f, 0.05f },
                                             PublishCase { "clicks", 140.5, 33.0f, 10.0f, 0.0f, 0.0f }));

TEST_F (WendalBeat, PublishesItsOctaveBandsInOrder)
{
    GlueRig rig ("Beat", linkC);
    auto b = sine (2, 3 * 48000, 1000.0, 48000.0, 0.5f);   // 7.5 time constants of the 400 ms smoothing
    rig.run (b, 512);
    const auto& channel = glueLinkTable().channels[linkC];
    // A 1 kHz tone of power 0.125 sits at the peak of the 1 kHz band: -9 dB there, far less elsewhere.
    EXPECT_NEAR (channel.beatBandDb[5].load(), 10.0f * std::log10 (0.125f), 0.2f);
    const struct { int band; float below; } skirts[] = { { 0, -25.0f }, { 1, -25.0f }, { 2, -25.0f }, { 3, -20.0f },
                                                         { 4, -12.0f }, { 6, -12.0f }, { 7, -20.0f }, { 8, -25.0f },
                                                         { 9, -25.0f } };
    for (const auto& s : skirts)
        EXPECT_LT (channel.beatBandDb[s.band].load(), s.below) << s.band;
}

TEST_F (WendalBeat, SwitchingFromVocalToBeatDropsTheLookAheadAtTheNextSubBlock)
{
    GlueRig rig ("Vocal", linkC);
    rig.set ("look", 1.0f);
    rig.glue().reset();
    ASSERT_EQ (rig.glue().getLatencySamples(), 12000);
    auto first = noise (2, 4800, 0.1f, 61);
    rig.run (first, 480);
    EXPECT_EQ (first.getSample (0, 4799), 0.0f) << "delayed by 250 ms";

    rig.set ("role", 1.0f);
    auto in = noise (2, 4800, 0.1f, 62);
    auto out = in;
    rig.run (out, 480);
    EXPECT_TRUE (identical (in, out)) << "the beat is not delayed";
    EXPECT_EQ (rig.glue().getLatencySamples(), 0);
    EXPECT_FALSE (rig.glue().lookAheadActive.load());
}

} // namespace
} // namespace vh::test
