/*
 * Turns the figures of a scan into a starting set of reverb parameters and up to three short notes
 * that explain them. Source class, onset rate and tempo pick one row of base values; the spectral
 * and stereo figures then shift mix, filters, damping and width around that row. The pre-delay
 * goes out either as a note division or in milliseconds. The notes are built from the same
 * intermediate values as the parameters, so a change to one has to be followed in the other. A
 * scan that is not valid leaves the suggestion untouched.
 */
#include "modules/amp_space/Reverb.h"
#include "core/NumberText.h"
#include "dsp/NoteDivisions.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    // One reverb character per source class (and, for vocals and keys, the phrasing).
    struct SpaceRow
    {
        const char* text;
        int algorithm;
        // Decay is in seconds, mixBase and duck in percent. lowCutBase, in Hz, is both the
        // starting point and the lower limit of the low cut.
        float decay, mixBase, predelayMs, balance, duck, sizeFloor, lowCutBase;
    };

    float clampTo (float x, float lo, float hi) { return x < lo ? lo : std::min (x, hi); }

    SpaceRow rowFor (int sourceClass, float rate, double tempo, float spb)
    {
        switch (sourceClass)
        {
            case 1:
                // The caller passes 100 when it has no tempo, and 100 fails this test, so class 1
                // without a tempo gets the plate. At 80 BPM spb is 0.75: the hall decays in 3.0 s
                // and its pre-delay of 93.75 ms is held at 90.
                if (rate < 2.2f && tempo < 100.0)
                    return { "Hall - open, slow phrasing", 0, clampTo (4 * spb, 1.8f, 3.4f), 26, clampTo (125 * spb, 25, 90), 60, 0, 55, 160 };
                return { "Plate - dense phrasing, the tail must not blur the words", 1, clampTo (2 * spb, 1.0f, 2.2f), 20,
                         clampTo (125 * spb, 25, 90), 60, 25, 55, 160 };
            case 2:
                return { "Room - a short, solid space for the kit", 2, clampTo (spb, 0.5f, 1.2f), 12, 6, 35, 0, 38, 220 };
            case 3:
                return { "Room, very little - bass ambience lives above the fundamentals", 2, 0.6f, 6, 4, 40, 0, 30, 320 };
            case 4:
                return { "Chamber - natural and present for guitars", 3, clampTo (3 * spb, 1.2f, 2.4f), 20, 18, 60, 0, 55, 150 };
            case 5:
            case 6:
                // Here the onset rate alone decides; tempo only scales the decay. At 100 BPM the
                // slow row gives 8 x 0.6 = 4.8 s.
                if (rate < 2.2f)
                    return { "Ambient - long sustained material wants a wide, slow bloom", 4, clampTo (8 * spb, 3.5f, 9.0f), 32, 35, 60, 0, 80, 140 };
                return { "Hall - rhythmic keys, kept clear with ducking", 0, clampTo (4 * spb, 1.8f, 3.5f), 22, 22, 60, 20, 55, 140 };
            case 7:
                return { "Chamber, low mix - glue for a finished mix", 3, clampTo (2 * spb, 0.9f, 1.6f), 9, 10, 60, 0, 45, 250 };
            default:
                return { "Hall - a neutral starting point", 0, 2.2f, 20, 30, 60, 0, 55, 120 };
        }
    }

    // Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
    double roundAway (double v) { return v < 0.0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5); }
}

