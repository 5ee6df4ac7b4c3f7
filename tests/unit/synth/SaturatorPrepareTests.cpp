#include "tests/common/AllocationCounter.h"
#include "tests/unit/synth/SaturatorRig.h"

#include <gtest/gtest.h>
#include <cmath>

using vh::test::SaturatorRig;

// Both oversamplers, with JUCE 7.0.5's half-band equiripple filters (64.25 and 66.125 base samples):
// the latency is padded to whole base samples after the band chain's two half samples, and the
// up-and-down path's DC gain is divided out.
TEST (SaturatorPrepare, OversamplerLatencyPadAndGain)
{
    SaturatorRig rig (4);
    struct Case
    {
        const vh::SatOversampler& os;
        int factor, osLatency, pad, latency;
        double dcGain;
    };
    const Case cases[] = {
        { rig.sat->os8, 8, 514, 4, 65, 0.99905 },
        { rig.sat->os16, 16, 1058, 12, 67, 0.99522 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        ASSERT_TRUE (c.os.isPrepared());
        EXPECT_EQ (c.os.factor, c.factor);
        EXPECT_EQ (c.os.osLatency, c.osLatency);
        EXPECT_EQ (c.os.pad, c.pad);
        EXPECT_EQ (c.os.latency, c.latency);
        EXPECT_NEAR (1.0 / c.os.gainCorrection, c.dcGain, 2e-5);
    }
    EXPECT_EQ (rig.sat->latency8, 65);
    EXPECT_EQ (rig.sat->latency16, 67);
}

// The gain correction does not depend on the host's block size: even one-sample blocks measure the
// settled path.
TEST (SaturatorPrepare, GainCorrectionWithTinyBlocks)
{
    SaturatorRig tiny (2, 48000.0, 1);
    SaturatorRig usual (2, 48000.0, 512);
    EXPECT_NEAR (tiny.sat->os16.gainCorrection, usual.sat->os16.gainCorrection, 1e-5f);
    EXPECT_NEAR (tiny.sat->os8.gainCorrection, usual.sat->os8.gainCorrection, 1e-5f);
}

// The module's latency is the wow line's centre (0.35 ms, at least 8 samples) plus the 16x latency,
// at every rate, whatever HQ, the band count, the styles or the stereo mode say.
TEST (SaturatorPrepare, LatencyPerRateAndConfiguration)
{
    struct Case
    {
        double rate;
        int centre, latency;
    };
    const Case cases[] = { { 22050, 8, 75 }, { 44100, 15, 82 }, { 48000, 17, 84 }, { 96000, 34, 101 }, { 192000, 67, 134 } };
    SaturatorRig rig (4);
    EXPECT_EQ (vh::Saturator (4).getLatencySamples(), 0);   // until prepared
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        rig.set ("hq", 0).set ("bands", 0).set ("stereo", 0).set ("b1_style", 0).prepare (c.rate);
        EXPECT_EQ (rig.sat->wowCentreSamples, c.centre);
        EXPECT_EQ (rig.sat->getLatencySamples(), c.latency);
        rig.set ("hq", 1).set ("bands", 3).set ("stereo", 1).set ("b1_style", 5).prepare (c.rate);
        EXPECT_EQ (rig.sat->activeLog2Factor, 4);
        EXPECT_EQ (rig.sat->activeBands, 4);
        EXPECT_TRUE (rig.sat->midSide);
        EXPECT_EQ (rig.sat->activeStyles[0], 5);
        EXPECT_EQ (rig.sat->getLatencySamples(), c.latency);
    }
}

// prepare takes the configuration the parameters hold: a missing band count gives one band, the
// count is limited to the module's bands, Mid/Side needs two channels.
TEST (SaturatorPrepare, ConfigurationFromParameters)
{
    SaturatorRig two (2);
    two.set ("bands", 1).set ("b2_style", 6).set ("stereo", 1).prepare (44100.0);
    EXPECT_EQ (two.sat->activeBands, 2);
    EXPECT_EQ (two.sat->activeStyles[1], 6);
    EXPECT_EQ (two.sat->activeLog2Factor, 3);
    EXPECT_DOUBLE_EQ (two.sat->oversampledRate, 8 * 44100.0);

    SaturatorRig mono (4, 48000.0, 256, 1);
    mono.set ("stereo", 1).prepare (48000.0);
    EXPECT_EQ (mono.sat->numChannels, 1);
    EXPECT_FALSE (mono.sat->midSide);

    vh::Saturator unbound (4);
    unbound.prepare (48000.0, 512, 2);
    EXPECT_EQ (unbound.activeBands, 1);
    EXPECT_EQ (unbound.activeStyles[0], 0);
    EXPECT_EQ (unbound.getLatencySamples(), 84);
}

