#pragma once

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vh
{

// The 19 musical note divisions every tempo-synced time is chosen from, shortest first. A division
// choice parameter stores the table index, so the order is part of every saved state and preset.
// "T" is a triplet (2/3 of the plain value), "D" dotted (3/2). Pure data and functions; any thread.
struct NoteDivision
{
    const char* name;   // as shown and matched, e.g. "1/8D"
    float beats;        // length in quarter notes
};

constexpr int numNoteDivisions = 19;
constexpr int noteDivisionFallback = 10;   // "1/4", used wherever a division cannot be found

inline constexpr NoteDivision noteDivisions[numNoteDivisions] = {
    { "1/32T", 0.083333336f }, { "1/32", 0.125f },     { "1/16T", 0.16666667f }, { "1/32D", 0.1875f },
    { "1/16", 0.25f },         { "1/8T", 0.33333334f }, { "1/16D", 0.375f },      { "1/8", 0.5f },
    { "1/4T", 0.6666667f },    { "1/8D", 0.75f },       { "1/4", 1.0f },          { "1/2T", 1.3333334f },
    { "1/4D", 1.5f },          { "1/2", 2.0f },         { "1/1T", 2.6666667f },   { "1/2D", 3.0f },
    { "1/1", 4.0f },           { "1/1D", 6.0f },        { "2/1", 8.0f },
};

// Index of the first entry whose name equals `name` exactly (case-sensitive); 10 ("1/4") if none.
inline int noteDivisionIndex (std::string_view name) noexcept
{
    for (int i = 0; i < numNoteDivisions; ++i)
        if (name == noteDivisions[i].name)
            return i;
    return noteDivisionFallback;
}

// Milliseconds of the division at a stored choice value (rounded to the nearest index, limited to
// 0..18) and a tempo in BPM. No tempo (not above 0) counts as 120 BPM; the tempo is held within 20..400
// BPM. Callers apply their own upper bound to the result. Allocation-free.
inline float noteDivisionMs (float index, double bpm) noexcept
{
    if (! (bpm > 0.0))
        bpm = 120.0;
    const double secondsPerBeat = bpm < 20.0 ? 3.0 : 60.0 / std::min (bpm, 400.0);
    float v = index;
    if (! (v > 0.0f))   // also a NaN
        v = 0.0f;
    const int i = std::min ((int) std::lround (std::min (v, (float) (numNoteDivisions - 1))), numNoteDivisions - 1);
    return (float) secondsPerBeat * noteDivisions[i].beats * 1000.0f;
}

} // namespace vh