// A space for the source: algorithm, decay, size and balance by class and phrasing; tone from the
// spectrum; a pre-delay synced to at most a sixteenth when there is a tempo; three notes.
void Reverb::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const bool hasTempo = a.tempo > 30.0;
    const double tempo = hasTempo ? (double) a.tempo : 100.0;
    const float spb = (float) (60.0 / tempo);
    const float r = a.onsetRate;
    const auto row = rowFor (a.sourceClass, r, tempo, spb);

    // Busier material gets less reverb: 5 onsets give a factor of 0.90, so a base of 20 becomes
    // 18. The factor stays within 0.7 and 1.2.
    const float mixValue = row.mixBase * clampTo (1.25f - 0.07f * r, 0.7f, 1.2f);
    // Each unit of lowRatio above -18 adds 9 Hz: base 160 with a ratio of -10 gives 232 Hz. At -18
    // or below the base stands.
    const float lowCutHz = clampTo (row.lowCutBase + 9.0f * (a.lowRatio + 18.0f), row.lowCutBase, 480.0f);
    const float sibExcess = a.sourceClass == SourceClass::vocal ? std::max (0.0f, a.sibilanceDb - 4.0f) : 0.0f;
    // Strong sibilance (above 7 dB, vocals only) is tested first and overrides the choice by air.
    // The same excess also raises the damping below.
    const float highCutHz = sibExcess > 3.0f ? 7500.0f : (a.airRatio > -22.0f ? 10000.0f : 13000.0f);
    const float widthValue = a.stereoWidth < 0.06f ? 120.0f : 100.0f;
    const float dampingValue = (a.tiltDb + 3.5f) * 7.0f + 38.0f + 3.0f * sibExcess;
    // A longer decay asks for a larger space: 3.0 s gives 61. The row's floor holds up short
    // decays, and 90 is the ceiling.
    const float sizeValue = std::min (90.0f, std::max (12.0f * row.decay + 25.0f, row.sizeFloor));

    auto id = [this] (const char* key) { return paramId (this->id, key); };
    out.set (id ("algo"), (float) row.algorithm);
    out.set (id ("decay"), (float) (roundAway (row.decay * 10.0) / 10.0));
    out.set (id ("size"), (float) std::max (25.0, roundAway (sizeValue)));
    out.set (id ("balance"), row.balance);
    out.set (id ("lowcut"), (float) (roundAway (lowCutHz / 10.0) * 10.0));
    out.set (id ("damping"), (float) std::clamp (roundAway (dampingValue), 15.0, 75.0));
    out.set (id ("highcut"), highCutHz);
    out.set (id ("width"), widthValue);
    out.set (id ("duck"), row.duck);
    out.set (id ("mix"), (float) roundAway (mixValue));
    out.set (id ("freeze"), 0.0f);
    out.set (id ("era"), 0.0f);

    // Rows with a pre-delay of 15 ms or less stay in milliseconds even when the tempo is known.
    const bool synced = hasTempo && row.predelayMs > 15.0f;
    int division = 0;
    float divisionMs = 0.0f;
    if (synced)
    {
        const float searchSpb = (float) (tempo < 20.0 ? 3.0 : 60.0 / std::min (tempo, 400.0));
        const double targetSeconds = std::max ((double) row.predelayMs * 0.001, 0.0001);
        int best = 10;
        double bestDistance = 1e9;
        for (int k = 0; k < numNoteDivisions; ++k)
        {
            // The logarithm compares ratios, so half and double the target are equally far away.
            // On a tie the earlier division stays.
            const double distance = std::abs (std::log ((double) noteDivisions[k].beats * searchSpb / targetSeconds));
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = k;
            }
        }
        // The cap compares table indices, not times, so it depends on the divisions up to "1/16"
        // being ordered from short to long.
        division = std::min (best, noteDivisionIndex ("1/16"));
        divisionMs = searchSpb * noteDivisions[division].beats * 1000.0f;
        out.set (id ("presync"), 1.0f);
        out.set (id ("prediv"), (float) division);
    }
    else
    {
        out.set (id ("presync"), 0.0f);
        out.set (id ("predelay"), (float) roundAway (row.predelayMs));
    }

    auto addNote = [&out] (const juce::String& text)
    {
        // The limit of 12 counts notes already in the suggestion; further ones are dropped
        // silently.
        if (out.notes.size() < 12)
            out.note (text);
    };
    juce::String first = juce::String (row.text) + ": " + text1 (row.decay, Tie::AwayFromZero) + " s decay";
    if (hasTempo)
        first << " (" << text1 (row.decay / spb, Tie::AwayFromZero) << " beats)";
    addNote (first);

    juce::String second = synced ? "Predelay " + juce::String (noteDivisions[division].name) + " (" + textInt (divisionMs)
                                       + " ms at " + textInt (tempo) + " BPM)"
                                 : "Predelay " + textInt (roundAway (row.predelayMs)) + " ms";
    if (a.sourceClass == SourceClass::vocal)
        second << " - the voice speaks before the room answers";
    addNote (second);

    juce::String third = "Low cut " + textInt (lowCutHz) + " Hz, mix " + textInt (mixValue) + " %";
    if (row.duck > 0.0f)
        third << ", ducking " << textInt (row.duck) << " %";
    addNote (third);
}

} // namespace vh
