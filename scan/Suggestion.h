#pragma once

#include "core/ProductInfo.h"

namespace vh
{

// SCAN proposals (one entry per parameter id) and notes (at most 12).
struct Suggestion
{
    std::vector<ParamValue> proposals;
    juce::StringArray notes;

    void set (const juce::String& id, float value);
    void note (const juce::String& text);
    void clear();
};

} // namespace vh
