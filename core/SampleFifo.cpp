/*
 * Moves samples through a circular array with two indices: push advances only writeIndex, read
 * only readIndex. Each side copies first and stores its index last, so the other never touches a
 * slot still being copied. resize resets both indices and breaks that scheme if either side is
 * running.
 */
#include "core/SampleFifo.h"
#include <algorithm>

namespace vh
{

void SampleFifo::resize (int newCapacity)
{
    writeIndex.store (0);
    readIndex.store (0);
    capacity = std::max (1, newCapacity);
    data.assign ((size_t) capacity, 0.0f);
}

int SampleFifo::getNumReady() const noexcept
{
    const int n = writeIndex.load() - readIndex.load();
    return n < 0 ? n + capacity : n;
}

int SampleFifo::getFreeSpace() const noexcept
{
    int n = readIndex.load() - writeIndex.load();
    // Equal indices mean empty, so zero wraps too: capacity 8 with both at 3 gives 8 - 1 = 7.
    if (n <= 0)
        n += capacity;
    return n - 1;
}

void SampleFifo::push (const float* samples, int numSamples) noexcept
{
    while (numSamples > 0)
    {
        const int piece = std::min (numSamples, 512);
        const int toWrite = std::min (piece, getFreeSpace());
        if (toWrite > 0)
        {
            const int start = writeIndex.load();
            const int first = std::min (toWrite, capacity - start);
            std::copy (samples, samples + first, data.data() + start);
            // The wrapped rest: capacity 8, start 6, toWrite 5 puts 2 samples at the end, 3 at the
            // front.
            std::copy (samples + first, samples + toWrite, data.data());
            int next = start + toWrite;
            if (next >= capacity)
                next -= capacity;
            writeIndex.store (next);
        }
        // Skips the whole piece even if only part fitted, so a full ring cannot stall the loop.
        samples += piece;
        numSamples -= piece;
    }
}

int SampleFifo::read (float* dest, int wanted) noexcept
{
    const int toRead = std::min (std::max (0, wanted), getNumReady());
    if (toRead <= 0)
        return 0;
    const int start = readIndex.load();
    const int first = std::min (toRead, capacity - start);
    std::copy (data.data() + start, data.data() + start + first, dest);
    std::copy (data.data(), data.data() + (toRead - first), dest + first);
    int next = start + toRead;
    if (next >= capacity)
        next -= capacity;
    readIndex.store (next);
    return toRead;
}

} // namespace vh
