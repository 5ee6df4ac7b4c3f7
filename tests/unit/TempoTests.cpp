/*
 * Checks tempo detection on synthetic audio, then the step that turns an estimate into the fields
 * of a scan result. Small helpers feed detectTempo with loops and clicks of known tempo; later
 * tests hand barSupport a made-up curve and decideTempo made-up estimates, and the last ones run
 * analyseTempo on whole captures with and without a sidechain. In the results a tempoKind of 0
 * stands for no tempo, 1 for a confirmed host tempo and 2 for a tempo taken from the audio alone.
 * Tests share no state, so their order does not matter.
 */
#include "MusicFixtures.h"
#include "scan/TempoEstimation.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace vh;
using namespace vh::fixtures;

namespace
{
// Runs the detector with default settings on a fresh estimate, so nothing carries over between
// calls. A host of 0 means that no host tempo is given.
TempoEstimate estimate (const std::vector<float>& x, double sr, double host = 0.0)
{
    TempoEstimate e;
    detectTempo (e, x.data(), x.size(), sr, host, TempoSettings());
    return e;
}

// Short clicks on every beat, louder on the first of four.
std::vector<float> clicks (double bpm, double seconds, double sr)
{
    auto x = silence (seconds, sr);
    Noise noise;
    const double beat = 60.0 / bpm;
    for (int b = 0; b * beat < seconds; ++b)
    {
        // Each start is computed from the beat number, not by adding up rounded steps, so rounding
        // errors cannot pile up: at 100 BPM and 48 kHz beat 3 starts at 1.8 s, sample 86400.
        const auto start = (std::size_t) std::lround (b * beat * sr);
        const float gain = b % 4 == 0 ? 0.9f : 0.5f;
        // A click lasts 4 ms, 192 samples at 48 kHz. The second condition cuts off a click that
        // would run past the end of the buffer.
        for (std::size_t i = 0; i < (std::size_t) (0.004 * sr) && start + i < x.size(); ++i)
            x[start + i] += gain * noise.next();
    }
    return x;
}
} // namespace

//==============================================================================
struct DrumTempoCase
{
    // The tempo the loop is played at, which is also the tempo expected back.
    double bpm;
    double sampleRate;
};

class TempoOfDrums : public ::testing::TestWithParam<DrumTempoCase> {};

TEST_P (TempoOfDrums, FindsTheTempoOfADrumLoopWithoutHost)
{
    const auto c = GetParam();
    const auto x = drumLoop (c.bpm, 20.0, c.sampleRate);
    const auto e = estimate (x, c.sampleRate);
    EXPECT_NEAR (e.bpm, c.bpm, 1.0) << "exact " << e.bpmExact << " confidence " << e.confidence;
    EXPECT_GE (e.confidence, 0.5f);
    // No host tempo was passed in, so there is nothing to confirm, however sure the detection is.
    EXPECT_FALSE (e.hostConfirmed);
}

// The 32, 44.1 and 96 kHz rows make sure that the result depends on time and not on a fixed number
// of samples per beat.
INSTANTIATE_TEST_SUITE_P (Tempi, TempoOfDrums, ::testing::Values (
    DrumTempoCase { 85.0, 48000.0 },
    DrumTempoCase { 96.0, 48000.0 },
    DrumTempoCase { 120.0, 48000.0 },
    DrumTempoCase { 128.0, 44100.0 },
    DrumTempoCase { 140.0, 48000.0 },
    DrumTempoCase { 110.0, 96000.0 },
    DrumTempoCase { 100.0, 32000.0 }));

TEST (TempoEstimation, ClickTrackTempoFoldsIntoThePreferredRange)
{
    // Identical beats leave the octave to the prior and the preferred range: 60 BPM reads as 120.
    const std::pair<double, double> cases[] = { { 60.0, 120.0 }, { 100.0, 100.0 }, { 150.0, 150.0 } };
    for (const auto& [played, expected] : cases)
    {
        const auto e = estimate (clicks (played, 16.0, 48000.0), 48000.0);
        EXPECT_NEAR (e.bpm, expected, 1.0) << "played " << played;
    }
}

