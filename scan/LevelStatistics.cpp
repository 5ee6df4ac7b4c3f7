/*
 * Condenses the tracker's running sums, peaks and level lists into the level figures of the
 * analysis record. Loudness passes two gates, an absolute one at -70 LUFS and one relative to the
 * first mean, and an empty list leaves its fields unchanged.
 */
#include "scan/AnalysisStages.h"
#include "core/Levels.h"
#include "scan/Percentile.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    // Mean of the powers behind a list of LUFS values, back in LUFS.
    double meanLoudness (const std::vector<float>& lufs, double above)
    {
        // Averages power, not decibels: -20 and -10 LUFS give about -12.6, not -15. An empty
        // selection returns the threshold.
        double sum = 0.0;
        int count = 0;
        for (float v : lufs)
            if ((double) v > above)
            {
                sum += std::pow (10.0, ((double) v + 0.691) / 10.0);
                ++count;
            }
        return count > 0 ? 10.0 * std::log10 (sum / count) - 0.691 : above;
    }
}

void measureLevels (const FeatureTracker& t, ScanAnalysis& r)
{
    if (t.sampleCount > 0.0)
        r.rmsDb = (float) (10.0 * std::log10 (t.energySum / t.sampleCount + 1.0e-12));

    const float p = (float) t.samplePeak;
    r.peakDb = peakToDbfs (p);
    // Taking the larger value keeps the true peak from falling below the sample peak.
    const float tp = (float) std::max (t.interSamplePeak, t.samplePeak);
    r.truePeakDb = peakToDbfs (tp);
    r.crestDb = r.peakDb - r.rmsDb;

    std::vector<float> kept;
    kept.reserve (t.loudnessTrack.size());
    for (float v : t.loudnessTrack)
        if (v > -70.0f)
            kept.push_back (v);

    if (! kept.empty())
    {
        const double ungated = meanLoudness (kept, -70.0);
        bool anyAboveRelative = false;
        for (float v : kept)
            anyAboveRelative = anyAboveRelative || (double) v > ungated - 10.0;
        // For -20, -20 and -50 the first mean is about -21.8, so the gate at -31.8 drops -50 and
        // the result is -20.
        r.integratedLufs = (float) (anyAboveRelative ? meanLoudness (kept, ungated - 10.0) : ungated);
        r.maxLoudnessLufs = *std::max_element (kept.begin(), kept.end());
        r.loudnessRange = percentile (kept, 0.95f) - percentile (kept, 0.10f);
    }

    if (! t.levelTrack.empty())
    {
        r.levelRangeDb = percentile (t.levelTrack, 0.95f) - percentile (t.levelTrack, 0.10f);
        r.noiseFloorDb = percentile (t.levelTrack, 0.05f);
    }
}

} // namespace vh
