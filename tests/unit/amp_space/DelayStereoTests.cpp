// The delay as heard, channel by channel: different material and different times left and right,
// ping-pong alternation, freeze holding and swapping, pattern taps at their times and levels, and
// the ducking's timing. Echo levels are read as the sum of the output in a short window around the
// expected time (the echo of an impulse is the impulse through the feedback filters, spread over two
// samples by the saturator's averaging, at unity small-signal gain).

#include "DelayRig.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

namespace vh::test
{
namespace
{
constexpr double rate = 48000.0;

int at (double ms) { return (int) std::lround (ms * rate / 1000.0); }

// Sum of a channel over a few samples around a time: the echo's amplitude for an impulse (short
// enough that the low cut's slow undershoot does not count).
double echoAt (const juce::AudioBuffer<float>& b, int channel, double ms)
{
    double s = 0.0;
    for (int i = at (ms) - 4; i <= at (ms) + 8; ++i)
        if (i >= 0 && i < b.getNumSamples())
            s += b.getSample (channel, i);
    return s;
}

// Energy of a channel inside [fromMs, toMs) relative to its whole energy.
double energyShare (const juce::AudioBuffer<float>& b, int channel, double fromMs, double toMs)
{
    double inside = 0.0, all = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double e = (double) b.getSample (channel, i) * b.getSample (channel, i);
        all += e;
        if (i >= at (fromMs) && i < at (toMs))
            inside += e;
    }
    return all > 0.0 ? inside / all : 0.0;
}

std::unique_ptr<DelayRig> makeEcho (float mode = 0.0f)
{
    auto rig = std::make_unique<DelayRig>();
    rig->plainEcho();
    rig->set ("mode", mode);
    rig->set ("mix", 100.0f);
    rig->set ("link", 0.0f);
    rig->set ("sync", 0.0f);
    return rig;
}

//==================================================================================================
// Different times left and right, different material: each channel echoes its own input at its
// own time and nothing of the other's.
struct StereoTimeCase
{
    const char* what;
    float mode;
    bool sync;
    float timeL, timeR;       // ms, or the division indices when synced
    double expectL, expectR;  // ms at 120 BPM
    bool checkLevel;          // Digital: unity gain
};

class DelayStereoTimes : public ::testing::TestWithParam<StereoTimeCase> {};

TEST_P (DelayStereoTimes, EachChannelEchoesItsOwnInputAtItsOwnTime)
{
    const auto c = GetParam();
    auto rig = makeEcho (c.mode);
    rig->set ("moddepth", 0.0f);
    rig->set ("flutter", 0.0f);
    if (c.sync)
    {
        rig->set ("sync", 1.0f);
        rig->set ("divl", c.timeL);
        rig->set ("divr", c.timeR);
    }
    else
    {
        rig->set ("timel", c.timeL);
        rig->set ("timer", c.timeR);
    }
    rig->module->prepare (rate, 512, 2);
    juce::AudioBuffer<float> b (2, at (1200.0));
    b.clear();
    b.setSample (0, at (20.0), 0.5f);    // left: 0.5 at 20 ms
    b.setSample (1, at (40.0), -0.25f);  // right: -0.25 at 40 ms
    rig->run (b, 512, 120.0);

    EXPECT_GT (energyShare (b, 0, 20.0 + c.expectL - 2.0, 20.0 + c.expectL + 8.0), 0.9) << c.what << ": left";
    EXPECT_GT (energyShare (b, 1, 40.0 + c.expectR - 2.0, 40.0 + c.expectR + 8.0), 0.9) << c.what << ": right";
    if (c.checkLevel)
    {
        EXPECT_NEAR (echoAt (b, 0, 20.0 + c.expectL), 0.5, 0.02) << c.what;
        EXPECT_NEAR (echoAt (b, 1, 40.0 + c.expectR), -0.25, 0.01) << c.what;
        EXPECT_NEAR (echoAt (b, 0, 40.0 + c.expectR), 0.0, 0.005) << c.what << ": right's echo on the left";
        EXPECT_NEAR (echoAt (b, 1, 20.0 + c.expectL), 0.0, 0.005) << c.what << ": left's echo on the right";
    }
}

INSTANTIATE_TEST_SUITE_P (Delay, DelayStereoTimes, ::testing::Values (
    StereoTimeCase { "Digital 100 / 170 ms", 0.0f, false, 100.0f, 170.0f, 100.0, 170.0, true },
    StereoTimeCase { "Digital 310 / 45 ms", 0.0f, false, 310.0f, 45.0f, 310.0, 45.0, true },
    StereoTimeCase { "Digital synced 1/4 and 1/8D at 120 BPM", 0.0f, true, 10.0f, 9.0f, 500.0, 375.0, true },
    StereoTimeCase { "Tape 100 / 170 ms", 1.0f, false, 100.0f, 170.0f, 100.0, 170.0, false },
    StereoTimeCase { "Analog 250 / 120 ms", 2.0f, false, 250.0f, 120.0f, 250.0, 120.0, false }));

//==================================================================================================
// Ping-pong: the input enters the left line as a mono sum (half of each side), the left line
// feeds the right and the right feeds the left, so the echoes alternate left, right, left, ...
// at TL, TL + TR, 2 TL + TR, 2 TL + 2 TR, each pass at the feedback.
TEST (DelayPingPong, EchoesAlternateSidesAtTheirTimesAndLevels)
{
    for (int source : { 0, 1 })
    {
        auto rig = makeEcho();
        rig->set ("pingpong", 1.0f);
        rig->set ("feedback", 50.0f);
        rig->set ("timel", 100.0f);
        rig->set ("timer", 170.0f);
        rig->module->prepare (rate, 512, 2);
        juce::AudioBuffer<float> b (2, at (900.0));
        b.clear();
        b.setSample (source, at (10.0), 0.8f);
        rig->run (b, 512);
        // Each pass through the 20 Hz low cut's undershoot costs up to 3.5 % of the windowed sum.
        struct Echo { double ms; int side; double level; int pass; };
        for (auto e : { Echo { 110.0, 0, 0.4, 1 }, Echo { 280.0, 1, 0.2, 2 }, Echo { 380.0, 0, 0.1, 3 }, Echo { 550.0, 1, 0.05, 4 } })
        {
            EXPECT_NEAR (echoAt (b, e.side, e.ms), e.level * (1.0 - 0.02 * e.pass), 0.02 * e.pass * e.level + 0.001)
                << "input on " << source << " at " << e.ms;
            EXPECT_NEAR (echoAt (b, 1 - e.side, e.ms), 0.0, 0.002) << "input on " << source << " at " << e.ms;
        }
    }
}

//==================================================================================================
// Freeze: the line is rewritten with its own output, so a burst keeps coming back at the same
// level, new input is shut out, and with ping-pong the frozen loop changes sides on every pass.
struct FreezeCase { const char* what; bool pingPong; };

class DelayFreeze : public ::testing::TestWithParam<FreezeCase> {};

TEST_P (DelayFreeze, HoldsTheLoopAndShutsOutNewInput)
{
    const auto c = GetParam();
    auto rig = makeEcho();
    rig->set ("timel", 200.0f);
    rig->set ("timer", 200.0f);
    rig->set ("pingpong", c.pingPong ? 1.0f : 0.0f);
    rig->module->prepare (rate, 512, 2);
    // A 40 ms burst of a 300 Hz tone on the left from 0 ms; freeze from 100 ms; a burst on the right
    // at 500 ms that must never be heard.
    juce::AudioBuffer<float> b (2, at (2300.0));
    b.clear();
    for (int i = 0; i < at (40.0); ++i)
        b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * i / rate));
    for (int i = at (500.0); i < at (540.0); ++i)
        b.setSample (1, i, 0.5f * (float) std::sin (0.1 * i));
    juce::AudioBuffer<float> first (b.getArrayOfWritePointers(), 2, 0, at (100.0));
    rig->run (first, 480);
    rig->set ("freeze", 1.0f);
    juce::AudioBuffer<float> rest (b.getArrayOfWritePointers(), 2, at (100.0), b.getNumSamples() - at (100.0));
    rig->run (rest, 480);

    // Pass k sounds at 200 k .. 200 k + 40 ms; ping-pong starts on the left (the mono sum, half level).
    const double firstRms = rms (b, 0, at (205.0), at (30.0));
    ASSERT_GT (firstRms, c.pingPong ? 0.08 : 0.2) << c.what;
    for (int k = 1; k <= 10; ++k)
    {
        const int side = c.pingPong ? (k - 1) % 2 : 0;
        const double here = rms (b, side, at (200.0 * k + 5.0), at (30.0));
        const double there = rms (b, 1 - side, at (200.0 * k + 5.0), at (30.0));
        EXPECT_NEAR (dbOf (here / firstRms), 0.0, 0.5) << c.what << ", pass " << k;
        EXPECT_LT (dbOf (there / firstRms), -40.0) << c.what << ", pass " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Delay, DelayFreeze, ::testing::Values (FreezeCase { "straight", false },
                                                                  FreezeCase { "ping-pong", true }));

