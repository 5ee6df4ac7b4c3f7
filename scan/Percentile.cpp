/*
 * Selects one order statistic by partial sorting of a copy, so the caller's list keeps its order;
 * q 0.5 over four values gives position 1.5, hence index 2.
 */
#include "scan/Percentile.h"
#include <algorithm>
#include <cmath>

namespace vh
{

float percentile (const std::vector<float>& values, float q)
{
    if (values.empty())
        return 0.0f;

    const int n = (int) values.size();
    const float position = (float) (n - 1) * q;
    // A NaN or infinite q falls back to index 0, the smallest value, because converting such a
    // float to int is undefined.
    int index = std::isfinite (position) ? (int) std::round (position) : 0;
    index = std::clamp (index, 0, n - 1);

    std::vector<float> sorted (values);
    std::nth_element (sorted.begin(), sorted.begin() + index, sorted.end());
    return sorted[(size_t) index];
}

} // namespace vh
