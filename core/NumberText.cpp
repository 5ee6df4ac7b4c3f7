/*
 * Checks the form of a number text by hand before converting it, and prints numbers with a point
 * whatever the locale.
 */
#include "core/NumberText.h"
#include <cmath>
#include <cstdio>

namespace vh
{

bool parseFiniteNumber (const juce::String& text, double& result)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (p.isDigit()) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (p.isDigit()) { ++p; ++digits; }
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-"
    // fail.
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! p.isDigit())
            return false;

        // JUCE's conversion overflows an int on long exponents; no sane value needs more than 4 digits.
        int significant = 0;
        // Leading zeros are not counted, so "1e00005" has one significant digit and passes.
        for (; p.isDigit(); ++p)
            if (significant > 0 || *p != '0')
                ++significant;
        if (significant > 4)
            return false;
    }
    if (! p.isEmpty())
        return false;

    const double v = t.getDoubleValue();
    // "1e9999" is well formed but too large for a double, so it fails here; `result` is untouched
    // on every failure.
    if (! std::isfinite (v))
        return false;

    result = v;
    return true;
}

juce::String text1 (double value, Tie tie)
{
    if (! std::isfinite (value))
        return "0.0";
    if (tie == Tie::AwayFromZero)
        value = std::round (value * 10.0) / 10.0;

    char text[64];
    std::snprintf (text, sizeof (text), "%.1f", value);
    return juce::String (text).replaceCharacter (',', '.');   // a host may have set a comma locale
}

juce::String textInt (double value)
{
    if (! std::isfinite (value))
        return "0";
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint (value);
    return juce::String ((juce::int64) (r == 0.0 ? 0.0 : r));
}

} // namespace vh
