#include "core/NumberText.h"
#include "modules/synth/StereoImager.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

namespace vh
{

namespace
{
constexpr int fullMixClass = 7;

// Sources whose width is part of the sound and may be opened a little: drums, synth, keys, full mix.
bool widensWell (int sourceClass) noexcept
{
    return sourceClass == 2 || sourceClass == 5 || sourceClass == 6 || sourceClass == fullMixClass;
}
} // namespace

// A mono take keeps its neutral width. A stereo take always gets mono bass; a narrow image of a
// source that is wide by nature gets wider mids and highs, an image that is very wide or poorly
// correlated is trimmed before it collapses in mono.
void StereoImager::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    if (! a.isStereo)
    {
        out.set (paramId (id, "mono"), 0.0f);
        out.set (paramId (id, "wlo"), 100.0f);
        out.set (paramId (id, "wmid"), 100.0f);
        out.set (paramId (id, "whi"), 100.0f);
        out.note ("Mono source: width left alone");
        return;
    }

    const float sideToMid = a.stereoWidth;
    float mid = 100.0f, high = 100.0f;
    if (widensWell (a.sourceClass) && sideToMid > 0.005f && sideToMid < 0.12f)
    {
        mid = 108.0f;
        high = 120.0f;
    }
    else if (sideToMid > 0.6f || a.stereoCorrelation < 0.2f)
    {
        mid = 85.0f;
        high = 90.0f;
    }

    const float monoHz = a.sourceClass == fullMixClass ? 120.0f : 150.0f;
    out.set (paramId (id, "mono"), 1.0f);
    out.set (paramId (id, "monof"), monoHz);
    out.set (paramId (id, "wlo"), 100.0f);
    out.set (paramId (id, "wmid"), mid);
    out.set (paramId (id, "whi"), high);
    out.set (paramId (id, "bal"), 0.0f);

    out.note ("Mono below " + textInt (monoHz) + " Hz - the low end stays centred and translates to clubs and phones");
    if (high > 100.0f)
        out.note ("Highs widened to " + textInt (high) + "% - the image is narrow (side/mid "
                  + juce::String (sideToMid, 2) + ")");
    else if (high < 100.0f)
        out.note ("Width trimmed - correlation " + juce::String (a.stereoCorrelation, 2) + ", risk of mono collapse");
}

} // namespace vh
