#pragma once

#include <atomic>
#include <vector>

namespace vh
{

// Single-producer, single-consumer ring of samples from the audio thread to a display.
// One slot always stays empty, as with juce::AbstractFifo.
class SampleFifo
{
public:
    SampleFifo() = default;

    // Owner only, while neither side runs.
    void resize (int newCapacity);

    // Writer: pieces of at most 512 samples; what does not fit is dropped. Never blocks.
    void push (const float* samples, int numSamples) noexcept;

    // Reader: returns the number of samples copied into dest.
    int read (float* dest, int wanted) noexcept;

    int getCapacity() const noexcept { return capacity; }
    int getNumReady() const noexcept;
    int getFreeSpace() const noexcept;

private:
    int capacity = 1;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<float> data = std::vector<float> (1, 0.0f);
};

} // namespace vh
