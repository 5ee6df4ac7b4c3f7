#pragma once

// What the plug-in's LV2 description says beyond JUCE's own wrapper: included by the build's
// patched copy of that wrapper (cmake/VHWrapperPatches.cmake), which writes the bundle's .ttl
// files by running the plug-in at build time. Everything here comes from the product's own
// definition, so no build setting can disagree with it.
#include "core/ProductHooks.h"

namespace vh::lv2
{

// The LV2 class hosts file the plug-in under, from the product's category: the suites are
// utilities, a single-purpose product gets the class of what it does. Categories are matched
// by whole words, so "FET Compressor" and "Bus Compressor" meet one rule. Empty when nothing
// fits: the plug-in is then a bare lv2:Plugin (the conformance suite reports it).
inline juce::String pluginClassFor (const ProductInfo& info)
{
    if (info.layout == vh::EditorLayout::suite)
        return "lv2:UtilityPlugin";

    struct Rule
    {
        const char* word;
        const char* lv2Class;
    };
    // In order: the first word found decides ("Opto Amplifier" is a levelling compressor).
    static const Rule rules[] = {
        { "maximizer", "lv2:LimiterPlugin" },   { "limiter", "lv2:LimiterPlugin" },
        { "compressor", "lv2:CompressorPlugin" }, { "opto", "lv2:CompressorPlugin" },
        { "leveler", "lv2:CompressorPlugin" },  { "de-esser", "lv2:CompressorPlugin" },
        { "eq", "lv2:EQPlugin" },               { "equalizer", "lv2:EQPlugin" },
        { "delay", "lv2:DelayPlugin" },         { "echo", "lv2:DelayPlugin" },
        { "reverb", "lv2:ReverbPlugin" },       { "pitch", "lv2:PitchPlugin" },
        { "saturation", "lv2:DistortionPlugin" }, { "saturator", "lv2:DistortionPlugin" },
        { "distortion", "lv2:DistortionPlugin" },
        { "suppressor", "lv2:DynamicsPlugin" }, { "glue", "lv2:DynamicsPlugin" },
        { "gate", "lv2:DynamicsPlugin" },       { "expander", "lv2:DynamicsPlugin" },
        { "dynamics", "lv2:DynamicsPlugin" },
        { "suite", "lv2:UtilityPlugin" },       { "chain", "lv2:UtilityPlugin" },
        { "bus", "lv2:UtilityPlugin" },         { "test", "lv2:UtilityPlugin" },
    };
    juce::StringArray words;
    words.addTokens (info.category.toLowerCase(), " -/", "");
    words.add (info.category.toLowerCase().trim());   // hyphenated names whole, e.g. "de-esser"
    for (const auto& rule : rules)
        if (words.contains (rule.word))
            return rule.lv2Class;
    return {};
}

// The rdf:type list of the plug-in: an lv2:Plugin of the class its vh_add_product call gives
// (VH_LV2_CLASS), else of its product's category.
inline juce::String pluginTypes()
{
   #ifdef VH_LV2_CLASS
    const juce::String lv2Class (VH_LV2_CLASS);
   #else
    ProductInfo info;
    fillProductInfo (info);
    const auto lv2Class = pluginClassFor (info);
   #endif
    return juce::String ("lv2:Plugin") + (lv2Class.isEmpty() ? "" : " , " + lv2Class);
}

// A Turtle string literal's contents: quotes, backslashes and line breaks escaped, so a name
// cannot end the literal early and make the whole bundle unreadable.
inline juce::String ttlString (const juce::String& text)
{
    return text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r");
}

// The maintainer's e-mail as an absolute URI; a bare address would resolve inside the bundle.
inline juce::String mailtoUri (const juce::String& email)
{
    return email.startsWithIgnoreCase ("mailto:") ? email : "mailto:" + email;
}

// Factory preset URIs number the programs with leading zeros: hosts that sort presets by URI
// then list them in program order.
inline juce::String presetUri (const juce::String& pluginUri, int index, int numPresets)
{
    const int digits = juce::jmax (3, juce::String (numPresets).length());
    return pluginUri + ":preset" + juce::String (index + 1).paddedLeft ('0', digits);
}

} // namespace vh::lv2
