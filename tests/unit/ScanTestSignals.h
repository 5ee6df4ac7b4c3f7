#pragma once

#include "scan/FeatureTracker.h"
#include "scan/ScanEngine.h"
#include <cmath>
#include <functional>
#include <random>
#include <vector>

// Synthetic stereo signals for the SCAN tests, made in code so the right answer is known.
namespace vh::test
{

struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

inline Stereo makeSignal (double sampleRate, double seconds, const std::function<void (int, float&, float&)>& fill)
{
    Stereo s;
    const auto n = (size_t) (seconds * sampleRate);
    s.left.assign (n, 0.0f);
    s.right.assign (n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        fill ((int) i, s.left[i], s.right[i]);
    return s;
}

inline Stereo sine (double sampleRate, double seconds, double hz, float amplitude = 0.5f)
{
    return makeSignal (sampleRate, seconds, [=] (int i, float& l, float& r)
    {
        l = r = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
    });
}

inline Stereo noiseWithSine (double sampleRate, double seconds, float noiseLevel, double hz, float sineLevel, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    return makeSignal (sampleRate, seconds, [&] (int i, float& l, float& r)
    {
        const float s = sineLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
        l = noiseLevel * u (rng) + s;
        r = noiseLevel * u (rng) + s;
    });
}

// Feeds whole 2048-sample chunks; a trailing partial chunk is dropped, as the engine does.
inline void feed (FeatureTracker& tracker, const Stereo& s)
{
    for (size_t start = 0; start + FeatureTracker::chunkSize <= s.size(); start += FeatureTracker::chunkSize)
        tracker.process (s.left.data() + start, s.right.data() + start);
}

// Pushes a signal through the audio-thread entry in host-sized blocks.
inline void push (ScanEngine& engine, const Stereo& main, const Stereo* side = nullptr, int blockSize = 512,
                  double hostTempo = 0.0, bool monoMain = false)
{
    juce::AudioBuffer<float> block (monoMain ? 1 : 2, blockSize), scBlock (2, blockSize);
    for (size_t start = 0; start < main.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, main.size() - start);
        block.copyFrom (0, 0, main.left.data() + start, n);
        if (! monoMain)
            block.copyFrom (1, 0, main.right.data() + start, n);
        if (side != nullptr)
        {
            scBlock.copyFrom (0, 0, side->left.data() + start, n);
            scBlock.copyFrom (1, 0, side->right.data() + start, n);
        }
        engine.pushBlock (block, side != nullptr ? &scBlock : nullptr, n, hostTempo);
    }
}

// Waits for the SCAN thread to reach a state, for at most `limitMs` (a guard against hanging,
// not a timing requirement).
inline bool waitForState (ScanEngine& engine, int wanted, int limitMs = 30000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (engine.state.load() != wanted)
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) limitMs)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

// One whole SCAN on the engine's own thread: start listening, push the take, and once the
// thread has drained what it can (fewer than 2048 samples waiting) ask it to finish, unless it
// already stopped on its own. Returns false when the run did not finish.
inline bool runScan (ScanEngine& engine, const Stereo& main, const Stereo* side = nullptr,
                     float secondsNeeded = 100.0f, bool monoMain = false)
{
    engine.startListening (secondsNeeded);
    push (engine, main, side, 512, 0.0, monoMain);

    const auto start = juce::Time::getMillisecondCounter();
    while (engine.state.load() == 1)
    {
        int available = engine.writePos.load() - engine.readPos.load();
        if (available < 0)
            available += engine.ringSize;
        if (available < ScanEngine::chunkSize)
            engine.finishRequested = true;
        if (juce::Time::getMillisecondCounter() - start > 30000u)
            return false;
        juce::Thread::sleep (2);
    }
    return waitForState (engine, 3);
}

} // namespace vh::test
