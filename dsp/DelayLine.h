#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vh
{

// The interpolating delay line of the time-based modules, the fixed bank of sixteen, and the seeded
// smooth random source that modulates them. Sizing a line allocates (prepare only); clear, write,
// read and every random step are allocation- and lock-free, for the owner's audio thread.

// A power-of-two ring of float samples. Reads use 4-point third-order Hermite interpolation, except
// that a delay within 1e-6 of an integer returns the stored sample exactly.
struct DelayLine
{
    std::vector<float> buffer;
    int32_t size = 0;         // a power of two once sized
    int32_t mask = 0;         // size - 1
    int32_t writeIndex = 0;   // index of the most recently written sample

    // Sizes the line for a capacity of n samples: the smallest power of two not below max(n, 8),
    // zero-filled. Reallocates only when the buffer's capacity is too small.
    void prepare (int capacitySamples)
    {
        constexpr int32_t largest = int32_t (1) << 30;
        int32_t n = 8;
        while (n < capacitySamples && n < largest)
            n <<= 1;
        buffer.assign ((size_t) n, 0.0f);
        size = n;
        mask = n - 1;
        writeIndex = 0;
    }

    void clear() noexcept
    {
        for (auto& s : buffer)
            s = 0.0f;
        writeIndex = 0;
    }

    void write (float x) noexcept
    {
        writeIndex = (writeIndex + 1) & mask;
        buffer[(size_t) writeIndex] = x;
    }

    // The sample `delay` samples before the most recent write. The caller keeps delay within
    // [1, size - 4]; owners read before they write, so a delay of 1 is the previous input.
    float read (float delay) const noexcept
    {
        const int n = (int) delay;
        const float f = delay - (float) n;
        const int i = writeIndex - n;
        const float* b = buffer.data();
        if (f < 1e-6f)
            return b[i & mask];
        const float yNewer = b[(i + 1) & mask];
        const float y0 = b[i & mask];
        const float y1 = b[(i - 1) & mask];
        const float y2 = b[(i - 2) & mask];
        const float c1 = 0.5f * (y1 - yNewer);
        const float c2 = yNewer - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - yNewer) + 1.5f * (y0 - y1);
        return ((c3 * f + c2) * f + c1) * f + y0;
    }
};

// Sixteen lines sized and used one by one by their owner; the bank frees their buffers with it.
struct DelayLineBank
{
    static constexpr int numLines = 16;
    DelayLine lines[numLines];

    DelayLine& operator[] (int i) noexcept { return lines[i]; }
    const DelayLine& operator[] (int i) const noexcept { return lines[i]; }
};

// The 32-bit xorshift generator step (shifts 13 left, 17 right, 5 left).
inline uint32_t xorshift32 (uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A generator state as a uniform value in [0, 1): (x >> 8) 2^-24.
inline float randomUnipolar (uint32_t x) noexcept
{
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

// A generator state as a uniform value in [-1, 1): 2 (x >> 8) 2^-24 - 1. Owners draw plain noise by
// advancing their own state with xorshift32 and taking this value.
inline float randomBipolar (uint32_t x) noexcept
{
    return (float) (x >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// A random value that glides from one random target to the next along a raised cosine; the owner
// sets `increment` (rate in hertz / sampleRate). Fixed seeds give fixed sequences.
struct SmoothRandom
{
    double sampleRate = 48000.0;
    uint32_t state = 0x9e3779b9u;
    float prev = 0.0f;        // the target the value glides from, in [-1, 1)
    float next = 0.0f;        // the target it glides to, in [-1, 1)
    float phase = 0.0f;       // position between them, [0, 1)
    float increment = 0.0f;   // phase advance per sample

    void seed (uint32_t s) noexcept
    {
        const uint32_t x1 = xorshift32 (s);
        prev = randomBipolar (x1);
        const uint32_t x2 = xorshift32 (x1);
        next = randomBipolar (x2);
        state = xorshift32 (x2);
        phase = randomUnipolar (state);
    }

    // Advances one sample and returns the value there.
    float step() noexcept
    {
        phase += increment;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            prev = next;
            state = xorshift32 (state);
            next = randomBipolar (state);
        }
        return value();
    }

    // The value at the current phase.
    float value() const noexcept
    {
        constexpr float pi = 3.14159265358979f;
        return prev + (next - prev) * (0.5f - 0.5f * std::cos (pi * phase));
    }
};

// The name the delay and reverb engines of the vocal strip use for the same source.
using RandomLfo = SmoothRandom;

} // namespace vh
