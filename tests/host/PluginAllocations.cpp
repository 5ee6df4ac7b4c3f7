/*
 * Replaces the host program's allocation functions so that heap allocations can be blamed on a
 * plug-in by call stack. An allocation function calls noteAllocation, which does nothing unless a
 * Scope has set this thread's `watching` pointer; otherwise it walks the stack and hands the
 * frames to attribute. That compares them with code ranges the constructor read from the loaded
 * objects, so the plug-in must be loaded before a PluginAllocations is built. The counter and
 * saved stacks have no lock, so one object should be watched from one thread at a time.
 */
#include "tests/host/PluginAllocations.h"
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

// The host program's allocation functions: glibc's own, with the attribution in front while a
// scope is open on the calling thread. A plug-in binary that calls malloc or operator new binds
// to these, as the program's definitions come first. Sanitizer runtimes own the allocator
// themselves, so those builds do not count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__) || defined(VH_SANITIZER_RUNTIME)
 #define VH_HOST_COUNTS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define VH_HOST_COUNTS 0
 #endif
#endif
#if ! defined(VH_HOST_COUNTS)
 #if defined(__GLIBC__)
  // __GLIBC__ is defined by glibc's own headers, so this test has to stay below the includes.
  #define VH_HOST_COUNTS 1
 #else
  #define VH_HOST_COUNTS 0
 #endif
#endif

#if VH_HOST_COUNTS
 #include <execinfo.h>
#endif

namespace
{
// The innermost open Scope's owner on this thread, null when none is open. Allocations on threads
// the plug-in starts itself are therefore not counted.
thread_local vh::hosttest::PluginAllocations* watching = nullptr;
// Set during a stack walk, so an allocation made by backtrace comes back into noteAllocation and
// returns at once instead of recursing.
thread_local bool walking = false;

#if VH_HOST_COUNTS
// Not inlined, so that the stack always starts with this function and the allocation function.
__attribute__ ((noinline)) void noteAllocation() noexcept
{
    auto* owner = watching;
    if (owner == nullptr || walking)
        return;
    walking = true;   // the stack walk itself may allocate once, when it first loads the unwinder
    void* frames[64];
    const int n = backtrace (frames, 64);
    // Drops this function and the allocation function, both host code: with them left in,
    // attribute would stop at the first frame and blame the host. A walk of 10 frames passes on 8.
    if (n > 2)
        owner->attribute (frames + 2, n - 2);
    walking = false;
}
#endif

struct SearchedObject
{
    std::string path;   // the canonical path of the wanted object; empty for the host program
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>>* ranges;
    bool found = false;
};

// Resolves symbolic links so that two spellings of one file compare equal. Gives an empty string
// when the path cannot be resolved.
std::string canonical (const char* path)
{
    char resolved[PATH_MAX];
    return realpath (path, resolved) != nullptr ? std::string (resolved) : std::string();
}

// Callback for dl_iterate_phdr: returning 0 moves on to the next loaded object, 1 ends the walk.
// The main program is recognised by its empty name.
int collectCode (dl_phdr_info* info, size_t, void* data)
{
    auto& wanted = *static_cast<SearchedObject*> (data);
    const bool isProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    if (wanted.found || (wanted.path.empty() ? ! isProgram : (isProgram || canonical (info->dlpi_name) != wanted.path)))
        return 0;
    wanted.found = true;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
        {
            // Segment addresses are relative to where the object was loaded. With a load address
            // of 0x7f0000000000, p_vaddr 0x1000 and p_memsz 0x500, the range runs from
            // 0x7f0000001000 up to, not including, 0x7f0000001500.
            const auto start = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
            wanted.ranges->emplace_back (start, start + segment.p_memsz);
        }
    }
    return 1;
}
} // namespace

