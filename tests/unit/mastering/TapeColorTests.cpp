#include "modules/mastering/TapeColor.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <cmath>
#include <functional>
#include <limits>

// The tape colour module at 48 kHz: its parameters and latency, its drive compensation, head bump,
// compressor, speed and drive glide, and what it does with silence and broken input.
namespace vh::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int latency = 32;
constexpr double pi = 3.141592653589793238462643383279502884;

using Tape = HostedModule<TapeColor>;

std::unique_ptr<Tape> makeTape (std::initializer_list<std::pair<const char*, float>> settings)
{
    auto t = std::make_unique<Tape> (std::make_unique<TapeColor> ("tape", "Tape"));
    for (auto& [key, value] : settings)
        t->set (key, value);
    t->module->prepare (rate, 512, 2);
    return t;
}

juce::AudioBuffer<float> signal (int samples, const std::function<float (int channel, int i)>& f)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> c;
    c.makeCopyOf (b);
    return c;
}

float sineAt (double hz, float amplitude, int i)
{
    return amplitude * (float) std::sin (2.0 * pi * hz * i / rate);
}

// Amplitude of one frequency over [start, start + n) of a channel (whole periods expected).
double amplitudeAt (const juce::AudioBuffer<float>& b, int channel, int start, int n, double hz)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = b.getSample (channel, start + i);
        re += x * std::cos (2.0 * pi * hz * i / rate);
        im -= x * std::sin (2.0 * pi * hz * i / rate);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

// The level change (dB) of a sine that ran for a second, measured over its last half second.
double gainDb (Tape& t, int channel, double hz, float amplitude)
{
    auto b = signal ((int) rate, [&] (int, int i) { return sineAt (hz, amplitude, i); });
    t.run (b, 480);
    return dbOf (amplitudeAt (b, channel, (int) rate / 2, (int) rate / 2, hz) / amplitude);
}

// A second-order high-pass with damping k at fc, as an analogue prototype, in dB at f.
double highPassDb (double f, double fc, double k)
{
    const double r = f / fc;
    return dbOf (r * r / std::sqrt ((1.0 - r * r) * (1.0 - r * r) + k * k * r * r));
}

TEST (TapeColorParameters, FourInOrderLinearAndLatencyThirtyTwo)
{
    Tape t (std::make_unique<TapeColor> ("tape", "Color"));
    juce::StringArray ids;
    for (auto* p : t.tree->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->paramID);
    EXPECT_EQ (ids, juce::StringArray ({ "tape_on", "tape_drive", "tape_bump", "tape_comp", "tape_speed" }));

    auto& state = t.tree->state;
    EXPECT_NEAR (state.getParameter ("tape_drive")->convertFrom0to1 (0.5f), 12.0f, 1.0e-4f);
    EXPECT_NEAR (state.getParameter ("tape_bump")->convertFrom0to1 (0.5f), 50.0f, 1.0e-4f);
    EXPECT_NEAR (state.getParameter ("tape_comp")->convertFrom0to1 (0.5f), 50.0f, 1.0e-4f);
    EXPECT_EQ (state.getParameter ("tape_drive")->getName (64), "Tape Drive");
    EXPECT_EQ (state.getParameter ("tape_speed")->getCurrentValueAsText(), "15 ips");
    EXPECT_NEAR (state.getRawParameterValue ("tape_drive")->load(), 4.0f, 1.0e-4f);
    EXPECT_NEAR (state.getRawParameterValue ("tape_bump")->load(), 50.0f, 1.0e-4f);
    EXPECT_NEAR (state.getRawParameterValue ("tape_comp")->load(), 30.0f, 1.0e-4f);

    for (double r : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        t.module->prepare (r, 256, 2);
        EXPECT_EQ (t.module->getLatencySamples(), 32) << r;
        EXPECT_EQ (t.module->getMaxLatencySamples(), 32) << r;
    }
}

