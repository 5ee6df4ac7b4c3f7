#pragma once

#include <juce_core/juce_core.h>

namespace vh
{

// The time text of one side of an echo: the note-division name and two spaces when synced, then
// the time, "375 ms" below a second and "1.50 s" from 1000 ms on (before rounding). The right
// side names the left division while linked. Divisions are stored choice values (rounded, limited
// to the table). Pure; any thread.
juce::String delayTimeText (float timeMs, bool synced, bool linked, float divisionLeft, float divisionRight, int side);

} // namespace vh
