#include "modules/synth/SatAutoGain.h"
#include "tests/unit/synth/SaturatorAudio.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>
#include <cmath>
#include <memory>

using namespace vh::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int aligned = 84;   // the module's latency at 48 kHz: 17 for the wow line, 67 for the 16x path

Stereo silence (int n)
{
    return { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
}

Stereo constant (int n, float value)
{
    return { std::vector<float> ((size_t) n, value), std::vector<float> ((size_t) n, value) };
}

// Feeds `in` to processBands in sub-blocks of 32, calling `after` (sub-block index) after each.
void runSubBlocks (SaturatorRig& rig, const Stereo& in, const std::function<void (int)>& after)
{
    std::vector<float> l (32), r (32);
    for (int s = 0; s * 32 < in.size(); ++s)
    {
        std::copy_n (in.l.begin() + s * 32, 32, l.begin());
        std::copy_n (in.r.begin() + s * 32, 32, r.begin());
        float* ptrs[2] = { l.data(), r.data() };
        juce::AudioBuffer<float> view (ptrs, 2, 32);
        rig.sat->processBands (view);
        after (s);
    }
}
} // namespace

// One bypassed band is the input late by the reported latency at 8x and 16x: the up and down path,
// the dry alignment and the reconstruction filter leave it intact across the audio band.
TEST (SaturatorBands, BypassedBandIsTheAlignedInput)
{
    for (int hqOn : { 0, 1 })
    {
        SaturatorRig rig (4);
        rig.set ("b1_byp", 1).set ("autogain", 0).set ("hq", (float) hqOn).prepare (rate);
        ASSERT_EQ (rig.sat->getLatencySamples(), aligned);
        ASSERT_EQ (rig.sat->activeLog2Factor, hqOn ? 4 : 3);
        const int n = 7200;
        for (double hz : { 50.0, 1000.0, 5000.0, 12000.0, 17000.0, 20000.0 })
        {
            const Stereo in { sineWave (hz, rate, n, 0.5f), sineWave (hz, rate, n, 0.3f, 1.0) };
            rig.sat->reset();
            const auto out = renderSat (rig, in);
            const double limit = hz == 1000.0 ? -70.0 : -45.0;
            EXPECT_LT (errorDb (out.l, in.l, aligned, 1200 + aligned, n), limit) << hz << " Hz, hq " << hqOn;
            EXPECT_LT (errorDb (out.r, in.r, aligned, 1200 + aligned, n), limit) << hz << " Hz, hq " << hqOn;
        }
    }
}

// At mix 0 every band gives its dry, aligned signal, and the bands sum to an all-pass of the input:
// the impulse response is flat in magnitude from 50 Hz to 15 kHz, with two, three and four bands.
TEST (SaturatorBands, MixZeroSumsToAnAllPass)
{
    constexpr int order = 14, n = 1 << order;
    for (int bands : { 2, 3, 4 })
    {
        SaturatorRig rig (4);
        rig.set ("bands", (float) (bands - 1)).set ("autogain", 0);
        for (int k = 1; k <= 4; ++k)
            rig.set ("b" + juce::String (k) + "_mix", 0);
        rig.prepare (rate);
        auto in = silence (n);
        in.l[0] = 0.5f;
        in.r[0] = -0.25f;
        const auto out = renderSat (rig, in);
        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> data ((size_t) (2 * n));
            const auto& src = c == 0 ? out.l : out.r;
            std::copy (src.begin(), src.end(), data.begin());
            juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
            double worst = 0.0;
            for (int bin = (int) (50.0 * n / rate) + 1; bin <= (int) (15000.0 * n / rate); ++bin)
                worst = std::max (worst, std::abs (toDb (data[(size_t) bin] / (c == 0 ? 0.5 : 0.25))));
            EXPECT_LT (worst, 0.05) << bands << " bands, channel " << c;
        }
    }
}

