/*
 * Collects proposals in the order they first arrive; a repeated id keeps its place and takes the
 * newer value.
 */
#include "scan/Suggestion.h"

namespace vh
{

void Suggestion::set (const juce::String& id, float value)
{
    for (auto& p : proposals)
        if (p.paramId == id) { p.value = value; return; }
    proposals.push_back ({ id, value });
}

void Suggestion::note (const juce::String& text)
{
    // Further notes are dropped silently, so the earliest ones survive.
    if (notes.size() < 12)
        notes.add (text);
}

void Suggestion::clear()
{
    proposals.clear();
    notes.clear();
}

} // namespace vh
