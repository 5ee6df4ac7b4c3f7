#include "modules/vocal_extra/Riser.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

namespace vh
{

namespace
{
    // space, echo, phaser, drive, width, noise for Vocal .. Full mix.
    constexpr float amountsByClass[7][6] = {
        { 90, 70, 20, 15, 60, 20 },   // Vocal
        { 50, 35, 30, 50, 60, 60 },   // Drums
        { 30, 25, 40, 45, 20, 15 },   // Bass
        { 75, 60, 45, 35, 60, 35 },   // Guitar
        { 70, 50, 60, 40, 60, 45 },   // Synth
        { 70, 50, 60, 40, 60, 45 },   // Keys
        { 60, 40, 25, 25, 50, 40 },   // Full mix
    };
    constexpr float defaultAmounts[6] = { 70, 50, 40, 30, 60, 35 };
    constexpr const char* amountKeys[6] = { "space", "echo", "phaser", "drive", "width", "noise" };
}

// Armed but at rest: Rise 0, a sync of 4 bars for quicker songs (2 below 115 BPM), the full sweep,
// and amounts that suit the source.
void Riser::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const int c = a.sourceClass - 1;
    const bool fourBars = a.tempo >= 115.0;
    out.set (paramId (id, "rise"), 0.0f);
    out.set (paramId (id, "sync"), fourBars ? 3.0f : 2.0f);
    out.set (paramId (id, "filter"), 100.0f);
    const float* amounts = c >= 0 && c < 7 ? amountsByClass[c] : defaultAmounts;
    for (int k = 0; k < 6; ++k)
        out.set (paramId (id, amountKeys[k]), amounts[k]);

    if (out.notes.size() < 12)
    {
        juce::String text = "Riser armed for " + sourceClassName (a.sourceClass)
                          + ": raise Rise or let Sync ramp it over " + (fourBars ? "4" : "2") + " bars";
        if (a.tempo > 30.0)
            text << " at " << textInt (a.tempo) << " BPM";
        out.note (text);
    }
}

} // namespace vh