TEST (TapeColorDrive, CompensationTableHoldsTheDrivenSineLevel)
{
    auto t = makeTape ({});
    const std::pair<int, float> rows[] = { { 0, 0.201f }, { 5, -4.399f }, { 13, -10.189f }, { 24, -13.156f } };
    for (auto [drive, db] : rows)
        EXPECT_NEAR (t->module->driveCompTable[(size_t) drive], db, 0.01f) << drive;
    // Between whole decibels it is read linearly, and clamped outside 0..24.
    const auto& table = t->module->driveCompTable;
    EXPECT_NEAR (t->module->compensationDb (4.5f), 0.5f * (table[4] + table[5]), 1.0e-5f);
    EXPECT_EQ (t->module->compensationDb (30.0f), table[24]);
    EXPECT_EQ (t->module->compensationDb (-3.0f), table[0]);
}

// Compensation and drive glide in linear gain per oversampled sample within a block, and the
// glide spans 40 ms across blocks. A small DC (where the shaper is linear) shows the product at the
// output; the two channels carry different levels. The gains act on the oversampled signal between
// the interpolator and the decimator, 16 samples each, so output sample i carries the gain that
// block sample i - 16 was given.
TEST (TapeColorDrive, StepSpreadsOverFortyMillisecondsLinearPerSampleInEachBlock)
{
    auto t = makeTape ({ { "drive", 0.0f }, { "comp", 0.0f }, { "bump", 0.0f } });
    const float level[2] = { 0.002f, -0.001f };
    auto settle = signal (9600, [&] (int c, int) { return level[c]; });
    t->run (settle, 480);

    t->set ("drive", 12.0f);
    constexpr int block = 480, blocks = 6;
    auto glide = signal (block * blocks, [&] (int c, int) { return level[c]; });
    std::vector<float> rampAtBlockEnd;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> view (glide.getArrayOfWritePointers(), 2, b * block, block);
        t->module->process (view, ProcessContext {});
        rampAtBlockEnd.push_back (t->module->driveRamp.current);
    }
    // 40 ms is four blocks of 10 ms: 3, 6, 9 and 12 dB at their ends, then it stays.
    for (int b = 0; b < blocks; ++b)
        EXPECT_NEAR (rampAtBlockEnd[(size_t) b], std::min (12.0f, 3.0f * (b + 1)), 1.0e-3f) << b;

    // The gain of block sample q, both factors interpolated in linear gain (inDb: in dB instead).
    auto gainAt = [&] (int q, bool inDb) {
        if (q < 0)
            return std::pow (10.0, t->module->compensationDb (0.0f) / 20.0);
        const int b = q / block;
        const double frac = (double) (q % block) / block;
        const float startDb = std::min (12.0f, 3.0f * b), endDb = std::min (12.0f, 3.0f * (b + 1));
        const double compStart = t->module->compensationDb (startDb), compEnd = t->module->compensationDb (endDb);
        auto lin = [] (double db) { return std::pow (10.0, db / 20.0); };
        if (inDb)
            return lin (startDb + (endDb - startDb) * frac + compStart + (compEnd - compStart) * frac);
        return (lin (startDb) + (lin (endDb) - lin (startDb)) * frac) * (lin (compStart) + (lin (compEnd) - lin (compStart)) * frac);
    };
    double worst = 0.0, worstInDb = 0.0;
    for (int i = 0; i < block * blocks; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double out = glide.getSample (c, i) / level[c];
            worst = std::max (worst, std::abs (out / gainAt (i - 16, false) - 1.0));
            worstInDb = std::max (worstInDb, std::abs (out / gainAt (i - 16, true) - 1.0));
        }
    EXPECT_LT (worst, 3.0e-4);
    EXPECT_GT (worstInDb, 10.0 * worst);   // a glide in dB would be plainly different
}

