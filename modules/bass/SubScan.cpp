#include "core/NumberText.h"
#include "modules/bass/SubGenerator.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

// The split follows a bass line's pitch (1.6 times the fundamental, 60 .. 160 Hz), the tone sits at
// 0.7 times the split. A strong sub band (more than -12 dB of the energy below 60 Hz) needs no sub
// octave: the harmonics make it read on small speakers and, except in a full mix, the input's own
// lows come down 2 dB. A bass with a weak sub band gets the sub octave.
void SubGenerator::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const bool isBass = a.sourceClass == SourceClass::bass;
    const bool isFullMix = a.sourceClass == SourceClass::fullMix;

    double split = 100.0;
    if (isBass && a.pitchHz > 30.0f)
    {
        split = 1.6 * (double) a.pitchHz;
        split = split < 60.0 ? 60.0 : std::min (split, 160.0);
    }

    const bool strongSub = a.subRatio > -12.0f;
    float lowsDb, subPercent, harmonicsPercent;
    if (strongSub)
    {
        lowsDb = isFullMix ? 0.0f : -2.0f;
        subPercent = 0.0f;
        harmonicsPercent = isFullMix ? 25.0f : 45.0f;
    }
    else
    {
        lowsDb = 0.0f;
        harmonicsPercent = 25.0f;
        subPercent = isBass && a.subRatio < -22.0f ? 35.0f : 0.0f;
    }

    out.set (paramId (id, "freq"), (float) std::round (split));   // halves away from zero
    out.set (paramId (id, "harm"), harmonicsPercent);
    out.set (paramId (id, "sub"), subPercent);
    out.set (paramId (id, "lows"), lowsDb);
    out.set (paramId (id, "tone"), (float) std::clamp (0.7 * split, 40.0, 110.0));

    if (strongSub)
        out.note ("Harmonics " + textInt (harmonicsPercent) + "% - the sub (" + text1 (a.subRatio, Tie::AwayFromZero)
                  + " dB) will read on small speakers");
    if (subPercent > 0.0f)
        out.note ("Sub octave " + textInt (subPercent) + "% - the bass lacks weight below 60 Hz");
}

} // namespace vh
