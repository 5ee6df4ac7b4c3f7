#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Heap allocations made by a loaded plug-in binary while a host calls it. The host test program
// replaces malloc and its relatives and operator new and delete; while a Scope is open on a
// thread, each allocation made on that thread is attributed by its call stack: to the plug-in
// when the nearest frame that lies in either the plug-in's shared object or the host program is
// the plug-in's (frames in the C and C++ runtimes act for their caller), else to the host.
namespace vh::hosttest
{

class PluginAllocations
{
public:
    // Watches the shared object at `binaryPath`, which the host has loaded already.
    explicit PluginAllocations (const std::string& binaryPath);

    // False where the program cannot count (a sanitizer owns the allocator, or not glibc), or
    // when the binary is not loaded.
    bool canCount() const noexcept;

    // Counts on the calling thread while it exists (the host's process call).
    class Scope
    {
    public:
        explicit Scope (PluginAllocations& owner) noexcept;
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        PluginAllocations* previous;
    };

    std::int64_t count() const noexcept { return counted; }

    // The call stacks of the first allocations counted, one frame a line as "binary+offset",
    // for a failure message (addr2line finds the source lines).
    std::string firstStacks() const;

    // Whether an address lies in the plug-in's or the host program's loaded code.
    bool inPlugin (std::uintptr_t address) const noexcept { return within (pluginRanges, address); }
    bool inHost (std::uintptr_t address) const noexcept { return within (hostRanges, address); }

    // Called by the allocation functions with the call stack from their caller outwards.
    void attribute (void* const* frames, int numFrames) noexcept;

private:
    using Ranges = std::vector<std::pair<std::uintptr_t, std::uintptr_t>>;
    static bool within (const Ranges& ranges, std::uintptr_t address) noexcept
    {
        for (const auto& [start, end] : ranges)
            if (address >= start && address < end)
                return true;
        return false;
    }

    Ranges pluginRanges, hostRanges;
    std::int64_t counted = 0;

    static constexpr int maxStacks = 4, maxFrames = 40;
    void* stacks[maxStacks][maxFrames] {};
    int stackDepths[maxStacks] {};
};

} // namespace vh::hosttest
