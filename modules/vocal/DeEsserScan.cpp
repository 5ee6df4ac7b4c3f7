#include "modules/vocal/DeEsser.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{

// A value limited to [lo, hi]; a value that is not a number takes `fallback`.
float limited (float v, float lo, float hi, float fallback) noexcept
{
    return std::isnan (v) ? fallback : juce::jlimit (lo, hi, v);
}

juce::String kiloHertz (float hz)
{
    return text1 ((double) (hz / 1000.0f), Tie::Printf);
}
} // namespace

// Vocals get Single Vocal detection centred a little above the measured sibilance peak (inside a
// low or a high window, depending on where the peak sits); everything else gets Allround with a
// high band. The threshold is relative to the voice, so it only gets lower for very spiky s's;
// the range grows with how far the sibilance jumps over the body.
void DeEsser::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const float S = limited (a.sibilanceHz, 3000.0f, 12000.0f, 6500.0f);
    const float E = std::isnan (a.sibilanceDb) ? 0.0f : std::max (0.0f, a.sibilanceDb);
    const bool vocal = a.sourceClass == SourceClass::vocal;

    float D, basis;
    if (vocal)
    {
        const bool low = S < 5000.0f;
        D = juce::jlimit (low ? 3500.0f : 6500.0f, low ? 6500.0f : 9500.0f, 1.05f * S);
        basis = E > 25.0f ? -14.0f : E > 12.0f ? -12.0f : -10.0f;
    }
    else
    {
        D = S < 5000.0f ? 5000.0f : std::min (S, 10000.0f);
        basis = -18.0f;
    }
    const float R = juce::jlimit (4.0f, 12.0f, std::round (0.3f * E + 4.0f));

    out.set (paramId (id, "mode"), vocal ? 0.0f : 1.0f);
    out.set (paramId (id, "band"), 0.0f);
    out.set (paramId (id, "freq"), std::round (D / 100.0f) * 100.0f);
    out.set (paramId (id, "thresh"), basis * 0.5f);
    out.set (paramId (id, "range"), R);
    if (maxLookaheadMs > 0.0f)
        out.set (paramId (id, "look"), std::min (maxLookaheadMs, 1.5f));
    out.set (paramId (id, "link"), 1.0f);
    out.set (paramId (id, "delta"), 0.0f);
    out.set (paramId (id, "listen"), 0.0f);
    out.set (paramId (id, "extsc"), 0.0f);
    out.set (paramId (id, "stereo"), a.sourceClass == SourceClass::fullMix ? 1.0f : 0.0f);

    const auto det = kiloHertz (D) + " kHz";
    const auto jump = textInt (E);
    const auto rangeText = textInt (R);
    if (vocal)
    {
        out.note ("Sibilance peaks at " + kiloHertz (S) + " kHz - detection centred at " + det);
        out.note ("The s's jump " + jump + " dB over the voice - Range " + rangeText + " dB, split band");
        out.note ("Relative threshold: follows the singer, so quiet lines get the same treatment as loud ones");
    }
    else
    {
        out.note (sourceClassName (a.sourceClass) + ": Allround mode, high band from " + det);
        out.note ("Top-end spikes " + jump + " dB over the average - Range " + rangeText + " dB");
        if (a.sourceClass == SourceClass::fullMix)
            out.note ("Mid only: the lead vocal's s's come down, the cymbals keep their width");
    }
}

} // namespace vh
