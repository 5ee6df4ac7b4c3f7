#include "modules/mixbus/BusComp.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{
struct ClassRow
{
    int ratioIndex, attackIndex, scHpfIndex;
    float console;
    double goalDb;   // the gain reduction to aim for on the loud parts
};

ClassRow rowFor (const ScanAnalysis& a)
{
    const bool spiky = a.crestDb > 14.0f;
    const bool heavyLows = a.lowRatio > -7.0f;
    switch (a.sourceClass)
    {
        case SourceClass::vocal: return { 1, 3, 2, 25.0f, 3.0 };
        case SourceClass::drums: return { 2, spiky ? 5 : 4, 1, 40.0f, a.peakDb > -3.0f ? 2.0 : 4.0 };
        case SourceClass::bass: return { 2, 4, 0, 35.0f, 3.0 };
        case SourceClass::fullMix: return { 1, spiky ? 5 : 4, heavyLows ? 2 : 1, 30.0f, a.crestDb < 9.0f ? 1.5 : 2.5 };
        default: return { 1, 4, heavyLows ? 2 : 0, 30.0f, 2.5 };
    }
}

// To the nearest half decibel, halves away from zero.
double roundToHalf (double value) { return std::round (value * 2.0) / 2.0; }
} // namespace

// Ratio, attack, sidechain filter, console and a gain-reduction goal from the source class; the
// threshold from the peak and crest so that the loud parts get about that goal; the release on
// "Auto" unless one of the fixed times sits close to the beat.
void BusComp::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const auto row = rowFor (a);
    const double R = ratios[row.ratioIndex];
    const double G = row.goalDb;

    int releaseIndex = autoRelease;
    juce::String releaseNote = "Auto release - recovers fast after hits, slow on sustained passages";
    if (a.tempo > 40.0)
    {
        const double beatMs = 60000.0 / a.tempo;
        int best = 0;
        double bestDistance = std::abs (std::log (releaseMs[0] / beatMs));
        for (int k = 1; k < 4; ++k)
        {
            const double distance = std::abs (std::log (releaseMs[k] / beatMs));
            if (distance < bestDistance)   // on a tie the shorter time stays
            {
                best = k;
                bestDistance = distance;
            }
        }
        if (bestDistance < 0.45)
        {
            releaseIndex = best;
            releaseNote = "Release " + text1 (releaseMs[best] / 1000.0, Tie::AwayFromZero) + " s - breathes with the "
                          + textInt (a.tempo) + " BPM beat";
        }
    }

    const double cc = juce::jlimit (1.5, 6.0, 0.3 * (double) a.crestDb);
    const double T = juce::jlimit (-40.0, 0.0, (double) a.peakDb - cc - 1.5 - (G / 1.3) / (1.0 - 1.0 / R));
    const double k = a.sourceClass == SourceClass::drums ? 0.25 : 0.5;
    const double makeupDb = juce::jlimit (-6.0, 18.0, roundToHalf (std::min (k * G - 1.0 - (double) a.peakDb, G)));

    auto set = [&] (const char* key, double value) { out.set (paramId (id, key), (float) value); };
    set ("thresh", roundToHalf (T));
    set ("ratio", row.ratioIndex);
    set ("attack", row.attackIndex);
    set ("release", releaseIndex);
    set ("makeup", makeupDb);
    set ("schpf", row.scHpfIndex);
    set ("console", row.console);

    out.note ("Threshold " + text1 (T, Tie::AwayFromZero) + " dB at " + textInt (R) + ":1 - about "
              + text1 (G, Tie::AwayFromZero) + " dB of glue on the loud parts");
    out.note ("Attack " + textInt (attackMs[row.attackIndex]) + " ms"
              + (row.attackIndex == 5 ? " - lets the transients punch through" : " - holds the peaks without dulling them"));
    out.note (releaseNote);
    if (row.scHpfIndex > 0)
        out.note ("SC HPF " + textInt (scHpfHz[row.scHpfIndex]) + " Hz - the low end won't drive the pumping");
}

} // namespace vh
