/*
 * Turns a scan of the recording into proposed gate settings and notes explaining them, written to
 * the suggestion and not to the module's own parameters. Two checks on the noise floor and playing
 * level come first and return early; otherwise the source class picks the settings. A parameter
 * that a branch does not mention is left out of the suggestion.
 */
#include "modules/dynamics_eq/GateExpander.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{
    // Thresholds move in half-decibel steps, halves away from zero.
    float halfDb (float db) { return (float) (std::round (2.0 * (double) db) / 2.0); }
}

// Settings chosen by source class and by how far the playing level sits above the noise floor.
void GateExpander::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    // The floor is held at -90 dB so that near-silence does not inflate the distance: a floor of
    // -120 with an RMS of -30 gives 60 dB, not 90.
    const float N = juce::jmax (a.noiseFloorDb, -90.0f);
    const float Dn = a.rmsDb - N;
    const int c = a.sourceClass;
    auto set = [&] (const char* key, float value) { out.set (paramId (id, key), value); };

    // Class 2 skips both early exits, as its threshold is taken from the peak instead of the RMS.
    // This check precedes the quiet-floor one, so a floor of -85 with an RMS of -76 ends here, at
    // a threshold of -82.
    if (Dn < 12.0f && c != 2)
    {
        set ("mode", 1.0f);
        set ("range", 6.0f);
        set ("thresh", halfDb (N + 3.0f));
        out.note ("Little distance between the playing and the noise (" + textInt (Dn) + " dB) - only a 6 dB expander");
        return;
    }
    if (N < -78.0f && c != 2)
    {
        set ("mode", 1.0f);
        set ("range", 10.0f);
        set ("thresh", halfDb (juce::jmax (N + 18.0f, -80.0f)));
        set ("attack", 2.0f);
        set ("hold", 60.0f);
        set ("release", 250.0f);
        out.note ("Clean recording (noise " + textInt (N) + " dB) - a gentle expander just tidies the gaps");
        return;
    }

    switch (c)
    {
        case 1:
            set ("mode", 1.0f);
            set ("range", 12.0f);
            set ("attack", 2.0f);
            set ("hold", 60.0f);
            set ("release", 200.0f);
            // With a floor of -60 and an RMS of -19 the distance is 41, so -45.65 is rounded to
            // -45.5 dB.
            set ("thresh", halfDb (N + 0.35f * Dn));
            out.note ("Expander between phrases: -12 dB of room and headphone bleed, no chopped breaths");
            break;

        case 2:
        {
            // Faster onsets shorten the release: a rate of 4 gives 100 ms, and 10 or more gives
            // 40. Rates up to 0.5 take a fixed 150, which also avoids dividing by zero.
            const float rel = juce::jlimit (40.0f, 300.0f, a.onsetRate > 0.5f ? 400.0f / a.onsetRate : 150.0f);
            set ("mode", 0.0f);
            set ("range", 30.0f);
            set ("attack", 0.1f);
            set ("hold", 20.0f);
            set ("release", std::round (rel));
            set ("hyst", 6.0f);
            // Short hits raise the RMS little, so the peak sets the scale: floor -50 and peak -10
            // give -32 dB.
            set ("thresh", halfDb (N + 0.45f * (a.peakDb - N)));
            // This is a choice index, not a frequency: entry 1 of scHpfFrequencies is the 80 Hz
            // named in the note.
            set ("schpf", 1.0f);
            out.note ("Gate for the hits: 0.1 ms attack, " + textInt (rel) + " ms release to follow the pattern");
            out.note ("SC HPF 80 Hz - low bleed won't hold the gate open");
            break;
        }

        case 3:
            set ("mode", 1.0f);
            set ("range", 15.0f);
            set ("attack", 1.0f);
            set ("hold", 40.0f);
            set ("release", 180.0f);
            set ("thresh", halfDb (N + 0.3f * Dn));
            out.note ("Expander under the notes - keeps the sustain, removes the buzz");
            break;

        case 4:
            set ("mode", 0.0f);
            set ("range", 40.0f);
            set ("attack", 1.0f);
            set ("hold", 30.0f);
            set ("release", 120.0f);
            set ("hyst", 4.0f);
            // The note repeats this 8 dB and the 4 dB above as fixed text, so they must change
            // together.
            set ("thresh", halfDb (N + 8.0f));
            out.note ("Amp hiss at " + textInt (N) + " dB - gate 8 dB above it, 4 dB hysteresis to avoid chatter");
            break;

        case 7:
            set ("mode", 1.0f);
            set ("range", 6.0f);
            set ("thresh", halfDb (N + 6.0f));
            set ("release", 300.0f);
            out.note ("Full mix: only a 6 dB expander on the quietest moments");
            break;

        case 0:
        case 5:
        case 6:
            set ("mode", 1.0f);
            set ("range", 15.0f);
            set ("thresh", halfDb (N + 0.3f * Dn));
            out.note ("Expander 15 dB below the playing - cleans the tails");
            break;

        default:
            break;
    }
}

} // namespace vh
