#pragma once

#include "core/VHProcessor.h"
#include "scan/ScanSession.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <string>

// For the product programs (tests/products/<target>/): a processor of the linked product that
// finishes a SCAN on a synthetic record, as if the engine had just published it.
namespace vh::producttest
{

// VH_VERBOSE unset for the scope, so the finish prints nothing.
struct QuietScan
{
    QuietScan()
    {
        if (const char* old = std::getenv ("VH_VERBOSE"))
            previous = old, hadPrevious = true;
        unsetenv ("VH_VERBOSE");
    }
    ~QuietScan()
    {
        if (hadPrevious)
            setenv ("VH_VERBOSE", previous.c_str(), 1);
    }
    std::string previous;
    bool hadPrevious = false;
};

// Runs the SCAN finish (every module's proposals, then the product's step) on `record`.
inline std::unique_ptr<VHProcessor> finishScan (const ScanAnalysis& record)
{
    QuietScan quiet;
    auto p = std::make_unique<VHProcessor>();
    p->prepareToPlay (48000.0, 512);
    {
        const juce::ScopedLock lock (scanSessionOf (*p).engine.resultLock);
        scanSessionOf (*p).engine.result = record;
    }
    scanSessionOf (*p).finish();
    return p;
}

inline juce::StringArray proposalIds (const VHProcessor& p)
{
    juce::StringArray ids;
    for (const auto& v : scanSessionOf (p).suggestion.proposals)
        ids.add (v.paramId);
    return ids;
}

inline float proposal (const VHProcessor& p, const juce::String& id)
{
    for (const auto& v : scanSessionOf (p).suggestion.proposals)
        if (v.paramId == id)
            return v.value;
    ADD_FAILURE() << "no proposal " << id;
    return -1.0e9f;
}

} // namespace vh::producttest
