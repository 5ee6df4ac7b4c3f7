#include "tests/unit/amp_space/AmpTestRig.h"

#include <cstring>

using namespace vh;
using namespace vh::test;

TEST (AmpCab, DeclaresItsParametersAndDefaultsDriveAndTrim)
{
    auto h = makeAmp();
    EXPECT_EQ (h->module->paramIds, juce::StringArray ({ "amp_on", "amp_amp", "amp_gain", "amp_bass", "amp_mid", "amp_treble",
                                                         "amp_cab", "amp_mic", "amp_level", "amp_autolevel" }));
    EXPECT_EQ (h->module->colourTemperature, "2700K");
    EXPECT_EQ (h->module->amp.get(), 1.0f);
    EXPECT_EQ (h->module->cab.get(), 1.0f);
    EXPECT_FLOAT_EQ (h->module->mic.get(), 30.0f);
    EXPECT_TRUE (h->module->autolevel.isOn());
    const int model = (int) std::lround (h->module->amp.get());
    EXPECT_FLOAT_EQ (AmpCab::driveDb (model, h->module->gain.get()), 21.0f);
    EXPECT_FLOAT_EQ (AmpCab::trimDb (model, h->module->gain.get()), -14.0f);
    // Clean follows the gain; Lead at full gain.
    EXPECT_FLOAT_EQ (AmpCab::driveDb (0, 0.0f), -6.0f);
    EXPECT_FLOAT_EQ (AmpCab::trimDb (0, 0.0f), 1.2f);
    EXPECT_FLOAT_EQ (AmpCab::trimDb (0, 10.0f), -3.6f);
    EXPECT_FLOAT_EQ (AmpCab::driveDb (2, 10.0f), 48.0f);
    // Linear ranges: mid-travel is the middle of the range.
    auto* level = h->tree->state.getParameter ("amp_level");
    EXPECT_NEAR (level->convertFrom0to1 (0.5f), -6.0f, 1e-4f);
}

TEST (AmpCab, OversamplingFactorAndLatencyFollowTheRate)
{
    struct Case { double rate; int factor; };
    for (auto c : { Case { 44100.0, 16 }, { 48000.0, 16 }, { 80000.0, 16 }, { 88200.0, 8 }, { 160000.0, 8 },
                    { 192000.0, 4 } })
    {
        auto h = makeAmp ({}, c.rate);
        EXPECT_EQ (h->module->oversamplingFactor, c.factor) << c.rate;
        EXPECT_EQ (h->module->getLatencySamples(), (int) std::lround (h->module->oversampler->getLatencyInSamples()));
        EXPECT_GT (h->module->getLatencySamples(), 0);
    }
}

// No Cab and User IR design nothing; the Vintage cabinet's high cut follows the mic position.
TEST (AmpCab, NoCabAndUserIrDesignNothingAndVintageHighCutFollowsTheMic)
{
    BandDesign d[5];
    BandDesign untouched[5];
    EXPECT_FALSE (designCabinet (3, d, 30.0f, 48000.0));
    EXPECT_FALSE (designCabinet (4, d, 30.0f, 48000.0));
    EXPECT_EQ (std::memcmp (d, untouched, sizeof (d)), 0);
    ASSERT_TRUE (designCabinet (2, d, 100.0f, 48000.0));
    // "4x12 Vintage" at mic 100: the high cut has moved down to 3600 Hz (-3 dB region).
    const double at3600 = 10.0 * std::log10 (designPowerAt (d[4], 3600.0, 48000.0));
    EXPECT_LT (at3600, -1.0);
    EXPECT_GT (at3600, -6.0);
}

TEST (AmpCab, UserIrWithNothingLoadedEqualsNoCab)
{
    auto a = makeAmp ({ { "cab", 4.0f } });
    auto b = makeAmp ({ { "cab", 3.0f } });
    auto x = ampNoise (2, 4000);
    auto y = x;
    a->run (x, 256);
    b->run (y, 256);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (x.getReadPointer (c), y.getReadPointer (c), sizeof (float) * 4000), 0);
}

TEST (AmpCab, RatesAndOddBlocksGiveFiniteOutput)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 176400.0, 384000.0 })
        for (int cabIndex : { 1, 4 })
        {
            auto h = makeAmp ({ { "cab", (float) cabIndex }, { "amp", 2.0f }, { "gain", 10.0f } }, rate, 97, 2);
            h->tree->state.state.setProperty ("amp_userir", "48000.0 2 AACAPwAAAAA=", nullptr);
            auto x = ampNoise (2, 3001, 0.9f);
            h->run (x, 97);
            EXPECT_TRUE (allFiniteSamples (x)) << rate;
            EXPECT_GT (x.getMagnitude (0, 2000, 1000), 1e-4f) << rate;
            EXPECT_EQ (h->module->getLatencySamples(), (int) std::lround (h->module->oversampler->getLatencyInSamples()));
        }
    // Mono: channel 0 only, and blocks of one sample.
    auto m = makeAmp ({}, 48000.0, 1, 1);
    auto x = ampNoise (1, 500);
    m->run (x, 1);
    EXPECT_TRUE (allFiniteSamples (x));
}