TEST (TempoEstimation, SilenceAndShortInputsGiveNoTempo)
{
    const double sr = 48000.0;
    // The host tempo of 120 passed below must not leak into the result: with silence, 50 ms, 3 s
    // of real drums or an empty vector, bpm stays 0 even though a plausible answer is at hand.
    for (const auto& x : { silence (10.0, sr), silence (0.05, sr), drumLoop (120.0, 3.0, sr), std::vector<float>() })
    {
        const auto e = estimate (x, sr, 120.0);
        EXPECT_EQ (e.bpm, 0.0f);
        EXPECT_EQ (e.confidence, 0.0f);
        EXPECT_FALSE (e.hostConfirmed);
    }

    TempoEstimate e;
    // A null pointer with a count of 1000 has to be turned down before a sample is read.
    detectTempo (e, nullptr, 1000, sr, 0.0, TempoSettings());
    EXPECT_EQ (e.bpm, 0.0f);
    // A 1 ms snippet is paired with rates no device has, 1.0e12 and then infinity, so that lengths
    // worked out from the rate are put to the test.
    const auto tiny = drumLoop (120.0, 0.001, sr);
    detectTempo (e, tiny.data(), tiny.size(), 1.0e12, 0.0, TempoSettings());
    EXPECT_EQ (e.bpm, 0.0f);
    detectTempo (e, tiny.data(), tiny.size(), std::numeric_limits<double>::infinity(), 0.0, TempoSettings());
    EXPECT_EQ (e.bpm, 0.0f);
    // Ten seconds of drums are long enough to measure, which leaves the sample rate of 0 as the
    // reason for finding no tempo.
    const auto loop = drumLoop (120.0, 10.0, sr);
    detectTempo (e, loop.data(), loop.size(), 0.0, 0.0, TempoSettings());
    EXPECT_EQ (e.bpm, 0.0f);
}

TEST (TempoEstimation, NonFiniteSamplesDoNotCrash)
{
    const double sr = 48000.0;
    auto x = drumLoop (120.0, 10.0, sr);
    // One NaN is enough to spoil every sum it enters, so two bad samples near the start could
    // reach the whole estimate. Only finite output is asked for here, not a correct tempo.
    x[1000] = std::numeric_limits<float>::quiet_NaN();
    x[5000] = std::numeric_limits<float>::infinity();
    TempoEstimate e;
    detectTempo (e, x.data(), x.size(), sr, 120.0, TempoSettings());
    EXPECT_TRUE (std::isfinite (e.bpm));
    EXPECT_TRUE (std::isfinite (e.confidence));
}

//==============================================================================
struct HostCase
{
    // The tempo of the loop, the tempo the host claims, and whether the first should confirm the
    // second.
    double audioBpm;
    double hostBpm;
    bool confirmed;
};

class TempoHostCheck : public ::testing::TestWithParam<HostCase> {};

TEST_P (TempoHostCheck, HostTempoIsConfirmedOnlyWhenTheAudioAgrees)
{
    const auto c = GetParam();
    const double sr = 48000.0;
    const auto e = estimate (drumLoop (c.audioBpm, 20.0, sr), sr, c.hostBpm);
    EXPECT_EQ (e.hostConfirmed, c.confirmed) << "ratio " << e.hostPeakRatio << " support " << e.hostSupport;
}

// A host counts as confirmed at its own tempo, its double or its half. In the two refused rows
// none of these fits: a host of 100 offers 50, 100 and 200 against 128, and 131 offers 65.5, 131
// and 262 against 96.
INSTANTIATE_TEST_SUITE_P (Hosts, TempoHostCheck, ::testing::Values (
    HostCase { 120.0, 120.0, true },
    HostCase { 120.0, 60.0, true },      // the double of the host tempo sits on the peak
    HostCase { 120.0, 240.0, true },     // and the half
    HostCase { 128.0, 100.0, false },
    HostCase { 96.0, 131.0, false }));

