#pragma once

#include "scan/ScanAnalysis.h"
#include <juce_core/juce_core.h>
#include <vector>

namespace vh
{

// One candidate band setting proposed by the dynamic EQ's SCAN rules. The message thread makes and
// drops these inside one suggest() call; nothing survives it.
struct EqMove
{
    int type = 0;               // BandType
    float freqHz = 0.0f;
    float gainDb = 0.0f;        // static gain
    float q = 0.0f;
    int slope = 3;              // BandSlope index
    float dynDb = 0.0f;         // 0: a static band
    bool autoThreshold = false;
    float attackMs = 10.0f;
    float releaseMs = 150.0f;
    int priority = 0;           // higher wins a band
};

namespace eqscan
{
// Nearest integer, halves away from zero; and the same on a 0.5 dB grid.
float roundHalfAway (float x) noexcept;
float roundToHalfDb (float x) noexcept;

// A fixed one-decimal text ("2.0", "-1.5").
juce::String oneDecimal (float x);

// Whether a move other than a low or high cut sits within `octaves` of freqHz.
bool nearExistingMove (const std::vector<EqMove>& moves, float freqHz, float octaves) noexcept;

// Subtracts one band's response (designed at 96 kHz, slope index 3) from the residual on the
// analysis grid.
void evaluateCandidateBand (float (&residualDb)[64], const ScanAnalysis& analysis, int type, float freqHz,
                            float gainDb, float q) noexcept;

// The tonal-balance stage: a match to the sidechain reference when a beat was heard, otherwise a
// comparison with the typical balance of the source class. Appends moves and notes.
void addTonalBalanceMoves (const ScanAnalysis& analysis, std::vector<EqMove>& moves, juce::StringArray& notes);
} // namespace eqscan

} // namespace vh
