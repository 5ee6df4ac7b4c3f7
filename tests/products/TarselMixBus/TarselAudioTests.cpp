#include "core/VHProcessor.h"
#include "tests/products/SuiteAudio.h"

#include <gtest/gtest.h>
#include <cmath>

// The strip as a mix hears it: a latency of 112 samples (the Glue's 48, the tape's and the
// clipper's 32 each) at every rate and whatever is switched, so switching the width or the clipper
// never moves the mix in time; the Glue's own mix, the clipper's ceiling in "Loud Mix (clip)", and
// the sidechain reaching the Glue.
namespace
{
using namespace vh::producttest;

constexpr int strip = 48 + 32 + 32;

// A mix-like stereo signal: a different tone on each side over noise, peaks near `peak`.
juce::AudioBuffer<float> mixSignal (int n, double sr, float peak, int seed)
{
    auto b = noise (2, n, 0.5f * peak, seed);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, b.getSample (0, i) + 0.5f * peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / sr));
        b.setSample (1, i, b.getSample (1, i) + 0.5f * peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 165.0 * i / sr + 1.0));
    }
    return b;
}

float peakOf (const juce::AudioBuffer<float>& b, int channel, int from)
{
    return b.getMagnitude (channel, from, b.getNumSamples() - from);
}

TEST (TarselAudio, LatencyIs112AtEveryRateWhateverIsSwitched)
{
    for (double rate : hostileRates)
    {
        vh::VHProcessor p;
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.getLatencySamples(), strip) << rate;
        for (const auto& [id, value] : { std::pair { "img_on", 1.0f }, { "clip_on", 1.0f }, { "tape_on", 0.0f },
                                         { "bus_on", 0.0f }, { "img_on", 0.0f }, { "clip_on", 0.0f } })
        {
            setParam (p, id, value);
            runOdd (p, noise (2, 1500, 0.1f, 3));
            p.dispatchPendingUpdates();
            EXPECT_EQ (p.getActiveLatency(), strip) << rate << " after " << id << " = " << value;
            EXPECT_EQ (p.getLatencySamples(), strip) << rate << " after " << id << " = " << value;
        }
    }
}

// The Glue at heavy settings with its own mix at 0 sounds exactly like the Glue switched off: its
// input, delayed by its 48 samples to stay in time with the stages around it.
TEST (TarselAudio, GlueMixAtZeroIsTheGluesInputInTime)
{
    constexpr double sr = 48000.0;
    vh::VHProcessor dry, off;
    for (auto* p : { &dry, &off })
    {
        setParam (*p, "bus_thresh", -40.0f);
        setParam (*p, "bus_ratio", 3.0f);
        setParam (*p, "bus_console", 100.0f);
    }
    setParam (dry, "bus_mix", 0.0f);
    setParam (off, "bus_on", 0.0f);
    dry.prepareToPlay (sr, 256);
    off.prepareToPlay (sr, 256);
    const auto in = mixSignal (24000, sr, 0.7f, 7);
    const auto a = runOdd (dry, in);
    const auto b = runOdd (off, in);
    for (int c = 0; c < 2; ++c)
        for (int i = 4800; i < in.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-4f) << c << " " << i;
    EXPECT_GT (rmsDb (a, 4800, 24000), -20.0);
}

// "Loud Mix (clip)": a hot mix leaves the strip under the clipper's -1 dB ceiling on both sides;
// the same program with the clipper switched off and its 4 dB of drive given as output gain does not.
TEST (TarselAudio, LoudMixHoldsAHotMixUnderTheClippersCeiling)
{
    constexpr double sr = 48000.0;
    const auto in = mixSignal (48000, sr, 6.0f, 11);
    float peaks[2][2] {};
    for (int clip = 0; clip < 2; ++clip)
    {
        vh::VHProcessor p;
        p.loadFactoryPreset (6);
        if (clip == 0)
        {
            setParam (p, "clip_on", 0.0f);
            setParam (p, "out_gain", 4.0f);
        }
        p.prepareToPlay (sr, 512);
        const auto out = runOdd (p, in);
        for (int c = 0; c < 2; ++c)
            peaks[clip][c] = peakOf (out, c, 9600);
    }
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_GT (peaks[0][c], ceiling * 1.05f) << c << ": the mix is not hot enough to show the clipper";
        // The band-limited clipping may ring a little over the ceiling: within 0.3 dB.
        EXPECT_LE (peaks[1][c], ceiling * std::pow (10.0f, 0.3f / 20.0f)) << c << " off " << peaks[0][c] << " on " << peaks[1][c];
        EXPECT_GT (peaks[1][c], ceiling * 0.8f) << c;
    }
}

// A beat on the sidechain, the Glue listening to it: a quiet mix, untouched without the beat, is
// pressed down while the beat plays.
TEST (TarselAudio, TheSidechainReachesTheGlue)
{
    constexpr double sr = 48000.0;
    const int n = 24000;
    const auto mix = mixSignal (n, sr, 0.02f, 5);
    const auto beat = noise (2, n, 0.5f, 9);
    juce::AudioBuffer<float> silence (2, n);
    silence.clear();
    double level[2] {};
    for (int withBeat = 0; withBeat < 2; ++withBeat)
    {
        auto p = vh::test::makePrepared (sr, 256, 2, 2);
        setParam (*p, "bus_extsc", 1.0f);
        setParam (*p, "bus_thresh", -30.0f);
        setParam (*p, "bus_ratio", 3.0f);
        const auto out = runOdd (*p, mix, withBeat ? &beat : &silence);
        level[withBeat] = rmsDb (out, n / 2, n);
    }
    EXPECT_GT (level[0], -45.0);
    EXPECT_LT (level[1], level[0] - 10.0) << "without the beat " << level[0] << " dB, with it " << level[1] << " dB";
}

} // namespace
