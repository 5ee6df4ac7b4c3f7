#include "modules/bass/Maximizer.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// Auto Target, Unity Listen and Platform Preview at 48 kHz, heard at the module's output.
namespace
{

constexpr double fs = 48000.0;
constexpr int latency = 336;
constexpr int period = 4800;   // 100 ms

float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

// The module hosted with its parameters, playing a 997 Hz sine (left and right at different
// phases; a peak of P dBFS on both reads P LUFS) that runs on from call to call.
struct Rig
{
    Rig() : hosted (std::make_unique<vh::Maximizer> ("max", "Maximizer")), m (*hosted.module) {}

    void set (const char* key, float raw) { hosted.set (key, raw); }
    void prepare() { m.prepare (fs, 512, 2); }

    juce::AudioBuffer<float> input (int n, float peakDb)
    {
        juce::AudioBuffer<float> b (2, n);
        const float a = dbToGain (peakDb);
        for (int i = 0; i < n; ++i, ++clock)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, a * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * clock / fs + 0.7 * ch));
        return b;
    }

    juce::AudioBuffer<float> play (double seconds, float peakDb, int block = 512)
    {
        auto b = input ((int) std::lround (seconds * fs), peakDb);
        hosted.run (b, block);
        return b;
    }

    vh::test::HostedModule<vh::Maximizer> hosted;
    vh::Maximizer& m;
    long long clock = 0;
};

double rmsDb (const juce::AudioBuffer<float>& b, int from, int to)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return 10.0 * std::log10 (sum / (2.0 * (to - from)));
}

// libebur128's short-term loudness (the last 3 s) of a stereo buffer.
double ebur128ShortTerm (const juce::AudioBuffer<float>& b)
{
    auto* st = ebur128_init (2, (unsigned long) fs, EBUR128_MODE_S);
    std::vector<float> frames ((size_t) b.getNumSamples() * 2);
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            frames[(size_t) (2 * i + ch)] = b.getSample (ch, i);
    ebur128_add_frames_float (st, frames.data(), (size_t) b.getNumSamples());
    double lufs = -200.0;
    ebur128_loudness_shortterm (st, &lufs);
    ebur128_destroy (&st);
    return lufs;
}

// Target -14 and a steady -20 LUFS output: the first step is 0.025 x 6.3 dB, and the loud
// passages then sit 0.3 LU above the target.
void settlesAboveTheTarget()
{
    Rig r;
    r.prepare();
    r.play (1.0, -20.0f);   // the output meter's history is full of the steady level
    r.set ("autotgt", 1.0f);

    float first = 0.0f;
    int blocks = 0;
    while (r.m.autoGain == 0.0f && blocks++ < 200)
        r.play (512 / fs, -20.0f);
    first = r.m.autoGain;
    EXPECT_NEAR (first, 0.1575f, 0.002f);
    EXPECT_EQ (r.m.autoGainDb.load(), 0.0f);   // published at the next block
    EXPECT_NEAR ((blocks - 1) * 512, 4 * period, 512);   // the momentary reading needs 400 ms

    r.play (57.0, -20.0f);
    const auto last = r.play (3.0, -20.0f);
    EXPECT_NEAR (ebur128ShortTerm (last), -13.7, 0.2);
    EXPECT_NEAR (r.m.outputMeter.shortTerm.load(), -13.7f, 0.2f);
    EXPECT_NEAR (r.m.autoGainDb.load(), 6.3f, 0.2f);
}

// Lock from the start never adapts; locking later freezes the gain, which stays applied.
void lockFreezes()
{
    {
        Rig r;
        r.set ("autotgt", 1.0f);
        r.set ("lock", 1.0f);
        r.prepare();
        const auto out = r.play (3.0, -20.0f);
        EXPECT_EQ (r.m.autoGain, 0.0f);
        EXPECT_EQ (r.m.autoGainDb.load(), 0.0f);
        EXPECT_NEAR (rmsDb (out, 2 * (int) fs, 3 * (int) fs), -23.01, 0.01);
    }
    Rig r;
    r.set ("autotgt", 1.0f);
    r.prepare();
    r.play (3.0, -20.0f);
    const float held = r.m.autoGain;
    EXPECT_GT (held, 1.0f);
    r.set ("lock", 1.0f);
    const auto out = r.play (3.0, -20.0f);
    EXPECT_EQ (r.m.autoGain, held);
    EXPECT_EQ (r.m.autoGainDb.load(), held);
    EXPECT_NEAR (rmsDb (out, 2 * (int) fs, 3 * (int) fs), -23.01 + held, 0.01);
}

