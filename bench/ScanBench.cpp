// Time of the whole-take SCAN analysis of a 30 s stereo capture at 48 kHz (with a sidechain beat),
// and of the per-chunk feature tracking that precedes it.
#include "scan/FeatureTracker.h"
#include "scan/ScanEngine.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace
{
// Wall time from a clock that never steps back; time spent waiting for a core counts too.
double secondsSince (std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - t).count();
}
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double sr = 48000.0;
    const int n = (int) (30.0 * sr);
    const double pi = juce::MathConstants<double>::pi;

    // Main: a sung-like tone moving through a scale over a chord pad; sidechain: a 120 BPM beat.
    std::vector<float> mainL ((size_t) n), mainR ((size_t) n), sideL ((size_t) n), sideR ((size_t) n);
    // The fixed seed gives every run the same hat noise, so timings and detected values can be
    // compared between runs.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double scale[] = { 220.0, 246.94, 261.63, 293.66, 329.63, 349.23, 392.0, 440.0 };
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sr;
        // A new note every half second, the eight repeating after 4 s: at t = 4.6 the index is 9 %
        // 8 = 1, which is 246.94 Hz.
        const double f = scale[(int) (t * 2.0) % 8];
        const float voice = 0.3f * (float) (std::sin (2 * pi * f * t) + 0.4 * std::sin (4 * pi * f * t));
        const float pad = 0.1f * (float) (std::sin (2 * pi * 110.0 * t) + std::sin (2 * pi * 164.81 * t));
        mainL[(size_t) i] = voice + pad;
        mainR[(size_t) i] = 0.9f * voice + pad;
        const double beatPos = std::fmod (t, 0.5);
        // The kick restarts every 0.5 s, hence 120 BPM, and is cut after 80 ms, when its envelope
        // is down to about 0.04. The hat sounds for 10 ms every 0.25 s.
        const float kick = beatPos < 0.08 ? (float) (std::exp (-beatPos * 40.0) * std::sin (2 * pi * 55.0 * beatPos)) : 0.0f;
        const float hat = std::fmod (t, 0.25) < 0.01 ? 0.2f * noise (rng) : 0.0f;
        sideL[(size_t) i] = sideR[(size_t) i] = 0.8f * kick + hat;
    }

    vh::ScanEngine engine;
    engine.prepare (sr);
    // Both captures get their full length up front because the loop below writes them by index and
    // never grows them.
    engine.captureMain.assign ((size_t) n, 0.0f);
    engine.captureSide.assign ((size_t) n, 0.0f);
    engine.sidechainActive = true;

    const auto trackStart = std::chrono::steady_clock::now();
    const int chunk = vh::FeatureTracker::chunkSize;
    // Only whole chunks are fed; a remainder shorter than one chunk is left out, so the counts can
    // end below n.
    for (int start = 0; start + chunk <= n; start += chunk)
    {
        engine.mainTracker->process (mainL.data() + start, mainR.data() + start);
        engine.sidechainTracker->process (sideL.data() + start, sideR.data() + start);
        for (int i = 0; i < chunk; ++i)
        {
            // The captures hold the mono mean of the two channels, here 0.95 of the voice plus the
            // pad. The counts are the write positions and advance together. This mixing is
            // included in the tracking time.
            engine.captureMain[engine.mainCount++] = 0.5f * (mainL[(size_t) (start + i)] + mainR[(size_t) (start + i)]);
            engine.captureSide[engine.sideCount++] = 0.5f * (sideL[(size_t) (start + i)] + sideR[(size_t) (start + i)]);
        }
    }
    const double tracking = secondsSince (trackStart);

    const auto analyseStart = std::chrono::steady_clock::now();
    // Must follow the loop, which supplies the captured audio and the tracked features.
    engine.analyse();
    const double analysis = secondsSince (analyseStart);

    // Held while the result is read. Being declared after the engine, it is released before the
    // engine and its lock are destroyed.
    juce::ScopedLock lock (engine.resultLock);
    std::printf ("feature tracking of 30 s (main + sidechain): %.0f ms\n", tracking * 1000.0);
    std::printf ("whole-take analysis of 30 s at 48 kHz:        %.0f ms\n", analysis * 1000.0);
    // Shows what the analysis found next to its cost; the tempo can be held against the 120 BPM of
    // the sidechain.
    std::printf ("valid %d, detected %.1f BPM, beat %d, key %d%s\n", engine.result.valid ? 1 : 0, engine.result.detectedBpm, engine.result.hasBeat ? 1 : 0,
                 engine.result.key, engine.result.keyMinor ? " minor" : "");
    return 0;
}
