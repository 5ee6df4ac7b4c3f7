#include "core/NumberText.h"
#include "modules/bass/TransientShaper.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

namespace vh
{

// Attack, Sustain and Focus by source class, with the reason as a note. Drums are judged by their
// own punch: a low crest factor means a roomy, compressed kit whose tails come down; soft onsets
// get more Attack than hits that are already sharp. Output is never proposed.
void TransientShaper::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const auto propose = [&] (float attackPercent, float sustainPercent, int focusIndex) {
        out.set (paramId (id, "attack"), attackPercent);
        out.set (paramId (id, "sustain"), sustainPercent);
        out.set (paramId (id, "focus"), (float) focusIndex);
    };

    switch (a.sourceClass)
    {
        case SourceClass::vocal:
            propose (0.0f, -10.0f, 2);
            out.note ("Vocal: Sustain -10 % trims the room tail, consonants untouched");
            break;

        case SourceClass::drums:
        {
            const bool roomy = a.crestDb < 12.0f;
            const bool soft = a.onsetStrength < 0.45f;
            const float attackPercent = soft ? 35.0f : 15.0f;
            const float sustainPercent = roomy ? -25.0f : 0.0f;
            propose (attackPercent, sustainPercent, 0);
            if (roomy)
                out.note ("Sustain " + textInt (sustainPercent) + " % - tightens the room between hits");
            if (soft)
                out.note ("Soft hits - Attack +" + textInt (attackPercent) + " % brings the stick back");
            else
                out.note ("Hits already sharp - only a touch of Attack");
            break;
        }

        case SourceClass::bass:
            propose (20.0f, -10.0f, 1);
            out.note ("Bass: Attack +20 % for definition, Sustain -10 % to keep the low end tidy");
            break;

        case SourceClass::guitar:
            propose (20.0f, 0.0f, 0);
            out.note ("Guitar: Attack +20 % - picking cuts through");
            break;

        case SourceClass::fullMix:
            propose (15.0f, 0.0f, 1);
            out.note ("Full mix: Attack +15 % restores punch lost to bus compression");
            break;

        default:   // no class, synth, keys
            propose (10.0f, 0.0f, 1);
            out.note ("Attack +10 % - a little more front edge");
            break;
    }
}

} // namespace vh
