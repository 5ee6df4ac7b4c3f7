#include "scan/KeyTempoSummary.h"
#include "core/NumberText.h"
#include "scan/KeyEstimation.h"

namespace vh
{

juce::String keyTempoSummary (const juce::String& head, const ScanAnalysis& a)
{
    auto line = head;
    // A key outside the twelve pitch classes means none was found: no "Unknown key" in a summary.
    if (a.key >= 0 && a.key <= 11 && a.keyConfidence > 0.3f)
        line << " - " << keyText (a);
    if (a.tempo > 0.0)
        line << " - " << textInt (a.tempo) << " BPM";
    return line;
}

} // namespace vh
