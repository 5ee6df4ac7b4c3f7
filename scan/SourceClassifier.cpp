/*
 * Picks a source class and a confidence from measures already stored in the ScanAnalysis. It reads
 * no audio, so the stages that fill in pitch, spectrum, onsets and sibilance must run first.
 */
#include "scan/AnalysisStages.h"
#include <algorithm>

namespace vh
{

// An ordered list of rules over earlier measures; the first that matches decides.
void classifySource (ScanAnalysis& r)
{
    const float v = r.voicedRatio, crest = r.crestDb, centroid = r.centroidHz;
    // These are decibels relative to the whole spectrum: `low > -6` means that over a quarter of
    // the power lies below 120 Hz.
    const float low = r.lowRatio, sub = r.subRatio, air = r.airRatio;
    const float onsets = r.onsetRate, dev = r.pitchDeviation, sib = r.sibilanceDb;
    const bool pitched = r.pitchHz > 85.0f && r.pitchHz < 900.0f;

    auto decide = [&r] (SourceClass::Value sourceClass, float confidence)
    {
        r.sourceClass = sourceClass;
        r.sourceConfidence = confidence;
    };

    // Example: v 0.1, 5 onsets, centroid 3000 and crest 15 give drums at 0.7. With crest 11 the
    // signal falls through to the later rules.
    if (v < 0.15f && onsets > 3.0f && centroid > 2000.0f && crest > 12.0f)
        decide (SourceClass::drums, 0.7f);
    else if (v < 0.6f && sub > -14.0f && air > -38.0f && onsets > 1.0f)
        decide (SourceClass::fullMix, 0.7f);
    else if (low > -6.0f && centroid < 500.0f)
        decide (SourceClass::bass, 0.7f);
    else if (v > 0.2f && v < 0.8f && pitched && sib > 10.0f && low < -12.0f && centroid > 500.0f)
        decide (SourceClass::vocal, 0.6f);
    else if (v > 0.45f && dev < 12.0f)
        decide (SourceClass::synth, 0.6f);
    else if (v > 0.3f && pitched && low < -12.0f && centroid > 600.0f)
        decide (SourceClass::vocal, std::min (v + 0.2f, 0.95f));
    else if (v < 0.35f && onsets > 2.5f && crest > 14.0f)
        decide (SourceClass::drums, 0.6f);
    else if (v > 0.25f && centroid > 700.0f && centroid < 3500.0f && low < -10.0f)
        decide (SourceClass::guitar, 0.5f);
    else
        decide (SourceClass::synth, 0.4f);
}

} // namespace vh
