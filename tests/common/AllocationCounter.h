#pragma once

#include <cstdint>

// Heap allocations made on one thread while a scope is open. The test program replaces the
// global operator new and delete, so every allocation of the framework, the modules and JUCE
// inside processBlock passes through the counter.
namespace vh::test
{

std::int64_t allocationsOnThisThread() noexcept;

// Counts the allocations made on the calling thread while it exists.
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