TEST (AmpCab, SoundsAgainAfterNonFiniteInput)
{
    for (int cabIndex : { 1, 3, 4 })
    {
        auto h = makeAmp ({ { "cab", (float) cabIndex } });
        h->tree->state.state.setProperty ("amp_userir", "48000.0 2 AACAPwAAAAA=", nullptr);
        auto x = ampNoise (2, 2048);
        x.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        x.setSample (1, 200, std::numeric_limits<float>::infinity());
        h->run (x, 512);
        auto later = ampNoise (2, 9600, 0.2f, 9);
        h->run (later, 512);
        EXPECT_TRUE (allFiniteSamples (later)) << cabIndex;
        EXPECT_GT (later.getRMSLevel (0, 4800, 4800), 1e-3f) << cabIndex;
        EXPECT_GT (later.getRMSLevel (1, 4800, 4800), 1e-3f) << cabIndex;
    }
}

TEST (AmpCab, ToneChangesThatWouldCancelInOneNumberAreStillNoticed)
{
    auto h = makeAmp();
    auto x = ampNoise (2, 64);
    h->run (x, 64);
    const double gainBefore = h->module->toneStack[0].gainTarget;
    const auto bellBefore = h->module->toneStack[1].sections[0].target.m1;
    // bass +1.3 and mid -0.1 fold to the same bass + 13 mid.
    h->set ("bass", 6.3f);
    h->set ("mid", 4.9f);
    auto y = ampNoise (2, 64);
    h->run (y, 64);
    const bool shelfMoved = h->module->toneStack[0].sections[0].target.m0 != 1.0 || h->module->toneStack[0].gainTarget != gainBefore;
    EXPECT_TRUE (shelfMoved);
    EXPECT_NE (h->module->toneStack[1].sections[0].target.m1, bellBefore);
    EXPECT_FLOAT_EQ (h->module->lastTone[1], 6.3f);
}

TEST (AmpCab, AutoLevelMatchesTheInputLoudnessWithinItsLimits)
{
    auto h = makeAmp ({ { "cab", 1.0f }, { "level", 0.0f } });
    auto x = ampNoise (2, 48000 * 3, 0.1f);
    h->run (x, 512);
    const float in = 20.0f * std::log10 (0.1f / std::sqrt (3.0f));
    const float out = 20.0f * std::log10 (x.getRMSLevel (0, 48000 * 2, 48000));
    EXPECT_NEAR (out, in, 4.0f);   // loudness (K-weighted) against RMS: close, not equal
    EXPECT_LE (std::abs (h->module->autoLevelDb), 30.0f);

    // Input below -50 LUFS leaves the correction where it was.
    juce::AudioBuffer<float> quiet (2, 48000 * 2);
    quiet.clear();
    h->run (quiet, 512);
    const float held = h->module->autoLevelTarget;
    quiet.clear();
    h->run (quiet, 512);
    EXPECT_EQ (h->module->autoLevelTarget, held);
    EXPECT_NE (held, 0.0f);
}

// What a reset after use leaves is heard against a fresh instance in ModuleReset; here the ramps
// and the auto level start from the parameter values.
TEST (AmpCab, ResetStartsRampsAndAutoLevelAtTheParameterValues)
{
    auto h = makeAmp ({ { "gain", 7.0f } });
    auto x = ampNoise (2, 2000);
    h->run (x, 100);
    h->set ("gain", 2.0f);
    h->module->reset();
    EXPECT_EQ (h->module->gainRamp.current, 2.0f);
    EXPECT_EQ (h->module->gainRamp.remaining, 0);
    EXPECT_EQ (h->module->irWritePos, 0);
    EXPECT_EQ (h->module->autoLevelDb, 0.0f);
}

// A host may set its values only after prepare, so drive, tone and cabinet still glide in the
// first meter block; the auto level must end where it would had the values been there from the
// start.
TEST (AmpCab, AutoLevelReadsOnlyTheSettledSoundAfterLateValues)
{
    struct Case { const char* name; std::initializer_list<std::pair<const char*, float>> values; };
    const Case cases[] { { "clean low gain", { { "amp", 0.0f }, { "gain", 2.0f }, { "treble", 3.0f } } },
                         { "lead high gain", { { "amp", 2.0f }, { "gain", 9.5f } } },
                         { "crunch no gain", { { "gain", 0.0f }, { "cab", 3.0f } } } };
    for (const auto& c : cases)
    {
        auto settled = makeAmp (c.values);
        auto late = makeAmp();
        for (auto [key, value] : c.values)
            late->set (key, value);
        auto a = ampNoise (2, 48000 * 6 / 5, 0.1f);
        auto b = a;
        settled->run (a, 512);
        late->run (b, 512);
        ASSERT_TRUE (settled->module->autoLevelPrimed) << c.name;
        ASSERT_TRUE (late->module->autoLevelPrimed) << c.name;
        EXPECT_NEAR (late->module->autoLevelDb, settled->module->autoLevelDb, 0.15f) << c.name;
    }
}
