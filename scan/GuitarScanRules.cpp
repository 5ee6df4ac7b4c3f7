/*
 * Adds the guitar strip's final touches to a finished scan: a default high cut, a one-line summary
 * built from the analysis, and the EQ mode.
 */
#include "scan/GuitarScanRules.h"
#include "core/VHProcessor.h"
#include "scan/KeyEstimation.h"
#include <cmath>

namespace vh
{

void applyGuitarScanRules (VHProcessor& p)
{
    auto& s = p.suggestion;
    const auto& a = p.lastAnalysis;

    bool bandInUse = false;
    for (const auto& proposal : s.proposals)
        bandInUse = bandInUse || (proposal.paramId == "eq_b4_use" && proposal.value > 0.5f);
    // The four values go in together or not at all, so a band already proposed keeps its own
    // settings.
    if (! bandInUse)
    {
        s.set ("eq_b4_use", 1.0f);
        s.set ("eq_b4_type", 4.0f); // "High Cut"
        s.set ("eq_b4_freq", 6500.0f);
        s.set ("eq_b4_q", 0.7f);
    }

    juce::String summary ("Guitar");
    if (a.key >= 0 && a.keyConfidence > 0.3f)
        summary << " - " << keyText (a);
    if (a.tempo > 0.0)
        summary << " - " << juce::String ((juce::int64) std::nearbyint (a.tempo)) << " BPM"; // halves to even
    p.scanSummary = summary;

    s.set ("eq_linear", 0.0f);
}

} // namespace vh
