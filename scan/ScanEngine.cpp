/*
 * Carries audio from the audio thread to a low-priority analysis thread through a ring with one
 * writer, pushBlock, and one reader, run. The reader feeds the trackers and fills the mono
 * captures until enough playing audio, a finish request or the timeout ends listening, then calls
 * analyse and queues a notification. `state` gates both sides: samples are stored only while it is
 * 1, and a run that finds it 0 after listening skips the analysis. prepare has to size the ring
 * before a SCAN can capture anything. Each stop without analysis advances a shared generation
 * number, which voids notifications already queued.
 */
#include "scan/ScanEngine.h"
#include "core/Levels.h"
#include <algorithm>
#include <cmath>

namespace vh
{

ScanEngine::ScanEngine()
    : juce::Thread ("Varnhold Scan"),
      mainTracker (std::make_unique<FeatureTracker>()),
      sidechainTracker (std::make_unique<FeatureTracker>())
{
}

ScanEngine::~ScanEngine()
{
    // Cleared first, because a queued notification holds a raw pointer to this engine and tests
    // this flag before using it.
    token->alive = false;
    onFinished = nullptr;
    stopWithoutAnalysis();
}

void ScanEngine::prepare (double newSampleRate)
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        newSampleRate = 48000.0;

    sampleRate = newSampleRate;
    numChannels = 2;
    readPos = 0;
    writePos = 0;
    // Twelve seconds at rates up to 96 kHz, 576000 samples at 48 kHz. The cap bounds memory, so at
    // 192 kHz the ring holds 6 seconds.
    ringSize = juce::jmax (1, (int) (juce::jmin (newSampleRate, 96000.0) * 12.0));
    for (auto& ch : captureRing)
        ch.assign ((size_t) ringSize, 0.0f);

    for (auto* tracker : { mainTracker.get(), sidechainTracker.get() })
    {
        tracker->prepare (newSampleRate);
        tracker->numChannels = numChannels;
    }
}

void ScanEngine::pushBlock (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sc, int n, double hostTempo) noexcept
{
    n = juce::jmin (n, main.getNumSamples());
    const int mainChannels = juce::jmin (2, main.getNumChannels());
    float peak = 0.0f;
    if (! main.hasBeenCleared() && n > 0)
        for (int c = 0; c < mainChannels; ++c)
            peak = juce::jmax (peak, main.getMagnitude (c, 0, n));
    // Updated ahead of the state check, so the input level stays current while no SCAN is
    // listening.
    inputPeakDb = peakToDbfs (peak);

    if (state.load() != 1)
        return;

    // The tempo of every block heard while listening counts, an empty one included: the take's
    // tempo is that of its last block.
    hostBpm = hostTempo;
    if (mainChannels == 0 || ringSize <= 1 || n <= 0)
        return;

    const int size = ringSize;
    const int w = writePos.load();
    const int r = readPos.load();
    // One slot stays unused, so that equal positions can only mean an empty ring. With size 10,
    // write 7 and read 3, four slots are filled and five are free.
    int free = r - w - 1;
    if (free < 0)
        free += size;
    // A sidechain buffer shorter than the block is treated as absent, which avoids reading past
    // its end.
    const int scChannels = sc != nullptr && sc->getNumSamples() >= n ? juce::jmin (2, sc->getNumChannels()) : 0;
    // When the reader lags, the end of the block is dropped; unread samples are not overwritten.
    const int count = juce::jmin (n, free);

    const float* srcL = main.getReadPointer (0);
    // A mono input fills both main channels.
    const float* srcR = main.getReadPointer (mainChannels > 1 ? 1 : 0);
    const float* scL = scChannels > 0 ? sc->getReadPointer (0) : nullptr;
    const float* scR = scChannels > 0 ? sc->getReadPointer (scChannels > 1 ? 1 : 0) : nullptr;

    int pos = w;
    int done = 0;
    while (done < count)
    {
        // A copy that reaches the end of the ring is split, and the next pass continues at index
        // 0.
        const int run = juce::jmin (count - done, size - pos);
        std::copy (srcL + done, srcL + done + run, captureRing[0].data() + pos);
        std::copy (srcR + done, srcR + done + run, captureRing[1].data() + pos);
        if (scL != nullptr)
        {
            std::copy (scL + done, scL + done + run, captureRing[2].data() + pos);
            std::copy (scR + done, scR + done + run, captureRing[3].data() + pos);
        }
        else
        {
            // Silence replaces samples left from an earlier lap and keeps the sidechain aligned
            // with the main input.
            std::fill (captureRing[2].data() + pos, captureRing[2].data() + pos + run, 0.0f);
            std::fill (captureRing[3].data() + pos, captureRing[3].data() + pos + run, 0.0f);
        }
        done += run;
        pos = (pos + run) % size;
    }

    // Published after the copies, so the reader sees the new position only once the samples are in
    // place.
    writePos = pos;
    if (scChannels > 0 && count > 0)
        sidechainActive = true;
}