// Delta listening with mix 100 % and level 0 dB: once the 20 ms crossfade has run, each band gives
// its wet signal minus its dry signal (checked against one instance at mix 100 and one at mix 0).
TEST (SaturatorBands, DeltaGivesWetMinusDry)
{
    const auto make = [] (float mix, float deltaOn) {
        auto rig = std::make_unique<SaturatorRig> (4);
        rig->set ("bands", 1).set ("b1_mix", mix).set ("b2_mix", mix).set ("delta", deltaOn).set ("b2_drive", 18);
        rig->prepare (rate);
        return rig;
    };
    auto wet = make (100, 0), dry = make (0, 0), delta = make (100, 1);
    const int n = 32 * 48;
    Stereo in { sineWave (300, rate, n, 0.5f), sineWave (3000, rate, n, 0.4f) };
    for (int i = 0; i < n; ++i)
        in.l[(size_t) i] += 0.2f * (float) std::sin (0.9 * i);

    double worst = 0.0, largest = 0.0;
    std::vector<float> l (32), r (32);
    for (int s = 0; s < n / 32; ++s)
    {
        for (auto* rig : { wet.get(), dry.get(), delta.get() })
        {
            std::copy_n (in.l.begin() + s * 32, 32, l.begin());
            std::copy_n (in.r.begin() + s * 32, 32, r.begin());
            float* ptrs[2] = { l.data(), r.data() };
            juce::AudioBuffer<float> view (ptrs, 2, 32);
            rig->sat->processBands (view);
        }
        if (s * 32 < 960 + 32)   // 20 ms
            continue;
        EXPECT_EQ (delta->sat->deltaMix, 1.0f);
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 256; ++j)
                {
                    const float w = wet->sat->bandBuffers[k].getSample (c, j);
                    const float d = dry->sat->bandBuffers[k].getSample (c, j);
                    worst = std::max (worst, (double) std::abs (delta->sat->bandBuffers[k].getSample (c, j) - (w - d)));
                    largest = std::max (largest, (double) std::abs (w - d));
                }
    }
    EXPECT_LT (worst, 1e-5);
    EXPECT_GT (largest, 0.05);   // the bands really do differ from their dry signals
}

// Tone: the tilt alone gives +-5 dB above 1200 Hz and -+5 dB below at +-100 %; a band with drive 0
// at a low level shows the same tilt in its output.
TEST (SaturatorBands, ToneTiltsAround1200Hz)
{
    for (float tone : { 100.0f, -100.0f })
    {
        const float sign = tone > 0 ? 1.0f : -1.0f;
        SaturatorRig rig (4);
        rig.set ("b1_tone", tone).set ("b1_drive", 0).set ("autogain", 0).set ("bump", 0).prepare (rate);
        const auto in = silence (64);
        runSubBlocks (rig, in, [] (int) {});
        const auto& tilt = rig.sat->bandState[0].toneFilter;
        EXPECT_NEAR (vh::svfMagnitudeDb (tilt, 20.0f), -5.0f * sign, 0.1f);
        EXPECT_NEAR (vh::svfMagnitudeDb (tilt, 60000.0f), 5.0f * sign, 0.1f);

        SaturatorRig flat (4);
        flat.set ("b1_drive", 0).set ("autogain", 0).set ("bump", 0).prepare (rate);
        for (double hz : { 40.0, 15000.0 })
        {
            const int n = 9600;
            const Stereo x { sineWave (hz, rate, n, 0.01f), sineWave (hz, rate, n, 0.01f) };
            rig.sat->reset();
            flat.sat->reset();
            const auto a = renderSat (rig, x), b = renderSat (flat, x);
            const double gain = toDb (toneAmplitude (a.l, hz, rate, 4800, n) / toneAmplitude (b.l, hz, rate, 4800, n));
            EXPECT_NEAR (gain, hz > 1200 ? 5.0 * sign : -5.0 * sign, 0.15) << hz << " Hz, tone " << tone;
        }
    }
}

// Head bump 100 % on a Tape band: the bell gives +3.5 dB at 75 Hz (the 20 Hz high-pass after it
// takes about 0.25 dB off there); on any other style the head bump changes nothing.
TEST (SaturatorBands, HeadBumpOnTapeOnly)
{
    const int n = 9600;
    const Stereo x { sineWave (75, rate, n, 0.01f), sineWave (75, rate, n, 0.01f, 0.5) };
    const auto render = [&] (int style, float bump, float* bellAt75 = nullptr) {
        SaturatorRig rig (4);
        rig.set ("b1_style", (float) style).set ("b1_drive", 0).set ("autogain", 0).set ("bump", bump).prepare (rate);
        const auto out = renderSat (rig, x);
        if (bellAt75 != nullptr)
            *bellAt75 = vh::svfMagnitudeDb (rig.sat->bandState[0].bumpFilter, 75.0f);
        return out;
    };
    float bell = 0.0f;
    const auto bumped = render (vh::SatStyle::tape, 100, &bell);
    const auto plain = render (vh::SatStyle::tape, 0);
    EXPECT_NEAR (bell, 3.5f, 0.01f);
    const double gain = toDb (toneAmplitude (bumped.l, 75, rate, 4800, n) / toneAmplitude (plain.l, 75, rate, 4800, n));
    EXPECT_NEAR (gain, 3.25, 0.1);

    for (int style : { vh::SatStyle::tube, vh::SatStyle::console, vh::SatStyle::diodeFuzz })
    {
        const auto a = render (style, 100), b = render (style, 0);
        EXPECT_EQ (a.l, b.l) << style;
        EXPECT_EQ (a.r, b.r) << style;
    }
}

