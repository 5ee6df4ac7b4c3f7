#pragma once

#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include <juce_core/juce_core.h>

namespace vh
{

// What a product's own SCAN step sees once every module has proposed: the analysis, the
// proposals and notes so far (it may add, replace or reorder them) and the one-line summary
// (empty: the framework writes its own, from the source class and the key).
struct ScanStep
{
    const ScanAnalysis& analysis;
    Suggestion& suggestion;
    juce::String& summary;
};

} // namespace vh