void ScanEngine::startListening (float seconds)
{
    // The old thread must have ended before its captures, counters and trackers are reset below,
    // since these have no lock.
    stopWithoutAnalysis();

    secondsNeeded = seconds;
    timeoutSeconds = 90.0f;
    mainTracker->reset();
    sidechainTracker->reset();

    sidechainActive = false;
    sideCount = 0;
    mainCount = 0;
    const auto captureLength = (size_t) (juce::jmin (sampleRate, 96000.0) * 30.0);
    captureSide.assign (captureLength, 0.0f);
    captureMain.assign (captureLength, 0.0f);

    writePos = 0;
    readPos = 0;
    finishRequested = false;
    progress = 0.0f;
    startTimeMs = juce::Time::getMillisecondCounterHiRes();

    // Read after the stop above has advanced it, so this run's notification matches until the next
    // stop or start.
    runGeneration = token->generation.load();
    // Set after the positions are reset, because this is what lets pushBlock write to the ring.
    state = 1;
    if (! startThread (juce::Thread::Priority::low))
        state = 0;
}

void ScanEngine::waitForStop()
{
    notify();
    // juce::Thread::stopThread would kill a thread that overruns its limit; keep waiting instead.
    while (! waitForThreadToExit (100))
        notify();
}

void ScanEngine::stopWithoutAnalysis()
{
    // Whatever this run still delivers (a queued notification included) is void from now on.
    token->generation.fetch_add (1);

    if (isThreadRunning())
    {
        state = 0;
        finishRequested = true;
        // The exit request makes run skip the notification even if it has already passed the
        // listening loop.
        signalThreadShouldExit();
        waitForStop();
    }
    state = 0;
    progress = 0.0f;
}

void ScanEngine::stopWithAnalysis()
{
    // No exit request: the listening loop ends on the finish flag and the run analyses what it
    // has (an exit request would abort the analysis).
    finishRequested = true;
    if (isThreadRunning())
        waitForStop();
    state = 0;
}

double ScanEngine::secondsSinceStart() const
{
    return (juce::Time::getMillisecondCounterHiRes() - startTimeMs) / 1000.0;
}

void ScanEngine::run()
{
    std::vector<float> scratch[4];
    for (auto& s : scratch)
        s.assign ((size_t) chunkSize, 0.0f);

    const size_t mainCapacity = captureMain.size();
    const size_t sideCapacity = captureSide.size();

    while (! threadShouldExit())
    {
        const int size = ringSize;
        const int r = readPos.load();
        int available = writePos.load() - r;
        if (available < 0)
            available += size;

        // Only whole chunks are processed; a remainder shorter than that is left out when
        // listening ends here.
        if (available < chunkSize)
        {
            if (finishRequested.load() || secondsSinceStart() > (double) timeoutSeconds)
                break;
            wait (15);
            continue;
        }

        for (int c = 0; c < 4; ++c)
        {
            const float* ring = captureRing[c].data();
            float* dest = scratch[c].data();
            for (int i = 0, p = r; i < chunkSize; ++i)
            {
                const float v = ring[p];
                // Non-finite input would poison every sum of the analysis: count it as silence.
                // Absurd magnitudes are limited so that powers stay finite.
                dest[i] = std::isfinite (v) ? juce::jlimit (-1.0e6f, 1.0e6f, v) : 0.0f;
                if (++p == size)
                    p = 0;
            }
        }
        // Hands the slots back to the writer only after they have been copied out.
        readPos = (r + chunkSize) % size;

        mainTracker->process (scratch[0].data(), scratch[1].data());
        // A full capture stops growing while the tracker still receives every chunk.
        for (int i = 0; i < chunkSize && mainCount < mainCapacity; ++i)
            captureMain[mainCount++] = (scratch[0][(size_t) i] + scratch[1][(size_t) i]) * 0.5f;

        if (sidechainActive.load())
        {
            sidechainTracker->process (scratch[2].data(), scratch[3].data());
            for (int i = 0; i < chunkSize && sideCount < sideCapacity; ++i)
                captureSide[sideCount++] = (scratch[2][(size_t) i] + scratch[3][(size_t) i]) * 0.5f;
        }

        // Progress follows the tracker's count of playing samples, not elapsed time: at 48 kHz
        // with 10 seconds needed, 240000 of them give 0.5.
        const double heard = mainTracker->playingSamples / sampleRate;
        progress = (float) juce::jlimit (0.0, 1.0, heard / (double) secondsNeeded);

        if (heard >= (double) secondsNeeded || finishRequested.load()
            || secondsSinceStart() > (double) timeoutSeconds)
            break;
    }

    if (state.load() != 0 && ! threadShouldExit())
    {
        // Leaving state 1 also stops pushBlock from storing more input.
        state = 2;
        analyse();
        // Checked again because a stop may arrive during the analysis; such a run must not report
        // itself as finished.
        if (! threadShouldExit())
        {
            state = 3;
            progress = 1.0f;
            postFinished();
        }
    }
}

void ScanEngine::postFinished()
{
    // The token and generation are captured by value, so the callback can test them even after the
    // engine is gone.
    auto sharedToken = token;
    const int generation = runGeneration;
    juce::MessageManager::callAsync ([this, sharedToken, generation]
    {
        // This test has to come before any member access, since `this` may no longer exist.
        if (! sharedToken->alive.load() || sharedToken->generation.load() != generation)
            return;
        if (onFinished)
            onFinished();
    });
}

} // namespace vh
