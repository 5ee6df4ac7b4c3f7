/*
 * Turns a scan of the source into a suggested set of delay parameters and notes that explain it.
 * The source class and the onset rate pick one row of settings; suggest then adjusts the mix and
 * the band limits to the measurements and turns the row's note division into a time. Values go to
 * the Suggestion and the module's own parameters are not changed here.
 */
#include "modules/amp_space/Delay.h"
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
    // One echo setting per source class and onset rate.
    struct EchoRow
    {
        // Must be a name that noteDivisionIndex knows; it also appears in the first note.
        const char* division;
        const char* text;
        int mode;
        // Feedback, character, drive, duck and mix are in percent, the two cuts in Hz.
        float feedback;
        int pingPong;
        float character, drive, duck, mix, lowCut, highCut;
    };

    // r is in onsets per second. The limits 1.8 and 3.2 are exclusive, so a vocal at exactly 3.2
    // still gets the dotted eighth, while one at 4 gets the plain eighth.
    EchoRow rowFor (int sourceClass, float r)
    {
        switch (sourceClass)
        {
            case 1:
                if (r > 3.2f)
                    return { "1/8", "busy vocal: short 1/8 throws, ducked under the words", 1, 22, 0, 25, 20, 55, 14, 280, 6000 };
                if (r < 1.8f)
                    return { "1/4D", "open phrasing: a dotted quarter fills the space between lines", 1, 38, 0, 25, 20, 35, 20, 280, 6000 };
                return { "1/8D", "dotted eighth: the classic vocal bounce", 1, 30, 0, 25, 20, 45, 17, 280, 6000 };
            case 2:
                return { r > 3.2f ? "1/16" : "1/8T", "drums: short, low-feedback repeats that add swing, not wash",
                         0, 18, 0, 25, 10, 0, 10, 400, 7000 };
            case 3:
                return { "1/8", "bass: a dark, filtered echo above the low end", 2, 15, 0, 25, 20, 0, 8, 450, 3500 };
            case 4:
                return { "1/8D", "guitar: analog dotted eighth, ping-pong for width", 2, 34, 1, 35, 20, 0, 22, 200, 4500 };
            case 5:
            case 6:
                if (r < 1.8f)
                    return { "1/4D", "pads: diffuse dotted quarter that blooms into a tail", 3, 45, 1, 45, 20, 0, 22, 180, 9000 };
                // Ducking is used only for busy parts, above 3.2 onsets per second.
                return { "1/8D", "synth: ping-pong dotted eighth", 0, 32, 1, 45, 20, r > 3.2f ? 25.0f : 0.0f, 22, 180, 9000 };
            case 7:
                return { "1/4", "full mix: a subtle tape echo, kept out of the low end", 1, 20, 0, 25, 20, 0, 7, 400, 5000 };
            default:
                return { "1/8D", "a musical dotted-eighth starting point", 1, 30, 0, 25, 20, 0, 18, 250, 6500 };
        }
    }

    // Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
    double roundAway (double v) { return v < 0.0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5); }
}

// A musical division (synced when the host gave a tempo), a mode, feedback, band limits, drive,
// character, ducking and mix from the source class and the onset rate, with up to three notes.
void Delay::suggest (const ScanAnalysis& a, Suggestion& out)
{
    // An invalid scan leaves the suggestion untouched.
    if (! a.valid)
        return;

    // A tempo of 30 BPM or less counts as none, and 100 BPM stands in for it.
    const bool hasTempo = a.tempo > 30.0;
    const double tempo = hasTempo ? a.tempo : 100.0;
    const float r = a.onsetRate;
    const auto row = rowFor (a.sourceClass, r);

    // Busier sources get less echo. At 2 onsets per second the factor is 1.08, so a mix of 17
    // becomes 18.36 and rounds to 18; the limits take over below about 0.8 and above 7.5 onsets.
    const double scale = juce::jlimit (0.75, 1.15, 1.2 - 0.06 * (double) r);
    const double mixValue = roundAway ((double) row.mix * scale);

    double highCutHz = row.highCut;
    // Sibilant or harsh sources get darker repeats. This only ever lowers the cut: a row at 4500
    // Hz stays there.
    if (highCutHz > 5200.0 && (a.sibilanceDb > 6.0f || a.harshRatio > 2.0f))
        highCutHz = 5200.0;
    // Adds 8 Hz for each unit of lowRatio above -14. A base of 280 Hz with a ratio of -10 gives
    // 312 Hz, set as 310 after rounding.
    const double lowCutHz = juce::jlimit (100.0, 600.0, (double) row.lowCut + 8.0 * std::max (0.0, (double) a.lowRatio + 14.0));

    const int divisionIndex = noteDivisionIndex (row.division);
    const double timeMs = noteDivisionMs ((float) divisionIndex, tempo);

    // The lambda has the same name as the member, so this-> is needed to reach the module's id.
    auto id = [this] (const char* key) { return paramId (this->id, key); };
    out.set (id ("mode"), (float) row.mode);
    // With the link on, only the left time or division has to be set below.
    out.set (id ("link"), 1.0f);
    out.set (id ("pingpong"), (float) row.pingPong);
    out.set (id ("feedback"), (float) roundAway (row.feedback));
    out.set (id ("lowcut"), (float) (roundAway (lowCutHz / 10.0) * 10.0));
    out.set (id ("highcut"), (float) (roundAway (highCutHz / 100.0) * 100.0));
    out.set (id ("drive"), row.drive);
    out.set (id ("character"), row.character);
    out.set (id ("duck"), row.duck);
    out.set (id ("ducksrc"), 0.0f);
    out.set (id ("mix"), (float) mixValue);
    // Puts these back to zero so the result doesn't depend on how the delay was set before.
    for (const char* key : { "freeze", "feel", "lofi", "pattern", "style" })
        out.set (id (key), 0.0f);
    out.set (id ("styleamt"), 100.0f);
    // Only the time control that is in use gets a value: the division when synced, milliseconds
    // otherwise. A dotted eighth at the assumed 100 BPM is 450 ms.
    if (hasTempo)
    {
        out.set (id ("sync"), 1.0f);
        out.set (id ("divl"), (float) divisionIndex);
    }
    else
    {
        out.set (id ("sync"), 0.0f);
        out.set (id ("timel"), (float) roundAway (timeMs));
    }

    const juce::String division (row.division);
    if (hasTempo)
        out.note (division + " (" + textInt (timeMs) + " ms at " + textInt (tempo) + " BPM) - " + row.text);
    else
        out.note (textInt (timeMs) + " ms (no host tempo, " + division + " at 100 BPM) - " + row.text);
    out.note ("Feedback " + textInt (row.feedback) + " %, repeats band-limited " + textInt (lowCutHz) + " Hz - "
              + text1 ((double) (float) (highCutHz / 1000.0), Tie::AwayFromZero) + " kHz so they sit behind the source");
    // Rows without ducking give two notes instead of three.
    if (row.duck > 0.0f)
        out.note ("Ducking " + textInt (row.duck) + " % - echoes rise in the gaps (" + text1 (r, Tie::AwayFromZero) + " onsets/s)");
}

} // namespace vh
