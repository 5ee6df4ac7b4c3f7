#pragma once

#include "scan/ScanAnalysis.h"

namespace vh
{

// The one-line SCAN summary of the instrument suites: a head (the source name, or a product's own
// word), then " - " and the key when the key is a pitch class (0..11) found with a confidence
// above 0.3, then " - " and the tempo in whole BPM (halves to the even neighbour) when it is above
// 0: "Synth - A minor - 128 BPM". Reads only the analysis record; any thread.
juce::String keyTempoSummary (const juce::String& head, const ScanAnalysis& analysis);

} // namespace vh
