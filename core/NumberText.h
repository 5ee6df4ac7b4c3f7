#pragma once

#include <juce_core/juce_core.h>

namespace vh
{

// Numbers from outside (saved states, preset files, environment variables) are read strictly:
// optional sign, digits with an optional point, optional exponent; surrounding blanks allowed.
// Returns false for anything else and for values that are not finite.
bool parseFiniteNumber (const juce::String& text, double& result);

} // namespace vh