TEST (TapeColorHeadBump, ZeroSkipsBumpAndLowCutWhileAnyBumpAppliesBoth)
{
    const float compensation = 0.201f;   // drive 0 dB
    // Left: 20 Hz, where the 24 Hz low cut bites; right: 68 Hz, the bump's centre.
    struct Case
    {
        float bump;
        double leftDb, rightDb;
    };
    const double k = TapeColor::lowCutDamping;
    const Case cases[] = {
        { 0.0f, compensation, compensation },
        { 0.06f, compensation + highPassDb (20.0, 24.0, k), compensation + highPassDb (68.0, 24.0, k) + 0.035 * 0.06 },
        { 100.0f, compensation + highPassDb (20.0, 24.0, k), compensation + highPassDb (68.0, 24.0, k) + 3.5 },
    };
    for (const auto& c : cases)
    {
        auto t = makeTape ({ { "drive", 0.0f }, { "comp", 0.0f }, { "bump", c.bump } });
        auto b = signal ((int) rate, [&] (int ch, int i) { return sineAt (ch == 0 ? 20.0 : 68.0, 0.05f, i); });
        t->run (b, 480);
        const int half = (int) rate / 2;
        EXPECT_NEAR (dbOf (amplitudeAt (b, 1, half, half, 68.0) / 0.05), c.rightDb, 0.03) << c.bump;
        const double left = dbOf (amplitudeAt (b, 0, half, half, 20.0) / 0.05);
        if (c.bump < 1.0f)
            EXPECT_NEAR (left, c.leftDb, 0.03) << c.bump;
        else
            EXPECT_GT (left, c.leftDb + 0.1);   // the full bump's skirt lifts 20 Hz too
    }
}

TEST (TapeColorSpeed, ChangeRetunesBumpAndLowCutAndKeepsTheirStates)
{
    auto t = makeTape ({ { "drive", 0.0f }, { "comp", 0.0f }, { "bump", 100.0f }, { "speed", 0.0f } });
    auto& m = *t->module;
    auto tone = [] (int, int i) { return sineAt (68.0, 0.05f, i); };
    auto b = signal ((int) rate, tone);
    t->run (b, 480);
    auto warp = [] (double hz) { return (float) std::tan (pi * hz / rate); };
    EXPECT_FLOAT_EQ (m.bumpFilter.g, warp (68.0));
    EXPECT_FLOAT_EQ (m.lowCutFilter.g, warp (24.0));

    const float bandBefore = m.bumpFilter.ic1eq[0], lowBefore = m.lowCutFilter.ic2eq[1];
    const float lastOut = b.getSample (0, b.getNumSamples() - 1);
    t->set ("speed", 1.0f);
    auto one = signal (1, [&] (int, int) { return sineAt (68.0, 0.05f, (int) rate); });
    t->run (one, 1);
    EXPECT_FLOAT_EQ (m.bumpFilter.g, warp (105.0));
    EXPECT_FLOAT_EQ (m.lowCutFilter.g, warp (34.0));
    // One sample on from where they were, not from zero, and no jump at the output.
    EXPECT_NEAR (m.bumpFilter.ic1eq[0], bandBefore, 0.05f * std::abs (bandBefore) + 1.0e-4f);
    EXPECT_NEAR (m.lowCutFilter.ic2eq[1], lowBefore, 0.05f * std::abs (lowBefore) + 1.0e-4f);
    EXPECT_NEAR (one.getSample (0, 0), lastOut, 0.01f);

    // At 30 ips the bump sits at 105 Hz: full there, 3.5 dB over what the 34 Hz low cut leaves.
    EXPECT_NEAR (gainDb (*t, 0, 105.0, 0.05f), 0.201 + 3.5 + highPassDb (105.0, 34.0, TapeColor::lowCutDamping), 0.03);
}

