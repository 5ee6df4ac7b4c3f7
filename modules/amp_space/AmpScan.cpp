#include "modules/amp_space/Amp.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

// A starting amp from the played guitar: clean only for dynamic, sparse playing; the gain from the
// playing level; small tone moves from the spectrum.
void AmpCab::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;
    // A comparison with a NaN operand counts as true.
    const bool crunch = ! (a.crestDb > 18.0f) || ! (a.onsetRate < 2.0f);
    float gainRaw = 5.0f + 0.12f * (-14.0f - a.rmsDb);
    if (std::isnan (gainRaw))
        gainRaw = 5.0f;
    gainRaw = gainRaw < 2.0f ? 2.0f : (gainRaw > 8.0f ? 8.0f : gainRaw);
    const float gainProposal = std::round (2.0f * gainRaw) / 2.0f;

    out.set (paramId (id, "amp"), crunch ? 1.0f : 0.0f);
    out.set (paramId (id, "gain"), gainProposal);
    out.set (paramId (id, "bass"), a.lowRatio > -10.0f ? 4.0f : 5.5f);
    out.set (paramId (id, "mid"), a.lowMidRatio > 5.0f ? 4.0f : 6.0f);
    out.set (paramId (id, "treble"), a.tiltDb < -3.5f ? 6.5f : 5.0f);
    out.set (paramId (id, "cab"), crunch ? 1.0f : 0.0f);
    out.set (paramId (id, "mic"), 30.0f);
    out.set (paramId (id, "level"), 0.0f);

    if (out.notes.size() < 12)
        out.note (juce::String (crunch ? "Crunch amp, closed 2x12" : "Clean amp, open-back 1x12") + " - gain "
                  + text1 ((double) gainRaw, Tie::Printf));
}

} // namespace vh
