#pragma once

#include <cstdint>

// VH_COUNT_MALLOC: whether the C allocation functions are counted too. Only with glibc, and not
// where a sanitizer's runtime owns them: a program built with one, or plain test code linked with
// one (the build defines VH_SANITIZER_RUNTIME then). Test code asks countsCAllocations() instead,
// so that only the counter itself compiles differently there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__) || defined(VH_SANITIZER_RUNTIME)
 #define VH_COUNT_MALLOC 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define VH_COUNT_MALLOC 0
 #endif
#endif
#if ! defined(VH_COUNT_MALLOC)
 #if defined(__GLIBC__)
  #define VH_COUNT_MALLOC 1
 #else
  #define VH_COUNT_MALLOC 0
 #endif
#endif

// Heap allocations made on one thread while a scope is open. The test program replaces the
// global operator new and delete, so every allocation of the framework, the modules and JUCE
// inside processBlock passes through the counter.
namespace vh::test
{

std::int64_t allocationsOnThisThread() noexcept;

// Whether this program counts the C allocation functions too (VH_COUNT_MALLOC where the counter
// was compiled). Asked at run time, so that test code reads the same in every build.
bool countsCAllocations() noexcept;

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

// While it exists, every operator new on the calling thread fails (the throwing forms throw
// std::bad_alloc, the nothrow forms return null): for tests of out-of-memory handling.
class FailAllocations
{
public:
    FailAllocations() noexcept;
    ~FailAllocations();
};

} // namespace vh::test