TEST (TempoEstimation, BarSupportReadsTheCurveAtFourEightAndSixteenBeats)
{
    TempoWork work;
    work.chromaFps = 40.0;
    // The curve does not begin at lag 0: its first entry belongs to a lag of 30 frames, so an
    // index is the lag minus 30.
    work.barLagStart = 30;
    EXPECT_EQ (barSupport (work, 120.0), 0.0);   // no curve

    // 4 beats at 120 BPM = 2 s = 80 frames, i.e. curve index 50; 8 beats = index 130.
    work.barCurve.assign (200, -0.05f);
    // Sixteen beats would be 320 frames, index 290, beyond the 200 entries, so that lag adds
    // nothing here. The strongest of the remaining lags wins.
    work.barCurve[50] = 0.4f;
    work.barCurve[130] = 0.3f;
    EXPECT_NEAR (barSupport (work, 120.0), 0.4, 1e-6);
    // The tempo becomes 119.25 BPM, so 4 beats last 80.5 frames and fall on index 50.5: the mean
    // of 0.4 and -0.05 is 0.175. The 8-beat lag is now 161 frames, index 131, and reads only
    // -0.05.
    EXPECT_NEAR (barSupport (work, 120.0 * 80.0 / 80.5), 0.175, 1e-6);   // halfway to the next lag
    work.barCurve[50] = -0.2f;
    EXPECT_NEAR (barSupport (work, 120.0), 0.3, 1e-6);   // the 8-beat lag takes over
    work.barCurve[130] = -0.1f;
    EXPECT_EQ (barSupport (work, 120.0), 0.0);            // never below 0
}

//==============================================================================
struct DecisionCase
{
    // Fields up to hostConfirmed are the input of the decision; kind, detected and differs are
    // what it should produce.
    const char* name;
    double host;
    bool fromBeat;
    float bpm, bpmExact, confidence;
    bool hostConfirmed;
    int kind;
    float detected;
    bool differs;
};

TEST (TempoDecision, TurnsTheEstimateIntoTheTempoFields)
{
    // Confidence must reach 0.5, or 0.35 when the sidechain was measured, and a value right on the
    // gate passes. The differs flag compares the detection with the host, its half and its double:
    // 197 and 203 are 1.5 % away from 200 and 51 is 2 % away from 50, so none of them differs,
    // while 128 against 100 does.
    const DecisionCase cases[] = {
        { "confirmed host wins",          120.0, false, 121.0f, 121.2f, 0.9f,  true,  1, 120.0f, false },
        { "confirmed at half the host",    60.0, false, 120.0f, 120.0f, 0.9f,  true,  1,  60.0f, false },
        { "nothing found",                  0.0, false,   0.0f,   0.0f, 0.0f,  false, 0,   0.0f, false },
        { "nothing found, host given",    120.0, false,   0.0f,   0.0f, 0.0f,  false, 0,   0.0f, false },
        { "no host, confident",             0.0, false, 128.0f, 128.2f, 0.6f,  false, 2, 128.0f, false },
        { "host of 30 counts as none",     30.0, false, 128.0f, 128.2f, 0.6f,  false, 2, 128.0f, false },
        { "no host, unsure",                0.0, false, 128.0f, 128.2f, 0.49f, false, 0,   0.0f, false },
        { "confidence at the gate",         0.0, false, 128.0f, 128.2f, 0.5f,  false, 2, 128.0f, false },
        { "beat gate is lower",             0.0, true,  128.0f, 128.2f, 0.35f, false, 2, 128.0f, false },
        { "below the beat gate",            0.0, true,  128.0f, 128.2f, 0.34f, false, 0,   0.0f, false },
        { "host unsure, detection unsure", 100.0, false, 128.0f, 128.0f, 0.4f,  false, 0,   0.0f, false },
        { "host disagrees",               100.0, false, 128.0f, 128.0f, 0.6f,  false, 2, 128.0f, true },
        { "near double the host (197)",   100.0, false, 197.0f, 197.0f, 0.6f,  false, 2, 197.0f, false },
        { "near double the host (203)",   100.0, false, 203.0f, 203.0f, 0.6f,  false, 2, 203.0f, false },
        { "near half the host",           100.0, false,  51.0f,  51.0f, 0.6f,  false, 2,  51.0f, false },
        { "just outside 3 %",             100.0, false, 103.0f, 103.1f, 0.6f,  false, 2, 103.0f, true },
        { "a broken host tempo is none",  std::numeric_limits<double>::quiet_NaN(), false, 128.0f, 128.0f, 0.6f, false, 2, 128.0f, false },
    };

    for (const auto& c : cases)
    {
        ScanAnalysis r;
        r.hostTempo = c.host;
        r.tempo = c.host;
        TempoEstimate e;
        e.bpm = c.bpm;
        e.bpmExact = c.bpmExact;
        e.confidence = c.confidence;
        e.hostConfirmed = c.hostConfirmed;
        decideTempo (r, e, c.fromBeat);
        EXPECT_EQ (r.tempoKind, c.kind) << c.name;
        EXPECT_EQ (r.detectedBpm, c.detected) << c.name;
        EXPECT_EQ (r.tempoDiffers, c.differs) << c.name;
        EXPECT_EQ (r.tempoFromBeat, c.fromBeat) << c.name;
        // The confidence is passed on even when it was too low for a tempo, so 0.49 comes with
        // kind 0.
        EXPECT_EQ (r.tempoConfidence, c.confidence) << c.name;
        // NaN never equals itself, so the comparison would fail even on an untouched field.
        if (! std::isnan (c.host))
        {
            EXPECT_EQ (r.tempo, c.host) << c.name;   // the rules' tempo is not this step's to change
        }
    }
}

