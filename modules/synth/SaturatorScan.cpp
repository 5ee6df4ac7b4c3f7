#include "core/BandParamId.h"
#include "core/NumberText.h"
#include "modules/synth/Saturator.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
struct ClassAdvice
{
    int style;
    float drive;      // dB, before the crest correction
    float mix;        // %
    float dynamics;   // %
    const char* note;
};

// Indexed by source class.
const ClassAdvice adviceTable[] = {
    { SatStyle::tape, 4.0f, 100.0f, 0.0f, "Tape: the safest colour for unknown material" },
    { SatStyle::tube, 4.0f, 80.0f, -25.0f, "Tube: even harmonics thicken a voice without fuzz" },
    { SatStyle::tape, 6.0f, 100.0f, -20.0f, "Tape: rounds the transients and glues the kit" },
    { SatStyle::tube, 7.0f, 100.0f, 0.0f, "Tube on the upper band: harmonics make the bass audible on small speakers" },
    { SatStyle::triodePush, 8.0f, 100.0f, 0.0f, "Triode push-pull: dense odd harmonics, amp-like grit" },
    { SatStyle::console, 3.5f, 100.0f, 0.0f, "Console: clean until it is pushed, then firm" },
    { SatStyle::tube, 4.0f, 85.0f, 0.0f, "Tube: warmth and a softer attack on keys" },
    { SatStyle::tape, 2.5f, 100.0f, 0.0f, "Tape: gentle glue and a softer top end for the mix" },
};
} // namespace

// A curve, drive, tone, dynamics and mix from the source class and the take's levels. The drive
// puts the analysed peak `sit` dB past full scale at the curve's input (sit is the class's drive,
// less for a squashed take, more for a very dynamic one); a bass with room for two bands is split
// at 120 Hz so the sub stays clean under a transformer.
void Saturator::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const int sourceClass = a.sourceClass >= 0 && a.sourceClass <= SourceClass::fullMix ? (int) a.sourceClass : 0;
    const auto& row = adviceTable[sourceClass];
    const bool isBass = sourceClass == SourceClass::bass;

    float sit = row.drive;
    if (a.crestDb < 10.0f)
        sit = row.drive - 2.0f;
    else if (a.crestDb > 17.0f)
        sit = row.drive + 1.5f;

    const float minimum = sourceClass == SourceClass::fullMix ? 2.0f : 1.0f;
    float drive = sit - std::max (a.peakDb - 2.0f, -40.0f) - 2.0f;
    drive = std::clamp (drive, minimum, 30.0f);
    drive = std::round (drive * 2.0f) / 2.0f;   // nearest half dB, halves away from zero

    const float presence = a.harshRatio;
    float tone = 0.0f;
    if (a.tiltDb < -3.0f && ! isBass)
        tone = 15.0f;
    else if (presence > 2.0f || a.tiltDb > -0.5f)
        tone = -20.0f;

    const auto band = [this] (int k, const char* key) { return bandParamId (*this, k, key); };
    for (int k = 0; k < maxBands; ++k)
    {
        out.set (band (k, "byp"), 0.0f);
        out.set (band (k, "level"), 0.0f);
    }

    if (isBass && maxBands >= 2)
    {
        out.set (paramId (id, "bands"), 1.0f);
        out.set (paramId (id, "x1"), 120.0f);
        out.set (band (0, "style"), (float) SatStyle::transformer);
        out.set (band (0, "drive"), std::max (drive - 6.0f, 0.0f));
        out.set (band (0, "tone"), 0.0f);
        out.set (band (0, "dyn"), 0.0f);
        out.set (band (0, "mix"), 100.0f);
        out.set (band (1, "style"), (float) row.style);
        out.set (band (1, "drive"), drive);
        out.set (band (1, "tone"), tone);
        out.set (band (1, "dyn"), row.dynamics);
        out.set (band (1, "mix"), 100.0f);
        out.note ("2 bands at 120 Hz: transformer below keeps the sub solid");
    }
    else
    {
        if (maxBands >= 2)
            out.set (paramId (id, "bands"), 0.0f);
        out.set (band (0, "style"), (float) row.style);
        out.set (band (0, "drive"), drive);
        out.set (band (0, "tone"), tone);
        out.set (band (0, "dyn"), row.dynamics);
        out.set (band (0, "mix"), row.mix);
    }

    out.set (paramId (id, "autogain"), 1.0f);
    const bool glue = sourceClass == SourceClass::drums || sourceClass == SourceClass::fullMix;
    out.set (paramId (id, "bump"), glue ? 35.0f : 20.0f);
    out.set (paramId (id, "wow"), 0.0f);

    out.note (row.note);
    out.note ("Drive " + text1 (drive, Tie::Printf) + " dB - loud moments sit about " + textInt (sit)
              + " dB into the curve (crest " + text1 (a.crestDb, Tie::Printf) + " dB)");
    if (std::abs (row.dynamics) > 1.0f)
        out.note ("Dynamics " + textInt (row.dynamics) + "% - peaks stay cleaner than the body");
}

} // namespace vh
