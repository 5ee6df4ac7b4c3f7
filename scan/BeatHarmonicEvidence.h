#pragma once

#include "scan/BeatRhythm.h"
#include <array>
#include <vector>

// The harmonic evidence of a beat for the key model: pitch classes of spectral peaks per frame
// (bass and treble), a tracked bass line, and how they fall on the bars of the followed grid.
namespace vh
{

// Everything the tonal model reads about one beat, gathered from its frames and bars.
struct TonalEvidence
{
    std::array<double, 12> treble {}, bass {}, phraseDownbeat {};
    bool hasPhraseDownbeat = false;
    std::array<double, 12> combined {};          // 0.65 treble + 0.35 bass
    std::array<double, 12> downbeatBass {}, phrase {}, opening {}, longestRun {};
    std::array<double, 12> rootCounts {};        // share of rooted bars per root
    std::array<std::array<double, 12>, 12> rootChanges {};   // [from][to]
    double rootChangeTotal = 0.0;
    int rootedBars = 0;

    // Bars that have a root, in bar order, with their bass and treble scaled to peak 1.
    struct Bar
    {
        int index = 0;
        std::array<double, 12> bass {}, treble {};
    };
    std::vector<Bar> bars;
};

// Gathers the evidence of the rate-reduced beat (`rate` samples per second) on the followed grid.
// False when fewer than two frames held sound; the evidence is then incomplete and unused.
bool gatherTonalEvidence (TonalEvidence& evidence, const std::vector<float>& reduced, double rate,
                          const BeatFollow& beat);

} // namespace vh
