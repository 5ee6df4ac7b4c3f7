/*
 * Builds an echo's time text, with the note division in front when synced.
 */
#include "ui/DelayTimeText.h"
#include "dsp/NoteDivisions.h"

#include <cmath>

namespace vh
{

juce::String delayTimeText (float timeMs, bool synced, bool linked, float divisionLeft, float divisionRight, int side)
{
    juce::String text;
    if (synced)
    {
        const float division = side == 0 || linked ? divisionLeft : divisionRight;
        // The finite check comes first because rounding a NaN gives no usable index.
        const int index = std::isfinite (division) ? juce::jlimit (0, numNoteDivisions - 1, (int) std::lround (division)) : noteDivisionFallback;
        text << noteDivisions[index].name << "  ";
    }
    // The unit is chosen before rounding, so 999.6 reads "1000 ms".
    if (timeMs >= 1000.0f)
        text << juce::String (timeMs / 1000.0f, 2) << " s";
    else
        text << juce::String (juce::roundToInt (timeMs)) << " ms";
    return text;
}

} // namespace vh
