#pragma once

#include <cstdint>

// Heap allocations made on the calling thread while a CountAllocations scope is open on it. The
// unit-test program replaces the C allocation functions (glibc only; sanitizer builds keep their
// own), so operator new, JUCE's HeapBlock and std containers are all counted.
namespace vh::test
{

// False where the C allocation functions are not replaced: tests that count should skip.
bool allocationCountingAvailable() noexcept;

class CountAllocations
{
public:
    CountAllocations() noexcept;
    ~CountAllocations();
    std::int64_t count() const noexcept;

private:
    std::int64_t start;
};

} // namespace vh::test
