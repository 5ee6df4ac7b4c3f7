/*
 * Hands out a gain that jumps to its first target and glides to later ones, one equal step per
 * next() call.
 */
#pragma once

namespace vh
{

// Linear gain ramp of the global input and output gains.
struct GainRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int length = 1;
    int remaining = 0;
    bool active = false;

    void setTarget (float g) noexcept
    {
        if (! active)
        {
            current = target = g;
            active = true;
            remaining = 0;
        }
        else if (g != target)
        {
            target = g;
            remaining = length;
            // Starts from the gain reached, so a new target in mid-glide causes no jump; length
            // must be above 0.
            step = (g - current) / (float) length;
        }
    }

    float next() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            // Lands exactly on the target, dropping the rounding error the added steps gathered.
            if (--remaining == 0)
                current = target;
        }
        return current;
    }
};

} // namespace vh
