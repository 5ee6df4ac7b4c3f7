#pragma once

#include "dsp/SmallMath.h"
#include <juce_core/juce_core.h>
#include <array>

namespace vh
{

// Which of the twelve pitch classes (0 = C whatever the key) a note may be corrected to.
using NoteMask = std::array<bool, 12>;

constexpr int numScales = 14;

// The fourteen scale names, in the order of the "scale" choice. Any thread.
void scaleNames (juce::StringArray& names);

// The pitch classes of a scale built on a key. scale is clamped to 0..13 (negative counts as 0);
// the key note itself is always on.
NoteMask scaleMask (int key, int scale) noexcept;

// The allowed note nearest to p within an octave either side of round(p); the lower one on a tie,
// round(p) when the mask allows nothing.
int nearestAllowedNote (float p, const NoteMask& mask) noexcept;

} // namespace vh
