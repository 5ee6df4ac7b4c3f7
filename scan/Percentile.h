#pragma once

#include <vector>

namespace vh
{

// The percentile rule of the SCAN analysis: sort a copy ascending and take the value at index
// (n - 1) * q (single precision, halves away from zero, clamped to 0 .. n - 1).
// An empty list gives 0.
float percentile (const std::vector<float>& values, float q);

} // namespace vh