TEST (TapeColorCompression, ZeroIsUnityFullIsAtMostSixDbWithTwoAndAHalfOfMakeup)
{
    const float compensation = 0.201f;
    // Quiet material (below the knee): only the makeup; the two channels at different levels.
    for (float amount : { 0.0f, 100.0f })
    {
        auto t = makeTape ({ { "drive", 0.0f }, { "comp", amount }, { "bump", 0.0f } });
        auto b = signal ((int) rate, [] (int c, int i) { return c == 0 ? sineAt (200.0, 0.01f, i) : sineAt (300.0, 0.004f, i); });
        t->run (b, 480);
        const int half = (int) rate / 2;
        const double makeup = amount > 0.0f ? 2.5 : 0.0;
        EXPECT_NEAR (dbOf (amplitudeAt (b, 0, half, half, 200.0) / 0.01), compensation + makeup, 0.02) << amount;
        EXPECT_NEAR (dbOf (amplitudeAt (b, 1, half, half, 300.0) / 0.004), compensation + makeup, 0.02) << amount;
        EXPECT_EQ (t->module->compGr.load(), 0.0f);
    }
    // Loud material: nothing at 0 %, the 6 dB limit at 100 %.
    for (float amount : { 0.0f, 100.0f })
    {
        auto t = makeTape ({ { "drive", 0.0f }, { "comp", amount }, { "bump", 0.0f } });
        auto b = signal ((int) rate / 2, [] (int c, int i) { return sineAt (c == 0 ? 200.0 : 310.0, 0.9f, i); });
        float largest = 0.0f;
        for (int start = 0; start < b.getNumSamples(); start += 480)
        {
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, 480);
            t->module->process (view, ProcessContext {});
            largest = std::max (largest, t->module->compGr.load());
        }
        EXPECT_EQ (largest, amount > 0.0f ? 6.0f : 0.0f) << amount;
        EXPECT_EQ (t->module->compGr.load(), amount > 0.0f ? 6.0f : 0.0f) << amount;
    }
}

TEST (TapeColorReadouts, SilenceReadsZeroAndDriveReadsSaturation)
{
    auto t = makeTape ({ { "drive", 12.0f } });
    t->module->compGr.store (3.0f);
    t->module->saturationDb.store (3.0f);
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    t->run (silence, 480);
    EXPECT_EQ (t->module->compGr.load(), 0.0f);
    EXPECT_EQ (t->module->saturationDb.load(), 0.0f);
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);

    auto loud = signal (4800, [] (int, int i) { return sineAt (100.0, 0.7f, i); });
    t->run (loud, 480);
    EXPECT_GT (t->module->saturationDb.load(), 1.0f);
    EXPECT_GT (t->module->compGr.load(), 0.0f);
}

// A NaN burst on one channel acts as silence there: both channels come out as they do for a burst
// of zeros, and the module sounds again once the input is clean. A reset instance equals a fresh one.
TEST (TapeColorState, NanEntersAsSilenceAndResetEqualsFresh)
{
    auto material = [] (int c, int i) { return c == 0 ? sineAt (110.0, 0.5f, i) : sineAt (730.0, 0.3f, i); };
    auto withBurst = [&] (float burst) {
        return signal (24000, [&] (int c, int i) { return c == 0 && i >= 9000 && i < 9300 ? burst : material (c, i); });
    };
    auto broken = withBurst (std::numeric_limits<float>::quiet_NaN());
    auto zeros = withBurst (0.0f);
    auto a = makeTape ({ { "drive", 9.0f }, { "comp", 60.0f } });
    auto b = makeTape ({ { "drive", 9.0f }, { "comp", 60.0f } });
    a->run (broken, 256);
    b->run (zeros, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (broken.getSample (c, i), zeros.getSample (c, i)) << c << " " << i;
    EXPECT_GT (broken.getMagnitude (0, 20000, 4000), 0.2f);

    // Reset after playing equals a fresh instance.
    auto played = makeTape ({ { "drive", 9.0f }, { "comp", 60.0f }, { "speed", 1.0f } });
    auto fresh = makeTape ({ { "drive", 9.0f }, { "comp", 60.0f }, { "speed", 1.0f } });
    auto before = signal (12000, material);
    played->run (before, 512);
    played->module->reset();
    auto x = signal (9600, [&] (int c, int i) { return material (1 - c, i); });
    auto y = copyOf (x);
    played->run (x, 480);
    fresh->run (y, 480);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9600; ++i)
            ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << c << " " << i;
}

} // namespace
} // namespace vh::test
