#pragma once

#include <algorithm>
#include <vector>

namespace vh
{

// A power-of-two ring of two channels stored one after the other, for the saturator's fixed delays
// (dry path, oversampler alignment, the pad and the wow line). The owner allocates it in prepare and
// moves `writePos` itself; clear() only zeroes, so it is safe on the audio thread.
struct SatRing
{
    std::vector<float> storage;   // channel 0, then channel 1
    int size = 0;                 // a power of two
    int mask = 0;                 // size - 1
    int writePos = 0;
    int channels = 2;

    // Sizes the ring to the smallest power of two strictly above `count` (at least 1) and clears it.
    void allocateAbove (int count)
    {
        int n = 1;
        while (n <= std::max (count, 0))
            n <<= 1;
        allocate (n);
    }

    // Sizes the ring to exactly `powerOfTwo` samples per channel and clears it.
    void allocate (int powerOfTwo)
    {
        size = powerOfTwo;
        mask = powerOfTwo - 1;
        storage.assign ((size_t) (channels * size), 0.0f);
        writePos = 0;
    }

    void clear() noexcept
    {
        std::fill (storage.begin(), storage.end(), 0.0f);
        writePos = 0;
    }

    float* channel (int c) noexcept { return storage.data() + (size_t) c * (size_t) size; }
    const float* channel (int c) const noexcept { return storage.data() + (size_t) c * (size_t) size; }
};

} // namespace vh
