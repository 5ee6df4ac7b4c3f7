#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vh
{

// The colour of each dynamic EQ band, by band index modulo 8, shared by the graph, the band strip,
// the type row and the compact knob row so that one band keeps one colour everywhere.
inline constexpr juce::uint32 bandColours[8] = { 0xff3fd0ffu, 0xff8c7bffu, 0xff2fd3b5u, 0xff7fa2ffu,
                                                 0xffd78bffu, 0xff34d399u, 0xffbfd6ffu, 0xff5b84ffu };

// The entry for a band index; negative indices wrap as well.
inline juce::Colour bandColour (int band) noexcept
{
    return juce::Colour (bandColours[((band % 8) + 8) % 8]);
}

} // namespace vh
