#pragma once

#include "dsp/DelayLine.h"

#include <cstdint>

namespace vh
{

// A vh::DelayLine that clears in constant time: forget() marks every stored sample as silence,
// and reads treat what was not written since as zeros. Owners that are reset on the audio thread
// (the delay engine after a pause or a non-finite output) so never sweep their long lines there.
// Reads and writes equal those of a line whose buffer was zeroed at the last forget(). Sizing
// allocates (prepare only); everything else is allocation- and lock-free.
struct LazyClearLine
{
    DelayLine line;
    int32_t fresh = 0;   // samples written since the last forget (the whole line after prepare)

    // Sizes the line for a capacity of n samples (see DelayLine::prepare): zeroed, all valid.
    void prepare (int capacitySamples)
    {
        line.prepare (capacitySamples);
        fresh = line.size;
    }

    void forget() noexcept
    {
        fresh = 0;
        line.writeIndex = 0;
    }

    int32_t size() const noexcept { return line.size; }

    void write (float x) noexcept
    {
        line.write (x);
        fresh += fresh < line.size ? 1 : 0;
    }

    // As DelayLine::read, with samples older than the last forget() read as 0.
   #if defined(__GNUC__)
    __attribute__ ((always_inline))
   #endif
    inline float read (float delay) const noexcept
    {
        const int n = (int) delay;
        if (n + 2 < fresh)
            return line.read (delay);
        return readNearForgotten (delay);
    }

private:
    float sampleAtAge (int age) const noexcept
    {
        return age < fresh ? line.buffer[(size_t) ((line.writeIndex - age) & line.mask)] : 0.0f;
    }

   #if defined(__GNUC__)
    __attribute__ ((noinline))
   #endif
    float readNearForgotten (float delay) const noexcept
    {
        const int n = (int) delay;
        const float f = delay - (float) n;
        if (f < 1e-6f)
            return sampleAtAge (n);
        const float yNewer = sampleAtAge (n - 1);
        const float y0 = sampleAtAge (n);
        const float y1 = sampleAtAge (n + 1);
        const float y2 = sampleAtAge (n + 2);
        const float c1 = 0.5f * (y1 - yNewer);
        const float c2 = yNewer - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - yNewer) + 1.5f * (y0 - y1);
        return ((c3 * f + c2) * f + c1) * f + y0;
    }
};

} // namespace vh
