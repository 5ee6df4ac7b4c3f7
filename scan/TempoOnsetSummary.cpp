/*
 * Appends the parts to the class name in order; a tempo of 30 or below, so also 0, leaves out only
 * the BPM part.
 */
#include "scan/TempoOnsetSummary.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"

namespace vh
{

juce::String tempoOnsetSummary (const ScanAnalysis& a)
{
    auto line = sourceClassName (a.sourceClass);
    if (a.tempo > 30.0)
        line << " - " << textInt (a.tempo) << " BPM";
    line << " - " << text1 (a.onsetRate, Tie::Printf) << " onsets/s";
    return line;
}

} // namespace vh
