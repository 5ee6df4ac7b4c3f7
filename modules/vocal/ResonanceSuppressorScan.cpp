/*
 * Turns a finished scan into suggested settings and short notes that explain them. The source
 * class supplies a starting range and timing, ringing peaks widen that range and raise the depth,
 * and the harshness measure adjusts depth, selectivity and tilt. A second pass over the peaks then
 * writes the notes, since it needs the final lower edge.
 */
#include "modules/vocal/ResonanceSuppressor.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vh
{

namespace
{
    // Where a source class usually needs smoothing, and how fast.
    struct ClassProfile
    {
        // lowestLowHz is the floor for the suggested lower edge, however low a peak lies.
        double lowHz, highHz, lowestLowHz, attackMs, releaseMs;
    };

    ClassProfile profileFor (int sourceClass)
    {
        switch (sourceClass)
        {
            case 1:  return { 250.0, 10000.0, 80.0, 3.0, 70.0 };     // vocal
            case 2:  return { 2000.0, 14000.0, 250.0, 1.5, 45.0 };   // drums
            case 3:  return { 150.0, 3000.0, 80.0, 5.0, 90.0 };      // bass
            case 4:  return { 700.0, 8000.0, 80.0, 5.0, 90.0 };      // guitar
            case 5:
            case 6:  return { 500.0, 12000.0, 80.0, 5.0, 90.0 };     // synth, keys
            case 7:  return { 250.0, 12000.0, 250.0, 10.0, 160.0 };  // full mix
            // Any class without a case of its own gets this middle-of-the-road profile.
            default: return { 800.0, 12000.0, 80.0, 5.0, 90.0 };
        }
    }

    // Whole numbers round halves to even, as everywhere in the notes.
    double roundWhole (double v) { return std::nearbyint (v); }

    juce::String oneDecimal (double v)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.1f", v);
        return text;
    }

    juce::String wholeText (double v)
    {
        // Shares roundWhole() with the settings, so 62.5 reads as 62 in both.
        return juce::String ((juce::int64) roundWhole (v));
    }

    juce::String frequencyText (double hz)
    {
        return hz >= 1000.0 ? oneDecimal (hz / 1000.0) + " kHz" : wholeText (hz) + " Hz";
    }

    // A peak worth treating: clear enough, and inside the band where ringing is the problem.
    bool isRinging (const Resonance& r)
    {
        // Both loops in suggest() use this test, so the notes name peaks that also shaped the
        // settings.
        return r.gainDb >= 2.5f && r.freqHz >= 120.0f && r.freqHz <= 16000.0f;
    }
}

