#pragma once

#include <cmath>
#include <functional>

namespace vh::ui
{

// A live value for a meter, scope or history: a level in dB, or a gain reduction in positive dB.
// Called on the message thread from the widget's own timer; it must neither block nor lock.
using MeterSource = std::function<float()>;

// Polls a source once. An empty source, and a source that returns NaN or infinity (which would
// otherwise stick in the ballistics for good), read as the widget's rest value.
inline float readMeterSource (const MeterSource& source, float restValue)
{
    if (! source)
        return restValue;

    const float v = source();
    return std::isfinite (v) ? v : restValue;
}

} // namespace vh::ui