// Entries of the compensation table against numbers worked out from the curves: the gain that
// brings a driven, shaped sine of -18 dB RMS (level step 6) back to the clean sine's power.
TEST (SaturatorAutoGain, TableEntries)
{
    SaturatorRig rig (2);
    const auto& t = rig.sat->autoGainTable;
    EXPECT_NEAR (t[vh::SatStyle::tape][0][6], 0.08f, 0.01f);
    EXPECT_NEAR (t[vh::SatStyle::tape][12][6], -10.88f, 0.01f);
    EXPECT_NEAR (t[vh::SatStyle::diodeFuzz][0][6], 1.53f, 0.01f);
    // Every entry is the one the build step computes, for every style.
    for (int s = 0; s < 8; ++s)
        for (int d : { 0, 17, 36 })
            for (int l : { 0, 5, 12 })
                EXPECT_EQ (t[s][d][l], vh::satAutoGainEntry (s, d, l)) << s << " " << d << " " << l;
}

// The lookup interpolates over drive and level and clamps both; the envelope's + 3 dB puts a band
// at -18 dB mean square on column 7 and a silent one on column 0.
TEST (SaturatorAutoGain, Lookup)
{
    SaturatorRig rig (2);
    const auto& t = rig.sat->autoGainTable;
    const auto at = [&] (int style, float drive, double envelope) { return rig.sat->autoGainLookup (style, drive, envelope); };
    const double column6 = std::pow (10.0, -2.1);   // -21 dB mean square
    const double column7 = std::pow (10.0, -1.8);   // -18 dB mean square
    EXPECT_NEAR (at (0, 12.0f, column6), t[0][12][6], 1e-4f);
    EXPECT_NEAR (at (0, 12.0f, column7), t[0][12][7], 1e-4f);
    EXPECT_NEAR (at (5, 6.0f, 0.0), t[5][6][0], 1e-4f);
    EXPECT_NEAR (at (3, 12.5f, column7), 0.5f * (t[3][12][7] + t[3][13][7]), 1e-4f);
    EXPECT_NEAR (at (3, 12.0f, std::pow (10.0, -1.95)), 0.5f * (t[3][12][6] + t[3][12][7]), 1e-3f);
    EXPECT_NEAR (at (1, 40.0f, 10.0), t[1][36][12], 1e-4f);
    EXPECT_NEAR (at (1, 36.0f, column7), t[1][36][7], 1e-4f);
    EXPECT_NEAR (at (9, 6.0f, column7), t[7][6][7], 1e-4f);
    EXPECT_NEAR (at (-2, 6.0f, column7), t[0][6][7], 1e-4f);
    EXPECT_NEAR (at (0, std::nanf (""), std::nan ("")), t[0][0][0], 1e-4f);
}

