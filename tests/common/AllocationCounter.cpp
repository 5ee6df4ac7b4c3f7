/*
 * Counts or refuses heap requests according to scopes open on the calling thread. The scope
 * objects only raise and lower thread-local depths; the allocation functions read those depths on
 * each request. A request through operator new ends in malloc or aligned_alloc, which in glibc
 * builds are the counting versions defined here, and these pass it on to glibc's own entry points.
 */
#include "tests/common/AllocationCounter.h"
#include <cstdlib>
#include <new>

// The program's global operator new and delete: malloc and free, with a count kept per thread
// while a CountAllocations scope is open on it (the audio call under test). JUCE's own buffers
// (HeapBlock) call malloc directly, so with glibc the C allocation functions are counted too,
// except in sanitizer builds, whose runtime owns them (VH_COUNT_MALLOC, AllocationCounter.h).
namespace
{
// A depth instead of a flag, so closing an inner scope leaves the outer one counting.
thread_local int countingDepth = 0;
// Never reset: scopes work with differences, so an outer scope's count includes what an inner one
// saw.
thread_local std::int64_t counted = 0;
thread_local int failingDepth = 0;

void* allocate (std::size_t size)
{
    // Tested first, so a refused request reaches neither the counter below nor std::malloc.
    if (failingDepth > 0)
        throw std::bad_alloc();
    // Where malloc itself counts, adding one here would count each operator new twice.
    if (countingDepth > 0 && ! VH_COUNT_MALLOC)
        ++counted;
    // malloc (0) may return null, which would be mistaken for exhausted memory below.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (failingDepth > 0)
        throw std::bad_alloc();
    if (countingDepth > 0 && ! VH_COUNT_MALLOC)
        ++counted;
    const auto a = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc may require: 100 bytes at
    // alignment 64 become 163 / 64 * 64 = 128, and 0 bytes become 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if VH_COUNT_MALLOC
extern "C"
{
// Forwarding to these names keeps the replacements below from calling themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

// failingDepth is not consulted here, so direct C allocations still succeed inside a
// FailAllocations scope.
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
// Each call counts once, even if the block is resized in place.
void* realloc (void* p, std::size_t size) noexcept
{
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
// Reports failure by its return value and leaves *out unchanged then.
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

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Turns the exception into null, also when a FailAllocations scope caused it.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every form is replaced: a sanitizer runtime supplies the forms a program leaves out, and its
// allocation freed by the deletes here would be reported as a mismatch.
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
// One std::free serves every form of delete, because memory from aligned_alloc is released by free
// as well.
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace vh::test
{

std::int64_t allocationsOnThisThread() noexcept { return counted; }
bool countsCAllocations() noexcept { return VH_COUNT_MALLOC != 0; }

// Takes the thread's running total as its baseline: if that is 5 here and 8 later, count() gives
// 3.
CountAllocations::CountAllocations() noexcept : start (counted) { ++countingDepth; }
CountAllocations::~CountAllocations() { --countingDepth; }
// Reads the calling thread's total, so it is meaningful only on the thread that opened the scope.
std::int64_t CountAllocations::count() const noexcept { return counted - start; }

FailAllocations::FailAllocations() noexcept { ++failingDepth; }
FailAllocations::~FailAllocations() { --failingDepth; }

} // namespace vh::test
