/*
 * Runs the whole maximizer on synthetic signals and checks its parameters, latency, ceiling, gain
 * timing, bass reduction, metering and state. Parameters are set on a rig, the rig is prepared,
 * and a buffer is processed in place in blocks; a copy of the input is kept where the output has
 * to be compared with it. Expected samples are looked up one latency later than their input.
 * Several tests run two rigs side by side and demand exactly equal output, so that a difference in
 * internal state shows up as a difference in sound.
 */
#include "tests/unit/bass/MaximizerRig.h"
#include "tests/unit/MusicFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{

using vh::test::MaximizerRig;
constexpr double twoPi = 6.283185307179586;
constexpr double fs = 48000.0;
// Total delay at 48 kHz, the same figure as in the latency table below; tests add it to an input
// index to find that sample in the output.
constexpr int latency48k = 336;

// Seeded, so a run can be repeated sample for sample. The left channel is drawn completely before
// the right, which makes the two sides different noise.
juce::AudioBuffer<float> noise (int n, float peak, unsigned seed = 5)
{
    juce::AudioBuffer<float> b (2, n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, peak * uni (rng));
    return b;
}

// A quarter-rate sine at 45 degrees: sample peaks 0.7071 of its amplitude, true peak its amplitude.
juce::AudioBuffer<float> quarterRateSine (int n, float amplitude)
{
    // At amplitude 1 the samples run 0.7071, 0.7071, -0.7071, -0.7071: the crest falls halfway
    // between two samples.
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (twoPi * 0.25 * i + twoPi / 8.0));
    return b;
}

// The right channel leads by 0.4 radians, so the two sides don't peak on the same sample.
juce::AudioBuffer<float> sine (int n, double hz, float amplitude)
{
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (twoPi * hz * i / fs + 0.4 * c));
    return b;
}

TEST (MaximizerParameters, FourteenInOrderWithTheirRangesAndSkews)
{
    // The module's name goes into the switch's label: "Limiter" has to give "Limiter On" below.
    MaximizerRig rig (48000.0, "Limiter");
    struct Row
    {
        const char* key;
        const char* name;
        // atMidTravel is the value at half of the knob's travel and shows the skew: a linear
        // Release would read 500.5 ms there, not 60. -1 marks rows whose midpoint isn't checked.
        float min, max, def, atMidTravel;
    };
    const Row rows[] = {
        { "gain", "Gain", 0.0f, 30.0f, 0.0f, 15.0f },
        { "ceiling", "Ceiling", -12.0f, 0.0f, -1.0f, -6.0f },
        { "look", "Lookahead", 0.5f, 5.0f, 1.5f, 1.5f },
        { "release", "Release", 1.0f, 1000.0f, 80.0f, 60.0f },
        { "auto", "Auto Release", 0.0f, 1.0f, 1.0f, -1.0f },
        { "style", "Style", 0.0f, 7.0f, 0.0f, -1.0f },
        { "link", "Stereo Link", 0.0f, 100.0f, 100.0f, 50.0f },
        { "tp", "True Peak", 0.0f, 1.0f, 1.0f, -1.0f },
        { "dither", "Dither", 0.0f, 4.0f, 0.0f, -1.0f },
        { "target", "Target", 0.0f, 3.0f, 0.0f, -1.0f },
        { "unity", "Unity Listen", 0.0f, 1.0f, 0.0f, -1.0f },
        { "autotgt", "Auto Target", 0.0f, 1.0f, 0.0f, -1.0f },
        { "lock", "Lock Auto Target", 0.0f, 1.0f, 0.0f, -1.0f },
        { "preview", "Platform Preview", 0.0f, 2.0f, 0.0f, -1.0f },
    };
    // Fatal, as the loop reads paramIds up to index 14. The switch takes index 0, hence the i + 1
    // below.
    ASSERT_EQ (rig.module->paramIds.size(), 15);   // the switch, then the fourteen
    EXPECT_EQ (rig.module->paramIds[0], "max_on");
    EXPECT_EQ (rig.param ("on")->getName (64), "Limiter On");
    for (int i = 0; i < 14; ++i)
    {
        const auto& r = rows[i];
        auto* p = rig.param (r.key);
        ASSERT_NE (p, nullptr) << r.key;
        EXPECT_EQ (rig.module->paramIds[i + 1], juce::String ("max_") + r.key);
        EXPECT_EQ (p->getName (64), r.name);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, r.min) << r.key;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, r.max) << r.key;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), r.def) << r.key;
        // Ceiling is named because its real midpoint, -6, would fail the test for the -1 marker.
        // An interval of 0 means the value moves without steps.
        if (r.atMidTravel > -1.0f || std::string (r.key) == "ceiling")
        {
            EXPECT_NEAR (p->convertFrom0to1 (0.5f), r.atMidTravel, 0.01f) << r.key;
            EXPECT_EQ (p->getNormalisableRange().interval, 0.0f) << r.key;
        }
    }
    // The order of the choices matters beyond the display: tests and stored values pick a style by
    // its index, so 3 has to stay Warm.
    auto* styleParam = dynamic_cast<juce::AudioParameterChoice*> (rig.param ("style"));
    ASSERT_NE (styleParam, nullptr);
    EXPECT_EQ (styleParam->choices.joinIntoString (","), "Transparent,Punchy,Loud,Warm,Aggressive,Safe,Dynamic,Bus");
    // getText() takes the normalised 0..1 value, hence the conversion first.
    EXPECT_EQ (rig.param ("release")->getText (rig.param ("release")->convertTo0to1 (80.0f), 32), "80.0 ms");
    EXPECT_EQ (rig.param ("look")->getText (rig.param ("look")->convertTo0to1 (1.5f), 32), "1.50 ms");
}

