#pragma once

#include <cstdint>

namespace vh
{

// Scale collection of a key estimate. The numbering is stored and compared as an integer,
// so it must not change. major and mixolydian are of major type; all others of minor type.
enum class ScaleMode : std::int32_t
{
    minor = 0,
    major = 1,
    harmonicMinor = 2,
    dorian = 3,
    phrygian = 4,
    mixolydian = 5
};

inline bool isMajorType (ScaleMode mode) noexcept
{
    return mode == ScaleMode::major || mode == ScaleMode::mixolydian;
}

} // namespace vh
