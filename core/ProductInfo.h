#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace vh
{

// Everything that differs between products, filled once in the processor constructor
// and never changed afterwards, so any thread may read it.
struct ProductInfo
{
    juce::String name;
    juce::String category;
    juce::String modelCode;
    juce::String tag;
    int layout = 1;                      // 0 hardware-style single module, 1 modern single module, 2 suite
    juce::uint32 accent = 0xff3d6bff;
    int editorWidth = 860;
    int editorHeight = 520;
    float scanSeconds = 10.0f;
    juce::String scanHint { "Play the part you want to process. SCAN listens and proposes a starting point." };
    juce::String tagline;
    int sourceHint = 0;
    bool useDetectedTempo = false;
    int style = 0;
};

struct ParamValue
{
    juce::String paramId;   // a full parameter id, as vh::paramId builds it
    float value = 0.0f;
};

struct FactoryPreset
{
    juce::String name;
    std::vector<ParamValue> values;
};

} // namespace vh