// Switching Auto Target off drops its gain at once; the applied gain glides back to Gain in 40 ms.
void offGlidesBackToGain()
{
    Rig r;
    r.set ("gain", 3.0f);
    r.set ("autotgt", 1.0f);
    r.prepare();
    r.play (3.0, -20.0f);
    const float adapted = r.m.autoGainDb.load();   // what the gain ramp has reached
    ASSERT_GT (adapted, 1.0f);

    // A small DC shows the applied gain on every sample, 336 samples later.
    r.set ("autotgt", 0.0f);
    const float dc = 0.05f;
    juce::AudioBuffer<float> b (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, ch == 0 ? dc : -dc);
    r.hosted.run (b, 64);
    EXPECT_EQ (r.m.autoGain, 0.0f);
    EXPECT_EQ (r.m.autoGainDb.load(), 0.0f);

    const float from = dbToGain (3.0 + adapted), to = dbToGain (3.0);
    auto applied = [&] (int k) { return b.getSample (0, latency + k) / dc; };
    EXPECT_NEAR (applied (0), from, 0.002f * from);
    EXPECT_NEAR (applied (959), 0.5f * (from + to), 0.002f * from);
    EXPECT_NEAR (applied (1919), to, 1e-5f);
    EXPECT_NEAR (applied (3000), to, 1e-5f);
    EXPECT_EQ (b.getSample (1, latency + 3000), -b.getSample (0, latency + 3000));
}

// Gain plus Auto Target stays within -12 .. +30 dB.
void clampedToTheGainRange()
{
    struct Case
    {
        float gainDb, startDb, peakDb, clampedDb;
    };
    for (const auto c : { Case { 0.0f, 50.0f, -20.0f, 30.0f }, Case { 30.0f, -45.0f, -6.0f, -42.0f } })
    {
        Rig r;
        r.set ("gain", c.gainDb);
        r.set ("autotgt", 1.0f);
        r.prepare();
        r.m.autoGain = c.startDb;
        r.play (0.45, c.peakDb, 480);   // one step, at 400 ms
        EXPECT_EQ (r.m.autoGain, c.clampedDb) << c.gainDb;
    }
}

// A passage more than 2 LU under the held input loudness is left at its distance; the held level
// falls 0.1 LU per second meanwhile.
void quietPassageKeepsItsDistance()
{
    Rig r;
    r.set ("autotgt", 1.0f);
    r.prepare();
    r.play (6.0, -20.0f);
    r.play (4.0, -24.0f);
    const float gainAt4 = r.m.autoGain, heldAt4 = r.m.heldLoudness;
    r.play (8.0, -24.0f);
    EXPECT_EQ (r.m.autoGain, gainAt4);
    EXPECT_NEAR (heldAt4 - r.m.heldLoudness, 0.8f, 0.02f);
    EXPECT_NEAR (heldAt4, -20.4f, 0.1f);
}

// After reset (and prepare) nothing adapts for 400 ms; the gain, the held level and the history
// survive both.
void resetWaitsFourHundredMilliseconds()
{
    Rig r;
    r.set ("autotgt", 1.0f);
    r.prepare();
    r.play (3.0, -20.0f);
    const float gain = r.m.autoGain, held = r.m.heldLoudness;
    int points = r.m.historyCount.load();
    float lastPoint = r.m.history[(size_t) (points - 1)].outputDb.load();
    ASSERT_GT (points, 250);

    for (const bool prepare : { false, true })
    {
        SCOPED_TRACE (prepare ? "prepare" : "reset");
        const float before = r.m.autoGain;
        const float heldBefore = r.m.heldLoudness;
        if (prepare)
            r.m.prepare (fs, 512, 2);
        else
            r.m.reset();
        EXPECT_EQ (r.m.autoGain, before);
        EXPECT_EQ (r.m.heldLoudness, heldBefore);
        EXPECT_EQ (r.m.historyCount.load(), points);
        EXPECT_EQ (r.m.history[(size_t) (points - 1)].outputDb.load(), lastPoint);

        r.play ((4 * period - 1) / fs, -20.0f, 500);
        EXPECT_EQ (r.m.autoGain, before);
        r.play (1 / fs, -20.0f);
        EXPECT_NE (r.m.autoGain, before);
        points = r.m.historyCount.load();
        lastPoint = r.m.history[(size_t) ((points - 1) % vh::Maximizer::historySize)].outputDb.load();
    }
    EXPECT_NE (held, -70.0f);
    EXPECT_NE (gain, 0.0f);
}

