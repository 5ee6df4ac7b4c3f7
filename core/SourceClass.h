#pragma once

#include <cstdint>

namespace vh
{

// What SCAN heard a take as. The values index the modules' per-class tables, and a product's
// source hint is one of them (audio: no hint).
struct SourceClass
{
    enum Value : std::int32_t
    {
        audio = 0,
        vocal = 1,
        drums = 2,
        bass = 3,
        guitar = 4,
        synth = 5,
        keys = 6,
        fullMix = 7
    };
};

} // namespace vh
