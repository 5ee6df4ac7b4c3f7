#pragma once

#include "scan/ScanAnalysis.h"

namespace vh
{

// The one-line SCAN summary of the levelling products: the source, the integrated loudness with
// one decimal, the loudness range as a whole number, and, when `markBright` is set and the
// presence band stands more than 3 dB above the body, " - bright":
//   "Drums - -14.2 LUFS - 6 LU of movement - bright"
// Never empty.
juce::String loudnessMovementSummary (const ScanAnalysis& analysis, bool markBright);

} // namespace vh
