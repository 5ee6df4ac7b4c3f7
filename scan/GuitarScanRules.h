#pragma once

namespace vh
{

class VHProcessor;

// The guitar strip's own SCAN step: a gentle high cut on EQ band 4 unless the EQ already uses
// that band, the "Guitar[ - key][ - N BPM]" summary, and minimum-phase EQ.
// Its product step calls it for valid results; it reads `lastAnalysis` and writes `suggestion`
// and `scanSummary`.
void applyGuitarScanRules (VHProcessor& processor);

} // namespace vh