TEST (MaximizerLatency, FixedByTheRateAlone)
{
    vh::Maximizer unprepared ("max", "Maximizer");
    // Before prepare() there is no rate to work from, so both read 0.
    EXPECT_EQ (unprepared.getLatencySamples(), 0);
    EXPECT_EQ (unprepared.getMaxLatencySamples(), 0);

    struct Case
    {
        double rate;
        int latency;
    };
    // The figures fit the longest look-ahead, 5 ms rounded up to whole samples, plus 96: 240 + 96
    // = 336 at 48 kHz, and 110.25 rounded up to 111 + 96 = 207 at 22.05 kHz.
    const Case cases[] = { { 8000.0, 136 },   { 22050.0, 207 }, { 44100.0, 317 }, { 48000.0, 336 },
                           { 88200.0, 537 }, { 96000.0, 576 }, { 192000.0, 1056 }, { 384000.0, 2016 } };
    for (const auto& c : cases)
    {
        MaximizerRig rig (c.rate);
        rig.prepare();
        EXPECT_EQ (rig.module->getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (rig.module->getMaxLatencySamples(), c.latency) << c.rate;
        // Neither the look-ahead nor the style moves it.
        rig.set ("look", 5.0f);
        // Changed after prepare() and followed by real processing, so a latency that moved with
        // the settings while running would be seen.
        rig.set ("style", 4.0f);
        rig.set ("gain", 12.0f);
        auto audio = noise (3000, 0.9f);
        rig.run (audio);
        EXPECT_EQ (rig.module->getLatencySamples(), c.latency) << c.rate;
        // Every rate limits, and stays finite.
        EXPECT_LE (vh::test::peakOf (audio), 1.0f) << c.rate;
        // Needed beside the peak check: std::max in peakOf() keeps the old peak when compared with
        // a NaN, so NaN samples would slip through there.
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (0, i)) && std::isfinite (audio.getSample (1, i))) << c.rate;
    }
}

// ---------------------------------------------------------------------------------------------
// Under the ceiling the non-shaping styles are a plain gain and delay.

struct CleanCase
{
    int style;
    float gainDb;
};

class MaximizerClean : public ::testing::TestWithParam<CleanCase>
{
};

