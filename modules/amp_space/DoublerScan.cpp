/*
 * Fills a Suggestion with doubler settings from a scan's analysis. suggest() takes a starting row
 * from profileFor() by source class, then adjusts width, tone and mono safety from the measured
 * features. It writes each value under its parameter id and adds notes that explain the choice. An
 * invalid analysis leaves the suggestion untouched.
 */
#include "modules/amp_space/Doubler.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{
    struct Profile
    {
        const char* text;
        float detune, delay, width, lowcut, mix;
        int style;
    };

    Profile profileFor (const ScanAnalysis& a)
    {
        // These bare numbers have to agree with the SourceClass constants that suggest() compares
        // against.
        switch (a.sourceClass)
        {
            case 1:
                if (a.onsetRate > 3.2f)
                    return { "busy vocal: a tight, low double that thickens without blurring the words", 7, 12, 80, 180, 20, 0 };
                return { "sung vocal: a natural double, a few cents and a few milliseconds away", 10, 17, 80, 180, 30, 0 };
            case 3: return { "bass: chorus above 350 Hz only, the low end stays mono", 5, 10, 50, 350, 18, 1 };
            case 4: return { "guitar: wide double-tracked spread", 8, 20, 95, 160, 40, 2 };
            case 5:
            case 6:
                if (a.stereoWidth < 0.1f)
                    return { "mono synth: ensemble chorus for movement and width", 12, 14, 90, 200, 35, 1 };
                return { "synth: wide micro-pitch spread", 12, 14, 90, 200, 35, 2 };
            case 2:
            case 7: return { "subtle widening above 400 Hz", 4, 10, 50, 400, 12, 2 };
            // A class without a case of its own gets this neutral double.
            default: return { "a natural double to start from", 9, 15, 80, 150, 30, 0 };
        }
    }
}

// Style and macros from the source class, narrowed for a source that is already wide, darkened for
// a bright one, and made mono-safe when the spread is wide or the source is a whole mix or kit.
void Doubler::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const auto row = profileFor (a);
    juce::String text (row.text);
    float widthValue = row.width;
    if (a.stereoWidth > 0.35f)
    {
        text << " (source already wide)";
        // Only the width is scaled down: a row width of 80 becomes 56.
        widthValue *= 0.7f;
    }

    const bool vocal = a.sourceClass == SourceClass::vocal;
    // Sibilance counts only for vocals, whereas tilt counts for every source.
    const bool bright = a.tiltDb > 1.5f || (vocal && a.sibilanceDb > 15.0f);
    const float toneHz = bright ? 9000.0f : 14000.0f;

    const bool monoNote = row.style == wideStyle || a.sourceClass == SourceClass::drums || a.sourceClass == SourceClass::fullMix;
    const float monoSafe = monoNote ? 75.0f : 50.0f;

    // Each key is combined with this module's id, so the values land on this instance.
    auto set = [&] (const char* key, float value) { out.set (paramId (id, key), value); };
    set ("tone", toneHz);
    set ("monosafe", monoSafe);
    // A mono check left on would fold the whole output to mono and hide the spread suggested here.
    set ("monocheck", 0.0f);
    set ("style", (float) row.style);
    set ("detune", row.detune);
    set ("delay", row.delay);
    set ("width", std::round (widthValue));
    set ("lowcut", row.lowcut);
    set ("humanize", 45.0f);
    set ("mix", row.mix);
    set ("voices", 0.0f);

    out.note ("Doubler " + textInt (row.detune) + " cents / " + textInt (row.delay) + " ms - " + text);
    if (bright)
        out.note ("Bright source: doubles darkened to " + textInt (toneHz / 1000.0f)
                  + " kHz so they sit behind the lead");
    if (monoNote)
        out.note ("Mono Safe " + textInt (monoSafe) + " % - the spread folds to mono with far less combing");
}

} // namespace vh