// Unity Listen takes back Gain plus Auto Target after the limiter; the readouts keep the limited level.
void unityListenMatchesTheInput()
{
    auto makeRig = [] (bool unity)
    {
        auto r = std::make_unique<Rig>();
        r->set ("gain", 6.0f);
        r->set ("autotgt", 1.0f);
        r->set ("lock", 1.0f);
        r->set ("unity", unity ? 1.0f : 0.0f);
        r->prepare();
        r->m.autoGain = 2.0f;
        return r;
    };

    // Unlimited: the output is the input, 336 samples late.
    {
        auto r = makeRig (true);
        const int n = (int) fs;
        auto in = r->input (n, -20.0f);
        auto out = in;
        r->hosted.run (out, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency + 2400; i < n; ++i)
                ASSERT_NEAR (out.getSample (ch, i), in.getSample (ch, i - latency), 1e-6f) << ch << " " << i;
    }

    // Limited: 8 dB under the same limiter without Unity Listen, with the same readouts.
    auto on = makeRig (true), off = makeRig (false);
    const auto heard = on->play (3.0, -3.0f);
    const auto limited = off->play (3.0, -3.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 5000; i < heard.getNumSamples(); ++i)
            ASSERT_NEAR (heard.getSample (ch, i), limited.getSample (ch, i) * dbToGain (-8.0), 1e-6f) << ch << " " << i;
    EXPECT_LT (rmsDb (limited, 48000, 144000), -1.0);
    EXPECT_GT (rmsDb (limited, 48000, 144000), -6.0);
    EXPECT_EQ (on->m.outputMeter.integrated.load(), off->m.outputMeter.integrated.load());
    EXPECT_EQ (on->m.outputMeter.momentary.load(), off->m.outputMeter.momentary.load());
    EXPECT_EQ (on->m.truePeakHold.load(), off->m.truePeakHold.load());
    EXPECT_GT (on->m.outputMeter.integrated.load(), -6.0f);
}

// Platform Preview turns an output louder than the platform's level down to it, judged on the
// integrated loudness; never up, not from -60 LUFS down, not under Unity Listen.
void previewTurnsDownToThePlatform()
{
    struct Case
    {
        int preview;
        float peakDb;
        bool unity;
        double expectedDb;
    };
    const Case cases[] = {
        { 2, -9.0f, false, -7.0 }, { 1, -9.0f, false, -5.0 }, { 2, -18.0f, false, 0.0 },
        { 2, -65.0f, false, 0.0 }, { 2, -9.0f, true, 0.0 },
    };
    for (const auto& c : cases)
    {
        Rig with, without;
        with.set ("preview", (float) c.preview);
        with.set ("unity", c.unity ? 1.0f : 0.0f);
        with.prepare();
        without.prepare();
        const auto a = with.play (4.0, c.peakDb);
        const auto b = without.play (4.0, c.peakDb);
        const int from = 3 * (int) fs, to = 4 * (int) fs;
        EXPECT_NEAR (rmsDb (a, from, to) - rmsDb (b, from, to), c.expectedDb, 0.05)
            << c.preview << " " << c.peakDb << " " << c.unity;
        EXPECT_NEAR (with.m.outputMeter.integrated.load(), c.peakDb, 0.05f);
    }
}

TEST (MaximizerLoudnessTargets, AutoTargetUnityListenAndPlatformPreview)
{
    struct Case
    {
        const char* name;
        void (*check)();
    };
    const Case cases[] = {
        { "settles 0.3 LU above the target", settlesAboveTheTarget },
        { "lock freezes", lockFreezes },
        { "off glides back to Gain", offGlidesBackToGain },
        { "clamped to the gain range", clampedToTheGainRange },
        { "quiet passage keeps its distance", quietPassageKeepsItsDistance },
        { "reset waits 400 ms", resetWaitsFourHundredMilliseconds },
        { "Unity Listen matches the input", unityListenMatchesTheInput },
        { "Platform Preview turns down", previewTurnsDownToThePlatform },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

} // namespace