TEST_P (MaximizerClean, OutputIsTheInputTimesTheGainLate)
{
    const auto c = GetParam();
    MaximizerRig rig;
    rig.set ("style", (float) c.style);
    rig.set ("gain", c.gainDb);
    rig.prepare();

    // Different signals on the two sides, true peaks 10 dB under the ceiling (-1 dB) after the gain.
    const int n = 20000;
    // The gain is taken off in advance, so all the cases reach the limiter at the same level: for
    // 12 dB the peak is 0.067, and 0.266 (-11.5 dB) after the gain.
    const float peak = std::pow (10.0f, (-11.5f - c.gainDb) / 20.0f);
    juce::AudioBuffer<float> in (2, n);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> uni (-0.5f, 0.5f);
    for (int i = 0; i < n; ++i)
    {
        in.setSample (0, i, peak * (0.5f * (float) std::sin (twoPi * 440.0 * i / fs) + uni (rng)));
        in.setSample (1, i, peak * (float) std::sin (twoPi * 3000.0 * i / fs));
    }
    auto out = in;
    // Blocks of 333 don't divide 20000 and end with one of 20 samples, so the result must not
    // depend on the block size.
    rig.run (out, 333);

    const float g = std::pow (10.0f, c.gainDb / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The delay lines start empty, so exact zeros come out until the first input sample
        // arrives.
        for (int i = 0; i < latency48k; ++i)
            ASSERT_EQ (out.getSample (ch, i), 0.0f) << i;
        for (int i = latency48k; i < n; ++i)
            ASSERT_NEAR (out.getSample (ch, i), in.getSample (ch, i - latency48k) * g, 1e-6f) << ch << " at " << i;
    }
    // No reduction at all, which confirms that the gain stage stayed idle and not merely close to
    // it.
    EXPECT_EQ (rig.module->meterValue.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Styles, MaximizerClean,
                          ::testing::Values (CleanCase { 0, 0.0f }, CleanCase { 0, 12.0f }, CleanCase { 5, 6.0f },
                                             CleanCase { 6, 20.0f }));

// ---------------------------------------------------------------------------------------------
// The ceiling holds, on samples and on true peaks.

enum class Material
{
    noise,
    drums,
    burst19k
};

struct CeilingCase
{
    const char* name;
    Material material;
    int style;
    // 0.8861 is about -1.05 dB and 0.8710 about -1.2 dB. Both lie under the -1 dB ceiling
    // (0.8913), as a sample held at the ceiling could still have a higher peak between samples.
    float limit;       // no sample above
    float holdLimit;   // the module's own true-peak readout, dBTP
};

class MaximizerCeiling : public ::testing::TestWithParam<CeilingCase>
{
};

// 12 dB is a factor of 3.98, so noise of 0.5 reaches 1.99, about 7 dB over the ceiling. The result
// is judged three ways: sample peaks, libebur128's true peak and the module's own readout.
TEST_P (MaximizerCeiling, TwelveDecibelsIntoMinusOneDbtp)
{
    const auto c = GetParam();
    MaximizerRig rig;
    rig.set ("style", (float) c.style);
    rig.set ("gain", 12.0f);
    rig.prepare();

    const int n = (int) (4.0 * fs);
    juce::AudioBuffer<float> audio;
    switch (c.material)
    {
        case Material::noise: audio = noise (n, 0.5f); break;
        case Material::drums:
        {
            const auto loop = vh::fixtures::drumLoop (120.0, 4.0, fs);
            const auto late = vh::fixtures::drumLoop (120.0, 4.0, fs, 0.13);
            audio = vh::test::stereoOf (loop, late);
            break;
        }
        case Material::burst19k:
        {
            audio = sine (n, 19000.0, 0.5f);
            // 4800 samples are 100 ms, so the tone is on for 100 ms and off for 100 ms. Each
            // restart is a hard onset near the Nyquist frequency, where peaks between samples are
            // high.
            for (int i = 0; i < n; ++i)
                if ((i / 4800) % 2 == 1)
                    for (int ch = 0; ch < 2; ++ch)
                        audio.setSample (ch, i, 0.0f);
            break;
        }
    }
    rig.run (audio, 512);

    EXPECT_LE (vh::test::peakOf (audio), c.limit) << c.name;
    EXPECT_LE (vh::test::ebur128TruePeakDb (audio, 48000), -1.0) << c.name;
    EXPECT_LE (rig.module->truePeakHold.load(), c.holdLimit) << c.name;
    // Without a lower bound, silence or far too much reduction would pass the checks above.
    EXPECT_GT (rig.module->truePeakHold.load(), -3.0f) << c.name;   // it did reach the ceiling
}

INSTANTIATE_TEST_SUITE_P (
    Material, MaximizerCeiling,
    // The readout's 257-tap interpolator reads the snare's noisy onsets about 0.3 dB above
    // libebur128 (which reads -1.30 dBTP there): on the drum loop in Transparent it ends at -0.97.
    ::testing::Values (CeilingCase { "noise", Material::noise, 0, 0.8861f, -1.0f },
                       CeilingCase { "drums", Material::drums, 0, 0.8861f, -0.95f },
                       CeilingCase { "burst19k", Material::burst19k, 0, 0.8861f, -1.0f },
                       CeilingCase { "noiseSafe", Material::noise, 5, 0.8710f, -1.0f },
                       CeilingCase { "drumsSafe", Material::drums, 5, 0.8710f, -1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MaximizerTruePeak, QuarterRateSineAtFortyFiveDegrees)
{
    // Sample peaks 0.7071 under a true peak of 1: only the true-peak detector sees it.
    for (bool truePeak : { true, false })
    {
        MaximizerRig rig;
        rig.set ("tp", truePeak ? 1.0f : 0.0f);
        rig.prepare();
        auto audio = quarterRateSine ((int) fs, 1.0f);
        rig.run (audio);
        // Measured from 100 ms on, which leaves out the delay and the abrupt start of the tone.
        const double measured = vh::test::ebur128TruePeakDb (audio, 48000, 4800);
        const double input = vh::test::ebur128TruePeakDb (quarterRateSine ((int) fs, 1.0f), 48000, 4800);
        // Checks the yardstick first: if libebur128 didn't read this tone near 0 dBTP, the results
        // below would mean nothing.
        ASSERT_NEAR (input, 0.0, 0.15);
        if (truePeak)
        {
            EXPECT_LE (measured, -1.0);
            EXPECT_GT (measured, -1.5);
        }
        else
        {
            // With the detector off the limiter sees samples at -3 dB, under the ceiling of -1 dB,
            // and has nothing to do.
            EXPECT_NEAR (measured, input, 0.01);   // passes unchanged, at 0 dBTP
        }
        // The module's own readout agrees with libebur128's.
        EXPECT_NEAR (rig.module->truePeakHold.load(), vh::test::ebur128TruePeakDb (audio, 48000), 0.1) << truePeak;
    }
}

TEST (MaximizerTruePeak, HoldAgreesWithEbur128OnA997HzSine)
{
    // 0.5 (-6 dB) stays under the ceiling and 1.0 is limited, so the readout is compared on
    // untouched and on reduced sound. Each has its own rig because the hold keeps its highest
    // value.
    for (float amplitude : { 0.5f, 1.0f })
    {
        MaximizerRig rig;
        rig.prepare();
        auto audio = sine ((int) fs, 997.0, amplitude);
        rig.run (audio);
        EXPECT_NEAR (rig.module->truePeakHold.load(), vh::test::ebur128TruePeakDb (audio, 48000), 0.1) << amplitude;
    }
}

// ---------------------------------------------------------------------------------------------
// Timing of the gain: a straight fall over the look-ahead, complete on the peak.

TEST (MaximizerTiming, GainFallsOverTheLookAheadBeforeAnImpulse)
{
    struct Case
    {
        float lookMs;
        // 1.5 ms x 48 = 72 samples and 5 ms x 48 = 240.
        int lookahead;   // L at 48 kHz (Transparent)
    };
    for (const auto c : { Case { 1.5f, 72 }, Case { 5.0f, 240 } })
    {
        MaximizerRig rig;
        rig.set ("look", c.lookMs);
        rig.prepare();

        // A small DC under the impulse shows the gain on every sample.
        const int n = 4000, at = 1000;
        // The output divided by this level is the gain. It is small enough to leave the limiter
        // idle, so the fall is due to the impulse alone.
        const float dc = 1.0e-3f;
        juce::AudioBuffer<float> audio (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                audio.setSample (ch, i, i == at ? 1.0f : dc);
        rig.run (audio, 256);

        // 1000 + 336 = 1336; with 72 samples of look-ahead the fall has to start at 1264.
        const int exit = at + latency48k;
        auto gainAt = [&] (int i) { return audio.getSample (0, i) / dc; };
        EXPECT_NEAR (gainAt (exit - c.lookahead - 1), 1.0f, 1e-5f) << c.lookMs;
        EXPECT_LT (gainAt (exit - c.lookahead), 0.9999f) << c.lookMs;
        // Stops one sample short of the impulse: the input there is 1.0 and not the DC, so
        // gainAt() wouldn't give the gain.
        for (int i = exit - c.lookahead; i < exit - 1; ++i)
            EXPECT_LE (gainAt (i + 1), gainAt (i) + 1e-6f) << c.lookMs << " at " << i - exit;
        // Fully down on the impulse: the ceiling less the true-peak margins.
        const float onPeak = audio.getSample (0, exit);
        EXPECT_LE (onPeak, 0.8861f);
        EXPECT_GT (onPeak, 0.85f);
        // The stereo link is at its default of 100 %, so both sides get the same gain.
        EXPECT_EQ (audio.getSample (1, exit), onPeak);
        // 1500 samples are about 31 ms; by then the gain has to be at least 0.1 % above its lowest
        // point.
        EXPECT_GT (gainAt (exit + 1500), onPeak / 0.999f);   // then it holds and releases
    }
}

// ---------------------------------------------------------------------------------------------
// Warm's low band inside the module.

TEST (MaximizerWarm, BassFourteenDecibelsOverReachesTheFloorAndReturns)
{
    MaximizerRig rig;
    rig.set ("style", 3.0f);
    rig.prepare();
    const int n = (int) fs;
    // Ceiling -1 dB: the band is turned down above -10 dB; the bass peaks at +4 dB.
    auto audio = sine (n, 50.0, std::pow (10.0f, 4.0f / 20.0f));
    // One second gives the smoothed gain time to settle. 0.5011872 is -6 dB, the most the band is
    // turned down.
    rig.run (audio);
    // Float smoothing settles within 1.5e-5 of the floor.
    EXPECT_NEAR (rig.module->lowBand.gain[0], 0.5011872f, 2e-5f);
    EXPECT_NEAR (rig.module->lowBand.gain[1], 0.5011872f, 2e-5f);

    // No prepare() in between: leaving Warm must let the band's gain glide back to 1 from where it
    // is, as a jump would click.
    rig.set ("style", 0.0f);
    auto more = sine ((int) (0.01 * fs), 50.0, 1.0f);
    rig.run (more);
    const float left = 1.0f - rig.module->lowBand.gain[0];
    // 0.4988 x 0.3679 = 0.1835 still to go after 10 ms, a gain of about 0.82.
    EXPECT_NEAR (left, (1.0f - 0.5011872f) * std::exp (-1.0f), 0.01f);   // one time constant: 10 ms
    // 50 ms in all, five time constants: 0.4988 x 0.0067 = 0.003 is left, so the gain is about
    // 0.997.
    auto rest = sine ((int) (0.04 * fs), 50.0, 1.0f);
    rig.run (rest);
    EXPECT_GT (rig.module->lowBand.gain[0], 0.99f);
}

// ---------------------------------------------------------------------------------------------
// State: the measurement reset, a reset instance, bad input, odd channel counts.

TEST (MaximizerState, ResetRequestClearsOnlyTheMeterAndTheHold)
{
    // Twins with the same settings and input; b alone gets the reset request, which makes a the
    // reference for everything the request must leave alone.
    MaximizerRig a, b;
    a.set ("gain", 8.0f);
    b.set ("gain", 8.0f);
    a.prepare();
    b.prepare();
    auto first = noise ((int) fs, 0.5f, 7);
    auto firstB = first;
    a.run (first);
    b.run (firstB);
    // Makes sure there is something to clear, or the checks after the reset would pass trivially.
    ASSERT_GT (b.module->outputMeter.shortTerm.load(), -20.0f);
    ASSERT_GT (b.module->truePeakHold.load(), -3.0f);

    b.module->resetRequested.store (1);
    // The request is carried out inside process(), even with no samples. An empty block keeps b in
    // step with a and adds no new sound to the cleared readings.
    juce::AudioBuffer<float> empty (2, 0);
    b.module->process (empty, vh::ProcessContext {});
    EXPECT_EQ (b.module->resetRequested.load(), 0);
    EXPECT_EQ (b.module->truePeakHold.load(), -120.0f);
    EXPECT_EQ (b.module->outputMeter.momentary.load(), -70.0f);
    EXPECT_EQ (b.module->outputMeter.shortTerm.load(), -70.0f);
    EXPECT_EQ (b.module->outputMeter.integrated.load(), -70.0f);
    EXPECT_EQ (b.module->outputMeter.range.load(), 0.0f);
    EXPECT_EQ (b.module->meterValue.load(), 0.0f);   // an empty block reads no reduction

    // Nothing else moved: the sound, the history and the gain state carry on as in the other one.
    auto second = noise ((int) fs, 0.5f, 8);
    auto secondB = second;
    a.run (second);
    b.run (secondB);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < second.getNumSamples(); ++i)
            ASSERT_EQ (second.getSample (ch, i), secondB.getSample (ch, i));
    // One point per 10 ms gives 100 per second; 200 on both sides shows that the reset didn't
    // restart the count.
    EXPECT_EQ (a.module->historyCount.load(), 200);
    EXPECT_EQ (b.module->historyCount.load(), 200);
    // Point 150 was written in the second run, after the reset.
    EXPECT_EQ (a.module->history[150].reductionDb.load(), b.module->history[150].reductionDb.load());
    EXPECT_GT (b.module->truePeakHold.load(), -3.0f);
    EXPECT_GT (b.module->outputMeter.shortTerm.load(), -70.0f);
}

TEST (MaximizerState, ResetInstanceSoundsLikeAFreshOne)
{
    // Styles that shape the sound, so the shaper and, for 3, Warm's low band have state that
    // reset() must clear too.
    for (int style : { 1, 3, 4, 7 })
    {
        MaximizerRig used, fresh;
        for (auto* rig : { &used, &fresh })
        {
            rig->set ("style", (float) style);
            rig->set ("gain", 10.0f);
            rig->prepare();
        }
        // A second of loud noise fills the delay lines and leaves the gain down, so anything
        // reset() misses would be heard in the exact comparison.
        auto warmUp = noise ((int) fs, 0.7f, 3);
        used.run (warmUp);
        used.module->reset();

        auto x = noise ((int) (0.5 * fs), 0.6f, 4);
        auto y = x;
        used.run (x, 300);
        fresh.run (y, 300);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < x.getNumSamples(); ++i)
                ASSERT_EQ (x.getSample (ch, i), y.getSample (ch, i)) << style << " at " << i;
    }
}

TEST (MaximizerState, NonFiniteInputEntersAsSilence)
{
    MaximizerRig dirty, clean;
    for (auto* rig : { &dirty, &clean })
    {
        rig->set ("gain", 12.0f);
        rig->set ("style", 1.0f);
        rig->prepare();
    }
    auto x = sine ((int) fs, 220.0, 0.5f);
    auto y = x;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int i = 10000; i < 10300; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            // The index cycles through the three values and is shifted by one on the right, so the
            // two sides get different bad values on the same sample.
            x.setSample (ch, i, bad[(i + ch) % 3]);
            y.setSample (ch, i, 0.0f);
        }
    dirty.run (x);
    clean.run (y);
    // Exact equality also catches a NaN in the output, since a NaN equals nothing, not even
    // itself.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_EQ (x.getSample (ch, i), y.getSample (ch, i)) << i;
    // After the burst the sine is limited as usual: up against the ceiling, not above it.
    const float after = vh::test::peakOf (x, 30000);
    EXPECT_LE (after, 0.8861f);
    EXPECT_GT (after, 0.8f);
    // A NaN that had got into the meter would fail this comparison, so the metering recovered as
    // well.
    EXPECT_GT (dirty.module->outputMeter.shortTerm.load(), -10.0f);
}

TEST (MaximizerState, MonoAndExtraChannels)
{
    // Mono: the one channel is limited and metered twice; a third channel passes untouched.
    MaximizerRig mono;
    mono.set ("gain", 12.0f);
    mono.prepare();
    juce::AudioBuffer<float> one (1, (int) fs);
    for (int i = 0; i < one.getNumSamples(); ++i)
        one.setSample (0, i, 0.5f * (float) std::sin (twoPi * 997.0 * i / fs));
    mono.run (one);
    EXPECT_LE (vh::test::peakOf (one), 0.8861f);
    EXPECT_GT (vh::test::peakOf (one), 0.8f);
    // A 997 Hz sine in one channel reads about 3 dB under its peak level in LUFS, and in two equal
    // channels about the peak level itself. Matching the peak shows that the single channel was
    // counted twice.
    EXPECT_NEAR (mono.module->outputMeter.momentary.load(), 20.0f * std::log10 (vh::test::peakOf (one, 20000)), 0.3f);

    MaximizerRig three;
    three.set ("gain", 12.0f);
    three.prepare();
    juce::AudioBuffer<float> audio (3, 4096);
    // A different frequency per channel, so a mix-up between channels would be noticed.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4096; ++i)
            audio.setSample (ch, i, 0.7f * (float) std::sin (0.01 * (ch + 1) * i));
    const auto input = audio;
    three.run (audio);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (audio.getSample (2, i), input.getSample (2, i));
    // The input at sample 100 is 0.7 x sin(1) = 0.59; the zero shows that the output is still
    // within the delay.
    EXPECT_EQ (audio.getSample (0, 100), 0.0f);   // the first two are processed (and delayed)
}

TEST (MaximizerState, HistoryEveryTenMilliseconds)
{
    MaximizerRig rig;
    rig.set ("gain", 12.0f);
    rig.prepare();
    EXPECT_EQ (rig.module->historyCount.load(), 0);
    // -120 dB is what a point holds before it is written.
    EXPECT_EQ (rig.module->history[0].inputDb.load(), -120.0f);
    auto audio = sine ((int) fs, 997.0, 0.5f);
    // A point spans 480 samples, which isn't a multiple of 100, so points have to be finished in
    // the middle of a block.
    rig.run (audio, 100);
    ASSERT_EQ (rig.module->historyCount.load(), 100);
    // Point 80 covers the sound around 0.8 s, long after the delay and the first fall of the gain.
    const auto& p = rig.module->history[80];
    // The input is logged after the gain: -6.02 + 12 = 5.98 dB. With the output near -1.05 dB that
    // makes about 7 dB of reduction, well over the 4 asked for.
    EXPECT_NEAR (p.inputDb.load(), 20.0f * std::log10 (0.5f) + 12.0f, 0.05f);
    EXPECT_NEAR (p.outputDb.load(), -1.05f, 0.3f);
    EXPECT_GT (p.reductionDb.load(), 4.0f);
}

} // namespace