//==================================================================================================
// Patterns: the taps sound at their fractions of the echo time and at their levels, each channel
// from its own line; the main echo stays at unity.
struct Tap { double position; double levelDb; };
struct PatternCase { const char* name; int index; std::vector<Tap> taps; };

class DelayPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P (DelayPattern, TapsLandAtTheirTimesAndLevels)
{
    const auto c = GetParam();
    auto rig = makeEcho();
    rig->set ("pattern", (float) c.index);
    rig->set ("timel", 400.0f);
    rig->set ("timer", 600.0f);
    rig->module->prepare (rate, 512, 2);
    juce::AudioBuffer<float> b (2, at (1000.0));
    b.clear();
    const double start[2] = { 50.0, 80.0 };
    const double amp[2] = { 0.5, -0.3 };
    const double time[2] = { 400.0, 600.0 };
    for (int ch = 0; ch < 2; ++ch)
        b.setSample (ch, at (start[ch]), (float) amp[ch]);
    rig->run (b, 512);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (echoAt (b, ch, start[ch] + time[ch]), amp[ch], 0.05 * std::abs (amp[ch])) << c.name << " main, channel " << ch;
        for (auto t : c.taps)
        {
            const double expected = amp[ch] * std::pow (10.0, t.levelDb / 20.0);
            EXPECT_NEAR (echoAt (b, ch, start[ch] + t.position * time[ch]), expected, 0.05 * std::abs (expected))
                << c.name << " tap at " << t.position << ", channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Delay, DelayPattern, ::testing::Values (
    PatternCase { "Bounce", 1, { { 0.5, -6.0 } } },
    PatternCase { "Dotted", 2, { { 0.75, -5.0 } } },
    PatternCase { "Swing", 3, { { 0.6667, -4.0 } } },
    PatternCase { "Triplets", 4, { { 0.3333, -9.0 }, { 0.6667, -5.0 } } },
    PatternCase { "Gallop", 5, { { 0.25, -8.0 }, { 0.5, -5.0 } } },
    PatternCase { "Build", 6, { { 0.25, -14.0 }, { 0.5, -10.0 }, { 0.75, -6.0 } } }),
    [] (const ::testing::TestParamInfo<PatternCase>& info) { return std::string (info.param.name); });