namespace vh::hosttest
{

PluginAllocations::PluginAllocations (const std::string& binaryPath)
{
    SearchedObject plugin { canonical (binaryPath.c_str()), &pluginRanges };
    SearchedObject host { {}, &hostRanges };
    // An empty path means the host program to collectCode, so an unresolved plug-in path must skip
    // the search, or the host's code would be taken for the plug-in's.
    if (! plugin.path.empty())
        dl_iterate_phdr (collectCode, &plugin);
    dl_iterate_phdr (collectCode, &host);
   #if VH_HOST_COUNTS
    void* warmUp[4];
    backtrace (warmUp, 4);   // loads the unwinder now rather than inside a counted call
   #endif
}

bool PluginAllocations::canCount() const noexcept
{
    return VH_HOST_COUNTS && ! pluginRanges.empty() && ! hostRanges.empty();
}

// Keeps the outer scope's owner and puts it back at the end, so scopes may nest but must close in
// reverse order on the thread that opened them.
PluginAllocations::Scope::Scope (PluginAllocations& owner) noexcept : previous (watching)
{
    watching = &owner;
}

PluginAllocations::Scope::~Scope()
{
    watching = previous;
}

// Walks from the innermost caller outwards and the first frame in either range decides. Frames in
// neither, such as libstdc++ growing a string, are passed over; a stack that meets neither range
// counts for nobody.
void PluginAllocations::attribute (void* const* frames, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto address = (std::uintptr_t) frames[i] - 1;   // inside the call, not after it
        if (inHost (address))
            return;
        if (inPlugin (address))
        {
            if (counted < maxStacks)
            {
                const int depth = std::min (numFrames, maxFrames);
                std::memcpy (stacks[counted], frames, (size_t) depth * sizeof (void*));
                stackDepths[counted] = depth;
            }
            // Goes on counting after the stack slots are full: ten allocations give a count of 10
            // with the first four stacks kept.
            ++counted;
            return;
        }
    }
}

std::string PluginAllocations::firstStacks() const
{
    std::ostringstream out;
    for (int s = 0; s < std::min<std::int64_t> (counted, maxStacks); ++s)
    {
        out << "allocation " << (s + 1) << ":\n";
        for (int i = 0; i < stackDepths[s]; ++i)
        {
            Dl_info info {};
            const auto* address = static_cast<const char*> (stacks[s][i]);
            if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
            {
                out << "    ?\n";
                continue;
            }
            const char* file = std::strrchr (info.dli_fname, '/');
            // Takes one off the return address, as attribute does, so the offset falls within the
            // call instruction: base + 0x1235 prints as +0x1234. Hex mode sticks to the stream,
            // hence the switch back to decimal before the next allocation number.
            out << "    " << (file != nullptr ? file + 1 : info.dli_fname) << "+0x" << std::hex
                << (std::uintptr_t) (address - static_cast<const char*> (info.dli_fbase) - 1) << std::dec;
            if (info.dli_sname != nullptr)
            {
                int status = 0;
                // Fails for plain C symbols, whose raw name is then printed. The result is
                // malloc'ed, so it is freed here; freeing null is harmless.
                char* name = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
                out << "  (near " << (status == 0 && name != nullptr ? name : info.dli_sname) << ")";
                std::free (name);
            }
            out << "\n";
        }
    }
    return out.str();
}

} // namespace vh::hosttest

//==================================================================================================
#if VH_HOST_COUNTS
extern "C"
{
// glibc's underlying entry points. Calling malloc from the replacements below would recurse.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}
void* calloc (std::size_t n, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (n, size);
}
// Each call counts as one allocation, even if the block shrinks or stays in place.
void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}
void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    // The error is the return value, and `out` is left untouched on failure.
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
void free (void* p) noexcept { __libc_free (p); }
}

namespace
{
// Goes straight to glibc rather than through malloc above, which would count the same allocation
// twice. A zero size becomes 1, so that null can only mean failure.
void* allocate (std::size_t size)
{
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    // Called here and not inside allocate: one more host frame on the stack would survive the two
    // that noteAllocation drops, and the allocation would go to the host.
    noteAllocation();
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    noteAllocation();
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    // Returns null on failure where the plain form throws.
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    noteAllocation();
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    noteAllocation();
    return allocateAligned (size, a);
}
// All forms of new above take memory from glibc's allocator, aligned or not, so one release
// function serves every delete and the size and alignment can be ignored.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
#endif
