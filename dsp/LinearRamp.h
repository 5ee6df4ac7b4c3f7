#pragma once

namespace vh
{

// A linear parameter ramp. The first target jumps; a later target that differs from the current one
// (a NaN on either side counts as different) restarts a straight ramp of `length` samples from the
// current value, and the last step lands exactly on the target. The owner sets `length` (samples,
// at least 1) in its prepare. The value for a sample is `current` after advance().
// A plain record: no allocation, no locks; one owner on one thread (normally the audio thread).
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int length = 1;
    int remaining = 0;
    bool initialised = false;

    void setTarget (float value) noexcept
    {
        if (! initialised)
            jumpTo (value);
        else if (! (value == target))
        {
            const int n = length > 0 ? length : 1;
            target = value;
            remaining = n;
            step = (value - current) / (float) n;
        }
    }

    // Stands at a value at once, with no ramp running (a reset, or a value the owner sets).
    void jumpTo (float value) noexcept
    {
        current = target = value;
        remaining = 0;
        initialised = true;
    }

    bool isRamping() const noexcept { return remaining > 0; }

    float advance() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            if (--remaining == 0)
                current = target;
        }
        return current;
    }
};

} // namespace vh
