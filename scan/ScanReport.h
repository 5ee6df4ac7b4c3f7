#pragma once

#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

namespace vh
{

// The diagnostic lines a finished SCAN prints when VH_VERBOSE is set: nothing for an empty
// verbosity, the head line and the notes for any other value, and with exactly "2" also the
// feature, tempo, resonance and proposal lines. Numbers use a standard stream's default format.
juce::StringArray formatScanReport (const juce::String& productName, const juce::String& summary,
                                    const ScanAnalysis& analysis, const Suggestion& suggestion,
                                    const juce::String& verbosity);

} // namespace vh
