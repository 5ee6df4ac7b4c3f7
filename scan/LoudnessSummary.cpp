/*
 * Writes a one-line summary of source, integrated loudness and loudness range.
 */
#include "scan/LoudnessSummary.h"
#include "core/NumberText.h"

namespace vh
{

juce::String loudnessMovementSummary (const ScanAnalysis& a, bool markBright)
{
    juce::String text = sourceClassName (a.sourceClass);
    text << " - " << text1 (a.integratedLufs, Tie::Printf) << " LUFS - " << textInt (a.loudnessRange)
         << " LU of movement";
    // The brightness remark needs both the caller's consent and a ratio above 3.
    if (markBright && a.harshRatio > 3.0f)
        text << " - bright";
    return text;
}

} // namespace vh