// Dynamics with the band's peak follower held (a steady level): +100 % gives 0 dB at 0.1 (-20 dBFS),
// +12 dB at 1 and -15 dB at 1e-6 or below; -100 % at 1 gives -12 dB; 0 and +-0.1 % give nothing.
TEST (SaturatorBands, DynamicsFollowThePeakLevel)
{
    struct Case
    {
        float dynamics, level, offsetDb;
    };
    const Case cases[] = { { 100, 0.1f, 0.0f }, { 100, 1.0f, 12.0f }, { 100, 0.0f, -15.0f }, { -100, 1.0f, -12.0f },
                           { 0, 1.0f, 0.0f },   { 0.1f, 1.0f, 0.0f },  { -0.1f, 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SaturatorRig rig (4);
        rig.set ("b1_dyn", c.dynamics).prepare (rate);
        renderSat (rig, constant (9600, c.level));
        const auto& band = rig.sat->bandState[0];
        if (c.level == 0.0f)
        {
            EXPECT_LE (band.peakEnvelope, 1e-6f);
        }
        else
        {
            EXPECT_NEAR (band.peakEnvelope, c.level, 2e-3f * c.level);
        }
        if (std::abs (c.dynamics) <= 0.1f)
        {
            EXPECT_EQ (band.dynamicsDb, 0.0f) << c.dynamics;
        }
        else
        {
            EXPECT_NEAR (band.dynamicsDb, c.offsetDb, 0.05f) << c.dynamics << " at " << c.level;
        }
        // The drive the curve gets carries the offset.
        EXPECT_NEAR (band.driveGain, std::pow (10.0f, (6.0f + band.dynamicsDb) / 20.0f), 1e-4f);
    }
}

// The compensation lookup reads the band's own level: column 7 for a band at -18 dB mean square,
// column 0 for a silent one (here at 6 dB drive on Tape).
TEST (SaturatorBands, CompensationReadsTheBandLevel)
{
    const auto& table = vh::satAutoGainTable().db;
    SaturatorRig rig (4);
    const float amplitude = (float) std::sqrt (2.0 * std::pow (10.0, -1.8));   // -18 dB mean square
    const int n = 48000 * 2;
    renderSat (rig, { sineWave (997, rate, n, amplitude), sineWave (997, rate, n, amplitude, 2.0) });
    EXPECT_NEAR (rig.sat->bandState[0].envelope, 0.01585, 0.0005);
    EXPECT_NEAR (rig.sat->bandState[0].autoGainDb.target, table[0][6][7], 0.05f);

    renderSat (rig, silence (48000 * 7));
    EXPECT_LT (rig.sat->bandState[0].envelope, 1.26e-4);
    EXPECT_NEAR (rig.sat->bandState[0].autoGainDb.target, table[0][6][0], 1e-3f);
}

// Solo: with two bands, bit 1 plays band 1 alone; a mask whose only bit lies at or above the band
// count plays every band. The meters: a bypassed band squashes nothing, a driven one reads its peak.
TEST (SaturatorBands, SoloAndMeters)
{
    const int n = 9600;
    Stereo in { sineWave (100, rate, n, 0.25f), sineWave (100, rate, n, 0.25f) };
    const auto high = sineWave (10000, rate, n, 0.25f);
    for (int i = 0; i < n; ++i)
    {
        in.l[(size_t) i] += high[(size_t) i];
        in.r[(size_t) i] += high[(size_t) i];
    }
    const auto render = [&] (int mask) {
        SaturatorRig rig (4);
        rig.set ("bands", 1).set ("x1", 1000).set ("b1_byp", 1).set ("b2_byp", 1).set ("autogain", 0).prepare (rate);
        rig.sat->soloMask.store (mask);
        return renderSat (rig, in);
    };
    const auto all = render (0), one = render (0b10), beyond = render (0b100);
    EXPECT_NEAR (toneAmplitude (one.l, 10000, rate, 4800, n), 0.25, 0.003);
    EXPECT_LT (toneAmplitude (one.l, 100, rate, 4800, n), 0.25 * 1e-3);
    EXPECT_NEAR (toneAmplitude (all.l, 100, rate, 4800, n), 0.25, 0.003);
    EXPECT_EQ (beyond.l, all.l);
    EXPECT_EQ (beyond.r, all.r);

    SaturatorRig rig (4);
    rig.set ("bands", 1).set ("x1", 5000).set ("b2_byp", 1).prepare (rate);
    renderSat (rig, { sineWave (1000, rate, 4800, 0.5f), sineWave (1000, rate, 4800, 0.5f) });
    const float drivenPeak = 0.5f * std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_NEAR (rig.sat->bandPeakDb[0].load(), 20.0f * std::log10 (drivenPeak), 0.1f);
    const float curveDb = 20.0f * std::log10 (vh::satTransfer (vh::SatStyle::tape, drivenPeak));
    EXPECT_NEAR (rig.sat->bandSquashDb[0].load(), 20.0f * std::log10 (drivenPeak) - curveDb, 0.1f);
    EXPECT_GT (rig.sat->bandSquashDb[0].load(), 1.0f);
    EXPECT_EQ (rig.sat->bandSquashDb[1].load(), 0.0f);   // bypassed
}
