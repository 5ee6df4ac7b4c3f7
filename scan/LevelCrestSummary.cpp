/*
 * Builds the compressor products' one-line summary from the analysis record and a level the caller
 * picks.
 */
#include "scan/LevelCrestSummary.h"
#include "core/NumberText.h"

namespace vh
{

juce::String levelCrestSummary (const ScanAnalysis& a, const juce::String& before, double level, const juce::String& after)
{
    auto text = sourceClassName (a.sourceClass) + " - " + before + text1 (level, Tie::Printf) + after + " - crest "
                + textInt (a.crestDb) + " dB";
    // A tempo of 40.0 is left out.
    if (a.tempo > 40.0)
        text << " - " << textInt (a.tempo) << " BPM";
    return text;
}

} // namespace vh
