#include "core/NumberText.h"
#include "modules/mixbus/SoftClipper.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
struct ShapeChoice
{
    float knee;
    const char* words;
};

// Softer shapes for vocals and basses, harder ones for drums, whose peaks are short.
ShapeChoice shapeFor (int sourceClass) noexcept
{
    switch (sourceClass)
    {
        case SourceClass::vocal:   return { 70.0f, "vocal peaks" };
        case SourceClass::drums:   return { 30.0f, "drum peaks" };
        case SourceClass::bass:    return { 60.0f, "bass peaks" };
        case SourceClass::fullMix: return { 50.0f, "mix peaks" };
        case SourceClass::audio:
        case SourceClass::guitar:
        case SourceClass::synth:
        case SourceClass::keys:    return { 45.0f, "peaks" };
        default:                   return { 40.0f, "peaks" };
    }
}
} // namespace

// The more the peaks stand out (crest above 10 dB), the more the clipper shaves: 0.4 dB per dB of
// crest, 0.5 to 4 dB. The threshold sits that far under the true peak, in half decibels; drive and
// trim stay at 0.
void SoftClipper::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const double shave = std::clamp (((double) a.crestDb - 10.0) * 0.4, 0.5, 4.0);
    const double x = (double) a.truePeakDb - shave;
    const double threshold = x < -18.0 ? -18.0 : std::round (std::min (x, 0.0) * 2.0) * 0.5;   // halves away from zero
    const auto shape = shapeFor (a.sourceClass);

    out.set (paramId (id, "drive"), 0.0f);
    out.set (paramId (id, "thresh"), (float) threshold);
    out.set (paramId (id, "knee"), shape.knee);
    out.set (paramId (id, "trim"), 0.0f);

    out.note ("Shaves ~" + text1 (shave, Tie::AwayFromZero) + " dB off the " + shape.words + " (crest "
              + textInt (a.crestDb) + " dB) - more room for the limiter");
}

} // namespace vh
