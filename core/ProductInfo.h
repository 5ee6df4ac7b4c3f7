#pragma once

#include "core/SourceClass.h"
#include <juce_core/juce_core.h>
#include <vector>

namespace vh
{

// How the editor lays a product out.
struct EditorLayout
{
    enum Value : int
    {
        hardware = 0,   // one module, hardware-style panel
        modern = 1,     // one module, modern panel
        suite = 2       // a chain of modules
    };
};

// The editor's look: the standard one, or the alternate one with rail meters, level scope and badges.
struct EditorStyle
{
    enum Value : int
    {
        standard = 0,
        alternate = 1
    };
};

// Everything that differs between products, filled once in the processor constructor
// and never changed afterwards, so any thread may read it.
struct ProductInfo
{
    juce::String name;
    juce::String category;
    juce::String modelCode;
    juce::String tag;
    EditorLayout::Value layout = EditorLayout::modern;
    juce::uint32 accent = 0xff3d6bff;
    int editorWidth = 860;
    int editorHeight = 520;
    float scanSeconds = 10.0f;
    juce::String scanHint { "Play the part you want to process. SCAN listens and proposes a starting point." };
    juce::String tagline;
    SourceClass::Value sourceHint = SourceClass::audio;   // forced onto uncertain SCAN results
    bool useDetectedTempo = false;
    EditorStyle::Value style = EditorStyle::standard;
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
