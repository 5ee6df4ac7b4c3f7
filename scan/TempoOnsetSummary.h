#pragma once

#include <juce_core/juce_core.h>

namespace vh
{

struct ScanAnalysis;

// The one-line SCAN summary of the time-based products: the source name, the tempo in whole BPM
// when it is above 30, and the onset rate with one decimal, "Vocal - 120 BPM - 2.5 onsets/s".
// Reads only the analysis record; any thread.
juce::String tempoOnsetSummary (const ScanAnalysis& analysis);

} // namespace vh
