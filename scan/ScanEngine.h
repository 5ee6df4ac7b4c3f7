#pragma once

#include "scan/FeatureTracker.h"
#include "scan/ScanAnalysis.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace vh
{

struct TempoEstimate;
struct TempoSettings;
struct BeatKeyEstimate;

// The background half of SCAN. While listening, the audio thread copies the input (and the
// sidechain) into a lock-free capture ring; the "Varnhold Scan" thread drains it in 2048-sample
// chunks, feeds the two feature trackers, keeps mono captures of up to 30 s and decides when to
// stop. It then analyses the take into `result` and posts one notification to the message thread.
//
// Stopping never kills the thread: a stop signals, wakes and waits until run() has returned.
// The analysis checks threadShouldExit() between its stages, so a stop without analysis ends it
// quickly and nothing of that run is published or reaches onFinished.
class ScanEngine : public juce::Thread
{
public:
    static constexpr int chunkSize = 2048;

    ScanEngine();
    ~ScanEngine() override;

    void run() override;

    // prepareToPlay: size the ring for the rate, reset positions, prepare both trackers.
    void prepare (double newSampleRate);

    // Audio thread, once per processed sub-block, after the input gain.
    void pushBlock (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sc, int n, double hostTempo) noexcept;

    // Message thread: the engine's share of starting a SCAN. Stops a running SCAN without
    // analysis, resets the trackers, sizes the captures, stamps the start time and starts the
    // thread listening for `seconds` of playing audio.
    void startListening (float seconds);

    // Cancel, a new start, destruction: no analysis, and no notification of the stopped run.
    void stopWithoutAnalysis();
    // prepareToPlay: a listening SCAN analyses what it has and notifies before the thread ends.
    void stopWithAnalysis();

    // Called on the SCAN thread after listening; publishes `result` under `resultLock`.
    void analyse();

    // Octave-band levels, the 64-point spectrum and its tilt from per-bin power sums.
    static void computeBandLevels (const std::vector<double>& powerSums, double frames, double sampleRate,
                                   float* bandLevels, float* spectrumLevels, float* spectrumFrequencies,
                                   float* tilt);

    // Tempo, key and beat-key estimators (defined with their own stages).
    static void estimateTempo (TempoEstimate& result, const float* samples, std::size_t numSamples,
                               double sampleRate, double hostTempo, TempoSettings settings);
    static void estimateKey (const double* profile, int& key, bool& minor, float& confidence, bool melodic);
    static void estimateBeatKey (BeatKeyEstimate& result, const float* samples, std::size_t numSamples,
                                 const std::vector<double>& hostBeatGrid, double sampleRate, double hostTempo);

    // Analysis steps built on the estimators above, called by analyse() on valid takes, in this
    // order: keyStage after the pitch summaries (tracker key, then melody key; `voicedRatio` is
    // set), beatKeyStage after the other sidechain beat features and only when a beat was
    // analysed (`hasBeat`: sidechain active with at least 4 spectrum frames; beat key and its
    // merge into the main key), tempoStage last (input choice, estimator and the decision into
    // the tempo fields). They read the trackers and captures of this engine and write only their
    // own fields of `r`. analyse() itself sets `keyAmbiguous` once all three have run.
    void keyStage (ScanAnalysis& r);
    void beatKeyStage (ScanAnalysis& r);
    void tempoStage (ScanAnalysis& r);

    std::function<void()> onFinished;
    std::unique_ptr<FeatureTracker> mainTracker;
    std::unique_ptr<FeatureTracker> sidechainTracker;
    std::atomic<int> state { 0 };             // 0 idle, 1 listening, 2 analysing, 3 finished
    std::atomic<float> progress { 0.0f };
    std::atomic<float> inputPeakDb { -120.0f };
    std::atomic<bool> finishRequested { false };
    std::atomic<double> hostBpm { 0.0 };
    double sampleRate = 48000.0;
    int numChannels = 2;
    float secondsNeeded = 10.0f;
    float timeoutSeconds = 90.0f;
    double startTimeMs = 0.0;
    int ringSize = 1;
    std::atomic<int> readPos { 0 };
    std::atomic<int> writePos { 0 };
    std::vector<float> captureRing[4];        // main L, main R, sidechain L, sidechain R
    std::atomic<bool> sidechainActive { false };
    std::vector<float> captureSide;           // mono sidechain, (L + R) / 2
    std::size_t sideCount = 0;
    std::vector<float> captureMain;           // mono main, (L + R) / 2
    std::size_t mainCount = 0;
    juce::CriticalSection resultLock;
    ScanAnalysis result;

private:
    // Shared with queued notifications, so that one arriving after the engine is gone, or after
    // its run was cancelled or superseded, does nothing. Written on the message thread (stops,
    // starts, destruction) and checked there when a notification arrives.
    struct Token
    {
        std::atomic<bool> alive { true };
        std::atomic<int> generation { 0 };
    };

    // Wakes the thread and waits for it to end, however long that takes.
    void waitForStop();
    void postFinished();
    double secondsSinceStart() const;

    std::shared_ptr<Token> token { std::make_shared<Token>() };
    int runGeneration = 0;   // the token generation a run was started under

    JUCE_DECLARE_NON_COPYABLE (ScanEngine)
};

} // namespace vh
