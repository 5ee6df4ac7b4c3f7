#pragma once

#include <juce_core/juce_core.h>
#include <cstdio>

namespace vh
{

// A frequency as people read it: "12.5 kHz", "1.25 kHz", "440 Hz", "56.3 Hz". The range is chosen
// from the unrounded value, so 999.6 Hz reads "1000 Hz" and 9999.9 Hz "10.00 kHz". Digits are those
// of printf's fixed notation (whole hertz round halves to even) with a point whatever the C locale
// says. Pure; any thread (it allocates the returned string).
inline juce::String formatFrequency (double hz)
{
    char text[64];
    if (hz >= 10000.0)
        std::snprintf (text, sizeof (text), "%.1f kHz", hz / 1000.0);
    else if (hz >= 1000.0)
        std::snprintf (text, sizeof (text), "%.2f kHz", hz / 1000.0);
    else if (hz >= 100.0)
        std::snprintf (text, sizeof (text), "%.0f Hz", hz);
    else
        std::snprintf (text, sizeof (text), "%.1f Hz", hz);
    for (char* c = text; *c != 0; ++c)
        if (*c == ',')
            *c = '.';
    return juce::String (text);
}

} // namespace vh
