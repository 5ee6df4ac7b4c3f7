#include "tests/unit/ScanTestSignals.h"
#include "tests/unit/ProcessorTestUtil.h"
#include <gtest/gtest.h>

namespace vh
{
namespace
{

using test::runScan;
using test::sine;

// Runs the message loop for a while so that queued notifications are delivered.
void deliverMessages (int ms = 50)
{
    vh::test::runMessagesFor (ms);
}

ScanAnalysis resultOf (ScanEngine& engine)
{
    const juce::ScopedLock lock (engine.resultLock);
    return engine.result;
}

struct ScanEngineRun : public ::testing::Test
{
    void SetUp() override
    {
        engine.prepare (48000.0);
        engine.onFinished = [this] { ++notifications; };
    }
    void TearDown() override { engine.stopWithoutAnalysis(); }

    ScanEngine engine;
    int notifications = 0;
};

TEST (ScanEngineSizes, RingAndCapturesFollowTheRate)
{
    struct Case { double rate; int ring; size_t capture; };
    for (const auto& c : { Case { 44100.0, 529200, 1323000 }, Case { 96000.0, 1152000, 2880000 },
                           Case { 192000.0, 1152000, 2880000 } })
    {
        ScanEngine engine;
        engine.prepare (c.rate);
        EXPECT_EQ (engine.ringSize, c.ring);
        engine.startListening (100.0f);
        EXPECT_EQ (engine.captureMain.size(), c.capture);
        EXPECT_EQ (engine.captureSide.size(), c.capture);
        EXPECT_EQ (engine.mainTracker->levelBlockSize, std::max (64, (int) (0.05 * c.rate)));
        engine.stopWithoutAnalysis();
    }
}

TEST_F (ScanEngineRun, EnoughPlayingAudioEndsListeningAndAnalyses)
{
    const auto take = sine (48000.0, 3.0, 220.0, 0.4f);
    ASSERT_TRUE (runScan (engine, take, nullptr, 2.0f));
    EXPECT_EQ (engine.progress.load(), 1.0f);

    // It stopped after the chunk that brought the playing time to 2 s.
    const auto r = resultOf (engine);
    EXPECT_TRUE (r.valid);
    EXPECT_GE (r.secondsAnalysed, 2.0f);
    EXPECT_LT (r.secondsAnalysed, 2.0f + 2048.0f / 48000.0f + 1.0e-4f);
    EXPECT_EQ (r.sampleRate, 48000.0);

    // A steady sine: pitched, fully voiced, on the grid, mono, no onsets; tuned like a synth.
    EXPECT_NEAR (r.pitchHz, 220.0f, 1.0f);
    EXPECT_GT (r.voicedRatio, 0.95f);
    EXPECT_LT (r.pitchDeviation, 3.0f);
    EXPECT_EQ (r.sourceClass, 5);
    EXPECT_FLOAT_EQ (r.sourceConfidence, 0.6f);
    EXPECT_FALSE (r.isStereo);
    EXPECT_FLOAT_EQ (r.stereoCorrelation, 1.0f);
    EXPECT_NEAR (r.peakDb, 20.0f * std::log10 (0.4f), 0.05f);
    EXPECT_NEAR (r.rmsDb, 20.0f * std::log10 (0.4f) - 3.01f, 0.05f);
    EXPECT_NEAR (r.centroidHz, 220.0f, 30.0f);
    EXPECT_EQ (r.onsetRate, 0.0f);

    // Both captures are emptied after the analysis.
    EXPECT_EQ (engine.mainCount, 0u);
    EXPECT_EQ (engine.captureMain.size(), 0u);

    deliverMessages();
    EXPECT_EQ (notifications, 1);
}

TEST_F (ScanEngineRun, LowSineIsBassAndNoiseWithAToneShowsAResonance)
{
    ASSERT_TRUE (runScan (engine, sine (48000.0, 2.5, 80.0, 0.5f)));
    EXPECT_EQ (resultOf (engine).sourceClass, 3);

    // Broadband noise with a tone a quarter tone off the grid, well above the noise per bin.
    const double hz = 880.0 * std::pow (2.0, 0.5 / 12.0);
    ASSERT_TRUE (runScan (engine, test::noiseWithSine (48000.0, 2.5, 0.3f, hz, 0.05f)));
    const auto r = resultOf (engine);
    ASSERT_TRUE (r.valid);
    ASSERT_FALSE (r.resonances.empty());
    EXPECT_NEAR (r.resonances[0].freqHz, hz, 3.0);
    EXPECT_GT (r.resonances[0].gainDb, 10.0f);
    EXPECT_GT (r.tiltDb, 2.0f); // white noise rises about 3 dB per octave
}

TEST_F (ScanEngineRun, StereoImages)
{
    struct Case { const char* what; float rightGain; float rightDelay; bool stereo; float corrLow, corrHigh; };
    const Case cases[] = {
        { "mono", 1.0f, 0.0f, false, 0.999f, 1.0f },
        { "out of phase", -1.0f, 0.0f, true, -1.0f, -0.999f },
        { "wide", 1.0f, 1.0f, true, -0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto take = test::makeSignal (48000.0, 2.0, [&] (int i, float& l, float& r)
        {
            const double t = i / 48000.0;
            l = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t);
            // The wide case's right channel is a different tone: uncorrelated over the take.
            r = c.rightDelay > 0.0f ? 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 517.0 * t)
                                    : c.rightGain * l;
        });
        ASSERT_TRUE (runScan (engine, take)) << c.what;
        const auto r = resultOf (engine);
        EXPECT_EQ (r.isStereo, c.stereo) << c.what;
        EXPECT_GE (r.stereoCorrelation, c.corrLow) << c.what;
        EXPECT_LE (r.stereoCorrelation, c.corrHigh) << c.what;
        // Mono has no side; out of phase has no mid (width 0 by rule); two unrelated tones balance.
        const float expectedWidth = c.rightDelay > 0.0f ? 1.0f : 0.0f;
        EXPECT_NEAR (r.stereoWidth, expectedWidth, 0.05f) << c.what;
    }
}

TEST_F (ScanEngineRun, SilenceAndShortTakesKeepTheirDefaults)
{
    struct Case { const char* what; double seconds; float amplitude; float secondsAnalysed; };
    const Case cases[] = {
        { "silence", 3.0, 0.0f, 0.0f },
        { "below one second", 0.9, 0.3f, 21.0f * 2048.0f / 48000.0f },
        { "nothing at all", 0.0, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        engine.hostBpm = 0.0;
        ASSERT_TRUE (runScan (engine, sine (48000.0, c.seconds, 440.0, c.amplitude))) << c.what;
        const auto r = resultOf (engine);
        const ScanAnalysis defaults;
        EXPECT_FALSE (r.valid) << c.what;
        EXPECT_NEAR (r.secondsAnalysed, c.secondsAnalysed, 1.0e-4f) << c.what;
        EXPECT_EQ (r.sampleRate, 48000.0);
        EXPECT_EQ (r.integratedLufs, defaults.integratedLufs);
        EXPECT_EQ (r.peakDb, defaults.peakDb);
        EXPECT_EQ (r.centroidHz, defaults.centroidHz);
        EXPECT_EQ (r.brightnessDb, defaults.brightnessDb);
        EXPECT_EQ (r.key, -1);
        EXPECT_EQ (r.sourceClass, 0);
        EXPECT_TRUE (r.resonances.empty());
        EXPECT_FALSE (r.hasBeat);
        EXPECT_EQ (engine.mainCount, 0u);
        EXPECT_EQ (engine.captureMain.size(), 0u);
    }
}

TEST_F (ScanEngineRun, MonoMainAndSidechainCapture)
{
    // A mono main input is captured on both ring channels; without a sidechain the sidechain
    // channels hold zeros and no beat is analysed.
    const auto take = sine (48000.0, 2.0, 440.0, 0.3f);
    ASSERT_TRUE (runScan (engine, take, nullptr, 100.0f, true));
    EXPECT_FALSE (engine.sidechainActive.load());
    auto r = resultOf (engine);
    EXPECT_TRUE (r.valid);
    EXPECT_FALSE (r.hasBeat);
    EXPECT_FLOAT_EQ (r.stereoCorrelation, 1.0f);
    EXPECT_EQ (r.beatLufs, -70.0f);

    // With a sidechain the beat gets its own features.
    const auto beat = test::noiseWithSine (48000.0, 2.0, 0.2f, 100.0, 0.3f);
    ASSERT_TRUE (runScan (engine, take, &beat));
    EXPECT_TRUE (engine.sidechainActive.load());
    r = resultOf (engine);
    EXPECT_TRUE (r.hasBeat);
    EXPECT_GT (r.beatLufs, -40.0f);
    // Independent noise (variance 0.04 / 3 per channel) over a common 0.3 sine: side / mid.
    EXPECT_NEAR (r.beatWidth, (0.04 / 6.0) / (0.045 + 0.04 / 6.0), 0.02);
}

TEST_F (ScanEngineRun, HostTempoSeedsTheRecord)
{
    engine.startListening (100.0f);
    test::push (engine, sine (48000.0, 0.5, 440.0, 0.3f), nullptr, 512, 123.0);
    ASSERT_TRUE (test::waitForState (engine, 1));
    engine.finishRequested = true;
    ASSERT_TRUE (test::waitForState (engine, 3));
    const auto r = resultOf (engine);
    EXPECT_FALSE (r.valid);
    EXPECT_EQ (r.hostTempo, 123.0);
    EXPECT_EQ (r.tempo, 123.0);
}

TEST_F (ScanEngineRun, CancelNeverAnalysesOrNotifies)
{
    engine.startListening (100.0f);
    test::push (engine, sine (48000.0, 1.0, 440.0, 0.3f));
    engine.stopWithoutAnalysis();
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_EQ (engine.state.load(), 0);
    EXPECT_EQ (engine.progress.load(), 0.0f);
    EXPECT_FALSE (resultOf (engine).valid);
    EXPECT_EQ (resultOf (engine).sampleRate, 0.0); // never replaced

    // The ring is not written while idle.
    const int before = engine.writePos.load();
    test::push (engine, sine (48000.0, 0.1, 440.0, 0.3f));
    EXPECT_EQ (engine.writePos.load(), before);

    deliverMessages();
    EXPECT_EQ (notifications, 0);
}

TEST_F (ScanEngineRun, ACancelledOrSupersededResultNeverReachesTheHandler)
{
    // Finished, but cancelled before the message thread saw the notification.
    ASSERT_TRUE (runScan (engine, sine (48000.0, 2.0, 440.0, 0.3f)));
    engine.stopWithoutAnalysis();
    deliverMessages();
    EXPECT_EQ (notifications, 0);

    // Finished, then superseded by a new start.
    ASSERT_TRUE (runScan (engine, sine (48000.0, 2.0, 440.0, 0.3f)));
    engine.startListening (100.0f);
    deliverMessages();
    EXPECT_EQ (notifications, 0);
    engine.stopWithoutAnalysis();

    // A run that is left alone is delivered once.
    ASSERT_TRUE (runScan (engine, sine (48000.0, 2.0, 440.0, 0.3f)));
    deliverMessages();
    EXPECT_EQ (notifications, 1);
}

TEST_F (ScanEngineRun, PrepareWhileListeningAnalysesThenIdles)
{
    engine.startListening (100.0f);
    test::push (engine, sine (48000.0, 2.0, 440.0, 0.3f));
    ASSERT_TRUE (test::waitForState (engine, 1));
    engine.stopWithAnalysis();
    engine.prepare (48000.0);
    EXPECT_EQ (engine.state.load(), 0);
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_EQ (resultOf (engine).sampleRate, 48000.0); // an analysis was stored
    deliverMessages();
    EXPECT_EQ (notifications, 1);
}

TEST_F (ScanEngineRun, RestartStartsFromScratch)
{
    ASSERT_TRUE (runScan (engine, sine (48000.0, 2.0, 440.0, 0.3f)));
    engine.startListening (100.0f);
    EXPECT_EQ (engine.state.load(), 1);
    EXPECT_EQ (engine.progress.load(), 0.0f);
    EXPECT_EQ (engine.mainTracker->playingSamples, 0.0);
    EXPECT_EQ (engine.captureMain.size(), (size_t) (48000 * 30));
    EXPECT_FALSE (engine.sidechainActive.load());
    EXPECT_FALSE (engine.finishRequested.load());
}

TEST (ScanEngineLifetime, NotificationQueuedForADestroyedEngineIsDropped)
{
    int calls = 0;
    {
        ScanEngine engine;
        engine.prepare (48000.0);
        engine.onFinished = [&calls] { ++calls; };
        ASSERT_TRUE (runScan (engine, sine (48000.0, 2.0, 440.0, 0.3f)));
    }
    deliverMessages();
    EXPECT_EQ (calls, 0);

    // Destroying a listening engine stops its thread without analysing.
    auto engine = std::make_unique<ScanEngine>();
    engine->prepare (48000.0);
    engine->onFinished = [&calls] { ++calls; };
    engine->startListening (100.0f);
    test::push (*engine, sine (48000.0, 1.0, 440.0, 0.3f));
    engine.reset();
    deliverMessages();
    EXPECT_EQ (calls, 0);
}

TEST (ScanEngineCapture, PushBlockCopiesWhatFitsAndReportsThePeak)
{
    ScanEngine engine;
    engine.prepare (1000.0); // ring of 12000 samples
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 3, 0.5f);
    block.setSample (1, 7, -0.25f);
    engine.pushBlock (block, nullptr, 512, 0.0);
    EXPECT_NEAR (engine.inputPeakDb.load(), -6.0206f, 1.0e-3f);
    EXPECT_EQ (engine.writePos.load(), 0); // idle: peak only

    engine.state = 1; // listening, without a thread draining the ring
    juce::AudioBuffer<float> side (2, 512);
    side.clear();
    side.setSample (0, 1, 0.125f);
    for (int i = 0; i < 30; ++i)
        engine.pushBlock (block, &side, 512, 90.0);
    EXPECT_EQ (engine.writePos.load(), engine.ringSize - 1); // one slot always stays empty
    EXPECT_TRUE (engine.sidechainActive.load());
    EXPECT_EQ (engine.hostBpm.load(), 90.0);
    EXPECT_EQ (engine.captureRing[0][3], 0.5f);
    EXPECT_EQ (engine.captureRing[1][7], -0.25f);
    EXPECT_EQ (engine.captureRing[2][1], 0.125f);

    // A silent block reads -120, as does an oversized length request (clamped to the block).
    block.clear();
    engine.pushBlock (block, nullptr, 4096, 0.0);
    EXPECT_EQ (engine.inputPeakDb.load(), -120.0f);
    engine.state = 0;
}

} // namespace
} // namespace vh
