#pragma once

#include "dsp/NoteDivisions.h"
#include <juce_core/juce_core.h>

namespace vh
{

// The 19 division names in table order: the choice list of every division parameter (allocates).
inline juce::StringArray noteDivisionNames()
{
    juce::StringArray names;
    for (const auto& d : noteDivisions)
        names.add (d.name);
    return names;
}

} // namespace vh
