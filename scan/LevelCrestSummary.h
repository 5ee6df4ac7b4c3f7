#pragma once

#include "scan/ScanAnalysis.h"

namespace vh
{

// The one-line SCAN summary of the compressor products: the source, a level with one decimal (the
// nearest tenth of the stored value) between the words the product puts around it, the crest as a
// whole number, and the tempo as a whole number when it is above 40 BPM (the unrounded tempo
// decides):
//   levelCrestSummary (a, "peaks ", a.peakDb, " dBFS")  "Drums - peaks -3.2 dBFS - crest 14 dB - 128 BPM"
//   levelCrestSummary (a, "", a.integratedLufs, " LUFS")  "Full mix - -9.8 LUFS - crest 8 dB"
// Never empty. Reads only the analysis record; any thread.
juce::String levelCrestSummary (const ScanAnalysis& analysis, const juce::String& before, double level,
                                const juce::String& after);

} // namespace vh
