#include "modules/vocal_extra/AirBand.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{

struct AirStart
{
    float usualAirDb;
    int choice;
};

// How much air each kind of source usually has (dB above 10 kHz against the whole), and where
// its lift sits, by source class (1 vocal .. 7 full mix).
AirStart startFor (int sourceClass) noexcept
{
    switch (sourceClass)
    {
        case 1: return { -29.0f, 2 };
        case 2: return { -24.0f, 3 };
        case 3: return { -45.0f, 1 };
        case 4: return { -33.0f, 2 };
        case 5:
        case 6: return { -31.0f, 2 };
        case 7: return { -27.0f, 3 };
        default: return { -30.0f, 2 };
    }
}
} // namespace

// The lift makes up part of how far the take's air falls short of what its class usually has.
// Forward upper mids get none (more top would only add edge), and neither does a source with no
// top octave at all (bass, or a shortfall of more than 14 dB): there is nothing up there to open.
void AirBand::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const auto start = startFor (a.sourceClass);
    const float deficit = std::isnan (a.airRatio) ? 0.0f : start.usualAirDb - a.airRatio;
    const bool noTopOctave = a.sourceClass == SourceClass::bass || deficit > 14.0f;

    float gain = a.harshRatio > 2.5f ? 0.0f : std::clamp (0.45f * deficit + 1.0f, 0.0f, 6.0f);
    if (noTopOctave)
        gain = 0.0f;

    out.set (paramId (id, "freq"), (float) start.choice);
    out.set (paramId (id, "gain"), std::round (gain * 2.0f) * 0.5f);

    if (gain >= 0.5f)
        out.note ("Air " + textInt (choiceHz[start.choice] / 1000.0f) + " kHz +" + text1 (gain, Tie::Printf)
                  + " dB - opens the top without adding edge");
    else if (noTopOctave)
        out.note ("Air left flat - this source has no top octave to open");
    else
        out.note ("Air left flat - the top end is already present");
}

} // namespace vh
