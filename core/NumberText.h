#pragma once

#include <juce_core/juce_core.h>

namespace vh
{

// Numbers from outside (saved states, preset files, environment variables) are read strictly:
// optional sign, digits with an optional point, optional exponent; surrounding blanks allowed.
// Returns false for anything else and for values that are not finite.
bool parseFiniteNumber (const juce::String& text, double& result);

// How text1 settles a value that lies halfway between two tenths.
enum class Tie
{
    AwayFromZero,   // 0.25 gives "0.3", -0.25 gives "-0.3"
    Printf          // the nearest tenth of the stored value, as "%.1f" prints it ("-0.0" is kept)
};

// One decimal, fixed notation, classic locale: the number texts of SCAN notes and summaries.
juce::String text1 (double value, Tie tie);

// The nearest whole number, halves to the even neighbour ("-0" never appears).
juce::String textInt (double value);

} // namespace vh