// Custom taps: each tap takes the two lines' mean at its position, at level * sqrt 2, and pans
// it with a constant-power law: hard left, centre (level on each side) and hard right.
TEST (DelayPattern, CustomTapsPanWithConstantPower)
{
    auto rig = makeEcho();
    rig->set ("pattern", 7.0f);
    rig->set ("timel", 400.0f);
    rig->set ("timer", 400.0f);
    for (int k = 1; k <= 8; ++k)
        rig->set ("tap" + juce::String (k) + "lvl", 0.0f);
    rig->set ("tap1pos", 25.0f);
    rig->set ("tap1lvl", 50.0f);
    rig->set ("tap1pan", -100.0f);
    rig->set ("tap2pos", 50.0f);
    rig->set ("tap2lvl", 40.0f);
    rig->set ("tap2pan", 0.0f);
    rig->set ("tap3pos", 75.0f);
    rig->set ("tap3lvl", 30.0f);
    rig->set ("tap3pan", 100.0f);
    rig->set ("tapmain", 50.0f);
    rig->module->prepare (rate, 512, 2);
    juce::AudioBuffer<float> b (2, at (700.0));
    b.clear();
    b.setSample (0, at (50.0), 0.4f);
    b.setSample (1, at (50.0), 0.2f);   // the taps hear the mean, 0.3
    rig->run (b, 512);
    const double root2 = std::sqrt (2.0);
    EXPECT_NEAR (echoAt (b, 0, 150.0), 0.3 * 0.5 * root2, 0.01);
    EXPECT_NEAR (echoAt (b, 1, 150.0), 0.0, 0.003);
    EXPECT_NEAR (echoAt (b, 0, 250.0), 0.3 * 0.4, 0.006);
    EXPECT_NEAR (echoAt (b, 1, 250.0), 0.3 * 0.4, 0.006);
    EXPECT_NEAR (echoAt (b, 0, 350.0), 0.0, 0.003);
    EXPECT_NEAR (echoAt (b, 1, 350.0), 0.3 * 0.3 * root2, 0.01);
    // The main echo at half its level, each side its own.
    EXPECT_NEAR (echoAt (b, 0, 450.0), 0.2, 0.01);
    EXPECT_NEAR (echoAt (b, 1, 450.0), 0.1, 0.005);
}

