/*
 * Condenses the tracks and energy sums of a FeatureTracker into single figures for onsets, stereo
 * image and pitch. The three functions write separate fields and do not depend on each other's
 * results.
 */
#include "scan/AnalysisStages.h"
#include "scan/Percentile.h"
#include <algorithm>
#include <cmath>

namespace vh
{

void summariseOnsets (const FeatureTracker& t, double sampleRate, ScanAnalysis& r)
{
    const auto& x = t.fluxTrack;
    const int n = (int) x.size();
    if (n < 5)
        return;

    // The floor keeps the divisions below valid when the track is all zeros.
    const float maxFlux = std::max (1.0e-9f, *std::max_element (x.begin(), x.end()));
    int onsets = 0;
    double strength = 0.0;
    for (int c = 2; c <= n - 3; ++c)
    {
        double sum = 0.0;
        int count = 0;
        for (int j = std::max (0, c - 8); j <= std::min (n - 1, c + 8); ++j)
        {
            sum += x[(size_t) j];
            ++count;
        }
        const double localMean = sum / count;
        const float v = x[(size_t) c];
        // A rise on the left and no rise on the right make a two-frame plateau count once, at its
        // first frame. With a local mean of 1 and a maximum of 10, a peak must exceed 1.6.
        if (v > x[(size_t) c - 1] && v >= x[(size_t) c + 1] && v > 1.6 * localMean && v > 0.08f * maxFlux)
        {
            ++onsets;
            strength += v / maxFlux;
        }
    }

    const double seconds = sampleRate > 0.0 ? t.spectrumFrames * FeatureTracker::chunkSize / sampleRate : 0.0;
    r.onsetRate = seconds > 0.0 ? (float) (onsets / seconds) : 0.0f;
    r.onsetStrength = onsets >= 1 ? (float) (strength / onsets) : 0.0f;
}

void summariseStereo (const FeatureTracker& t, int numChannels, ScanAnalysis& r)
{
    // Side energy up to a ten-thousandth of the mid energy, -40 dB, still counts as mono.
    r.isStereo = numChannels >= 2 && t.sideEnergy > 1.0e-4 * t.midEnergy;
    r.stereoWidth = t.midEnergy > 0.0 ? (float) (t.sideEnergy / t.midEnergy) : 0.0f;
    // With a silent channel the quotient is undefined, so it reads as fully correlated.
    r.stereoCorrelation = t.leftEnergy > 0.0 && t.rightEnergy > 0.0
                              ? (float) (t.crossEnergy / std::sqrt (t.rightEnergy * t.leftEnergy))
                              : 1.0f;
}

void summarisePitch (const FeatureTracker& t, ScanAnalysis& r)
{
    if (t.periodicityTrack.size() >= 20)
    {
        std::vector<float> sorted (t.periodicityTrack);
        // The upper quartile: with 20 values this is index 15 in sorted order. The sort works on a
        // copy because the tracker is const.
        const size_t rank = 3 * sorted.size() / 4;
        std::nth_element (sorted.begin(), sorted.begin() + (long) rank, sorted.end());
        r.aperiodicity = sorted[rank];
    }

    r.voicedRatio = t.pitchFrames >= 1 ? (float) t.voicedFrames / (float) t.pitchFrames : 0.0f;

    if (! t.pitchTrack.empty())
    {
        r.pitchHz = percentile (t.pitchTrack, 0.5f);
        r.pitchLowHz = percentile (t.pitchTrack, 0.05f);
        r.pitchHighHz = percentile (t.pitchTrack, 0.95f);
        r.pitchDeviation = t.centsDeviationCount > 0.0 ? (float) (t.centsDeviationSum / t.centsDeviationCount) : 0.0f;
    }
}

} // namespace vh
