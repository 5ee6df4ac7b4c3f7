#include "modules/mastering/MultibandComp.h"
#include "core/NumberText.h"
#include "core/SourceClass.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{
// To the nearest half decibel, halves away from zero.
double roundToHalf (double value) { return std::round (value * 2.0) / 2.0; }
} // namespace

// Crossovers from the low end and the presence band; per band an aim of gain reduction and a
// ratio, raised where the spectrum asks for control; the threshold from the band's share of the
// energy and the loud parts' level so that the aim is met there; makeup at 0.8 of the aim.
void MultibandComp::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const bool bassSource = a.sourceClass == SourceClass::bass;
    const float presence = a.harshRatio;

    // A bass source keeps its whole body below the mid/high crossover's lowest setting, 1000 Hz.
    double lowMid = a.lowRatio > -5.0f ? 120.0 : 150.0;
    double midHigh = presence > 2.0f ? 2500.0 : 3500.0;
    if (bassSource)
    {
        lowMid = 100.0;
        midHigh = 1000.0;
    }

    // Octave powers (31.5 Hz .. 16 kHz) into the three bands: 125 Hz joins the mid band only when
    // the first crossover lies at or below it, 1 and 2 kHz join the high band only when the second
    // crossover lies at or below them.
    const int bandOf[10] { 0, 0, lowMid <= 125.0 ? 1 : 0, 1, 1, midHigh <= 1000.0 ? 2 : 1, midHigh <= 2000.0 ? 2 : 1, 2, 2, 2 };
    double energy[numBands] { 1.0e-9, 1.0e-9, 1.0e-9 };
    double total = 3.0e-9;
    for (int k = 0; k < 10; ++k)
    {
        const double power = std::pow (10.0, (double) a.bandLevelsDb[k] / 10.0);
        energy[bandOf[k]] += power;
        total += power;
    }

    double aim[numBands] { 2.0, 1.5, 1.5 };
    double bandRatio[numBands] { 2.0, 1.5, 1.5 };
    juce::String notes[numBands];
    if (bassSource)
    {
        aim[0] = 4.0, aim[1] = 3.0, aim[2] = 2.0;
        bandRatio[0] = 3.0, bandRatio[1] = 2.5, bandRatio[2] = 2.0;
        notes[0] = "Sub band under " + juce::String ("100") + " Hz held steady (3:1)";
    }
    else
    {
        if (a.lowRatio > -5.0f)
        {
            aim[0] = 3.0, bandRatio[0] = 2.5;
            notes[0] = "Heavy low end - the band under " + textInt (lowMid) + " Hz gets 2.5:1";
        }
        if (a.lowMidRatio > 3.0f)
        {
            aim[1] = 2.5, bandRatio[1] = 2.0;
            notes[1] = "Thick low mids - mid band 2:1 cleans the build-up";
        }
        if (presence > 2.0f)
        {
            aim[2] = 2.5, bandRatio[2] = 2.0;
            notes[2] = "Harsh 2.5-5 kHz - top band 2:1 above " + text1 (midHigh / 1000.0, Tie::AwayFromZero) + " kHz";
        }
    }

    out.set (paramId (id, "x1"), (float) lowMid);
    out.set (paramId (id, "x2"), (float) midHigh);

    const double loudPartsDb = juce::jlimit (0.0, 8.0, (double) a.maxLoudnessLufs - (double) a.integratedLufs - 1.5);
    static constexpr float attackMs[numBands] { 25.0f, 12.0f, 6.0f };
    static constexpr float releaseMs[numBands] { 220.0f, 160.0f, 110.0f };
    for (int b = 0; b < numBands; ++b)
    {
        const double share = 10.0 * std::log10 (energy[b] / total);
        const double level = (double) a.rmsDb + share + loudPartsDb + 0.5 * (double) a.crestDb;
        double threshold = juce::jlimit (-60.0, 0.0, level - aim[b] / (1.0 - 1.0 / bandRatio[b]));
        if (share < -30.0)
        {
            aim[b] = 0.0;
            threshold = 0.0;
        }

        const juce::String key (bandKeys[b]);
        out.set (paramId (id, key + "_thresh"), (float) roundToHalf (threshold));
        out.set (paramId (id, key + "_ratio"), (float) bandRatio[b]);
        out.set (paramId (id, key + "_attack"), attackMs[b]);
        out.set (paramId (id, key + "_release"), releaseMs[b]);
        out.set (paramId (id, key + "_gain"), (float) roundToHalf (0.8 * aim[b]));
        if (notes[b].isNotEmpty())
            out.note (notes[b]);
    }

    if (out.notes.isEmpty())
        out.note ("Balanced spectrum - gentle 1.5-2:1 on each band, about 2 dB of control");
}

} // namespace vh