//==================================================================================================
// Ducking against the sidechain: a 0 dBFS key puts the wet 30 dB down (full depth); the gain
// falls with an 8 ms time constant (the key's 2 ms detector is done within a third of a ms), so
// 1 - e^-1 of the way to -30 dB after 8 ms and 1 - e^-3 after 24 ms. The key's detector releases
// with 60 ms: the wet stays fully ducked until it falls under -18 dBFS (124 ms) and is back after it
// fell under -48 dBFS (332 ms) plus a few duck releases.
struct DuckCase { const char* what; bool keyOn; double atMs; float duckRelMs; double expectedDb; double tolDb; };

class DelayDuckTiming : public ::testing::TestWithParam<DuckCase> {};

TEST_P (DelayDuckTiming, WetGainAtNamedTimes)
{
    const auto c = GetParam();
    auto rig = makeEcho();
    rig->set ("timel", 10.0f);
    rig->set ("timer", 10.0f);
    rig->set ("duck", 100.0f);
    rig->set ("ducksrc", 1.0f);
    rig->set ("duckrel", c.duckRelMs);
    rig->module->prepare (rate, 480, 2);
    const int step = at (500.0);
    const int total = step + at (1500.0);
    juce::AudioBuffer<float> b (2, total), key (2, total);
    key.clear();
    for (int i = 0; i < total; ++i)
    {
        b.setSample (0, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
        b.setSample (1, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate + 1.0));
        const bool keyed = c.keyOn ? i >= step : i < step;
        key.setSample (0, i, keyed ? 1.0f : 0.0f);
        key.setSample (1, i, keyed ? 1.0f : 0.0f);
    }
    rig->run (b, 480, 120.0, &key);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Reference: the wet level well before the step in the unducked case, or its known input.
        const double reference = (ch == 0 ? 0.25 : 0.1) / std::sqrt (2.0);
        const double level = rms (b, ch, step + at (c.atMs) - 24, 48);
        EXPECT_NEAR (dbOf (level / reference), c.expectedDb, c.tolDb) << c.what << ", channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Delay, DelayDuckTiming, ::testing::Values (
    DuckCase { "key on, one gain attack", true, 8.0, 250.0f, -8.24, 0.6 },
    DuckCase { "key on, three gain attacks", true, 24.0, 250.0f, -21.97, 1.0 },
    DuckCase { "key on, settled", true, 300.0, 250.0f, -30.0, 0.3 },
    DuckCase { "key off, detector still above -18 dBFS", false, 110.0, 20.0f, -30.0, 0.5 },
    DuckCase { "key off, back after the detector and five releases", false, 440.0, 20.0f, 0.0, 0.3 },
    DuckCase { "key off, slow release still down", false, 440.0, 1000.0f, -8.0, 7.0 }));

} // namespace
} // namespace vh::test
