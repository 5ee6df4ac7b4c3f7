/*
 * Turns a key and a scale index into a mask of pitch classes, and searches such a mask for the
 * note closest to a pitch. One table feeds both the name list and the masks, so a row's position
 * is its scale index in both.
 */
#include "modules/vocal/Scales.h"
#include <cmath>

namespace vh
{

namespace
{
struct ScaleRow
{
    const char* name;
    const char* intervals;   // '1' for each interval 0..11 above the key that belongs to the scale
};

constexpr ScaleRow scaleTable[numScales] = {
    { "Chromatic",         "111111111111" },
    { "Major",             "101011010101" },
    { "Minor",             "101101011010" },
    { "Harmonic Minor",    "101101011001" },
    { "Melodic Minor",     "101101010101" },
    { "Dorian",            "101101010110" },
    { "Phrygian",          "110101011010" },
    { "Phrygian Dominant", "110011011010" },
    { "Lydian",            "101010110101" },
    { "Mixolydian",        "101011010110" },
    { "Locrian",           "110101101010" },
    { "Major Pentatonic",  "101010010100" },
    { "Minor Pentatonic",  "100101010010" },
    { "Blues",             "100101110010" },
};
} // namespace

void scaleNames (juce::StringArray& names)
{
    names.clearQuick();
    for (const auto& row : scaleTable)
        names.add (row.name);
}

NoteMask scaleMask (int key, int scale) noexcept
{
    const auto& row = scaleTable[juce::jlimit (0, numScales - 1, scale)];
    NoteMask mask {};
    // Intervals count from the key but mask slots count from C: with key 2 and Major, the '1' at i
    // = 4 switches on pitch class 6.
    for (int i = 1; i < 12; ++i)
        mask[(size_t) pitchClassOf (key + i)] = row.intervals[i] == '1';
    mask[(size_t) pitchClassOf (key)] = true;
    return mask;
}

int nearestAllowedNote (float p, const NoteMask& mask) noexcept
{
    const int centre = (int) std::lround (p);
    int best = centre;
    float bestDistance = -1.0f;
    // Notes are visited upwards and only a strictly smaller distance replaces the best, which
    // settles ties: for p = 61 with 60 and 62 allowed but not 61, 60 stays.
    for (int n = centre - 12; n <= centre + 12; ++n)
    {
        if (! mask[(size_t) pitchClassOf (n)])
            continue;
        const float distance = std::abs ((float) n - p);
        if (bestDistance < 0.0f || distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace vh
