/*
 * Counts heap requests by defining malloc and its relatives in the program and handing each call
 * on to glibc's __libc_ functions. Open CountAllocations scopes raise a per-thread depth, and
 * while it is above zero each request adds to a per-thread total. Without the replacement the
 * total stays 0, which is why callers should ask allocationCountingAvailable first.
 */
#include "tests/unit/AllocationCounter.h"
#include <cstddef>

// Only the C functions are replaced: the program's operator new already ends in malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
 #define VH_UNIT_COUNT_MALLOC 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define VH_UNIT_COUNT_MALLOC 0
 #endif
#endif
#if ! defined(VH_UNIT_COUNT_MALLOC)
 #if defined(__GLIBC__)
  #define VH_UNIT_COUNT_MALLOC 1
 #else
  #define VH_UNIT_COUNT_MALLOC 0
 #endif
#endif

namespace
{
// A depth instead of a flag, so closing an inner scope leaves the outer one counting.
thread_local int countingDepth = 0;
thread_local std::int64_t counted = 0;
} // namespace

#if VH_UNIT_COUNT_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) noexcept
{
    if (countingDepth > 0)
        ++counted;
    return __libc_malloc (size);
}
void* calloc (std::size_t n, std::size_t size) noexcept
{
    if (countingDepth > 0)
        ++counted;
    return __libc_calloc (n, size);
}
void* realloc (void* p, std::size_t size) noexcept
{
    // Counts once per call, even if the block need not move.
    if (countingDepth > 0)
        ++counted;
    return __libc_realloc (p, size);
}
void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    if (countingDepth > 0)
        ++counted;
    return __libc_memalign (alignment, size);
}
// Counted inside memalign, so it must not count again here.
void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept { return memalign (alignment, size); }
int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    void* p = memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
void free (void* p) noexcept { __libc_free (p); }
}
#endif

namespace vh::test
{

bool allocationCountingAvailable() noexcept { return VH_UNIT_COUNT_MALLOC != 0; }

// The total is never reset: a scope that starts at 5 and now sees 8 reports 3.
CountAllocations::CountAllocations() noexcept : start (counted) { ++countingDepth; }
CountAllocations::~CountAllocations() { --countingDepth; }
std::int64_t CountAllocations::count() const noexcept { return counted - start; }

} // namespace vh::test