void ResonanceSuppressor::suggest (const ScanAnalysis& a, Suggestion& out)
{
    // An invalid scan adds neither settings nor notes.
    if (! a.valid)
        return;

    const auto profile = profileFor (a.sourceClass);
    const auto className = sourceClassName (a.sourceClass).toLowerCase();

    // The range starts at the class profile and can only widen from there.
    double lo = profile.lowHz, hi = profile.highHz, maxGain = 0.0, qSum = 0.0;
    int ringing = 0;
    for (const auto& r : a.resonances)
    {
        if (! isRinging (r))
            continue;
        // Leaves a margin of 1.5 around the peak: for a vocal, 300 Hz moves the lower edge from
        // 250 to 200 Hz, and 9 kHz moves the upper one from 10 to 13.5 kHz.
        lo = std::min (lo, r.freqHz / 1.5);
        hi = std::max (hi, r.freqHz * 1.5);
        maxGain = std::max (maxGain, (double) r.gainDb);
        qSum += r.q;
        ++ringing;
    }
    const double meanQ = ringing > 0 ? qSum / ringing : 0.0;

    // Harshness counts from -2 dB upwards: a ratio of 1 dB gives 3, and -2 dB or less gives 0.
    const double harsh = std::max (a.harshRatio + 2.0, 0.0);
    const double lowEdge = lo < profile.lowestLowHz ? profile.lowestLowHz : std::min (lo, 6000.0);
    const double highEdge = hi < 2.0 * lowEdge ? 2.0 * lowEdge : std::min (hi, 20000.0);

    const double depthFloor = std::max ((double) depthDefault, 40.0);
    // Peaks up to 6 dB add nothing. With a default of 50, a 9 dB peak and harsh at 3, the depth is
    // 50 + 6 + 6 = 62. The 75 cap also holds for a default above it.
    double depthValue = depthDefault + 2.0 * std::max (maxGain - 6.0, 0.0) + 2.0 * harsh;
    depthValue = depthValue < depthFloor ? depthFloor : std::min (depthValue, 75.0);
    const double depthRounded = roundWhole (depthValue);

    // A narrower peak asks for finer resolution: a mean Q of 5 gives 60, and from 10 upwards the
    // value stays at 80.
    const double sharpnessValue = ringing > 0 ? std::clamp (40.0 + 4.0 * meanQ, 35.0, 80.0) : 56.0;
    // A higher selectivity raises the threshold in runFrame(), which suits a few strong peaks;
    // broad harshness gets a lower one so that more of the spectrum is treated.
    const double selectivityValue = (ringing >= 1 && ringing <= 3 && maxGain > 5.0) ? 55.0 : (harsh > 3.0 ? 40.0 : 50.0);
    // Harshness is tested first, so it decides when the spectrum also falls steeply.
    const double tiltValue = harsh > 2.0 ? 1.0 : (a.tiltDb < -5.0f ? -0.5 : 0.0);

    out.set (paramId (id, "depth"), (float) depthRounded);
    out.set (paramId (id, "sharpness"), (float) roundWhole (sharpnessValue));
    out.set (paramId (id, "selectivity"), (float) selectivityValue);
    // Rounded to tens of hertz, and the upper edge to hundreds: 166.7 becomes 170.
    out.set (paramId (id, "lowfreq"), (float) (roundWhole (lowEdge / 10.0) * 10.0));
    out.set (paramId (id, "highfreq"), (float) (roundWhole (highEdge / 100.0) * 100.0));
    out.set (paramId (id, "tilt"), (float) tiltValue);
    out.set (paramId (id, "attack"), (float) profile.attackMs);
    out.set (paramId (id, "release"), (float) profile.releaseMs);
    // Soft mode, delta off and a full mix make the suggestion audible as processed sound, whatever
    // was set before.
    out.set (paramId (id, "mode"), 0.0f);
    out.set (paramId (id, "delta"), 0.0f);
    out.set (paramId (id, "mix"), 100.0f);

    // Peaks below the range are notes of the instrument, not resonances: name them as left alone.
    juce::StringArray ringingList, leftAlone;
    for (const auto& r : a.resonances)
    {
        if (! isRinging (r))
            continue;
        // The edge search went down to freqHz / 1.5, so this holds only where the class floor
        // lifted the edge: a 200 Hz drum peak asks for 133 Hz, but the floor is 250.
        if (r.freqHz < lowEdge)
            leftAlone.add (frequencyText (r.freqHz));
        else if (ringingList.size() < 3)
            ringingList.add (frequencyText (r.freqHz) + " (+" + oneDecimal (r.gainDb) + " dB)");
    }

    if (! ringingList.isEmpty())
        out.note ("Ringing peaks at " + ringingList.joinIntoString (", "));
    else
        out.note ("No single ringing peak - working on broad harshness instead");
    if (! leftAlone.isEmpty())
        out.note (leftAlone.joinIntoString (", ") + " left alone - in a " + className + " that is a note, not a resonance");

    juce::String range = "Range " + frequencyText (lowEdge) + " - " + frequencyText (highEdge)
                       + ", depth " + wholeText (depthRounded) + " %";
    // Equivalent to a ratio above -1.5 dB, so the figure shown can be negative.
    if (harsh > 0.5)
        range << " (2.5-5 kHz sits " << oneDecimal (a.harshRatio) << " dB vs the body)";
    out.note (range);

    out.note ("Attack " + oneDecimal (profile.attackMs) + " ms / release " + wholeText (profile.releaseMs)
              + " ms for " + className);
}

} // namespace vh
