#pragma once

#include <limits>

namespace vh::test
{

// The bad input a hostile host or a broken source may hand over, by kind: 0 NaN, 1 alternating
// infinities, 2 huge values (one past the float range's edge), 3 denormals.
inline float badSample (int kind, int i)
{
    switch (kind)
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return (i & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 2: return (i & 1) ? 1.0e30f : -3.0e38f;
        default: return (i & 1) ? 1.0e-40f : -1.0e-42f;
    }
}

} // namespace vh::test