// A rebuilt band starts at the compensation the band processing will ask for at its envelope
// (after prepare: -18 dB mean square, column 7), not at column 6, which would glide 0.29 dB for
// Tape at 6 dB and 1.3 dB for Diode Fuzz at 12 dB over the first 60 ms.
TEST (SaturatorBandFilters, CompensationStartsWhereTheLookupReads)
{
    SaturatorRig rig (2);
    rig.set ("bands", 1).set ("b1_drive", 6).set ("b2_style", 5).set ("b2_drive", 12).prepare (48000.0);
    const auto& t = rig.sat->autoGainTable;
    struct Case
    {
        int band, style;
        float drive, column6Error;
    };
    const Case cases[] = { { 0, vh::SatStyle::tape, 6.0f, 0.29f }, { 1, vh::SatStyle::diodeFuzz, 12.0f, 1.3f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.band);
        const auto& b = rig.sat->bandState[c.band];
        const float expected = rig.sat->autoGainLookup (c.style, c.drive, vh::SatBandState::resetEnvelope);
        EXPECT_EQ (b.envelope, 0.0158);
        EXPECT_FLOAT_EQ (b.autoGainDb.current, expected);
        EXPECT_FLOAT_EQ (b.autoGainDb.target, expected);
        EXPECT_EQ (b.autoGainDb.remaining, 0);
        EXPECT_NEAR (b.autoGain, std::pow (10.0f, expected / 20.0f), 1e-6f);
        EXPECT_NEAR (std::abs (expected - t[c.style][(int) c.drive][6]), c.column6Error, 0.05f);
    }

    // Later rebuilds read the band's running envelope.
    auto& band = rig.sat->bandState[0];
    band.envelope = 1e-4;   // -40 dB
    const int styles[4] = { 0, 5, 0, 0 };
    rig.sat->updateBandFilters (3, 2, styles);
    EXPECT_FLOAT_EQ (band.autoGainDb.current, rig.sat->autoGainLookup (0, 6.0f, 1e-4));
    EXPECT_EQ (band.envelope, 1e-4);

    // Auto gain off: no compensation at all.
    rig.set ("autogain", 0).prepare (48000.0);
    EXPECT_EQ (rig.sat->bandState[1].autoGainDb.current, 0.0f);
    EXPECT_EQ (rig.sat->bandState[1].autoGain, 1.0f);
}

// Ramps, sections and the DC pole follow the oversampled rate of the configuration; smoothers snap
// to the parameters (a bypassed band's mix to 0) and the tone is designed afresh.
TEST (SaturatorBandFilters, RampsAndSectionsPerRate)
{
    SaturatorRig rig (4);
    rig.set ("b1_drive", 9).set ("b1_mix", 40).set ("b1_level", -6).set ("b2_byp", 1);
    for (int log2Factor : { 3, 4 })
    {
        SCOPED_TRACE (log2Factor);
        const int styles[4] = { 0, 1, 4, 7 };
        rig.sat->bandState[0].lastToneDb = 3.0f;
        rig.sat->bandState[0].preEmphasis[1] = 0.5f;
        rig.sat->updateBandFilters (log2Factor, 2, styles);
        const double rate = 48000.0 * (1 << log2Factor);
        EXPECT_DOUBLE_EQ (rig.sat->oversampledRate, rate);
        const auto& b = rig.sat->bandState[0];
        EXPECT_EQ (b.driveDb.length, (int) (0.025 * rate));
        EXPECT_EQ (b.mix.length, (int) (0.025 * rate));
        EXPECT_EQ (b.levelGain.length, (int) (0.025 * rate));
        EXPECT_EQ (b.autoGainDb.length, (int) (0.060 * rate));
        EXPECT_FLOAT_EQ (b.driveDb.current, 9.0f);
        EXPECT_FLOAT_EQ (b.driveGain, std::pow (10.0f, 9.0f / 20.0f));
        EXPECT_FLOAT_EQ (b.mix.current, 0.4f);
        EXPECT_NEAR (b.levelGain.current, 0.501187f, 1e-5f);
        EXPECT_EQ (rig.sat->bandState[1].mix.current, 0.0f);
        EXPECT_EQ (b.lastToneDb, 1000.0f);
        EXPECT_EQ (b.preEmphasis[1], 0.0f);
        EXPECT_FLOAT_EQ (b.dcCoeff, (float) (1.0 - 10.0 * 3.141592653589793 / rate));
        EXPECT_EQ (b.dcBlock.sampleRate, rate);
        EXPECT_EQ (b.dcBlock.type, vh::SvfType::highPass);
        EXPECT_NEAR (vh::svfMagnitudeDb (b.dcBlock, 20.0f), -4.4f, 0.1f);   // Q 0.6 at its corner
        EXPECT_NEAR (vh::svfMagnitudeDb (b.dcBlock, 2000.0f), 0.0f, 0.01f);
        EXPECT_EQ (b.toneFilter.sampleRate, rate);
        EXPECT_EQ (rig.sat->crossovers[2].lowPass1.sampleRate, rate);
        EXPECT_EQ (rig.sat->bandAllpass[1].sampleRate, rate);
    }
}
