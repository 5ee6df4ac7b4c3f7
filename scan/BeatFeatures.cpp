/*
 * Reduces the tracks a FeatureTracker gathered from the sidechain to the beat fields of the
 * analysis record. Every measure is read straight from the tracker, so the blocks don't depend on
 * each other's order. hasBeat is set without testing for sound.
 */
#include "scan/AnalysisStages.h"
#include "scan/Percentile.h"
#include "scan/ScanEngine.h"
#include <algorithm>
#include <cmath>

namespace vh
{

void measureBeatFeatures (const FeatureTracker& t, double sampleRate, ScanAnalysis& r)
{
    r.hasBeat = true;

    double sum = 0.0;
    int count = 0;
    for (float v : t.loudnessTrack)
        if (v > -70.0f)
        {
            // The mean is taken over power, not dB: -10 and -20 give about -12.6, not -15. With no
            // value above -70, beatLufs keeps its default.
            sum += std::pow (10.0, ((double) v + 0.691) / 10.0);
            ++count;
        }
    if (count > 0)
        r.beatLufs = (float) (10.0 * std::log10 (sum / count) - 0.691);

    ScanEngine::computeBandLevels (t.powerSum, t.spectrumFrames, sampleRate,
                                   r.beatBandLevelsDb, r.beatSpectrumDb, nullptr, &r.beatTiltDb);

    r.beatWidth = t.midEnergy > 0.0 ? (float) (t.sideEnergy / t.midEnergy) : 0.0f;

    const auto& x = t.fluxTrack;
    const int n = (int) x.size();
    const float largest = x.empty() ? 0.0f : *std::max_element (x.begin(), x.end());
    const float threshold = 0.15f * std::max (largest, 1.0e-9f);
    int hits = 0;
    // The strict test on the left counts a flat top once.
    for (int i = 1; i <= n - 2; ++i)
        if (x[(size_t) i] > x[(size_t) i - 1] && x[(size_t) i] >= x[(size_t) i + 1] && x[(size_t) i] > threshold)
            ++hits;
    const double seconds = sampleRate > 0.0 ? t.spectrumFrames * FeatureTracker::chunkSize / sampleRate : 0.0;
    r.beatOnsetRate = (float) (hits / std::max (seconds, 0.001));

    const float spread = t.levelTrack.empty() ? 0.0f
                                              : percentile (t.levelTrack, 0.9f) - percentile (t.levelTrack, 0.2f);
    // A 12 dB spread gives 0.5, 24 dB or more gives 0.
    r.beatSteadiness = juce::jlimit (0.0f, 1.0f, 1.0f - spread / 24.0f);
}

} // namespace vh