TEST (TempoDecision, UsesTheSidechainOnlyWithFourSecondsOfIt)
{
    const double sr = 48000.0;
    // The main capture is silent, so a tempo of 100 can only have come from the sidechain.
    const auto main = silence (10.0, sr);
    const auto beat = drumLoop (100.0, 8.0, sr);

    struct Case { bool active; double sideSeconds; bool fromBeat; int kind; };
    const Case cases[] = {
        { true,  8.0,  true,  2 },
        { true,  5.0,  true,  2 },
        { true,  4.0,  true,  0 },   // chosen, but 4 s make slightly less than 4 s of envelope
        { true,  3.99, false, 0 },   // too little sidechain: the silent main capture is measured
        { false, 8.0,  false, 0 },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis r;
        // Every row uses the same beat buffer and changes only how much of it counts: 3.99 s are
        // 191520 samples, just short of the 192000 that make 4 s.
        const auto count = (std::size_t) std::lround (c.sideSeconds * sr);
        analyseTempo (r, main.data(), main.size(), beat.data(), count, c.active, sr);
        EXPECT_EQ (r.tempoFromBeat, c.fromBeat) << c.sideSeconds;
        EXPECT_EQ (r.tempoKind, c.kind) << c.sideSeconds;
        if (c.kind == 2)
        {
            EXPECT_NEAR (r.detectedBpm, 100.0f, 1.0f);
        }
        else
        {
            EXPECT_EQ (r.tempoConfidence, 0.0f);
        }
    }
}

TEST (TempoDecision, HostTempoConfirmedByTheMainCapture)
{
    const double sr = 48000.0;
    const auto main = drumLoop (124.0, 15.0, sr);
    ScanAnalysis r;
    r.hostTempo = r.tempo = 124.0;
    analyseTempo (r, main.data(), main.size(), nullptr, 0, false, sr);
    EXPECT_EQ (r.tempoKind, 1);
    // The match is exact because a confirmed host tempo is reported as given, not as the nearby
    // value measured in the audio.
    EXPECT_EQ (r.detectedBpm, 124.0f);
    EXPECT_FALSE (r.tempoDiffers);

    // The host tempo alone proves nothing: with a silent capture it is not reported as detected.
    ScanAnalysis silent;
    silent.hostTempo = silent.tempo = 124.0;
    const auto quiet = silence (15.0, sr);
    analyseTempo (silent, quiet.data(), quiet.size(), nullptr, 0, false, sr);
    EXPECT_EQ (silent.tempoKind, 0);
    EXPECT_EQ (silent.detectedBpm, 0.0f);
    EXPECT_EQ (silent.tempoConfidence, 0.0f);
}
