/*
 * Gives the SCAN summary and the report a printable name for a source class; unlisted codes still
 * yield text, never an empty string.
 */
#include "scan/ScanAnalysis.h"

namespace vh
{

juce::String sourceClassName (int sourceClass)
{
    switch (sourceClass)
    {
        case 1: return "Vocal";
        case 2: return "Drums";
        case 3: return "Bass";
        case 4: return "Guitar";
        case 5: return "Synth";
        case 6: return "Keys";
        case 7: return "Full mix";
        default: return "Audio";
    }
}

} // namespace vh
